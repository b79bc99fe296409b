// The run configuration's load-testing group driven through its widgets:
// the test kinds and their numbers, the stored settings and Cancel, the
// weight simulation's controls, the preview, and the custom test's editor
// with its cycle files and text import.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

#include "ConfigFormFixture.h"
#include "CryptData.h"
#include "FileDialogName.h"
#include "Hwchannel.h"
#include "Makeruninfo.h"
#include "Paths.h"
#include "Registry.h"
#include "Resource.h"
#include "Solmet32.h"
#include "TempDir.h"
#include "UserPrompt.h"
#include "config/ConfigForm.h"
#include "graph/view/PanelButton.h"
#include "loadtest/CycleGraph.h"
#include "loadtest/CycleImportExport.h"
#include "loadtest/LoadCycle.h"
#include "runfiles/ConfigKeys.h"
#include "runfiles/QKTreeView.h"
#include "runfiles/TreeExpansion.h"

namespace talmik7 {
namespace {

namespace fs = std::filesystem;
using namespace loadtest;

// Writes a valid dyno configuration record with this drum.
void WriteDrumRecord(const std::string& path, float mass, float circumference) {
  // The order matters: the check value is taken from the plain bytes after the other fields are
  // set, and the bytes are then made again so that they contain it. Encoding comes last and works
  // on those bytes in place.
  DiveConfigRecord r;
  r.serialNumber = 1;
  r.drumMass = mass;
  r.drumCircumference = circumference;
  r.model = "2WD";
  r.check = ConfigRecordCheck(r.ToPlain());
  ConfigRecordBytes bytes = r.ToPlain();
  CryptData().Encode(bytes);
  test::WriteFile(path, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

// Adds the run's limits, access to the stored settings and answers for file dialogs to the shared
// dialog fixture.
class LoadTestingGroupTest : public test::ConfigFormFixture {
 protected:
  void SetUp() override {
    // The first number is the channel id, which the tests use both in ChannelId() and as the
    // prefix of stored names such as "2StepStart".
    SetUpDialog({{2, 2, "Speed"},
                 {3, 5, "Engine RPM"},
                 {9, 0, "% Braking"},
                 {22, 9, "Cell Torque"},
                 {6, 12, "Pressure"},
                 {8, 11, "Air Temp"}});
    run_.SetRunPath(dir_.File("runs/Test_001.drf"));
    // The limits that end the previews: the redline in RPM and the top speed in ft/s. 220 ft/s is
    // 150 mph and lies below the tire rating of 264 ft/s, which is 180 mph.
    run_.redline = 9000;
    run_.tireSpeedRating = 264;
    run_.maxSpeed = 220;
  }

  // Builds and shows the dialog, then turns to the page with the load-testing group. What the
  // dialog should find in the store must be written before this call.
  TConfigForm& Open(std::unique_ptr<CycleTest> test = nullptr) {
    MakeForm(std::move(test));
    ShowForm();
    form_->PCConfig->setCurrentWidget(form_->RunOptionsTabSheet);
    QApplication::processEvents();
    return *form_;
  }

  // A missing value reads as -1, which sets it apart from a stored 0 such as a hold time of 0. The
  // key itself must exist already.
  static double StoredFloat(const std::string& name) {
    platform::Registry reg;
    EXPECT_TRUE(reg.OpenKey(configkeys::kMakeRun, false));
    return reg.ReadFloat(name, -1.0);
  }
  // -1 stands for a missing value here as well, since 0 is a valid test kind.
  static std::int32_t StoredInt(const std::string& name) {
    platform::Registry reg;
    EXPECT_TRUE(reg.OpenKey(configkeys::kMakeRun, false));
    return reg.ReadInteger(name, -1);
  }
  // Creates the key when it is missing, so it can be used before the first dialog has written
  // anything.
  static void Store(const std::function<void(platform::Registry&)>& write) {
    platform::Registry reg;
    ASSERT_TRUE(reg.OpenKey(configkeys::kMakeRun, true));
    write(reg);
  }

  // Needs Open() first. The table is looked up anew on each call, because opening a file replaces
  // the test's points.
  const CycleTable& Table() const { return *form_->TestMap->Table; }

  // With TALMIK7_GRAB_DIR set, the dialog as the operator sees it goes there as a PNG.
  void Grab(const char* name) {
    QApplication::processEvents();
    if (const char* folder = std::getenv("TALMIK7_GRAB_DIR"))
      form_->grab().save(QString::fromStdString(std::string(folder) + "/" + name + ".png"));
  }

  // Answers the next file dialog with `path` (and the filter `filter` when not empty).
  // `then` runs once the dialog is gone (the next window it opens).
  static void AnswerFileDialog(const std::string& path, const QString& filter = {}, std::function<void()> then = {}) {
    // Call this before the action that opens the file dialog, since the action returns only after
    // the dialog has closed. The timer fires inside the dialog's own event loop.
    QTimer::singleShot(0, [path, filter, then] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      if (!filter.isEmpty()) dialog->selectNameFilter(filter);
      test::NameInFileDialog(dialog, path);
      // Queued before the dialog is accepted, but it cannot run until this function has returned.
      // By then the next window may be up and running its own loop.
      if (then) QTimer::singleShot(0, then);
      // QFileDialog declares accept() as protected, so it is called by name.
      QMetaObject::invokeMethod(dialog, "accept");
    });
  }
};

TEST_F(LoadTestingGroupTest, AStepTestOnDrumSpeedShowsItsDefaultsInMphAndPreviewsUpToTheTireRating) {
  TConfigForm& f = Open();
  // Three kinds are offered: step, sweep and custom. Wind drag appears when its setting is on.
  EXPECT_EQ(f.TestComboBox->count(), 3);
  EXPECT_EQ(f.TestComboBox->currentIndex(), 0);
  EXPECT_EQ(f.CyclePageControl->currentWidget(), f.StepTabSheet);
  EXPECT_EQ(f.StepChannelComboBox->currentText(), "Speed");
  EXPECT_EQ(f.StepStartEdit->text(), "40");
  EXPECT_EQ(f.CycleStepEdit->text(), "5");
  EXPECT_EQ(f.CycleHoldEdit->text(), "5");
  EXPECT_EQ(f.StepStartUnitLabel->text(), "mph");
  const CycleTable& t = Table();
  EXPECT_EQ(t.YChannelId, ChannelId(2));
  // The tolerance is 3 mph, held in ft/s: 3 / 0.68181818 = 4.4.
  EXPECT_DOUBLE_EQ(t.Tolerance, 4.400000011733333);
  // Dyno top speed 220 ft/s: 22 steps, the last at 145 mph.
  ASSERT_EQ(t.Count(), 22);
  // The last point is 40 + 21 × 5 = 145 mph, or 212.667 ft/s. Another step would reach the top
  // speed of 150 mph.
  EXPECT_NEAR(t.Point(21).GetValue(), 212.6666, 1e-3);
  EXPECT_EQ(f.PreviewLastPoint, 21);
  ASSERT_EQ(f.CycleGraph1->Series().size(), 1u);
  EXPECT_EQ(f.XPanelButton->Caption(), "Time (s)");
  EXPECT_EQ(f.YPanelButton->Caption(), "Speed (mph)");
  Grab("load-step");
  // The round trip through the edits keeps the stored defaults.
  EXPECT_NEAR(StoredFloat("2StepStart"), 58.66666682311111, 1e-9);

  // A start above the dyno's top speed changes nothing, not even the store.
  f.StepStartEdit->setText("200");
  // 200 mph is 293 ft/s, above the limit of 220.
  EXPECT_NEAR(StoredFloat("2StepStart"), 58.66666682311111, 1e-9);
  EXPECT_EQ(Table().Count(), 22);
  f.StepStartEdit->setText("abc");
  // Text that is not a number leaves the last good table standing.
  EXPECT_EQ(Table().Count(), 22);
}

TEST_F(LoadTestingGroupTest, AStepTestOnEngineSpeedIsTypedInThousandsAndStopsThePreviewAtTheRedline) {
  TConfigForm& f = Open();
  Choose(f.StepChannelComboBox, "Engine RPM");
  EXPECT_EQ(f.StepStartEdit->text(), "3");
  EXPECT_EQ(f.CycleStepEdit->text(), "0.5");
  EXPECT_EQ(f.CycleHoldEdit->text(), "5");
  EXPECT_EQ(StoredInt("StepChannel"), 3);
  EXPECT_DOUBLE_EQ(Table().Tolerance, 250.0);
  // The table runs on to 3000 + 44 × 500 = 25000 RPM, far beyond the redline.
  ASSERT_EQ(Table().Count(), 45);
  // Only the drawn part ends at the redline, at point 12: 3000 + 12 × 500. The table keeps its 45
  // points.
  EXPECT_EQ(f.PreviewLastPoint, 12);  // 9000 RPM
  Grab("load-step-rpm");
  // The step size typed in thousands is stored in RPM; a hold of 0 gives one point.
  f.CycleStepEdit->setText("1");
  EXPECT_DOUBLE_EQ(StoredFloat("3StepSize"), 1000.0);
  // Twice the step over the same range: 3000 + 22 × 1000 = 25000, which makes 23 points.
  EXPECT_EQ(Table().Count(), 23);
  f.CycleHoldEdit->setText("0");
  EXPECT_EQ(Table().Count(), 1);
  // The 0 is accepted and stored, and -1 would mean that nothing had been written.
  EXPECT_DOUBLE_EQ(StoredFloat("3HoldTime"), 0.0);
}

TEST_F(LoadTestingGroupTest, TheSweepLevelEndsWholeBelowTheBarsEndAndStaysAsTypedAboveIt) {
  TConfigForm& f = Open();
  Choose(f.TestComboBox, "Sweep");
  EXPECT_EQ(f.CyclePageControl->currentWidget(), f.SweepTabSheet);
  EXPECT_EQ(f.SweepChannelName->text(), "% Braking");
  EXPECT_EQ(f.SweepValueEdit->text(), "10");
  EXPECT_EQ(Table().YChannelId, ChannelId(9));
  EXPECT_EQ(StoredInt("CycleTest"), 1);
  f.SweepValueEdit->setText("12.7");
  // The fraction is cut off, not rounded, and the field shows the level really used.
  EXPECT_EQ(f.SweepValueEdit->text(), "12");
  EXPECT_DOUBLE_EQ(f.Profile.SweepLevel, 12.0);
  EXPECT_DOUBLE_EQ(StoredFloat("9SweepValue"), 12.0);
  f.SweepValueEdit->setText("150");
  EXPECT_EQ(f.SweepValueEdit->text(), "150");
  // The bar stops at its end of 100, but must not pull the typed 150 down with it.
  EXPECT_EQ(f.SweepTrackBar->value(), 100);
  EXPECT_DOUBLE_EQ(f.Profile.SweepLevel, 150.0);
  f.SweepTrackBar->setValue(30);
  // The link works both ways: moving the bar rewrites the field and the level.
  EXPECT_EQ(f.SweepValueEdit->text(), "30");
  Grab("load-sweep");
  EXPECT_DOUBLE_EQ(Table().Point(0).GetValue(), 30.0);
}

TEST_F(LoadTestingGroupTest, CancelPutsBackTheStoredSettingsOfTheMomentTheDialogOpened) {
  // Kind 3 is stored although it is not offered, so the dialog has to fall back to the step test
  // and yet remember the 3 for Cancel.
  Store([](platform::Registry& reg) {
    reg.WriteInteger("CycleTest", 3);  // Wind Drag, not offered
    reg.WriteFloat("9SweepValue", 20.0);
  });
  TConfigForm& f = Open();
  EXPECT_EQ(f.TestComboBox->count(), 3);
  EXPECT_EQ(f.TestComboBox->currentIndex(), 0);
  // Opening alone already overwrites the stored kind, so Cancel cannot rely on what the registry
  // holds when it is pressed.
  EXPECT_EQ(StoredInt("CycleTest"), 0);
  Choose(f.TestComboBox, "Sweep");
  f.SweepValueEdit->setText("55");
  Choose(f.TestComboBox, "Step");
  Choose(f.StepChannelComboBox, "Engine RPM");
  f.StepStartEdit->setText("4");
  f.CancelBtn->click();
  EXPECT_EQ(StoredInt("CycleTest"), 3);
  // A value that was missing is not removed again but written with its default.
  EXPECT_EQ(StoredInt("StepChannel"), 2);  // missing then: its default
  EXPECT_DOUBLE_EQ(StoredFloat("9SweepValue"), 20.0);
  // The 4 typed above was stored as 4000 RPM. The value was missing at the start, so Cancel writes
  // the default of 3000.
  EXPECT_DOUBLE_EQ(StoredFloat("3StepStart"), 3000.0);
}

TEST_F(LoadTestingGroupTest, WindDragSimulatesWeightOnlyWithAValidDrumRecord) {
  // Switches wind drag on, selects it and asks for the weight, all before the dialog opens.
  Store([](platform::Registry& reg) {
    reg.WriteBool("TestWindDrag", true);
    reg.WriteBool("UseWeight", true);
    reg.WriteInteger("CycleTest", 3);
  });
  {
    TConfigForm& f = Open();
    ASSERT_EQ(f.TestComboBox->count(), 4);
    EXPECT_EQ(f.CyclePageControl->currentWidget(), f.WindDragTabSheet);
    // No drum record exists yet, so the weight stays off although UseWeight is stored as true.
    EXPECT_FALSE(f.WeightCheckBox->isEnabled());
    EXPECT_FALSE(f.WeightCheckBox->isChecked());
    EXPECT_FALSE(f.BrowseButton->isEnabled());
    EXPECT_FALSE(f.UseWeight);
    EXPECT_EQ(Table().TestKind, kWindDragTest);
    EXPECT_EQ(Table().YChannelId, ChannelId(22));
    // Cancel puts the stored UseWeight back to true, which the second dialog below depends on.
    f.CancelBtn->click();
  }
  fs::create_directories(platform::UserDataFolder());
  // The circumference is 2π × 2 ft, from which the dialog has to work out the radius of 2.
  WriteDrumRecord(platform::UserDataFolder() + "/data7.cfg", 40.0f, 12.566370614359172f);  // radius 2 ft
  TConfigForm& f = Open();
  EXPECT_TRUE(f.WeightCheckBox->isEnabled());
  EXPECT_TRUE(f.WeightCheckBox->isChecked());
  EXPECT_NEAR(f.DrumRadius, 2.0, 1e-6);
  EXPECT_DOUBLE_EQ(f.DrumMass, 40.0);
  // 500 lb in the field is kept in slugs; 0 is refused.
  f.WeightEdit->setText("500");
  // 500 lb divided by the 32.174 ft/s² of gravity is 15.54 slugs.
  EXPECT_DOUBLE_EQ(StoredFloat("DragWeight"), 15.540498539193138);
  f.WeightEdit->setText("0");
  EXPECT_DOUBLE_EQ(f.DragWeight, 15.540498539193138);
  // Drag ½·ρ·Cd·A·v² times the drum radius with the live weather.
  run_.channelIndex[static_cast<std::size_t>(run_.FindChannel(ChannelId(6)))]->value = 29.92;
  // Pressure and temperature are set before the drag coefficient is typed, so the recalculation
  // that follows sees both.
  run_.channelIndex[static_cast<std::size_t>(run_.FindChannel(ChannelId(8)))]->value = 15.0;
  f.DragEdit->setText("0.4");
  EXPECT_NEAR(f.Profile.AirDensity, 0.002376, 1e-6);
  const double c = 0.5 * 0.4 * 6.0 * f.Profile.AirDensity * f.DrumRadius;
  // At 100 ft/s, with a drag coefficient of 0.4, an area of 6 and a radius of 2, this comes to
  // about 57.
  EXPECT_NEAR(Table().GetValue(100.0), c * 100.0 * 100.0, 1e-9);
  Grab("load-winddrag");
}

TEST_F(LoadTestingGroupTest, TheCustomGridBecomesTheTestAndItsFilesOpenAndSave) {
  TConfigForm& f = Open();
  Choose(f.TestComboBox, "Custom");
  EXPECT_EQ(f.CyclePageControl->currentWidget(), f.CustomTabSheet);
  Choose(f.ControlChannelComboBox, "Time");
  EXPECT_EQ(f.XPanelButton->Caption(), "Time (s)");
  EXPECT_EQ(f.StringGrid1->item(0, 0)->text(), "Time");
  EXPECT_EQ(Table().XChannelId, ChannelId(1));
  // The y channel sets the tolerance.
  struct {
    // The large number is the biggest value a double can hold, so for torque no deviation is ever
    // too large. Speed takes 3 mph, written in ft/s.
    const char* name;
    double tolerance;
  } const targets[] = {{"Cell Torque", 1.7976931348623157e308}, {"Engine RPM", 250.0}, {"Speed", 4.400000011733333}};
  for (const auto& c : targets) {
    Choose(f.TargetChannelComboBox, c.name);
    EXPECT_DOUBLE_EQ(Table().Tolerance, c.tolerance) << c.name;
  }
  // Typed rows in mph: an empty cell skips its row, a repeated x keeps the first.
  f.StringGrid1->setRowCount(5);
  // Row 0 of the grid holds the titles, so cell row r goes to grid row r + 1, and five rows make
  // room for four points. The points (0, 30) and (10, 60) remain.
  const char* cells[4][2] = {{"0", "30"}, {"10", "60"}, {"", "70"}, {"10", "80"}};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 2; ++c) f.StringGrid1->setItem(r + 1, c, new QTableWidgetItem(cells[r][c]));
  ASSERT_EQ(Table().Count(), 2);
  // 60 mph typed is 88 ft/s in the table.
  EXPECT_NEAR(Table().Point(1).GetValue(), 60.0 / 0.68181818, 1e-3);
  Grab("load-custom");

  // Insert below the current row adds an empty x and a y of 0; Delete takes it out.
  f.activateWindow();
  // The window has to become active before the grid can take the focus, and that needs a turn of
  // the event loop.
  QApplication::processEvents();
  f.StringGrid1->setFocus();
  f.StringGrid1->setCurrentCell(2, 0);
  QApplication::processEvents();
  // The action is available while the grid has the focus.
  EXPECT_TRUE(f.GridInsert->isEnabled());
  f.GridInsert->trigger();
  EXPECT_EQ(f.StringGrid1->rowCount(), 6);
  EXPECT_EQ(f.StringGrid1->item(3, 1)->text(), "0");
  // Closes the editor over the new x cell and gives the focus back to the grid, so that Delete
  // acts on the row.
  f.StringGrid1->closePersistentEditor(f.StringGrid1->item(3, 0));
  f.StringGrid1->setFocus();
  f.StringGrid1->setCurrentCell(3, 0);
  QApplication::processEvents();
  f.GridDelete->trigger();
  EXPECT_EQ(f.StringGrid1->rowCount(), 5);

  // Save As a cycle file, clear, open it again.
  const std::string cyc = dir_.File("pull.cyc");
  AnswerFileDialog(cyc);
  f.CycleSaveAs->trigger();
  ASSERT_TRUE(fs::exists(cyc));
  f.CycleClear->trigger();
  // Clearing leaves a table without points and a grid of the title row plus one empty row.
  EXPECT_EQ(Table().Count(), 0);
  EXPECT_EQ(f.StringGrid1->rowCount(), 2);
  AnswerFileDialog(cyc);
  f.CycleOpen->trigger();
  ASSERT_EQ(Table().Count(), 2);
  // The file holds ft/s, and the grid turns the 88 back into mph with two decimals.
  EXPECT_EQ(f.StringGrid1->item(2, 1)->text(), "60.00");
  // Opening a file also stores its two channels: time is 1 and speed is 2.
  EXPECT_EQ(StoredInt("ControlChannel"), 1);
  EXPECT_EQ(StoredInt("TargetChannel"), 2);

  // A damaged cycle file is refused and the test stays.
  std::vector<std::uint8_t> bytes = test::ReadFile(cyc);
  // Cuts the good file down to its first 10 bytes, too short to hold the test.
  bytes.resize(10);
  test::WriteFile(dir_.File("bad.cyc"), bytes);
  prompt_.Clear();
  AnswerFileDialog(dir_.File("bad.cyc"));
  f.CycleOpen->trigger();
  ASSERT_EQ(prompt_.Prompts().size(), 1u);
  EXPECT_NE(prompt_.Prompts()[0].text.find("Error opening load control file."), std::string::npos);
  // The two points from the good file are still in use after the refusal.
  EXPECT_EQ(Table().Count(), 2);
}

TEST_F(LoadTestingGroupTest, ACycleOnEngineSpeedShowsItsXInThousandsAndTextIsImported) {
  // The cycle file is made with the classes themselves, so the points in it are known in RPM and
  // do not depend on the dialog's conversion.
  auto test = std::make_unique<CycleTest>();
  test->Map = std::make_unique<CycleMap>();
  test->Map->Table = std::make_unique<CycleTable>();
  CycleTable& t = *test->Map->Table;
  t.TestKind = kCustomTest;
  t.XChannelId = ChannelType::RPM;
  t.YChannelId = ChannelId(22);
  t.SetMode(kModeLinear);
  t.SetPoint(2500, 100);
  t.SetPoint(4000, 150);
  // SaveToFile() takes no path, so the name has to be set first.
  test->Map->FileName = dir_.File("rpm.cyc");
  ASSERT_EQ(test->Map->SaveToFile(), kCycleOk);
  // Kind 2 is the custom test, so the dialog opens with the cycle editor at once.
  Store([](platform::Registry& reg) { reg.WriteInteger("CycleTest", 2); });
  TConfigForm& f = Open();
  AnswerFileDialog(dir_.File("rpm.cyc"));
  f.CycleOpen->trigger();
  ASSERT_EQ(Table().Count(), 2);
  // 2500 RPM from the file is shown in thousands.
  EXPECT_EQ(f.StringGrid1->item(1, 0)->text(), "2.50");
  EXPECT_EQ(Table().XChannelId, ChannelId(3));

  // A text file goes through the import form; what it reads replaces the test.
  test::WriteFile(dir_.File("points.txt"), std::string("1.5\t120\r\n3\t130\r\n5\t140\r\n"));
  AnswerFileDialog(dir_.File("points.txt"), {}, [] {
    auto* form = qobject_cast<TCycleImportForm*>(QApplication::activeModalWidget());
    // The import form is a second modal window that follows the file dialog, which is why it is
    // handled in the callback.
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->QuickView->rowCount(), 3);
    form->ActionButton->click();
  });
  f.CycleOpen->trigger();
  ASSERT_EQ(Table().Count(), 3);
  // The x column is read in the thousands that the grid shows: 1.5 becomes 1500 RPM.
  EXPECT_DOUBLE_EQ(Table().Point(0).x, 1500.0);
  // The test takes the text file's name with the ending .cyc, so its name no longer points at the
  // text file.
  EXPECT_EQ(f.TestMap->FileName, dir_.File("points.cyc"));
}

}  // namespace
}  // namespace talmik7
