// The export dialog driven through its controls: step choices, remembered
// options, the suggested file name, preview and export to a file, Cancel.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include "ExportTestSupport.h"
#include "Registry.h"
#include "TempDir.h"
#include "UserPrompt.h"
#include "export/ExportDataDlg.h"

namespace talmik7 {
namespace {

using test::MakeDataSet;
using test::RunSpec;

void EnsureApplication() {
  if (QApplication::instance()) return;
  static int argc = 1;
  static char name[] = "main_export_tests";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
}

// Runs `act` once `widget()` is shown (a modal dialog's loop is running).
template <class Widget, class Act>
void WhenShown(Widget widget, Act act) {
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, widget, act] {
    QWidget* w = widget();
    if (!w || !w->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    act();
  });
  timer->start();
}

class ExportDataDlgTest : public ::testing::Test {
 protected:
  void SetUp() override { EnsureApplication(); }
  // A data set with engine speed as X in the unit of the given scale.
  std::unique_ptr<TDllData> EngineSpeedSet(double scale, std::vector<RunSpec> runs = {}) {
    if (runs.empty()) {
      RunSpec r;
      r.x = {1950, 2250, 2550, 2650};
      r.channels = {{10, 20, 30, 40}};
      runs = {r};
    }
    auto data = MakeDataSet(runs);
    for (int t = 0; t <= 12; ++t) {
      auto u = std::make_unique<TUnit>();
      u->type = t;
      if (t == 5) u->scale = scale;
      data->Units.push_back(std::move(u));
    }
    for (auto& run : data->Runs) run->XChannels.front()->UnitType = 5;
    data->DistinctIds = {0, 1, 3, 10};
    data->ChannelShortNames = {"", "s", "RPM", "hp"};
    data->ChannelUnitNames = {"", "Time (s)", "RPM (RPM)", "Power (hp)"};
    return data;
  }
  platform::ScriptedPrompt prompt_;
};

TEST_F(ExportDataDlgTest, StepChoicesFollowTheXChannelAndItsUnit) {
  struct Case {
    double scale;
    std::uint32_t xId;
    QString first, last;
  };
  const Case cases[] = {{1, 3, "  0.100", "  1.000"}, {1000, 3, "    100", "   1000"}, {1, 1, "    0.5", "   10.0"}};
  for (const Case& c : cases) {
    auto data = EngineSpeedSet(c.scale);
    data->Runs.front()->XChannels.front()->Id = c.xId;
    TExportDataDlg dlg;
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
  data->Runs.front()->XChannels.front()->Id = 20;
  data->Runs.front()->XChannels.front()->Min = 2000;
  data->Runs.front()->XChannels.front()->Max = 7000;
  TExportDataDlg dlg;
  dlg.DataSet = data.get();
  dlg.show();
  EXPECT_EQ(dlg.Radios[0]->text(), "  1.000");
  EXPECT_EQ(dlg.Radios[4]->text(), " 20.000");
  EXPECT_EQ(dlg.EditCustomStep->text(), "0.5");
  dlg.close();
}

TEST_F(ExportDataDlgTest, OptionsAreRememberedPerXChannelKind) {
  auto data = EngineSpeedSet(1000);
  {
    TExportDataDlg dlg;
    dlg.DataSet = data.get();
    dlg.show();
    dlg.RunInfoChk->setChecked(false);
    dlg.CheckBoxFormatForPrint->click();
    dlg.CommaRadio->click();
    dlg.Radios[2]->click();
    dlg.close();
  }
  platform::Registry reg;
  ASSERT_TRUE(reg.OpenKey(kDataExportKey, false));
  EXPECT_EQ(reg.ReadInteger("3StepIndex", 0), 3);
  EXPECT_EQ(reg.ReadString("Delimiter", ""), ",");
  EXPECT_FALSE(reg.ReadBool("DisplayRunInfo", true));
  reg.CloseKey();

  TExportDataDlg again;
  again.DataSet = data.get();
  again.show();
  EXPECT_FALSE(again.RunInfoChk->isChecked());
  EXPECT_FALSE(again.CheckBoxFormatForPrint->isChecked());
  EXPECT_TRUE(again.CommaRadio->isChecked());
  EXPECT_TRUE(again.CommaRadio->isEnabled());
  EXPECT_TRUE(again.Radios[2]->isChecked());
  EXPECT_EQ(again.Points().StepSize, 250.0f);
  again.close();
}

TEST_F(ExportDataDlgTest, SuggestedFileNames) {
  RunSpec one, two;
  one.path = "/runs/run_001.drf";
  two.path = "/runs/a.b_002.drf";
  EXPECT_EQ(TExportDataDlg::SuggestedFileName(MakeDataSet({one}).get()), "VIDavuZorire_run_001");
  EXPECT_EQ(TExportDataDlg::SuggestedFileName(MakeDataSet({two}).get()), "VIDavuZorire_a");
  EXPECT_EQ(TExportDataDlg::SuggestedFileName(MakeDataSet({one, two}).get()), "VIDavuZorire");
  EXPECT_EQ(TExportDataDlg::SuggestedFileName(MakeDataSet({}).get()), "");
}

TEST_F(ExportDataDlgTest, PreviewThenExportWritesTheTextToTheChosenFile) {
  auto data = EngineSpeedSet(1000);
  test::TempDir dir;
  TExportDataDlg dlg;
  dlg.DataSet = data.get();
  dlg.Conditions = {std::string("Dry")};
  dlg.show();
  const std::string path = dir.File("out.txt");
  WhenShown([&] { return static_cast<QWidget*>(dlg.Preview.get()); }, [&] {
    EXPECT_NE(dlg.Preview->RichEdit1->toPlainText().indexOf("2600.00"), -1);
    dlg.Preview->grab().save(QString::fromStdString(dir.File("preview.png")));
    WhenShown([&] { return static_cast<QWidget*>(dlg.SaveDialog1); }, [&] {
      dlg.SaveDialog1->selectFile(QString::fromStdString(path));
      static_cast<QDialog*>(dlg.SaveDialog1)->accept();
      dlg.Preview->CloseBtn->click();
    });
    dlg.Preview->SaveBtn->click();
  });
  dlg.PreviewBtn->click();
  EXPECT_EQ(test::ReadText(path), dlg.Text()) << "the file holds the text, nothing after it";
  EXPECT_NE(dlg.Text().find("Dry\r\n"), std::string::npos);
  dlg.grab().save(QString::fromStdString(dir.File("dialog.png")));
  dlg.close();
}

TEST_F(ExportDataDlgTest, RefusedCustomStepShowsWhyAndBuildsNothing) {
  auto data = EngineSpeedSet(1000);
  TExportDataDlg dlg;
  dlg.DataSet = data.get();
  dlg.show();
  dlg.RadioCustom->click();
  dlg.EditCustomStep->setText("0.00009");
  dlg.PreviewBtn->click();
  ASSERT_EQ(prompt_.Prompts().size(), 1u);
  EXPECT_EQ(prompt_.Prompts()[0].text, "Step Size Too Small:  You Must Enter A Valid Custom Step Size Before Exporting Data");
  EXPECT_EQ(prompt_.Prompts()[0].caption, "Error");
  EXPECT_TRUE(dlg.Text().empty());
  dlg.close();
}

}  // namespace
}  // namespace talmik7
