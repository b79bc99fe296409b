// The export dialog driven through its controls: step choices, remembered
// options, the suggested file name, preview and export to a file, Cancel.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include "ExportTestSupport.h"
#include "Registry.h"
#include "TempDir.h"
#include "TestApplication.h"
#include "UserPrompt.h"
#include "WriteFaults.h"
#include "export/ExportDataDlg.h"

namespace talmik7 {
namespace {

using test::MakeDataSet;
using test::RunShape;

// Gives the path of a screenshot and saves nothing itself. mkpath creates the folder with its
// parents and succeeds when it already exists, so the first caller needs no setup.
QString Shot(const QString& name) {
  const QString dir = QString(TALMIK7_TEST_BIN_DIR) + "/screens";
  QDir().mkpath(dir);
  return dir + "/" + name + ".png";
}

// Runs `act` once `widget()` is shown (a modal dialog's loop is running).
template <class Widget, class Act>
void WhenShown(Widget widget, Act act) {
  // A button that opens a modal dialog does not return from click() until that dialog closes, so
  // the reaction has to be armed before the click. The timer looks every 10 ms from inside the
  // dialog's own event loop. It has no parent and deletes itself once it has fired.
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, widget, act] {
    // Asked again at each tick, because the dialog is often made only after the timer started;
    // until then the result is null.
    QWidget* w = widget();
    if (!w || !w->isVisible()) return;
    // Stopped before act runs: act may open a further modal dialog, whose event loop would let
    // this timer fire again and repeat the action.
    timer->stop();
    timer->deleteLater();
    act();
  });
  timer->start();
}

class ExportDataDlgTest : public ::testing::Test {
 protected:
  void SetUp() override { test::EnsureApplication(); }
  // A data set with engine speed as X in the unit of the given scale.
  std::unique_ptr<TDllData> EngineSpeedSet(double scale, std::vector<RunShape> runs = {}) {
    // Without runs of its own a test gets one pull of four samples from 1950 to 2650, whose grid
    // lines at a step of 100 run from 2000 to 2600.
    if (runs.empty()) {
      RunShape r;
      r.x = {1950, 2250, 2550, 2650};
      r.channels = {{10, 20, 30, 40}};
      runs = {r};
    }
    auto data = MakeDataSet(runs);
    // The units are listed by type, 0 to 12. Type 5 alone takes the given scale, and the loop
    // below points the X channel of each run at type 5, so the scale reaches X and leaves the
    // other units at their defaults.
    for (int t = 0; t <= 12; ++t) {
      auto u = std::make_unique<TUnit>();
      u->type = t;
      if (t == 5) u->scale = scale;
      data->Units.push_back(std::move(u));
    }
    for (auto& run : data->Runs) run->XChannels.front()->UnitType = 5;
    // The three lists have four entries each and start with an empty one; add to all of them
    // together.
    data->DistinctIds = {ChannelType::None, ChannelType::Time, ChannelType::RPM, ChannelType::Temperature};
    data->ChannelShortNames = {"", "s", "RPM", "hp"};
    data->ChannelUnitNames = {"", "Time (s)", "RPM (RPM)", "Power (hp)"};
    return data;
  }
  // Takes the place of the message boxes: answers are queued with Answer before the action that
  // asks, and Prompts keeps what was shown, so no real box holds up a test.
  platform::ScriptedPrompt prompt_;
  // The options in the settings file, as the File menu's export keeps them.
  TExportSettingsFile settings_;
};

