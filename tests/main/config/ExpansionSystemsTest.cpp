// The run configuration's page "Expansion Systems" over a scripted list of
// acquisition systems, and the electronics window's extended braking.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <filesystem>
#include <memory>

#include "AcqSysType.h"
#include "AcqSystem.h"
#include "Hwchannel.h"
#include "Makeruninfo.h"
#include "Registry.h"
#include "Solmet32.h"
#include "TempDir.h"
#include "TestApplication.h"
#include "UserPrompt.h"
#include "config/ConfigForm.h"
#include "runfiles/ConfigKeys.h"
#include "setup/StackInfo.h"

namespace talmik7 {
namespace {

// Checks how the dialog lays out one row per acquisition system, which rows can be ticked or
// configured, and what OK and Cancel leave in the registry. The systems are scripted: they do no
// device work and only note that Configure was called and over which window. Add creates them, and
// Bind hands the list to the run record, which the dialog reads when it is shown, so Bind has to
// come first. The last test needs no dialog and asks BrakeInfo about the same kind of record.
struct ScriptedSystem final : AcqSysType {
  ScriptedSystem(std::uint8_t code, std::int16_t st, const char* n, bool en, bool chk, bool settings) {
    typeCode = code;
    status = st;
    name = n;
    enabled = en;
    checked = chk;
    hasSettings = settings;
  }
  void Reset() override {}
  void BeginRun() override {}
  void EndRun() override {}
  bool SaveData() override { return true; }
  std::int16_t GetSaveCount() override { return 0; }
  std::int16_t Connect(const std::uint8_t*) override { return 0; }
  std::int32_t Update() override { return 0; }
  std::int32_t Configure(QWidget* parent) override {
    ++configured;
    configuredOver = parent;
    return 0;
  }
  int configured = 0;
  QWidget* configuredOver = nullptr;
};

struct ExpansionHost final : TConfigFormHost {
  bool GetWeatherValues(double&, double&, double&) override { return false; }
  void TreeNodeChanged(TTreeNode*) override {}
};

class ExpansionSystemsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    test::EnsureApplication();
    InitSolmet32();
  }
  // The reference is taken before the move because s is empty afterwards. It stays good, as the
  // system itself does not move, only its owner changes, and owned_ keeps that owner for the whole
  // test.
  ScriptedSystem& Add(std::uint8_t code, std::int16_t st, const char* n, bool en, bool chk, bool settings) {
    auto s = std::make_unique<ScriptedSystem>(code, st, n, en, chk, settings);
    ScriptedSystem& ref = *s;
    owned_.push_back(std::make_unique<AcqSystem>(std::move(s)));
    list_.push_back(owned_.back().get());
    return ref;
  }
  // Call this after the last change to list_, the added null entry included. The record points to
  // systems it does not own; it is declared after owned_ and so is destroyed before them.
  void Bind() { run_.acqSystems = list_; }

  test::TempDir dir_;
  platform::ScriptedPrompt prompt_;
  std::vector<std::unique_ptr<AcqSystem>> owned_;
  std::vector<AcqSystem*> list_;
  TMakeRun run_;
  ExpansionHost host_;
};

