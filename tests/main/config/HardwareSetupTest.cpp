// The hardware set-up dialogs driven through their widgets: the analog
// inputs with the sensor helper, the brake controller's gains and the dyno
// electronics information.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTableWidget>
#include <QTimer>
#include <functional>
#include <memory>

#include "AnalogChannel.h"
#include "Hwchannel.h"
#include "Makeruninfo.h"
#include "Registry.h"
#include "Resource.h"
#include "Solmet32.h"
#include "TempDir.h"
#include "TestApplication.h"
#include "UserPrompt.h"
#include "setup/AnalogConfig.h"
#include "setup/ChangePID.h"
#include "setup/StackInfo.h"

namespace talmik7 {
namespace {

// Every test gets a run, a message recorder and settings objects of its own, and the dialogs are
// given those. What OK stores is read back through the registry, not from the dialog.
class HardwareSetupTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    test::EnsureApplication();
    InitSolmet32();
  }
  // A record whose first hardware group holds these channels.
  void AddChannels(const std::vector<std::pair<std::uint32_t, std::int16_t>>& channels) {
    // The channels keep the order they are given in, and tests rely on it: the second pair becomes
    // channelIndex[1].
    auto group = std::make_unique<THardware>();
    for (auto [id, flags] : channels) {
      THWChannel ch;
      // Ids may carry a part above the low 16 bits: 0x10021 is 65569, with 33 as its low part, and
      // is a channel apart from 33.
      ch.id = ChannelId(id);
      ch.flags = flags;
      ch.name = "Channel " + std::to_string(id);
      // The eddy and the air brake gains differ on purpose, 1.5 against 3 for P, so a dialog that
      // picks the wrong set shows the wrong number.
      ch.eddyP = 1.5;
      ch.eddyI = 0.25;
      ch.eddyD = 0.0;
      ch.propAirP = 3.0;
      ch.propAirI = 0.5;
      ch.propAirD = 0.125;
      group->channels.push_back(std::make_unique<THWChannel>(ch));
    }
    run_.hardwareList.push_back(std::move(group));
    // Has to follow the push, since it indexes what hardwareList holds at that moment.
    run_.BuildChannelIndex();
  }
  // The table takes ownership of the item and deletes the one it replaces.
  static void SetCell(QTableWidget* grid, int row, int column, const char* text) {
    grid->setItem(row, column, new QTableWidgetItem(text));
  }
  // Messages in the order they were shown.
  std::vector<std::string> Texts() const {
    std::vector<std::string> t;
    for (const auto& p : prompt_.Prompts()) t.push_back(p.text);
    return t;
  }

  test::TempDir dir_;
  platform::ScriptedPrompt prompt_;
  TMakeRun run_;
  // The gains in the settings, as Tools > Change PIDs keeps them.
  TPidGainSettings gains_;
  // The analog inputs in the settings, as Tools > Analog Configuration keeps them.
  TAnalogTableSettings tables_;
};

TEST_F(HardwareSetupTest, TableCellsTakeTheirDecimalsFromTheEndsOfTheirColumn) {
  struct Case {
    double value, first, last;
    const char* text;
  } cases[] = {
      {175, 150, 250, "175"},  {2.5, 0.5, 4.5, "2.50"},   {6, 12, 0.5, "6.0"},
      {-120, -150, 0, "-120"}, {99.95, 99.9, 1, "100.0"}, {NAN, 0, 5, "---"},
      {NAN, NAN, 5, ""},       {3, NAN, 5, "3.00"},       {300, NAN, INFINITY, "300"},
  };
  // The larger end of the column, by size, sets the decimals: 4.5 gives two, 12 and 99.9 give one,
  // 150 gives none. An end that is NaN is passed over, so NaN and 5 give two. A value that is NaN
  // shows "---", or nothing when the first end is NaN as well. 99.95 in a one-decimal column
  // rounds up to "100.0".
  for (const Case& c : cases) EXPECT_EQ(FormatTableValue(c.value, c.first, c.last), c.text) << c.value;
}