// The labels are padded on the left to seven characters, so the leading spaces are part of what is
// compared.
TEST_F(ExportDataDlgTest, StepChoicesFollowTheXChannelAndItsUnit) {
  struct Case {
    double scale;
    std::uint32_t xId;
    QString first, last;
  };
  // For X kind 3 the choices grow with the unit's scale: 0.1 to 1 at scale 1 becomes 100 to 1000
  // at scale 1000. Kind 1 has its own row, from 0.5 to 10.
  const Case cases[] = {{1, 3, "  0.100", "  1.000"}, {1000, 3, "    100", "   1000"}, {1, 1, "    0.5", "   10.0"}};
  for (const Case& c : cases) {
    auto data = EngineSpeedSet(c.scale);
    data->Runs.front()->XChannels.front()->Id = ChannelId(c.xId);
    TExportDataDlg dlg(settings_);
    // The data set is handed over before show, as the labels are expected to fit its X channel as
    // soon as the dialog is up.
    dlg.DataSet = data.get();
    dlg.show();
    EXPECT_EQ(dlg.Radios[0]->text(), c.first) << c.scale << " " << c.xId;
    EXPECT_EQ(dlg.Radios[4]->text(), c.last);
    EXPECT_TRUE(dlg.Radios[0]->isChecked());
    dlg.close();
  }
  // The decade rule (an X channel of another kind, so nothing is stored for
  // it yet): a smallest X range of 5000 gives 1, 5, 10, 15 and 20.
  auto data = EngineSpeedSet(7);
  data->Runs.front()->XChannels.front()->Id = ChannelType::DrumTorque;
  // The range is 7000 - 2000 = 5000 and is set here by hand; the samples themselves span only 2650
  // - 1950 = 700.
  data->Runs.front()->XChannels.front()->Min = 2000;
  data->Runs.front()->XChannels.front()->Max = 7000;
  TExportDataDlg dlg(settings_);
  dlg.DataSet = data.get();
  dlg.show();
  // The unit scale of 7 does not enter here: scaled as for kind 3, the first choice would be 0.7.
  EXPECT_EQ(dlg.Radios[0]->text(), "  1.000");
  EXPECT_EQ(dlg.Radios[4]->text(), " 20.000");
  EXPECT_EQ(dlg.EditCustomStep->text(), "0.5");
  dlg.close();
}

// The first dialog lives in its own block, so what the second one shows can come only from the
// stored settings.
TEST_F(ExportDataDlgTest, OptionsAreRememberedPerXChannelKind) {
  auto data = EngineSpeedSet(1000);
  {
    TExportDataDlg dlg(settings_);
    dlg.DataSet = data.get();
    dlg.show();
    dlg.RunInfoChk->setChecked(false);
    // The print format goes off before the comma is picked. Delimiters belong to the unaligned
    // text, and Qt ignores click() on a disabled button, so the order matters if the radio is
    // disabled until then.
    dlg.CheckBoxFormatForPrint->click();
    dlg.CommaRadio->click();
    dlg.Radios[2]->click();
    dlg.close();
  }
  platform::Registry reg;
  ASSERT_TRUE(reg.OpenKey(kDataExportKey, false));
  // The step is stored under the X channel kind, here 3, and counts from 1: Radios[2] is stored as
  // 3. Delimiter and DisplayRunInfo carry no such prefix. The fallbacks passed to the reads differ
  // from the expected values, so a missing entry fails.
  EXPECT_EQ(reg.ReadInteger("3StepIndex", 0), 3);
  EXPECT_EQ(reg.ReadString("Delimiter", ""), ",");
  EXPECT_FALSE(reg.ReadBool("DisplayRunInfo", true));
  reg.CloseKey();

  TExportDataDlg again(settings_);
  again.DataSet = data.get();
  again.show();
  EXPECT_FALSE(again.RunInfoChk->isChecked());
  EXPECT_FALSE(again.CheckBoxFormatForPrint->isChecked());
  EXPECT_TRUE(again.CommaRadio->isChecked());
  EXPECT_TRUE(again.CommaRadio->isEnabled());
  EXPECT_TRUE(again.Radios[2]->isChecked());
  // The third choice at scale 1000. Nothing was clicked in this dialog, so the restored radio
  // button must have set the step as well.
  EXPECT_EQ(again.Points().StepSize, 250.0f);
  again.close();
}

