// The run information dialog: what it shows of a run, and correcting a run's
// title, type and notes from Display > View Run Info.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidgetItem>
#include <filesystem>

#include "CommandWalk.h"
#include "MainTestSupport.h"
#include "Registry.h"
#include "RunFileBuilder.h"
#include "Solmet32.h"
#include "graph/screen/GraphScreen.h"
#include "graph/view/RunListView.h"
#include "runfiles/ConfigKeys.h"
#include "runfiles/RunInfoForm.h"

namespace talmik7::shell {
namespace {

using runfiles::TRunInfoForm;

QAction* Reach(TMain& main, TCommand command) {
  for (const TReachedItem& r : ReachableItems(main))
    if (r.action == main.Action(command)) return r.action;
  return nullptr;
}

class RunInfoTest : public MainRunsTest {
 protected:
  std::string WriteRun(const std::string& name, int drums) {
    return fixtures::TypicalRun(2.0, drums).WriteTo(dir_.Path() + "/" + name);
  }
  // The operator's own type in the settings, as Display > View Run Info keeps it.
  TCustomRunTypeSettings customType_;
};

TEST_F(RunInfoTest, ShowsWeatherAndDrumsInTwoColumns) {
  TRunData run;
  run.FileName = "pull.drf";
  run.TagLine = "  MH704\r\n";
  run.HumidityDisplay = 45.6;
  run.AirTempDisplay = 75.26;
  run.BarometerDisplay = 29.921;
  run.VaporDisplay = 0.25;
  run.AltitudeDisplay = 4500;
  for (int i = 0; i < 3; ++i) run.Drums[run.AddDrumData(0)]->SerialText = std::to_string(1000 + i);
  int applied = 0;
  // No unit table: the default units' names.
  TRunInfoForm form(nullptr, &run, nullptr, customType_, [&] { ++applied; });
  EXPECT_EQ(form.HumidityEdit->text(), "46 %");
  EXPECT_EQ(form.AirTempEdit->text(), QString::fromUtf8("75.3 °F"));
  EXPECT_EQ(form.AbsPressEdit->text(), "29.9 in-Hg");
  EXPECT_EQ(form.VapPressEdit->text(), "0.3 in-Hg");
  EXPECT_EQ(form.AltitudeEdit->text(), "4500 ft");
  EXPECT_EQ(form.RunCreatedInEdit->text(), "MH704");
  // A weather value the file does not hold reads as absent, and so does the
  // vapour pressure worked out from it.
  run.Flags |= TRunData::kFlagNoHumidity;
  TRunInfoForm lacking(nullptr, &run, nullptr, customType_, [] {});
  EXPECT_EQ(lacking.HumidityEdit->text(), "-- %");
  EXPECT_EQ(lacking.VapPressEdit->text(), "-- in-Hg");
  EXPECT_EQ(lacking.AbsPressEdit->text(), "29.9 in-Hg");

  // Drums 1 and 3 on the left, drum 2 beside drum 1: two rows.
  auto* grid = static_cast<QGridLayout*>(form.DiveGroupBox->layout());
  ASSERT_EQ(form.DrumLabels.size(), 3u);
  const struct { int drum, row, column; } cells[] = {{0, 0, 0}, {1, 0, 2}, {2, 1, 0}};
  for (const auto& c : cells) {
    int row = -1, column = -1, rs = 0, cs = 0;
    grid->getItemPosition(grid->indexOf(form.DrumLabels[static_cast<std::size_t>(c.drum)]), &row, &column, &rs, &cs);
    EXPECT_EQ(row, c.row) << c.drum;
    EXPECT_EQ(column, c.column) << c.drum;
    EXPECT_EQ(form.DrumLabels[static_cast<std::size_t>(c.drum)]->text(), QString("Drum %1:").arg(c.drum + 1));
    EXPECT_EQ(form.DrumEdits[static_cast<std::size_t>(c.drum)]->text(), QString::number(1000 + c.drum));
  }
  EXPECT_EQ(grid->rowCount(), 2);

  TRunData bare;
  TRunInfoForm empty(nullptr, &bare, nullptr, customType_, [] {});
  ASSERT_EQ(empty.DrumLabels.size(), 1u);
  EXPECT_TRUE(empty.DrumEdits.empty());
  EXPECT_EQ(empty.DrumLabels[0]->text(), "No Drum Data Available For This Run");
}

TEST_F(RunInfoTest, RunTypeHintsAndStoredCodes) {
  const struct {
    const char* text;
    const char* hint;
    const char* code;
  } cases[] = {{"RO", "RO - Roll On", "RO"},
               {"LC", "LC - Load Control", "LC"},
               {"lc", "", "LC"},
               {"xy", "", "XY"},
               {"abc", "", "AB"},
               {"", "", ""}};
  for (const auto& c : cases) {
    EXPECT_EQ(TRunInfoForm::RunTypeHint(c.text), c.hint) << c.text;
    EXPECT_EQ(TRunInfoForm::RunTypeCode(c.text), c.code) << c.text;
  }
}

TEST_F(RunInfoTest, TitleTypeAndNotesChangedFromTheMenuReachTheFileAndTheList) {
  const std::string path = WriteRun("pull.drf", 3);
  Main().GraphView().AddRunToGraph(path);
  Main().GraphView().Screen().ListView1->Row(0)->setSelected(true);
  QAction* item = Reach(Main(), TCommand::ViewRunInfo);
  ASSERT_NE(item, nullptr);
  ASSERT_TRUE(item->isEnabled());

  bool seen = false;
  WhenModalShows([&](QWidget* w) {
    auto* form = qobject_cast<TRunInfoForm*>(w);
    ASSERT_NE(form, nullptr);
    seen = true;
    EXPECT_EQ(form->RunNameEdit->text(), "pull.drf");
    EXPECT_EQ(form->DrumLabels.size(), 3u);
    form->RunTitleEdit->setText("Fourth gear, new plugs");
    form->RunNotesMemo->setPlainText("Line one\nLine two");
    // Typing a type of one's own and leaving the box keeps it for next time.
    form->ComboBoxRunType->setEditText("xy");
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(form->ComboBoxRunType->lineEdit(), &enter);
    EXPECT_TRUE(form->isVisible());
    const QString shots = QString(TALMIK7_TEST_BIN_DIR) + "/screens";
    QDir().mkpath(shots);
    form->grab().save(shots + "/RunInformation.png");
    EXPECT_EQ(form->ComboBoxRunType->itemText(form->ComboBoxRunType->count() - 1), "XY");
    EXPECT_EQ(form->ComboBoxRunType->findText("LC"), 4);
    form->OKBtn2->click();
  });
  item->trigger();
  ASSERT_TRUE(seen);

  TRunData reread;
  ASSERT_EQ(LoadFileInfo(path.c_str(), &reread), 0);
  EXPECT_EQ(reread.Title, "Fourth gear, new plugs");
  EXPECT_EQ(reread.Code, "XY");
  EXPECT_EQ(reread.Notes, "Line one\r\nLine two");
  EXPECT_EQ(Main().GraphView().Screen().ListView1->Row(0)->text(1), "Fourth gear, new plugs");
  platform::Registry reg;
  ASSERT_TRUE(reg.OpenKey(configkeys::kMakeRun, false));
  EXPECT_EQ(reg.ReadString(configkeys::kCustomRunType), "XY");
  EXPECT_TRUE(prompt_->Prompts().empty());
}

TEST_F(RunInfoTest, ApplyToAFileThatCannotBeWrittenNamesTheCodeOnceAndCancelKeepsWhatWasApplied) {
  const std::string path = WriteRun("kept.drf", 1);
  Main().GraphView().AddRunToGraph(path);
  Main().GraphView().Screen().ListView1->Row(0)->setSelected(true);
  QAction* item = Reach(Main(), TCommand::ViewRunInfo);
  ASSERT_NE(item, nullptr);

  WhenModalShows([&](QWidget* w) {
    auto* form = qobject_cast<TRunInfoForm*>(w);
    ASSERT_NE(form, nullptr);
    form->RunTitleEdit->setText("Applied");
    form->ApplyBtn2->click();
    // The file goes away under the dialog: Apply says why, OK stays open.
    std::filesystem::remove(path);
    form->RunTitleEdit->setText("Lost");
    form->ApplyBtn2->click();
    form->OKBtn2->click();
    EXPECT_TRUE(form->isVisible());
    form->CancelBtn2->click();
  });
  item->trigger();

  const auto texts = PromptTexts();
  ASSERT_EQ(texts.size(), 2u);  // once for Apply, once for OK: never a second write behind either
  for (const std::string& t : texts) {
    EXPECT_NE(t.find("Error Saving Data to RunFile"), std::string::npos) << t;
    EXPECT_NE(t.find("Error Code: "), std::string::npos) << t;
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(t.back()))) << t;
  }
  // The list shows what the run holds, and the run was told of Apply both times.
  EXPECT_EQ(Main().GraphView().Screen().ListView1->Row(0)->text(1), "Lost");
}

}  // namespace
}  // namespace talmik7::shell