TEST_F(HardwareSetupTest, TheSensorHelperMakesTwoPointsFromTheShownPreset) {
  struct Case {
    int preset;
    const char *v0, *d0, *v1, *d1;
  } cases[] = {
      {5, "0.50", "0.00", "4.50", "100.00"},
      {1, "0.00", "-14.36", "5.00", "14.94"},  // the slope enters as shown: 5.86
      {0, "0.00", "0.00", "5.00", "5.00"},
  };
  TFormAnalogConfig form(tables_);
  // Each preset gives the two ends of a straight line. Preset 1 runs from 0 to 5 volts: -14.36 + 5
  // × 5.86 = 14.94. Preset 5 uses 0.5 and 4.5 volts as its ends.
  for (const Case& c : cases) {
    // A new helper per preset, while the form stays the same.
    TFormSensorCalc helper;
    helper.show();
    // The fields stay empty until a preset is chosen.
    EXPECT_TRUE(helper.EditSlope->text().isEmpty());
    helper.ComboBox1->setCurrentIndex(c.preset);
    helper.XiButton1->click();
    ASSERT_EQ(helper.result(), QDialog::Accepted);
    form.TakeHelperResult(helper);
    // The helper's points replace the table. If they were appended, the second round would find
    // four rows.
    ASSERT_EQ(form.StringGrid1->rowCount(), 2);
    EXPECT_EQ(form.StringGrid1->item(0, 0)->text(), c.v0);
    EXPECT_EQ(form.StringGrid1->item(0, 1)->text(), c.d0);
    EXPECT_EQ(form.StringGrid1->item(1, 0)->text(), c.v1);
    EXPECT_EQ(form.StringGrid1->item(1, 1)->text(), c.d1) << c.preset;
  }
  // A field that is no number keeps the helper open.
  TFormSensorCalc helper;
  helper.show();
  helper.ComboBox1->setCurrentIndex(2);
  // The preset has just filled the fields, so the slope is what stops the helper from closing.
  helper.EditSlope->setText("steep");
  helper.XiButton1->click();
  EXPECT_TRUE(helper.isVisible());
  // No points are handed over after a refused entry.
  EXPECT_EQ(helper.Count, 0);
}