// The dialog reads and stores no settings itself: it opens with what its
// store gives for the X channel kind and hands back what it closes with.
TEST_F(ExportDataDlgTest, OpensWithTheStoresOptionsAndHandsBackItsOwn) {
  // Keeps everything in memory: each prefix asked for, the options to give out, and the last ones
  // handed back. The empty optional tells a dialog that never stored from one that stored
  // defaults.
  struct Recorder final : TExportSettingsStore {
    TExportSettings given;
    std::vector<std::string> asked;
    std::optional<TExportSettings> stored;
    std::string storedPrefix;
    std::optional<TExportSettings> Load(const std::string& prefix) override {
      asked.push_back(prefix);
      return given;
    }
    void Store(const TExportSettings& s, const std::string& prefix) override {
      stored = s;
      storedPrefix = prefix;
    }
  } store;
  store.given.Delimiter = " ";
  store.given.FormatForPrinting = false;  // a delimiter, not fixed columns
  store.given.DisplayTime = false;
  // Counted from 1, so 4 is Radios[3] below.
  store.given.StepIndex = 4;
  auto data = EngineSpeedSet(1000);
  TExportDataDlg dlg(store);
  dlg.DataSet = data.get();
  dlg.show();
  // Exactly one load, with the X channel kind as text for its prefix.
  EXPECT_EQ(store.asked, std::vector<std::string>{"3"});
  EXPECT_TRUE(dlg.SpaceRadio->isChecked());
  EXPECT_FALSE(dlg.TimeChk->isChecked());
  EXPECT_TRUE(dlg.Radios[3]->isChecked());
  // Only the delimiter changes, so the other options must come back as they were given.
  dlg.TabRadio->click();
  dlg.close();
  // Asserted, because the checks below read through the optional.
  ASSERT_TRUE(store.stored);
  EXPECT_EQ(store.storedPrefix, "3");
  EXPECT_EQ(store.stored->Delimiter, "\t");
  EXPECT_FALSE(store.stored->FormatForPrinting);
  EXPECT_FALSE(store.stored->DisplayTime);
  EXPECT_EQ(store.stored->StepIndex, 4);
}

TEST_F(ExportDataDlgTest, SuggestedFileNames) {
  // The name is worked out from the run paths alone, so no dialog is made. The temporary data set
  // lives until the call has returned, which is long enough for the raw pointer.
  const auto suggested = [](const std::vector<std::string>& paths) {
    std::vector<RunShape> runs(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) runs[i].path = paths[i];
    return TExportDataDlg::SuggestedFileName(MakeDataSet(runs).get());
  };
  EXPECT_EQ(suggested({"/runs/run_001.drf"}), "run_001");
  // Only the extension goes: a dot inside the name stays.
  EXPECT_EQ(suggested({"/runs/Mustang 5.0_002.drf"}), "Mustang 5.0_002");
  EXPECT_EQ(suggested({"/runs/run_001.drf", "/other/Mustang_002.drf"}), "run_001+Mustang_002");
  EXPECT_EQ(suggested({}), "");
  // Long names: the first whole names that fit; a first name alone is cut
  // between characters.
  const std::string longName(150, 'x');
  // 150 + 1 + 1 characters fit, and the second long name would make 303. The list ends there: the
  // short c after it is not taken, though it would fit.
  EXPECT_EQ(suggested({"/r/" + longName + ".drf", "/r/b.drf", "/r/" + longName + ".drf", "/r/c.drf"}), longName + "+b");
  // The 201 bytes are too long, and a cut inside the last character would leave half a UTF-8
  // sequence. The whole character goes, leaving 199 bytes.
  const std::string wide = std::string(199, 'x') + "\xc3\xa9";  // 201 bytes, the last character two
  EXPECT_EQ(suggested({"/r/" + wide + ".drf"}), std::string(199, 'x'));
}