TEST_F(ExpansionSystemsTest, RowsStackInTheirPanelAndOkStoresEveryChoice) {
  ScriptedSystem& board = Add(6, 0, "Breakout Board", true, false, true);
  ScriptedSystem& wideband = Add(9, 1, "Wideband", true, true, true);
  Add(12, 1, "", false, false, true);  // has settings, did not answer
  Add(14, 0, "Torque Converter", true, false, false);
  Add(3, 0, "Failed Module", false, true, true);  // ticked, did not answer
  list_.push_back(nullptr);                       // an empty entry
  Bind();
  // OK looks for the run's folder, so the path must lie in one that exists.
  run_.SetRunPath(dir_.File("Run_001.drf"));
  TRunConfigSettings settings = TRunConfigSettings::Load();
  TConfigForm form(host_, settings);
  // Only the run is set: the dialog has to open and accept without units, tree or tool bar.
  form.Run = &run_;
  form.show();
  QApplication::processEvents();
  // The empty entry counts as a position but gets no check box, so code that walks the rows must
  // test for null.
  ASSERT_EQ(form.SystemCount, 6);
  EXPECT_TRUE(form.PCConfig->isTabEnabled(2));
  EXPECT_EQ(form.LabelQuendal->text(), "Quendal Systems");
  QCheckBox* const* c = form.SystemCheckBoxes.data();
  QPushButton* const* b = form.SystemButtons.data();
  EXPECT_EQ(c[5], nullptr);
  // Panels by status bit; each stacks from its own top.
  EXPECT_EQ(c[0]->parentWidget(), form.XiPanel1);
  EXPECT_EQ(c[1]->parentWidget(), form.XiPanel2);
  EXPECT_EQ(c[2]->parentWidget(), form.XiPanel2);
  EXPECT_EQ(c[3]->parentWidget(), form.XiPanel1);
  EXPECT_EQ(c[0]->y(), c[1]->y());
  // A row is as high as its button plus 10. The fourth and third systems are each second in their
  // panel, so they share one height although their positions in the list differ.
  EXPECT_EQ(c[3]->y(), c[0]->y() + b[0]->height() + 10);
  EXPECT_EQ(c[2]->y(), c[3]->y());
  // The breakout board always takes part; an empty name shows the position.
  EXPECT_TRUE(c[0]->isChecked());
  EXPECT_FALSE(c[0]->isEnabled());
  EXPECT_EQ(c[2]->text(), "3");
  EXPECT_FALSE(c[2]->isEnabled());
  EXPECT_EQ(b[2]->text(), "Configure");
  // The caption tells whether the system has settings, the enabled state whether it answered: this
  // one has settings but cannot be configured now.
  EXPECT_FALSE(b[2]->isEnabled());
  EXPECT_EQ(b[3]->text(), "Not Configurable");
  EXPECT_FALSE(b[3]->isEnabled());
  // A system ticked that did not answer can be unticked, not configured.
  EXPECT_TRUE(c[4]->isChecked());
  EXPECT_TRUE(c[4]->isEnabled());
  EXPECT_FALSE(b[4]->isEnabled());
  EXPECT_EQ(b[0]->width(), 100);
  b[1]->click();
  EXPECT_EQ(wideband.configured, 1);
  EXPECT_EQ(wideband.configuredOver, &form);
  EXPECT_EQ(board.configured, 0);

  form.PCConfig->setCurrentIndex(2);
  std::filesystem::create_directories(std::string(TALMIK7_TEST_BIN_DIR) + "/shots");
  // The picture is for looking at; whether it was saved is not checked.
  form.grab().save(QString(TALMIK7_TEST_BIN_DIR) + "/shots/expansion-systems.png");
  // Each click flips a row: Wideband off, Torque Converter on, Failed Module off. These are the
  // values read back below.
  c[1]->click();
  c[3]->click();
  c[4]->click();
  form.OKBtnClick();
  platform::Registry reg;
  ASSERT_TRUE(reg.OpenKey(configkeys::kKavrin, false));
  // The value names end in the system's type code, not its position. The board is stored as ticked
  // though it was added unticked.
  EXPECT_TRUE(reg.ReadBool("Checked6"));
  EXPECT_FALSE(reg.ReadBool("Checked9"));
  EXPECT_FALSE(reg.ReadBool("Checked12"));
  EXPECT_TRUE(reg.ReadBool("Checked14"));
  EXPECT_FALSE(reg.ReadBool("Checked3"));
}

TEST_F(ExpansionSystemsTest, NoSystemsLeaveThePanelsWithTheirTitlesAndCancelStoresNothing) {
  TRunConfigSettings settings = TRunConfigSettings::Load();
  TConfigForm form(host_, settings);
  form.Run = &run_;
  form.show();
  QApplication::processEvents();
  EXPECT_EQ(form.SystemCount, 0);
  EXPECT_EQ(form.XiPanel1->findChildren<QCheckBox*>().size(), 0);
  form.reject();
  platform::Registry reg;
  // The key may be absent altogether, so a failed open counts as nothing stored, just like a
  // missing value.
  EXPECT_FALSE(reg.OpenKey(configkeys::kKavrin, false) && reg.ValueExists("Checked6"));
}

TEST_F(ExpansionSystemsTest, ADigitalAirBrakeWithAnActiveBoardChannelBrakesFurther) {
  ScriptedSystem& board = Add(6, 0, "Breakout Board", true, true, true);
  Bind();
  run_.brakeConfig = 2;
  THWChannel ch;
  ch.id = ChannelId(0x8609);
  ch.active = 0;
  board.AddChannel(&ch);
  EXPECT_EQ(BrakeInfo(run_).text, "Digital Air Brake");
  // The channel alone is not enough, it must be active. The flag is set on the channel the board
  // returns, and BrakeInfo is called again because its answer is worked out from the record at
  // each call.
  board.Channel(0)->active = 1;
  EXPECT_EQ(BrakeInfo(run_).text, "Digital Air Brake and Extended Braking");
  EXPECT_EQ(BrakeInfo(run_).maxTemperature, 399.0);
}

}  // namespace
}  // namespace talmik7