TEST_F(HardwareSetupTest, AnalogInputsAreValidatedAndOkWritesEveryInput) {
  // Ids 33 and 0x10021 are analog inputs and get a tab each; id 2 gets none, which leaves two tabs
  // for three channels.
  AddChannels({{33, 0}, {0x10021, 0}, {2, 0}});
  TFormAnalogConfig form(tables_);
  form.Record = &run_;
  form.show();
  ASSERT_EQ(form.TabControlChannels->count(), 2);
  EXPECT_EQ(form.TabControlChannels->tabText(1), "Analog 2");
  EXPECT_EQ(form.NameEdit->text(), "Analog 1");
  EXPECT_FALSE(form.CheckBoxEnabled->isChecked());
  // The table can be edited only while logging is on for the input.
  EXPECT_FALSE(form.StringGrid1->isEnabled());

  // Logging on: the one empty row must be filled before another tab is shown.
  form.CheckBoxEnabled->click();
  EXPECT_TRUE(form.StringGrid1->isEnabled());
  // Changing the tab checks the shown input first and jumps back when that fails.
  form.TabControlChannels->setCurrentIndex(1);
  EXPECT_EQ(form.TabControlChannels->currentIndex(), 0);
  EXPECT_EQ(Texts(), std::vector<std::string>{"Please correct the data in the fields marked with a '**'."});
  // The marks stand in the column headers, and the empty row fails in both columns.
  EXPECT_EQ(form.StringGrid1->horizontalHeaderItem(0)->text(), "**Voltage:");
  EXPECT_EQ(form.StringGrid1->horizontalHeaderItem(1)->text(), "**Display Value:");
  // 0 and 5 volts are the ends; 5.01 is out.
  form.AddRow1Click();
  SetCell(form.StringGrid1, 0, 0, "0");
  SetCell(form.StringGrid1, 0, 1, "-14.7");
  SetCell(form.StringGrid1, 1, 0, "5.01");
  SetCell(form.StringGrid1, 1, 1, "30");
  // The displayed values are numbers now, so of the two columns only the voltage stays marked.
  EXPECT_FALSE(form.ValidateFields());
  EXPECT_EQ(form.StringGrid1->horizontalHeaderItem(0)->text(), "**Voltage:");
  EXPECT_EQ(form.StringGrid1->horizontalHeaderItem(1)->text(), "Display Value:");
  SetCell(form.StringGrid1, 1, 0, "5");
  // One character more than a stored name holds. The field accepts all 32, and the cut to 31 shows
  // when the name is read back from the registry below.
  form.NameEdit->setText(QString(32, 'n'));
  EXPECT_EQ(form.NameEdit->text().size(), 32);
  form.TabControlChannels->setCurrentIndex(1);
  EXPECT_EQ(form.TabControlChannels->currentIndex(), 1);
  // An empty name is marked.
  form.NameEdit->clear();
  // A name is required even though logging is off for this input.
  EXPECT_FALSE(form.ValidateFields());
  EXPECT_EQ(form.NameLabel->text(), "**Display Name:");
  form.NameEdit->setText("Boost");

  // The first input kept its table; the popup removes rows down to one.
  form.TabControlChannels->setCurrentIndex(0);
  ASSERT_EQ(form.StringGrid1->rowCount(), 2);
  EXPECT_EQ(form.StringGrid1->item(0, 1)->text(), "-14.7");
  form.PopupMenu1Popup();
  // Two rows are left, so one may still go.
  EXPECT_TRUE(form.RemoveRow1->isEnabled());

  form.ButtonOK->click();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  platform::Registry reg;
  // With false the key is opened but not created, so this fails if OK wrote nothing.
  ASSERT_TRUE(reg.OpenKey(AnalogChannel::kAuxiliaryKey, false));
  // The value names carry the id in decimal, 65569 being 0x10021.
  EXPECT_TRUE(reg.ReadBool("ChannelChecked33"));
  EXPECT_FALSE(reg.ReadBool("ChannelChecked65569"));
  AnalogChannel first, second;
  ASSERT_TRUE(first.LoadFromRegistry(AnalogChannel::kAuxiliaryKey, "33"));
  EXPECT_EQ(first.name, std::string(31, 'n'));
  // Logging reads back as 3 for the input switched on and as 0 for the other.
  EXPECT_EQ(first.logging, 3);
  EXPECT_EQ(first.Volts(), (std::vector<float>{0.0f, 5.0f}));
  EXPECT_EQ(first.Values(), (std::vector<float>{-14.7f, 30.0f}));
  ASSERT_TRUE(second.LoadFromRegistry(AnalogChannel::kAuxiliaryKey, "65569"));
  EXPECT_EQ(second.name, "Boost");
  EXPECT_EQ(second.logging, 0);
  // An input without logging comes back without table points.
  EXPECT_EQ(second.GetCount(), 0);
}

TEST_F(HardwareSetupTest, CancelWritesNothingAndTablesTravelThroughAnaFiles) {
  TFormAnalogConfig form(tables_);  // no record: four inputs
  form.show();
  ASSERT_EQ(form.TabControlChannels->count(), 4);
  EXPECT_EQ(form.TabControlChannels->tabText(3), "Analog 4");
  // Acts on the first input, which is the one shown.
  form.CheckBoxEnabled->click();
  SetCell(form.StringGrid1, 0, 0, "1.5");
  SetCell(form.StringGrid1, 0, 1, "175");
  form.NameEdit->setText("Oil");
  ASSERT_TRUE(form.ValidateFields());
  // The typed fields have to be moved into the first input before the file is saved.
  form.StoreChannel(0);
  form.SaveSensorFile(dir_.File("oil.ana"));
  // The file is loaded into another input than the one it came from, so what appears there must
  // come from the file.
  form.TabControlChannels->setCurrentIndex(2);
  form.LoadSensorFile(dir_.File("oil.ana"));
  EXPECT_TRUE(form.CheckBoxEnabled->isChecked());
  EXPECT_EQ(form.NameEdit->text(), "Oil");
  // With one row the value is both ends of its column, and 175 takes no decimals.
  EXPECT_EQ(form.StringGrid1->item(0, 1)->text(), "175");
  // A file that is not there is named.
  form.LoadSensorFile(dir_.File("none.ana"));
  ASSERT_FALSE(Texts().empty());
  EXPECT_NE(Texts().back().find(dir_.File("none.ana")), std::string::npos);
  form.ButtonCancel->click();
  platform::Registry reg;
  // Either outcome is fine: the key may be missing altogether, or exist without the input's value.
  EXPECT_FALSE(reg.OpenKey(AnalogChannel::kAuxiliaryKey, false) && reg.ValueExists("33Header"));
}