TEST_F(ExportDataDlgTest, PreviewThenExportWritesTheTextToTheChosenFile) {
  // Two folders, so the check on where the save dialog starts can tell the run's folder from the
  // one the file is written to.
  test::TempDir dir, runs;
  RunShape r;
  r.x = {1950, 2250, 2550, 2650};
  r.channels = {{10, 20, 30, 40}};
  r.path = runs.File("run_001.drf");
  auto data = EngineSpeedSet(1000, {r});
  TExportDataDlg dlg(settings_);
  dlg.DataSet = data.get();
  dlg.Conditions = {std::string("Dry")};
  dlg.show();
  const std::string path = dir.File("out.txt");
  // The clicks nest: PreviewBtn waits on the preview, and SaveBtn inside it waits on the save
  // dialog. Each handler is therefore armed before the click that opens its dialog.
  WhenShown([&] { return static_cast<QWidget*>(dlg.Preview.get()); },
            [&] {
              // With a step of 100, 2600 is the last grid line before the final sample at 2650.
              EXPECT_NE(dlg.Preview->RichEdit1->toPlainText().indexOf("2600.00"), -1);
              dlg.Preview->grab().save(Shot("export-preview-fixed-columns"));
              WhenShown([&] { return static_cast<QWidget*>(dlg.SaveDialog1); },
                        [&] {
                          EXPECT_EQ(dlg.SaveDialog1->directory().absolutePath().toStdString(), runs.Path())
                              << "the save dialog starts beside the run, not where the program was started";
                          test::AnswerSaveDialog(dlg.SaveDialog1, path);
                          // Without this the preview would stay open and PreviewBtn's click()
                          // would never return.
                          dlg.Preview->CloseBtn->click();
                        });
              dlg.Preview->SaveBtn->click();
            });
  dlg.PreviewBtn->click();
  EXPECT_EQ(test::ReadText(path), dlg.Text()) << "the file holds the text, nothing after it";
  EXPECT_NE(dlg.Text().find("Dry\r\n"), std::string::npos);
  dlg.close();
}

TEST_F(ExportDataDlgTest, AnExistingFileIsReplacedOnlyWhenConfirmedAndAFailureNamesIt) {
  auto data = EngineSpeedSet(1000);
  test::TempDir dir;
  const std::string path = dir.File("table.txt");
  // Known old content, so each attempt below shows whether the file was touched.
  test::WriteFile(path, std::string("kept\r\n"));
  TExportDataDlg dlg(settings_);
  dlg.DataSet = data.get();
  dlg.show();
  // Arms the answer to the save dialog first. The question about replacing the file comes from
  // prompt_, so its answer must be queued before this is called.
  auto exportTo = [&] {
    WhenShown([&] { return static_cast<QWidget*>(dlg.SaveDialog1); },
              [&] { test::AnswerSaveDialog(dlg.SaveDialog1, path); });
    dlg.ExportBtn->click();
  };
  prompt_.Answer(platform::IDNO);
  exportTo();
  ASSERT_EQ(prompt_.Prompts().size(), 1u);
  EXPECT_NE(prompt_.Prompts()[0].text.find(path), std::string::npos);
  EXPECT_EQ(test::ReadText(path), "kept\r\n");

  prompt_.Clear();
  prompt_.Answer(platform::IDYES);
  {
    // The rename fails within this block only. The old text surviving shows that the new text does
    // not go straight into the existing file.
    test::WriteFaultShim shim(platform::FileOp::Rename, 1, test::Fault::IoError);
    exportTo();
  }
  // The question about replacing comes first, then the error.
  ASSERT_EQ(prompt_.Prompts().size(), 2u);
  EXPECT_EQ(prompt_.Prompts()[1].caption, "Error");
  EXPECT_NE(prompt_.Prompts()[1].text.find("Cannot create file " + path), std::string::npos);
  EXPECT_EQ(test::ReadText(path), "kept\r\n");

  // Clear starts the count anew, so the sizes checked are those of one attempt.
  prompt_.Clear();
  prompt_.Answer(platform::IDYES);
  exportTo();
  EXPECT_EQ(prompt_.Prompts().size(), 1u);
  EXPECT_EQ(test::ReadText(path), dlg.Text());
  dlg.close();
}

