/*
 * Exercises the environment options form on its own, against a data set with default units, and
 * then through the main window. The form edits its own selection of units, and OK hands that
 * selection to the data set and the stored settings while Cancel leaves both alone. In the main
 * window tests a scripted dialog provider replaces the operator, so the command runs through to
 * the window's settings without waiting for input.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include "Resource.h"
#include "ShellTestSupport.h"
#include "graph/model/GphData.h"
#include "shell/EnvOptions.h"
#include "shell/Main.h"
#include "shell/ModalShellDialogs.h"

namespace talmik7::shell {
namespace {

class EnvOptionsTest : public test::ShellTest {
 protected:
  // The base set-up runs first, then the units are created, and their strings are loaded last
  // because that call works on the units already in data_.
  void SetUp() override {
    test::ShellTest::SetUp();
    LoadDefaultUnits(data_.Units);
    LoadUnitsStrings(&data_);
  }
  TDllData data_;
};

// Looks the name up afresh from the unit's id, so it shows which unit is chosen without relying on
// the strings held in the unit itself.
std::string ShortNameOf(const TDllData& d, int type) { return GetUnitString(d.Units[type]->id, 1); }

TEST_F(EnvOptionsTest, LanguageListFollowsTheAvailableFonts) {
  struct Case {
    bool japanese, chinese;
    int count;
    QString last;
  } cases[] = {{false, false, 7, "Italian (Italiano)"},
               {false, true, 8, QString::fromUtf8("Chinese (中文)")},
               {true, true, 9, QString::fromUtf8("Chinese (中文)")}};
  for (const Case& c : cases) {
    TEnvOptionsForm form(nullptr, &data_, {});
    form.JapaneseAvailable = c.japanese;
    form.ChineseAvailable = c.chinese;
    // Index 7 is the eighth entry, one past the seven present without extra fonts. With 7 entries
    // nothing can be selected, hence -1; with 8 or 9 the index is valid and stays 7.
    form.LanguageIndex = 7;
    form.FormShow();
    ASSERT_EQ(form.LangRadioGroup->Count(), c.count);
    EXPECT_EQ(form.LangRadioGroup->Button(c.count - 1)->text(), c.last);
    EXPECT_EQ(form.LangRadioGroup->ItemIndex(), c.count > 7 ? 7 : -1);
  }
}

TEST_F(EnvOptionsTest, PresetsSetTheBoxesAndAChangeUnchecksThem) {
  TEnvOptionsForm form(nullptr, &data_, {});
  form.FormShow();
  // There is one box per unit type, in the order of Units, so a box's index is also its type: 2 is
  // speed, 6 air/fuel, 9 power.
  ASSERT_EQ(form.UnitCombos.size(), data_.Units.size());
  EXPECT_TRUE(form.SAEUnitsRadio->isChecked());              // the defaults are the SAE units
  EXPECT_TRUE(form.UnitCombos[8]->isHidden());               // force
  EXPECT_EQ(form.UnitCombos[6]->currentText(), "Air/Fuel");  // its abbreviation is a blank
  EXPECT_EQ(form.UnitLabels[6]->text(), "Air/Fuel Ratio");
  form.MetricUnitsRadio->click();
  EXPECT_EQ(form.UnitCombos[6]->currentText(), "Air/Fuel");
  EXPECT_TRUE(form.MetricUnitsRadio->isChecked());
  EXPECT_FALSE(form.SAEUnitsRadio->isChecked());
  EXPECT_EQ(form.UnitCombos[2]->currentText(), "km/hr");
  EXPECT_EQ(form.UnitCombos[9]->currentText(), "kW");
  form.JapanUnitsRadio->click();
  EXPECT_EQ(form.UnitCombos[9]->currentText(), "PS");
  // The other boxes still hold the Japan preset's units, so this single change makes a mixture and
  // all three radios must clear.
  form.UnitCombos[2]->setCurrentIndex(0);  // mph: no preset matches
  for (QRadioButton* r : {form.SAEUnitsRadio, form.JapanUnitsRadio, form.MetricUnitsRadio})
    EXPECT_FALSE(r->isChecked());
}

TEST_F(EnvOptionsTest, CancelKeepsTheUnitsAndOkHandsThemOver) {
  // The address is kept, not the name, so even replacing the unit with an equal one would be
  // noticed.
  const TUnit* speed = data_.Units[2].get();
  {
    TEnvOptionsForm form(nullptr, &data_, {});
    form.FormShow();
    form.MetricUnitsRadio->click();
    form.ButtonCancel->click();
  }
  EXPECT_EQ(data_.Units[2].get(), speed);
  TUnitList stored;
  // A false result shows that Cancel wrote no units to the registry either.
  EXPECT_FALSE(LoadUnitsFromReg(nullptr, stored));

  {
    TEnvOptionsForm form(nullptr, &data_, {});
    form.FormShow();
    form.MetricUnitsRadio->click();
    form.ButtonOK->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
  }  // the dialog is gone; the data set's new units must outlive it
  EXPECT_EQ(ShortNameOf(data_, 2), "km/hr");
  // A unit's type must match its slot in the list, since the list is indexed by type.
  EXPECT_EQ(data_.Units[2]->type, 2);
  ASSERT_TRUE(LoadUnitsFromReg(nullptr, stored));
  EXPECT_EQ(stored[2]->id, data_.Units[2]->id);
  // The whole list is stored; slot 1 is compared as well as the speed that was checked by name.
  EXPECT_EQ(stored[1]->id, data_.Units[1]->id);
}

TEST_F(EnvOptionsTest, SaveCurrentSettingsCallsTheOwnerAndWithoutDataTheDialogCancels) {
  int saved = 0;
  TEnvOptionsForm form(nullptr, &data_, [&] { ++saved; });
  form.FormShow();
  form.ButtonSaveDefaults->click();
  EXPECT_EQ(saved, 1);
  // Saving the defaults runs the callback but does not accept the form.
  EXPECT_FALSE(form.result() == QDialog::Accepted);

  // The answer is queued before exec, because the form without data raises its message while it is
  // starting.
  prompt_->Answer(platform::IDOK);
  TEnvOptionsForm none(nullptr, nullptr, {});
  EXPECT_EQ(none.exec(), QDialog::Rejected);
  ASSERT_FALSE(prompt_->Prompts().empty());
  EXPECT_EQ(prompt_->Prompts().back().text, "Error Loading Form\r\nReturning To Talmik");
}

// The environment options answered by a script in place of the operator.
class ScriptedEnvOptions : public TModalShellDialogs {
 public:
  explicit ScriptedEnvOptions(std::function<int(TEnvOptionsForm&)> script) : script_(std::move(script)) {}
  // The form is never executed here, so FormShow is called by hand to fill the controls before the
  // script touches them. The script's return value stands for the dialog result that the caller
  // acts on.
  int ExecEnvOptions(TEnvOptionsForm& form) override {
    form.FormShow();
    return script_(form);
  }

 private:
  std::function<int(TEnvOptionsForm&)> script_;
};

TEST_F(EnvOptionsTest, OkInTheMainWindowAppliesUnitsLevelAndSwitches) {
  TMain main;
  main.Dialogs = std::make_unique<ScriptedEnvOptions>([](TEnvOptionsForm& form) {
    form.MetricUnitsRadio->click();
    form.UserLevelRadio->SetItemIndex(0);
    form.ToolbarRadio->SetItemIndex(0);
    form.CheckBoxCleanRPMData->setChecked(true);
    // A grab draws the page in front, so the tab is switched before each picture.
    form.PageControl1->setCurrentIndex(1);
    form.resize(form.sizeHint());
    form.grab().save(QDir::tempPath() + "/envoptions-units.png");
    form.PageControl1->setCurrentIndex(0);
    form.grab().save(QDir::tempPath() + "/envoptions-general.png");
    form.ButtonOK->click();
    return form.result();
  });
  main.Action(TCommand::EnvironmentOptions)->trigger();
  EXPECT_EQ(ShortNameOf(main.GraphView().GraphData(), 2), "km/hr");
  // The unit's own short name must follow the change too, not just the lookup by id.
  EXPECT_EQ(main.GraphView().GraphData().Units[2]->shortName, "km/hr");
  EXPECT_EQ(main.ProgramSettings().UserLevel, 0);
  EXPECT_EQ(main.Options().ToolBarSize(), 16);
  EXPECT_TRUE(main.ProgramSettings().CleanRpmData);

  // Cancel changes nothing.
  const TUnit* speed = main.GraphView().GraphData().Units[2].get();
  // The script picks a different preset before cancelling, so an unwanted hand-over would replace
  // the speed unit and change its address.
  main.Dialogs = std::make_unique<ScriptedEnvOptions>([](TEnvOptionsForm& form) {
    form.SAEUnitsRadio->click();
    form.ButtonCancel->click();
    return form.result();
  });
  main.Action(TCommand::EnvironmentOptions)->trigger();
  EXPECT_EQ(main.GraphView().GraphData().Units[2].get(), speed);

  // The chosen units are the ones the window saves at exit.
  main.SaveSettings();
  TUnitList stored;
  ASSERT_TRUE(LoadUnitsFromReg(nullptr, stored));
  EXPECT_EQ(stored[2]->id, speed->id);
}

}  // namespace
}  // namespace talmik7::shell