TEST_F(HardwareSetupTest, PidGainsShowTheBrakesDefaultsAndOnlyOkStoresThem) {
  AddChannels(
      {{2, 0}, {9, THWChannel::kFlagSetPoint}, {3, THWChannel::kFlagSetPoint}, {0x10009, THWChannel::kFlagSetPoint}});
  // RPM is channel 3, the third one added above and the second with the set-point flag.
  run_.setPointChannelId = ChannelType::RPM;
  struct Case {
    std::int16_t brake;
    std::uint16_t flags;
    const char* name;
    const char* p;
    const char* group;
  } cases[] = {
      {1, 0, "9EddyP", "1.5", "Channel Coefficients"},
      {3, TMakeRun::kFlagNewLoad, "NewLoad9PropP", "3", "Channel Coefficients (new method)"},
  };
  // The brake and the run's flags select the gain set together with the name it is stored under.
  // Brake 1 takes the eddy gains, 1.5 as "9EddyP"; brake 3 with the new load flag takes the air
  // brake gains, 3 as "NewLoad9PropP".
  for (const Case& c : cases) {
    run_.brakeConfig = c.brake;
    run_.flags = c.flags;
    EXPECT_EQ(PidValueName(run_, *run_.channelIndex[1], 'P'), c.name);
    TChangePIDForm form(&run_, gains_);
    form.show();
    EXPECT_EQ(form.CoefGroup->title(), c.group);
    // Channel 2 lacks the set-point flag and gets no button. Button positions are therefore one
    // behind the channel index: Buttons[0] belongs to channelIndex[1].
    ASSERT_EQ(form.Buttons.size(), 3u);
    EXPECT_EQ(form.Buttons[2]->geometry().top(), 55);
    // The set-point channel is the checked one.
    EXPECT_TRUE(form.Buttons[1]->isChecked());
    EXPECT_EQ(form.CurrentChannelLabel->text(), "Channel 3:");
    form.Buttons[0]->click();
    EXPECT_EQ(form.CoefAEdit->text(), c.p);
    form.CancelBtn->click();
  }

  // Letters in the integral field become 0; Enter on OK stores the field typed in.
  run_.brakeConfig = 1;
  run_.flags = 0;
  TChangePIDForm form(&run_, gains_);
  form.show();
  form.Buttons[0]->click();
  form.CoefBEdit->setText("abc");
  // setText() does not emit this signal, so leaving the field is imitated here.
  emit form.CoefBEdit->editingFinished();
  EXPECT_EQ(form.CoefBEdit->text(), "0");
  // The channel in the run changes as soon as the field is left, before OK.
  EXPECT_EQ(run_.channelIndex[1]->gainI, 0.0);
  form.CoefAEdit->setFocus();
  // No editingFinished follows this time, and click() does not move the focus, so OK itself has to
  // pick up the text still being edited.
  form.CoefAEdit->setText("2.75");
  form.OKBtn->click();
  EXPECT_EQ(run_.channelIndex[1]->gainP, 2.75);
  platform::Registry reg;
  ASSERT_TRUE(reg.OpenKey(kPidKey, false));
  EXPECT_EQ(reg.ReadFloat("9EddyP"), 2.75);
  EXPECT_EQ(reg.ReadFloat("9EddyI"), 0.0);
  // OK also writes the gains of channels that were not touched.
  EXPECT_EQ(reg.ReadFloat("3EddyP"), 1.5);

  // Cancel after editing: the registry keeps what OK stored, the channel its gains.
  TChangePIDForm again(&run_, gains_);
  again.show();
  EXPECT_EQ(again.CoefAEdit->text(), "1.5");  // the set-point channel 3
  again.Buttons[0]->click();
  EXPECT_EQ(again.CoefAEdit->text(), "2.75");
  // Restore brings 1.5 into the field, although the channel holds 2.75 by now.
  again.RestoreButtonClick();
  EXPECT_EQ(again.CoefAEdit->text(), "1.5");
  again.CancelBtn->click();
  // Cancel must also undo what Restore put in the field.
  EXPECT_EQ(run_.channelIndex[1]->gainP, 2.75);
  EXPECT_EQ(reg.ReadFloat("9EddyP"), 2.75);
}

