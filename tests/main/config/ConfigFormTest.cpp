// The run configuration dialog driven through its widgets: the page "Run
// Information" with the borrowed tree, the page "Run Options", OK and Cancel.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>
#include <filesystem>
#include <memory>

#include "ConfigFormFixture.h"
#include "Hwchannel.h"
#include "Makeruninfo.h"
#include "Registry.h"
#include "Resource.h"
#include "RunFileBuilder.h"
#include "Solmet32.h"
#include "TempDir.h"
#include "UserPrompt.h"
#include "config/ConfigForm.h"
#include "runfiles/ConfigKeys.h"
#include "runfiles/Prnutils.h"
#include "runfiles/QKTreeView.h"
#include "runfiles/TreeExpansion.h"

namespace talmik7 {
namespace {

namespace fs = std::filesystem;
namespace keys = configkeys;

// Drives the dialog through its widgets and then reads back the run record, the field texts and
// the registry, since one entry can change all three. SetUp fills the record and Open shows a
// dialog over it. Enter types and leaves a field, after which the dialog's own handlers run.
// Messages collect in the scripted prompt until Clear is called, so a test that compares Texts()
// with a whole list depends on where the last Clear stands. Registry values outlast a dialog,
// which lets a test open a second one over what the first has stored.
class ConfigFormTest : public test::ConfigFormFixture {
 protected:
  // The channel order matters: later checks reach speed as channelIndex[0], engine speed as [1]
  // and air/fuel as [2]. Speeds in the record are ft/s, so the tire rating 264 is 264 * 3600 /
  // 5280 = 180 mph, and a maxSpeed of 0 stands for a dyno that has reported no maximum.
  void SetUp() override {
    SetUpDialog({{0x2, 2, "Speed", 2}, {0x3, 5, "Engine RPM", 2}, {0x4, 0, "Air/Fuel", 2}});
    run_.SetRunPath(dir_.File("runs/Test_004.drf"));
    run_.redline = 9000;
    run_.tireSpeedRating = 264;
    run_.maxSpeed = 0;
    run_.altitude = 4500;
    run_.plugFiring = 720;
    run_.SetRunType("RO");
    run_.title = "Before";
  }

