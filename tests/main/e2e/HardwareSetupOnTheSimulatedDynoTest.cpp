// The hardware set-up reached from the main window connected to the
// simulated dyno: the Tools menu's Analog Configuration, PID and Stack
// Information, and the fuel editor behind the run configuration's "..".
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTableWidget>

#include <filesystem>

#include "AnalogChannel.h"
#include "DiveConfigWriter.h"
#include "MainTestSupport.h"
#include "Makeruninfo.h"
#include "Registry.h"
#include "SimCpuBox.h"
#include "config/ConfigForm.h"
#include "config/FuelEditor.h"
#include "config/FuelTypes.h"
#include "makerun/MakeRunConnection.h"
#include "makerun/RunLoopGlue.h"
#include "setup/AnalogConfig.h"
#include "setup/ChangePID.h"
#include "setup/StackInfo.h"

namespace talmik7::shell {
namespace {

constexpr std::uint8_t kDrumModule = 1, kWeatherModule = 2, kRpmModule = 3, kAuxModule = 9;

class HardwareSetupOnTheSimulatedDyno : public MainRunsTest {
 protected:
  void SetUp() override {
    MainRunsTest::SetUp();
    ASSERT_EQ(box.RegisterAsComPort(3), "com3");
    box.AddModule(1, kWeatherModule, 1);
    box.AddModule(2, kRpmModule, 1);
    box.AddModule(3, kDrumModule, 2);
    box.AddModule(4, kAuxModule, 1);
    ASSERT_TRUE(test::WriteDiveConfigFile(ProgramDir() + "/data7.cfg", test::SampleDiveConfig()));
    box.SetDrum(0, {60.0, 10.0, 32});
  }

  void Shot(QWidget* w, const std::string& name) {
    const std::string dirPath = std::string(TALMIK7_TEST_BIN_DIR) + "/shots";
    std::filesystem::create_directories(dirPath);
    EXPECT_TRUE(w->grab().toImage().save(QString::fromStdString(dirPath + "/setup-" + name + ".png")));
  }

  TMain& Connect() {
    TMain& main = Main();
    main.resize(1024, 700);
    main.show();
    main.Connection->libraryFile = std::string(TALMIK7_BIN_DIR) + "/libKavrin32.so";
    main.Connection->FComPort = 3;
    main.ChangeTabSheet(kMakeRunScreen);
    QElapsedTimer waited;
    waited.start();
    while (!main.Connection->Connected() && waited.elapsed() < 30000) {
      QApplication::processEvents(QEventLoop::AllEvents, 50);
      box.Advance(0.01);
    }
    EXPECT_TRUE(main.Connection->Connected()) << ::testing::PrintToString(PromptTexts());
    main.RunLoopGlue->SetRunLoopTimerEnabled(false);
    return main;
  }