TEST_F(HardwareSetupTest, TheElectronicsWindowShowsTheBrakeAndModulesOrNotConnected) {
  TUnitList units;
  LoadDefaultUnits(units);
  // The window prints the short names, so they are filled in here for every unit.
  for (auto& unit : units) unit->shortName = GetUnitString(unit->id, 1);
  run_.SetComPort("com3");
  run_.serialNumber = 1234;
  // The high byte is shown before the point and the low byte after it: 0x0205 reads "2.5".
  run_.hardwareVersion = 0x0205;
  run_.hardwareInfo.push_back(std::make_unique<THardwareInfo>("CPU", 7));
  run_.hardwareInfo.push_back(std::make_unique<THardwareInfo>("Trq", 3));
  run_.hardwareInfo.push_back(std::make_unique<THardwareInfo>("Aux", 1));
  struct Case {
    std::int16_t brake;
    const char* text;
    const char* temperature;
  } cases[] = {
      {0, "Eddy Current Brake and Digital Air Brake", "750"},
      {1, "Eddy Current Brake", "750"},
      {2, "Digital Air Brake", "750"},
      {5, "Proportional Air Brake", "399"},
  };
  // The brake type sets the name and the temperature limit together; of these four, brake 5 is the
  // one with 399 instead of 750.
  for (const Case& c : cases) {
    run_.brakeConfig = c.brake;
    TStackInfoForm form;
    form.Run = &run_;
    form.Connected = true;
    form.Units = &units;
    form.show();
    EXPECT_EQ(form.BrakeTypeValue->text(), c.text);
    // The number is followed by a blank and the short name of unit 11, so the expected text is
    // built from the same table the window uses.
    EXPECT_EQ(form.MaxBrakeTempValue->text().toStdString(), std::string(c.temperature) + " " + units[11]->shortName);
    EXPECT_EQ(form.ComPortValue->text(), "com3");
    EXPECT_EQ(form.SerialValue->text(), "1234");
    EXPECT_EQ(form.VersionValue->text(), "2.5");
    // The box itself is not one of the modules counted and listed.
    EXPECT_EQ(form.NumModulesValue->text(), "2");
    ASSERT_EQ(form.ModulesListBox->count(), 2);
    EXPECT_EQ(form.ModulesListBox->item(0)->text(), "Trq  Version:  3");
    EXPECT_EQ(form.ModulesListBox->item(1)->text(), "Aux  Version:  1");
  }
  TStackInfoForm form;
  form.Run = &run_;
  // The run still holds a port, a serial number and modules. The Connected flag alone makes the
  // window hide them.
  form.Connected = false;
  form.Units = &units;
  form.show();
  EXPECT_EQ(form.windowTitle(), "Dive Electronics Information");
  EXPECT_EQ(form.ComPortValue->text(), "Not Connected");
  for (QLabel* v : {form.SerialValue, form.BrakeTypeValue, form.MaxBrakeTempValue, form.NumModulesValue})
    EXPECT_EQ(v->text(), "N/A");
  // The list shows one "N/A" row instead of staying empty.
  ASSERT_EQ(form.ModulesListBox->count(), 1);
  EXPECT_EQ(form.ModulesListBox->item(0)->text(), "N/A");
}

}  // namespace
}  // namespace talmik7
