// The environment options dialog: language, tool bar size, user level, switches and the display
// unit of every unit type with three presets.
#pragma once

#include <QDialog>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "Graphinfo.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QWidget;

namespace talmik7::shell {

// A titled group of radio buttons with an item index (-1: none checked).
class TRadioGroup : public QWidget {
 public:
  explicit TRadioGroup(QWidget* parent, int columns = 1);
  void SetTitle(const QString& title);
  void SetItems(const QStringList& items);
  int Count() const;
  int ItemIndex() const;
  void SetItemIndex(int index);
  QRadioButton* Button(int index) const;
  std::function<void()> OnClick;

 private:
  QGroupBox* box_;
  QButtonGroup* group_;
  int columns_;
};

class TEnvOptionsForm : public QDialog {
 public:
  // data: the graph's data set whose units are edited (may be null: the dialog reports and cancels).
  TEnvOptionsForm(QWidget* owner, TDllData* data, std::function<void()> saveCallback);
  ~TEnvOptionsForm() override;

  QTabWidget* PageControl1;
  QWidget* GeneralTab;
  QWidget* UnitsTab;
  TRadioGroup* LangRadioGroup;
  TRadioGroup* ToolbarRadio;
  TRadioGroup* UserLevelRadio;
  QCheckBox* SaveOnExitCheck;
  QCheckBox* CheckBoxFullChannelList;
  QCheckBox* CheckBoxCleanRPMData;
  QGroupBox* PreDefinedUnitsGroup;
  QRadioButton* SAEUnitsRadio;
  QRadioButton* JapanUnitsRadio;
  QRadioButton* MetricUnitsRadio;
  QGroupBox* UnitsGroupBox;
  QPushButton* ButtonOK;
  QPushButton* ButtonCancel;
  QPushButton* ButtonSaveDefaults;

  int LanguageIndex = 0;
  bool JapaneseAvailable = false;
  bool ChineseAvailable = false;

  // Unit drop-downs by unit type (index 0 unused); null where the type has none.
  std::vector<QComboBox*> UnitCombos;
  std::vector<QLabel*> UnitLabels;

  int exec() override;
  void FormShow();
  void LocalizeCaptions();
  void BuildUnitControls();
  void MatchUnitPreset();
  void UnitsRadioClick(QRadioButton* preset);
  void ApplyUnits();
  void EnvDialogOKClick();
  void SaveCurrentSettingsBtnClick();

 private:
  void FreeUnitControls();
  TDllData* data_;
  std::function<void()> save_;
  TUnitList known_;  // units not handed over yet; combo items carry their index here
};

}  // namespace talmik7::shell