  sim::SimCpuBox box;
};

TEST_F(HardwareSetupOnTheSimulatedDyno, TheToolsMenuReachesTheAnalogInputsGainsAndElectronics) {
  TMain& main = Main();
  // Not connected: the commands are there but greyed.
  for (TCommand c : {TCommand::AnalogConfigAction, TCommand::ChangePIDs, TCommand::StackInfoAction})
    EXPECT_FALSE(main.Action(c)->isEnabled());
  Connect();
  ASSERT_TRUE(main.Connection->Connected());
  for (TCommand c : {TCommand::AnalogConfigAction, TCommand::ChangePIDs, TCommand::StackInfoAction})
    EXPECT_TRUE(main.Action(c)->isEnabled()) << CommandName(c);

  // Analog Configuration: the auxiliary module's first input logged through a table.
  bool shown = false;
  WhenModalShows([&](QWidget* w) {
    auto* form = qobject_cast<TFormAnalogConfig*>(w);
    ASSERT_NE(form, nullptr);
    shown = true;
    EXPECT_EQ(form->TabControlChannels->tabText(0), "Analog 1");
    form->CheckBoxEnabled->click();
    form->NameEdit->setText("Oil");
    form->AddRow1Click();
    form->StringGrid1->setItem(0, 0, new QTableWidgetItem("0"));
    form->StringGrid1->setItem(0, 1, new QTableWidgetItem("0"));
    form->StringGrid1->setItem(1, 0, new QTableWidgetItem("5"));
    form->StringGrid1->setItem(1, 1, new QTableWidgetItem("150"));
    Shot(form, "analog-configuration");
    form->ButtonOK->click();
  });
  main.Action(TCommand::AnalogConfigAction)->trigger();
  ASSERT_TRUE(shown);
  {
    platform::Registry reg;
    ASSERT_TRUE(reg.OpenKey(AnalogChannel::kAuxiliaryKey, false));
    EXPECT_TRUE(reg.ReadBool("ChannelChecked33"));
    AnalogChannel table;
    ASSERT_TRUE(table.LoadFromRegistry(AnalogChannel::kAuxiliaryKey, "33"));
    EXPECT_EQ(table.name, "Oil");
    EXPECT_EQ(table.Values(), (std::vector<float>{0.0f, 150.0f}));
  }

  // Stack Information: what the box reports.
  shown = false;
  WhenModalShows([&](QWidget* w) {
    auto* form = qobject_cast<TStackInfoForm*>(w);
    ASSERT_NE(form, nullptr);
    shown = true;
    EXPECT_EQ(form->ComPortValue->text(), "com3");
    EXPECT_EQ(form->NumModulesValue->text().toInt() + 1, form->ModulesListBox->count());
    Shot(form, "stack-information");
    form->OKButton->click();
  });
  main.Action(TCommand::StackInfoAction)->trigger();
  EXPECT_TRUE(shown);

  // PID: Cancel leaves the gains and the registry as they were.
  shown = false;
  WhenModalShows([&](QWidget* w) {
    auto* form = qobject_cast<TChangePIDForm*>(w);
    ASSERT_NE(form, nullptr);
    shown = true;
    Shot(form, "pid");
    form->CoefAEdit->setText("42");
    emit form->CoefAEdit->editingFinished();
    form->CancelBtn->click();
  });
  main.Action(TCommand::ChangePIDs)->trigger();
  EXPECT_TRUE(shown);
  platform::Registry reg;
  EXPECT_FALSE(reg.OpenKey(kPidKey, false) && !reg.GetValueNames().empty() &&
               reg.GetValueNames().front().find("Eddy") != std::string::npos);
}

TEST_F(HardwareSetupOnTheSimulatedDyno, TheRunConfigurationOpensTheFuelEditor) {
  TMain& main = Connect();
  ASSERT_TRUE(main.Connection->Connected());
  bool edited = false;
  WhenModalShows([&](QWidget* w) {
    auto* config = qobject_cast<TConfigForm*>(w);
    ASSERT_NE(config, nullptr);
    WhenModalShows([&](QWidget* e) {
      auto* editor = qobject_cast<TFormFuelEditor*>(e);
      ASSERT_NE(editor, nullptr);
      editor->EditFuel1->setText("E85");
      editor->EditStoic1->setText("9.8");
      editor->ButtonAdd1->click();
      Shot(editor, "fuel-editor");
      edited = true;
      editor->ButtonOK->click();
    });
    config->ButtonFuelConfig1->click();
    EXPECT_EQ(config->AFTypeComboBox->count(), 5);
    config->CancelBtn->click();
  });
  main.Action(TCommand::ConfigRun)->trigger();
  EXPECT_TRUE(edited);
  // OK of the editor stored the list.
  TFuelList stored;
  EXPECT_EQ(stored.Load(TFuelList::UserFile()), TFuelList::LoadResult::Loaded);
  EXPECT_EQ(stored.Fuels().size(), 5u);
  TheFuelList().LoadDefaultFuels();
}

}  // namespace
}  // namespace talmik7::shell
