// TRunInfoForm, "Run Information": the header of a loaded run with its title,
// type and notes to correct. OK and Apply write those three back into the run
// file; the opener is told after Apply and after an OK that saved.
#pragma once

#include <QDialog>
#include <functional>
#include <vector>

#include "Graphinfo.h"
#include "runfiles/CustomRunType.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace talmik7::runfiles {

class TRunInfoForm : public QDialog {
  Q_OBJECT

 public:
  // `run` and `units` are borrowed (units may be null: the default units'
  // names are shown); `applied` is told after Apply and a saving OK;
  // `customType` offers the operator's own type and keeps a new one.
  TRunInfoForm(QWidget* owner, TRunData* run, const TUnitList* units, TCustomRunTypeStore& customType,
               std::function<void()> applied);

  // Writes title, type and notes into the run and its file; false (after a
  // message naming the library's code) when the file kept its old header.
  bool SaveRunInfo();

  // The run type as stored: upper case, at most two characters.
  static std::string RunTypeCode(const QString& typed);
  // The hint of a run type text ("RO" -> "RO - Roll On"), empty for others.
  static QString RunTypeHint(const QString& text);

  QLineEdit* RunNameEdit;
  QLineEdit* RunTitleEdit;
  QComboBox* ComboBoxRunType;
  QLineEdit* ModDateEdit;
  QLineEdit* DateCreatedEdit;
  QPlainTextEdit* RunNotesMemo;
  QLineEdit* AbsPressEdit;
  QLineEdit* VapPressEdit;
  QLineEdit* AirTempEdit;
  QLineEdit* HumidityEdit;
  QLineEdit* AltitudeEdit;
  QLineEdit* RunCreatedInEdit;
  QGroupBox* DiveGroupBox;
  std::vector<QLabel*> DrumLabels;
  std::vector<QLineEdit*> DrumEdits;
  QPushButton* OKBtn2;
  QPushButton* ApplyBtn2;
  QPushButton* CancelBtn2;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FillFromRun();
  void BuildDrums();
  void ComboBoxRunTypeChange();
  void ComboBoxRunTypeExit();
  void OKBtn2Click();
  void ApplyBtn2Click();

  TRunData* run_;
  const TUnitList* units_;
  TCustomRunTypeStore& customType_;
  std::function<void()> applied_;
  int standardTypes_ = 0;
  bool shownOnce_ = false;
};

}  // namespace talmik7::runfiles
