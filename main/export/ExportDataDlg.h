// The "Export Data Dialog": the options of the data export (headers, time,
// delimiter or fixed columns, the X step), remembered per X channel kind,
// with Preview and Export. The text is built by ExportText.h from the runs
// resampled by ExportDataPoints.h; a progress form with Cancel shows while
// it is built.
#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "SettingsKeys.h"
#include "export/DataExportPreviewDlg.h"
#include "export/ExportDataPoints.h"
#include "export/ExportSettings.h"
#include "export/ExportText.h"

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace talmik7 {

class TDllData;

// The small modeless form that shows how far a build is, with Cancel.
class TFormExportDataProgress : public QDialog {
  Q_OBJECT

 public:
  explicit TFormExportDataProgress(QWidget* owner);
  void ButtonCancelClick() { Cancelled = true; }

  QProgressBar* ProgressBar1;
  QPushButton* ButtonCancel;
  bool Cancelled = false;
};

using settingskeys::kDataExportKey;

class TExportDataDlg : public QDialog, public TExportProgress, public TPreviewSaveTarget {
  Q_OBJECT

 public:
  // `settings` gives the options the dialog opens with and keeps those it closes with.
  explicit TExportDataDlg(TExportSettingsStore& settings, QWidget* owner = nullptr);
  ~TExportDataDlg() override;

  // Set by the caller before showing: the graph's runs and one conditions
  // line per run.
  const TDllData* DataSet = nullptr;
  std::vector<std::optional<std::string>> Conditions;

  void FormShow();
  void FormClose();
  void PreviewBtnClick();
  void ExportBtnClick() override;
  void ExitBtnClick();
  void DelimiterRadioClick(QRadioButton* sender);
  void CheckBoxFormatForPrintClick();
  void StepSizeClick(QRadioButton* sender);
  void EditCustomStepEnter();
  bool StepProgress(int total, int position) override;
  void LoadSettings();
  void SaveSettings();
  void FillStepChoices();

  // The file name the save dialog suggests: the run's name without its
  // extension ("Mustang_005"), several runs' names joined by "+"
  // ("Mustang_005+Mustang_006"); empty without a run.
  static std::string SuggestedFileName(const TDllData* data);
  // The text as last built (what the preview shows and Export writes).
  const std::string& Text() const { return text_; }
  TExportDataPoints& Points() { return points_; }

  QGroupBox* HeadersGroup;
  QCheckBox *PageHeaderChk, *RunInfoChk, *ConditionsChk, *ColumnHeadersChk, *ColumnStatsChk, *TimeChk;
  QGroupBox* ExportOptionsGroup;
  QGroupBox* DelimitersGroup;
  QRadioButton *TabRadio, *CommaRadio, *DashRadio, *SpaceRadio;
  QCheckBox* CheckBoxFormatForPrint;
  QGroupBox* GroupBoxStep;
  std::array<QRadioButton*, 5> Radios{};
  QRadioButton* RadioCustom;
  QLineEdit* EditCustomStep;
  QPushButton *ExportBtn, *PreviewBtn, *ExitBtn;
  QFileDialog* SaveDialog1;
  std::unique_ptr<TDataExportPreviewDlg> Preview;

 protected:
  void showEvent(QShowEvent* e) override;
  void done(int result) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void LocalizeCaptions();
  std::string StepPrefix() const;
  TExportTextInput TextInput() const;
  // Resamples and builds the text; false when refused or cancelled.
  bool BuildText();
  void SetBusy(bool busy);

  TExportSettingsStore& settings_;
  TExportDataPoints points_;
  std::array<std::string, kExportColumns> labels_;
  std::string delimiter_ = "\t";
  std::string text_;
  std::unique_ptr<TFormExportDataProgress> progress_;
  QElapsedTimer progressClock_;  // since the window last answered
  bool closed_ = false;
  bool building_ = false;
};

}  // namespace talmik7