TEST_F(ExportDataDlgTest, PreviewWithoutPrinterOrSaveTargetDoesNothingHarmful) {
  TDataExportPreviewDlg preview;
  EXPECT_EQ(preview.windowTitle(), "Data Export Preview");
  EXPECT_EQ(preview.size(), QSize(808, 600));
  preview.SaveBtn->click();  // no export dialog behind it: nothing happens
  EXPECT_TRUE(prompt_.Prompts().empty());
  // With a default printer the click below could start a real print job, so the rest is skipped;
  // the checks above have run by then.
  if (!QPrinterInfo::defaultPrinter().isNull()) GTEST_SKIP() << "this machine has a default printer";
  preview.PrintBtn->click();
  ASSERT_EQ(prompt_.Prompts().size(), 1u);
  EXPECT_EQ(prompt_.Prompts()[0].text, "No Default Printer");
  EXPECT_EQ(prompt_.Prompts()[0].caption, "Printer Error");
}

TEST_F(ExportDataDlgTest, CancelInTheProgressFormStopsTheBuildAndFreesTheData) {
  // A long table: 10,000 RPM at a step of 0.01, a million rows.
  RunShape r;
  // 1001 samples from 0 to 10000. The build has to last long enough for the 10 ms timer to find
  // the progress form.
  for (int i = 0; i <= 1000; ++i) r.x.push_back(static_cast<float>(i * 10));
  r.channels = {r.x};
  auto data = EngineSpeedSet(1000, {r});
  TExportDataDlg dlg(settings_);
  dlg.DataSet = data.get();
  dlg.show();
  dlg.RadioCustom->click();
  dlg.EditCustomStep->setText("0.01");
  bool previewShown = false;
  // Expected not to fire. Should the cancel fail, it closes the preview, so the test fails on
  // previewShown instead of hanging in the modal loop.
  WhenShown([&] { return static_cast<QWidget*>(dlg.Preview.get()); },
            [&] {
              previewShown = true;
              dlg.Preview->CloseBtn->click();
            });
  // The form is a child of the dialog and exists only during the build, so it is looked up afresh
  // each time.
  WhenShown([&] { return static_cast<QWidget*>(dlg.findChild<TFormExportDataProgress*>()); },
            [&] {
              EXPECT_FALSE(dlg.PreviewBtn->isEnabled()) << "no second build while one runs";
              dlg.findChild<TFormExportDataProgress*>()->ButtonCancel->click();
            });
  dlg.PreviewBtn->click();
  EXPECT_FALSE(previewShown);
  // A cancelled build leaves neither text nor points behind, and NeedsRecalc stays set so that a
  // later preview computes anew.
  EXPECT_TRUE(dlg.Text().empty());
  EXPECT_TRUE(dlg.Points().DataPoints.empty());
  EXPECT_TRUE(dlg.Points().NeedsRecalc);
  EXPECT_EQ(dlg.findChild<TFormExportDataProgress*>(), nullptr) << "the progress form goes";
  EXPECT_TRUE(dlg.PreviewBtn->isEnabled());
  dlg.close();
}

TEST_F(ExportDataDlgTest, RefusedCustomStepShowsWhyAndBuildsNothing) {
  auto data = EngineSpeedSet(1000);
  TExportDataDlg dlg(settings_);
  dlg.DataSet = data.get();
  dlg.show();
  dlg.RadioCustom->click();
  // Just under 0.0001, the smallest step that CalculateDataPoints is shown to accept.
  dlg.EditCustomStep->setText("0.00009");
  dlg.PreviewBtn->click();
  ASSERT_EQ(prompt_.Prompts().size(), 1u);
  // The part before the colon is the error CalculateDataPoints gives for this step; the dialog
  // adds the rest.
  EXPECT_EQ(prompt_.Prompts()[0].text,
            "Step Size Too Small:  You Must Enter A Valid Custom Step Size Before Exporting Data");
  EXPECT_EQ(prompt_.Prompts()[0].caption, "Error");
  EXPECT_TRUE(dlg.Text().empty());
  dlg.close();
}

}  // namespace
}  // namespace talmik7