  // MakeForm destroys the dialog before it, so a reference from an earlier Open is dead after this
  // call. The control values go in before the dialog is shown, and with no stored values the page
  // then shows them in thousands, as 3 and 6.
  TConfigForm& Open() {
    TConfigForm& f = MakeForm();
    // The screen's automatic start/stop values of a first connection.
    f.ControlChannel = ChannelType::RPM;
    f.ControlStart = 3000;
    f.ControlStop = 6000;
    return ShowForm();
  }
};

TEST_F(ConfigFormTest, ShowsTheRunAndBorrowsTheTree) {
  TConfigForm& f = Open();
  EXPECT_EQ(f.windowTitle(), "MakeRun Configuration");
  EXPECT_EQ(f.PCConfig->count(), 3);
  EXPECT_EQ(f.PCConfig->currentWidget(), f.RunInfoTabSheet);
  // The folder is compared through the tool tip, with its closing slash.
  EXPECT_EQ(f.Dir->toolTip().toStdString(), dir_.File("runs/"));
  EXPECT_EQ(f.Filename->text(), "Test_004");
  EXPECT_EQ(f.Ext->text(), ".drf");
  EXPECT_EQ(f.TachRedline->text(), "9");
  EXPECT_EQ(f.TireSpeed->text(), "180");  // mph
  EXPECT_EQ(f.Type->currentText(), "RO");
  EXPECT_EQ(f.Type->toolTip(), "RO - Roll On");
  EXPECT_EQ(f.Plug->currentIndex(), 3);
  EXPECT_EQ(f.Title->text(), "Before");
  // The host has no weather yet and returns false, which the field shows as N/A. Once the host has
  // values, the timer's handler is called directly, so there is no waiting for a real tick.
  EXPECT_EQ(f.Humid->text(), "N/A");
  // The list index is the sensor type less one: type 2 in the record is index 1 here, and picking
  // index 2 in FieldExits stores type 3.
  EXPECT_EQ(f.AFTypeComboBox->currentIndex(), 1);
  EXPECT_EQ(tree_->parentWidget(), f.TreeViewPanel);
  EXPECT_EQ(toolBar_->parentWidget(), f.TreeViewPanel);
  host_.weather = true;
  f.UpdateTimerTimer();
  EXPECT_EQ(f.Humid->text(), "40.00");

  f.CancelBtn->click();
  EXPECT_EQ(f.result(), QDialog::Rejected);
  // The tree and tool bar belong to the main window's panel, so closing must hand them back.
  // Otherwise they would be destroyed with the dialog, as children of its panel. Their places in
  // the layout count too: tree first, tool bar second.
  EXPECT_EQ(tree_->parentWidget(), owner_.get());
  auto* layout = static_cast<QVBoxLayout*>(owner_->layout());
  EXPECT_EQ(layout->indexOf(tree_), 0);
  EXPECT_EQ(layout->indexOf(toolBar_), 1);
  // The tree's own change handler is back.
  ownerChanges_ = 0;
  // Calling the handler by hand shows whose it is: the fixture's own one raises ownerChanges_, the
  // dialog's would not.
  tree_->OnChange(tree_, nullptr);
  EXPECT_EQ(ownerChanges_, 1);
}

struct ExitCase {
  const char* what;
  QLineEdit* TConfigForm::*edit;
  QString typed;
  QString shown;
};

TEST_F(ConfigFormTest, FieldExits) {
  TConfigForm& f = Open();
  // Plug: not a number stores 720; 0 and below or too large 32767; others as typed.
  const std::vector<std::tuple<QString, int, int>> plugs = {{"abc", 720, 3},  {"0", 32767, -1}, {"-90", 32767, -1},
                                                            {"540", 540, -1}, {"180", 180, 1},  {"40000", 32767, -1}};
  // 540 is a valid number without a list entry, so the index is -1 while the text still shows it.
  // 180 and 720 are in the list, at 1 and 3. 40000 is above 32767 and is stored as 32767.
  for (const auto& [typed, stored, index] : plugs) {
    Enter(f.Plug, typed);
    EXPECT_EQ(run_.plugFiring, stored) << typed.toStdString();
    EXPECT_EQ(f.Plug->currentIndex(), index) << typed.toStdString();
    EXPECT_EQ(f.Plug->currentText(), QString::number(stored));
  }
  // Redline in thousands: 9 and 9000 both mean 9000 RPM.
  for (const QString& typed : {QString("9"), QString("9000")}) {
    Enter(f.TachRedline, typed);
    EXPECT_DOUBLE_EQ(run_.redline, 9000);
    EXPECT_EQ(f.TachRedline->text(), "9");
  }
  Enter(f.TachRedline, "7.5");
  EXPECT_DOUBLE_EQ(run_.redline, 7500);
  // The redline also drives the engine speed channel: its limit is the redline itself and its high
  // warning lies 5 % above, 7500 * 1.05 = 7875.
  EXPECT_DOUBLE_EQ(run_.channelIndex[1]->Limit(), 7500);
  EXPECT_DOUBLE_EQ(run_.channelIndex[1]->HighWarning(), 7875);
  // Tire speed against the dyno's maximum (mph shown, ft/s kept).
  run_.maxSpeed = 220;
  // 180 mph is 264 ft/s, above the dyno's 220, so 220 is stored and shown as 220 * 3600 / 5280 =
  // 150 mph. With maxSpeed back at 0 the same entry is taken in full.
  Enter(f.TireSpeed, "180");
  EXPECT_DOUBLE_EQ(run_.tireSpeedRating, 220);
  EXPECT_EQ(f.TireSpeed->text(), "150");
  EXPECT_DOUBLE_EQ(run_.channelIndex[0]->Limit(), 220);
  run_.maxSpeed = 0;
  Enter(f.TireSpeed, "180");
  EXPECT_DOUBLE_EQ(run_.tireSpeedRating, 264);
  EXPECT_EQ(f.TireSpeed->text(), "180");
  // The altitude is kept in whole units, so the fraction is dropped.
  Enter(f.Altitude, "1234.4");
  EXPECT_EQ(run_.altitude, 1234);
  // Text that is no number is refused and the stored value comes back.
  for (QLineEdit* edit : {f.Altitude, f.TachRedline, f.TireSpeed}) {
    const QString before = edit->text();
    // Without this the messages of the fields before would still be in the list, and the
    // comparison with a single text would fail from the second field on.
    prompt_.Clear();
    Enter(edit, "high");
    EXPECT_EQ(Texts(), std::vector<std::string>{"'high' is not a valid floating point value"});
    EXPECT_EQ(edit->text(), before);
  }
  EXPECT_EQ(run_.altitude, 1234);
  EXPECT_DOUBLE_EQ(run_.redline, 7500);
  EXPECT_DOUBLE_EQ(run_.tireSpeedRating, 264);
  prompt_.Clear();
  // A type picked from the list is taken at once.
  f.Type->setCurrentIndex(2);
  // Qt sends activated only for a choice made by the user, not for setCurrentIndex, so the signal
  // has to be sent by hand for the dialog to notice.
  emit f.Type->activated(2);
  EXPECT_EQ(run_.RunType(), "FA");
  EXPECT_EQ(f.Type->toolTip(), "FA - Fast Acceleration");
  Enter(f.Title, "Afternoon pull");
  EXPECT_EQ(run_.title, "Afternoon pull");
  f.Notes->setPlainText("Line one\nLine two");
  // A plain text edit has no editingFinished signal, so the exit handler is called directly. The
  // record keeps the notes with CR LF line ends.
  f.NotesExit();
  EXPECT_EQ(run_.notes, "Line one\r\nLine two");
  // Type: upper-cased; one custom type kept in the list and the registry.
  Enter(f.Type, "ro");
  EXPECT_EQ(run_.RunType(), "RO");
  EXPECT_EQ(f.Type->toolTip(), "RO - Roll On");
  Enter(f.Type, "xy");
  EXPECT_EQ(run_.RunType(), "XY");
  // The first custom type is added at index 5. The second takes its place, so the count stays 6.
  EXPECT_EQ(f.Type->count(), 6);
  EXPECT_EQ(f.Type->itemText(5), "XY");
  EXPECT_EQ(f.Type->toolTip(), "");
  Enter(f.Type, "zz");
  EXPECT_EQ(f.Type->count(), 6);
  EXPECT_EQ(f.Type->itemText(5), "ZZ");
  platform::Registry reg;
  ASSERT_TRUE(reg.OpenKey(keys::kMakeRun, false));
  EXPECT_EQ(reg.ReadString(keys::kCustomRunType, ""), "ZZ");
  // Heater off warns once.
  run_.afHeater = 1;
  f.AFOff->click();
  f.AFOff->click();
  EXPECT_EQ(run_.afHeater, 0);
  // The second click finds the heater already off and adds nothing. As the prompt was last cleared
  // before the type was picked, the single text also shows that the type, title and notes exits
  // gave no message.
  EXPECT_EQ(Texts(), std::vector<std::string>{"The Air/Fuel heater must be on for the sensor to function correctly."});
  f.AFOn->click();
  EXPECT_EQ(run_.afHeater, 1);
  f.AFTypeComboBox->setCurrentIndex(2);
  emit f.AFTypeComboBox->activated(2);
  EXPECT_DOUBLE_EQ(run_.channelIndex[2]->airFuelType, 3);
}

TEST_F(ConfigFormTest, RunNamesAndTheTree) {
  fixtures::RunFileBuilder b;
  b.title = "Seeded";
  b.code = "AG";
  b.notes = "From the file";
  b.altitude = 777;
  // The file is written before the dialog opens, so that it is there when the tree lists the
  // folder and when the next free number is looked for.
  b.WriteTo(dir_.File("runs/Dyno_007.drf"));
  fs::create_directories(dir_.File("other"));
  TConfigForm& f = Open();
  // A typed name continues or starts its series in the folder.
  Enter(f.Filename, "Mustang_5");
  EXPECT_EQ(run_.RunPath(), dir_.File("runs/Mustang_005.drf"));
  // Dyno_007.drf is in the folder, so the bare series name gets the next number, 8, padded to
  // three digits. Mustang has no file there, so its typed 5 is kept as 005.
  Enter(f.Filename, "Dyno");
  EXPECT_EQ(run_.RunPath(), dir_.File("runs/Dyno_008.drf"));
  EXPECT_EQ(f.Filename->text(), "Dyno_008");
  // An empty name changes nothing; the last accepted path stays.
  Enter(f.Filename, "");
  EXPECT_EQ(run_.RunPath(), dir_.File("runs/Dyno_008.drf"));
  // A name that would leave the folder is refused.
  for (const char* bad : {"../escape", "sub/Run", "a:b", "..hidden"}) {
    prompt_.Clear();
    Enter(f.Filename, bad);
    EXPECT_EQ(Texts(), std::vector<std::string>{"Name contains invalid characters."}) << bad;
    EXPECT_EQ(run_.RunPath(), dir_.File("runs/Dyno_008.drf")) << bad;
    EXPECT_EQ(f.Filename->text(), "Dyno_008");
  }
  // Choosing the run file in the tree seeds the run from it.
  host_.treeChanges = 0;
  tree_->Select(tree_->GetNodeAtPath(dir_.File("runs/Dyno_007.drf")));
  QApplication::processEvents();
  EXPECT_EQ(run_.title, "Seeded");
  EXPECT_EQ(run_.RunType(), "AG");
  EXPECT_EQ(run_.altitude, 777);
  // The seed brings title, type and altitude, but the path stays on Dyno_008, so the next run does
  // not write over the file it was seeded from.
  EXPECT_EQ(run_.RunPath(), dir_.File("runs/Dyno_008.drf"));
  EXPECT_EQ(f.Title->text(), "Seeded");
  EXPECT_GE(host_.treeChanges, 1);
  platform::Registry reg;
  ASSERT_TRUE(reg.OpenKey(keys::kTree, false));
  // While the dialog is open this value holds the folder chosen in the tree; OK empties it again,
  // as OkBranches checks.
  EXPECT_EQ(reg.ReadString(keys::kExpansionPathTmp, ""), dir_.File("runs/"));
  // A folder without runs seeds from the defaults.
  SetDefaultRunName("Pull");
  // The title and type seeded from the Dyno file must not linger: the title becomes empty, the
  // type RO, and the path starts the default series at Pull_001 in the new folder.
  tree_->Select(tree_->GetNodeAtPath(dir_.File("other")));
  QApplication::processEvents();
  EXPECT_EQ(run_.title, "");
  EXPECT_EQ(run_.RunType(), "RO");
  EXPECT_EQ(run_.RunPath(), dir_.File("other/Pull_001.drf"));
  EXPECT_EQ(f.Dir->toolTip().toStdString(), dir_.File("other/"));
  // Cancel: the tree goes back to the folder it showed, without reseeding.
  ownerChanges_ = 0;
  f.CancelBtn->click();
  tree_->WaitForListings(5000);
  QApplication::processEvents();
  ASSERT_NE(tree_->Selected(), nullptr);
  EXPECT_EQ(tree_->Selected()->Data.Path, dir_.File("runs"));
  EXPECT_EQ(run_.RunPath(), dir_.File("other/Pull_001.drf"));  // the opener puts the record back
  // The dialog moves the selection back itself, and the owner's handler must not hear of that as
  // if the operator had chosen a folder.
  EXPECT_EQ(ownerChanges_, 0);
}

TEST_F(ConfigFormTest, OkBranches) {
  // The next run file exists: confirm; Cancel keeps the dialog open.
  fixtures::RunFileBuilder().WriteTo(dir_.File("runs/Test_004.drf"));
  {
    TConfigForm& f = Open();
    f.GraphDataCheckBox->setChecked(false);
    ASSERT_EQ(run_.RunPath(), dir_.File("runs/Test_004.drf"));
    // The answer is set before the click, because the prompt is asked and answered inside it.
    prompt_.Answer(platform::IDCANCEL);
    f.OKBtn->click();
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_EQ(Texts()[0], "File " + dir_.File("runs/Test_004.drf") + " already exists.  Replace existing file?");
    EXPECT_TRUE(f.isVisible());
    prompt_.Answer(platform::IDOK);
    f.OKBtn->click();
    EXPECT_EQ(f.result(), QDialog::Accepted);
    platform::Registry reg;
    ASSERT_TRUE(reg.OpenKey(keys::kMakeRun, false));
    // The default passed here is the opposite of the expected value, so a value that was never
    // written would fail the check. The "x" below does the same for the emptied path.
    EXPECT_FALSE(reg.ReadBool(keys::kGraphData, true));  // written after the confirmation too
    ASSERT_TRUE(reg.OpenKey(keys::kTree, false));
    EXPECT_EQ(reg.ReadString(keys::kExpansionPathTmp, "x"), "");
  }
  // A folder that is gone: the error, and the dialog stays.
  prompt_.Clear();
  run_.SetRunPath(dir_.File("gone/Run_001.drf"));
  {
    platform::Registry reg;
    reg.OpenKey(keys::kTree, true);
    // A leftover is planted so that the check for an empty value below proves that it was cleared,
    // not that it was never there.
    reg.WriteString(keys::kExpansionPathTmp, "left over");
  }
  TConfigForm& f = Open();
  f.OKBtn->click();
  EXPECT_EQ(Texts(), std::vector<std::string>{"Directory " + dir_.File("gone/") + " does not exist."});
  EXPECT_TRUE(f.isVisible());
  platform::Registry reg;
  ASSERT_TRUE(reg.OpenKey(keys::kTree, false));
  // The temporary path is empty even though OK did not go through and the dialog is still open.
  EXPECT_EQ(reg.ReadString(keys::kExpansionPathTmp, "x"), "");
  f.CancelBtn->click();
}

// Start value 10 means 10000 RPM, above the redline of 9000. Had the field's exit handler run,
// there would be a message and a changed stored value, so an empty prompt and the old 3000 show
// that it did not.
TEST_F(ConfigFormTest, CancelRunsNoHandlerOfTheFieldBeingEdited) {
  TConfigForm& f = Open();
  // The start field is enabled only with the control run on, and a disabled field cannot take the
  // focus.
  f.ControlRunCheckBox->setChecked(true);
  f.activateWindow();
  f.StartValueEdit->setFocus();
  QApplication::processEvents();
  f.StartValueEdit->setText("10");
  // setText clears the modified flag, so it has to be set after the text for the field to look
  // typed in.
  f.StartValueEdit->setModified(true);
  f.CancelBtn->click();
  // Destroying the dialog can also take the focus from the field, so the checks wait until it is
  // gone.
  form_.reset();
  EXPECT_TRUE(Texts().empty());
  platform::Registry reg;
  ASSERT_TRUE(reg.OpenKey(keys::kMakeRun, false));
  EXPECT_DOUBLE_EQ(reg.ReadFloat("3ControlStart"), 3000);
}

TEST_F(ConfigFormTest, OkCommitsTheFieldBeingEdited) {
  TConfigForm& f = Open();
  f.activateWindow();
  f.Title->setFocus();
  QApplication::processEvents();
  f.Title->setText("Typed last");
  f.Title->setModified(true);
  // A click made from code does not move the focus, so the title field is not left first; OK
  // itself has to commit the pending text.
  f.OKBtn->click();
  EXPECT_EQ(run_.title, "Typed last");
  EXPECT_EQ(f.result(), QDialog::Accepted);
}

TEST_F(ConfigFormTest, RunOptionsFromAnEmptyRegistryAndBack) {
  TConfigForm& f = Open();
  EXPECT_EQ(f.MaxRunsComboBox->currentText(), "5");
  EXPECT_TRUE(f.GraphDataCheckBox->isChecked());
  EXPECT_TRUE(f.HoldBaseLineCheckBox->isChecked());
  EXPECT_TRUE(f.CheckBoxSpeedDiff->isChecked());
  EXPECT_EQ(f.EditSpeedDiff->text(), "20");
  // The differential is typed in mph and kept in whole ft/s: 20 * 5280 / 3600 = 29.33 gives 29,
  // and 21 later gives 30.8, rounded to 31.
  EXPECT_EQ(f.SpeedDifferential, 29);
  // Of the three channels only speed and engine speed can control a run; air/fuel gets no button.
  ASSERT_EQ(f.ChannelRadios.size(), 2u);
  EXPECT_TRUE(f.ChannelRadios[1]->isChecked());  // engine speed, the control channel
  EXPECT_EQ(f.StartValueEdit->text(), "3");
  EXPECT_EQ(f.StopValueEdit->text(), "6");
  EXPECT_EQ(f.DefaultNameEdit->text(), "RunFile");
  EXPECT_EQ(f.DefaultAltitudeEdit->text(), "4500");
  // The default redline is separate from the redline of this run, which is 9000.
  EXPECT_EQ(f.EditDefaultRedline->text(), "10");
  // Switching to the speed channel keeps the RPM values under its names.
  EXPECT_FALSE(f.ChannelScrollBox->isEnabled());
  f.ControlRunCheckBox->click();
  EXPECT_TRUE(f.ControlRun);
  f.ChannelRadios[0]->click();
  EXPECT_EQ(f.ControlChannel, ChannelType::Speed);
  EXPECT_EQ(f.StartValueEdit->text(), "30");
  EXPECT_EQ(f.StopValueEdit->text(), "60");
  platform::Registry reg;
  ASSERT_TRUE(reg.OpenKey(keys::kMakeRun, false));
  // The engine speed values are already stored here, before OK, so switching channels does not
  // lose them.
  EXPECT_DOUBLE_EQ(reg.ReadFloat("3ControlStart"), 3000);
  EXPECT_DOUBLE_EQ(reg.ReadFloat("3ControlStop"), 6000);
  EXPECT_EQ(reg.ReadInteger(keys::kControlRunChannel), 2);
  // Defaults and speed differential.
  Enter(f.DefaultNameEdit, "C:Pull");
  EXPECT_EQ(Texts(), std::vector<std::string>{"Name contains invalid characters."});
  EXPECT_EQ(f.DefaultNameEdit->text(), "RunFile");
  // A name of blanks is put back to the last good one, like one with forbidden characters.
  Enter(f.DefaultNameEdit, "  ");
  EXPECT_EQ(f.DefaultNameEdit->text(), "RunFile");
  Enter(f.DefaultNameEdit, "Pull");
  EXPECT_EQ(GetDefaultRunName(), "Pull");
  Enter(f.EditDefaultRedline, "9.5");
  EXPECT_EQ(GetDefaultRedline(), 9500);
  Enter(f.EditDefaultRedline, "fast");
  EXPECT_EQ(GetDefaultRedline(), 9500);
  // Bad entries in this field turn it red and leave the stored default alone, where the redline on
  // the first page gives a message and restores its text.
  EXPECT_TRUE(f.EditDefaultRedline->styleSheet().contains("red"));
  Enter(f.EditSpeedDiff, "21.5");
  // Only whole numbers are taken: 21.5 leaves the 29 in force and marks the field.
  EXPECT_EQ(f.SpeedDifferential, 29);
  EXPECT_TRUE(f.EditSpeedDiff->styleSheet().contains("red"));
  Enter(f.EditSpeedDiff, "21");
  EXPECT_EQ(f.SpeedDifferential, 31);
  Enter(f.DefaultAltitudeEdit, "800");
  EXPECT_EQ(GetDefaultAltitude(), 800);
  // Max runs 1 takes the baseline away.
  f.MaxRunsComboBox->setCurrentIndex(0);
  emit f.MaxRunsComboBox->activated(0);
  EXPECT_FALSE(f.HoldBaseLineCheckBox->isChecked());
  EXPECT_FALSE(f.HoldBaseLineCheckBox->isEnabled());
  f.MaxRunsComboBox->setCurrentIndex(2);
  emit f.MaxRunsComboBox->activated(2);
  EXPECT_TRUE(f.HoldBaseLineCheckBox->isEnabled());
  // Allowing more runs enables the box again but does not bring back the tick that was lost at one
  // run.
  EXPECT_FALSE(f.HoldBaseLineCheckBox->isChecked());
  f.OKBtn->click();
  ASSERT_EQ(f.result(), QDialog::Accepted);
  platform::Registry after;
  ASSERT_TRUE(after.OpenKey(keys::kMakeRun, false));
  // The list starts at one run, so index 2 is stored as 3.
  EXPECT_EQ(after.ReadInteger(keys::kMaxRuns), 3);
  EXPECT_FALSE(after.ReadBool(keys::kHoldBaseLine));
  EXPECT_EQ(after.ReadString(keys::kDefaultRunName), "Pull");
  EXPECT_EQ(after.ReadInteger(keys::kDefaultRunAltitude), 800);
  EXPECT_EQ(after.ReadInteger(keys::kDefaultRedline), 9500);
  ASSERT_TRUE(after.OpenKey(keys::kKavrin, false));
  EXPECT_EQ(after.ReadInteger(keys::kSpeedDifferential), 31);
  EXPECT_TRUE(after.ReadBool(keys::kSpeedDiffWarning));
}

TEST_F(ConfigFormTest, MaxRunsStoredOutOfRange) {
  // OK writes the list index plus one. A stored 0 is shown as index 0 and comes back as 1; 13
  // matches no entry, gives index -1 and comes back as 0. The baseline box is disabled in both
  // cases.
  for (const auto& [stored, shown, written] : std::vector<std::tuple<int, int, int>>{{0, 0, 1}, {13, -1, 0}}) {
    {
      platform::Registry reg;
      reg.OpenKey(keys::kMakeRun, true);
      // This has to come before Open, which loads the settings as it builds the dialog.
      reg.WriteInteger(keys::kMaxRuns, stored);
    }
    TConfigForm& f = Open();
    EXPECT_EQ(f.MaxRunsComboBox->currentIndex(), shown) << stored;
    EXPECT_FALSE(f.HoldBaseLineCheckBox->isEnabled()) << stored;
    f.OKBtn->click();
    platform::Registry reg;
    reg.OpenKey(keys::kMakeRun, false);
    EXPECT_EQ(reg.ReadInteger(keys::kMaxRuns), written) << stored;
  }
}

TEST_F(ConfigFormTest, StartAndStopLimits) {
  TConfigForm& f = Open();
  f.ControlRunCheckBox->setChecked(true);
  EXPECT_TRUE(f.StartValueEdit->isEnabled());
  // RPM above the redline.
  Enter(f.StartValueEdit, "10");
  EXPECT_EQ(Texts(), std::vector<std::string>{"Tach redline is the maximum auto-start value. (9 RPM x1000)\r\n"
                                              "Setting auto-start value to tach redline."});
  EXPECT_EQ(f.StartValueEdit->text(), "9");
  // The field is in thousands: 10 means 10000 RPM, above the redline, so the start becomes 9000
  // and is shown as 9.
  EXPECT_DOUBLE_EQ(f.ControlStart, 9000);
  prompt_.Clear();
  Enter(f.StartValueEdit, "-2");
  EXPECT_TRUE(Texts().empty());
  // A negative value becomes 0 without a message, unlike one above the limit.
  EXPECT_EQ(f.StartValueEdit->text(), "0");
  // Lowering the redline moves the stop value down with it.
  Enter(f.TachRedline, "5");
  // The stop value was 6000 and may not stay above the new redline of 5000. It is also stored at
  // once, before OK.
  EXPECT_DOUBLE_EQ(f.ControlStop, 5000);
  EXPECT_EQ(f.StopValueEdit->text(), "5");
  platform::Registry reg;
  ASSERT_TRUE(reg.OpenKey(keys::kMakeRun, false));
  EXPECT_DOUBLE_EQ(reg.ReadFloat("3ControlStop"), 5000);
  // Speed above the dyno's maximum.
  run_.tireSpeedRating = 290;
  // With the tires rated above the dyno, the dyno's 220 ft/s is the lower limit and the one the
  // message must name. The typed 160 mph is about 234.7 ft/s and is cut to 220, or 150 mph.
  run_.maxSpeed = 220;
  f.ChannelRadios[0]->click();
  prompt_.Clear();
  Enter(f.StopValueEdit, "160");
  EXPECT_EQ(Texts(), std::vector<std::string>{"Maximum design speed is the maximum auto-stop value. (150 mph)\r\n"
                                              "Setting auto-stop value to maximum design speed."});
  EXPECT_EQ(f.StopValueEdit->text(), "150");
  // A dyno that has not reported its maximum leaves the tire speed in force.
  run_.maxSpeed = 0;
  run_.tireSpeedRating = 264;
  prompt_.Clear();
  // 100 mph is about 146.7 ft/s, under the tires' 264, so it passes. If a maxSpeed of 0 were taken
  // as a limit, it would be refused. 200 mph is about 293.3 and is cut to 180.
  Enter(f.StartValueEdit, "100");
  EXPECT_TRUE(Texts().empty());
  EXPECT_EQ(f.StartValueEdit->text(), "100");
  Enter(f.StartValueEdit, "200");
  EXPECT_EQ(Texts(), std::vector<std::string>{"Tire speed is the maximum auto-start value. (180 mph)\r\n"
                                              "Setting auto-start value to tire speed."});
  EXPECT_EQ(f.StartValueEdit->text(), "180");
  // The tolerance leaves room for the conversion between mph and ft/s.
  EXPECT_NEAR(f.ControlStart, 264, 0.01);
}

}  // namespace
}  // namespace talmik7
