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
#include <QScrollArea>
#include <QTabBar>
#include <QTableWidget>
#include <QThread>
#include <QTimer>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "AnalogChannel.h"
#include "DiveConfigWriter.h"
#include "MainTestSupport.h"
#include "Makeruninfo.h"
#include "Registry.h"
#include "SerialPort.h"
#include "SimCpuBox.h"
#include "config/ConfigForm.h"
#include "config/FuelEditor.h"
#include "config/FuelTypes.h"
#include "gauges/Gauge.h"
#include "makerun/MakeRunCommands.h"
#include "makerun/MakeRunConnection.h"
#include "makerun/RunLoopGlue.h"
#include "runloop/RunLoop.h"
#include "setup/AnalogConfig.h"
#include "setup/ChangePID.h"
#include "setup/StackInfo.h"
#include "setup/TorqueCalib.h"

namespace talmik7::shell {
namespace {

constexpr std::uint8_t kDrumModule = 1, kWeatherModule = 2, kRpmModule = 3, kTorqueModule = 6, kAuxiliaryModule = 9;

class HardwareSetupOnTheSimulatedDyno : public MainRunsTest {
 protected:
  void SetUp() override {
    MainRunsTest::SetUp();
    ASSERT_EQ(box.RegisterAsComPort(3), "com3");
    box.AddModule(1, kWeatherModule, 1);
    box.AddModule(2, kRpmModule, 1);
    box.AddModule(3, kDrumModule, 2);
    box.AddModule(4, kAuxiliaryModule, 1);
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
    main.MakeRun().Connection()->libraryFile = std::string(TALMIK7_BIN_DIR) + "/libKavrin32.so";
    main.MakeRun().Connection()->FComPort = 3;
    main.ChangeTabSheet(kMakeRunScreen);
    // The connect timer's first poll, made now as it would be a second on.
    makerun::TMakeRunConnection& connection = *main.MakeRun().Connection();
    if (connection.ConnectTimer->isActive()) connection.ConnectTimerTimer();
    QElapsedTimer waited;
    waited.start();
    // Connected, and the set-up that follows on the box: the screen is armed.
    const auto armed = [&main] {
      return main.MakeRun().Connection()->Connected() &&
             main.MakeRun().RunLoopGlue()->Loop().FRunState == runloop::Armed;
    };
    while (!armed() && waited.elapsed() < 30000) {
      QApplication::processEvents(QEventLoop::AllEvents, 50);
      box.Advance(0.01);
      QThread::msleep(2);  // asleep between looks, not spinning beside the acquisition thread
    }
    EXPECT_TRUE(armed()) << ::testing::PrintToString(PromptTexts());
    main.MakeRun().RunLoopGlue()->SetRunLoopTimerEnabled(false);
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
  ASSERT_TRUE(main.MakeRun().Connection()->Connected());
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
    // As many modules counted as listed, the box itself neither.
    EXPECT_GT(form->ModulesListBox->count(), 0);
    EXPECT_EQ(form->NumModulesValue->text().toInt(), form->ModulesListBox->count());
    for (int i = 0; i < form->ModulesListBox->count(); ++i)
      EXPECT_FALSE(form->ModulesListBox->item(i)->text().startsWith("CPU")) << i;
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

// In German the coefficients beside the channel list take more room
// ("Standardwerte wiederherstellen"): the list still shows every channel's
// name whole ("Motordrehzahl" was cut to "Motordrehz" behind a scroll bar).
TEST_F(HardwareSetupOnTheSimulatedDyno, InGermanThePidListShowsEveryChannelWhole) {
  Main();
  ChooseLanguage(Main(), 1031);
  TMain& main = Connect();
  ASSERT_TRUE(main.MakeRun().Connection()->Connected());
  bool shown = false;
  WhenModalShows([&](QWidget* w) {
    auto* form = qobject_cast<TChangePIDForm*>(w);
    ASSERT_NE(form, nullptr);
    shown = true;
    QApplication::processEvents();
    Shot(form, "pid-german");
    ASSERT_FALSE(form->Buttons.empty());
    const QWidget* list = form->ChannelScrollBox->viewport();
    bool engineSpeed = false;
    for (QRadioButton* b : form->Buttons) {
      engineSpeed = engineSpeed || b->text() == "Motordrehzahl";
      EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString();
      const QRect inList(b->mapTo(list, QPoint(0, 0)), b->size());
      EXPECT_GE(inList.left(), 0) << b->text().toStdString();
      EXPECT_LE(inList.right(), list->rect().right()) << b->text().toStdString();
    }
    EXPECT_TRUE(engineSpeed);
    form->CancelBtn->click();
  });
  ChooseFromMenu(main, "ToolsMenu", TCommand::ChangePIDs);
  EXPECT_TRUE(shown);
  LeaveInEnglishOffTheDyno();
}

TEST_F(HardwareSetupOnTheSimulatedDyno, TheRunConfigurationOpensTheFuelEditor) {
  TMain& main = Connect();
  ASSERT_TRUE(main.MakeRun().Connection()->Connected());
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

// Tools > Torque Cell Calibration with two torque cells on the box: both are
// zeroed, the mass on the arm is entered, the first cell is spanned with the
// arm loaded, and from then on the measured torque reads the cell's torque.
TEST_F(HardwareSetupOnTheSimulatedDyno, TheTorqueCellsAreZeroedAndSpannedFromTheToolsMenu) {
  using Sim = sim::SimCpuBox;
  box.AddModule(5, kTorqueModule, 1);
  box.AddModule(6, kTorqueModule, 1);
  // The stored span (500 full scale) reads the cell 25 % high until it is spanned.
  box.SetScale(Sim::kTorque, {0.0, 400.0});
  box.SetQuantity(Sim::kTorque, 0.0);
  box.SetCalibrationReads(5, 2, 17);
  box.SetCalibrationReads(6, 2, 23);
  box.SetDrumSpeed(0, 0.0);  // the drums stopped, as the wizard asks
  TMain& main = Connect();
  ASSERT_TRUE(main.MakeRun().Connection()->Connected());
  makerun::TRunLoopGlue& glue = *main.MakeRun().RunLoopGlue();
  auto tick = [&] {
    box.Advance(0.25);
    ASSERT_TRUE(glue.AcqThread().WaitForUpdate(5000));
    glue.Loop().RunLoop();
  };
  auto torque = [&](std::uint32_t cell) {
    const TMakeRun& run = glue.Run();
    const std::int32_t i = run.FindChannel(ChannelType::Make(ChannelType::MeasuredTorque, cell));
    return i < 0 ? -1.0 : run.channelIndex[static_cast<std::size_t>(i)]->value;
  };
  // The first updates let the box settle: the cells read from the first reading on.
  for (int i = 0; i < 20 && (i < 4 || std::isnan(torque(1))); ++i) tick();
  ASSERT_GE(torque(1), 0.0) << "the second cell's channel";
  ASSERT_TRUE(main.Action(TCommand::TorqueCalibAction)->isEnabled());

  bool shown = false;
  WhenModalShows([&](QWidget* w) {
    auto* wizard = qobject_cast<TTorqueCalibForm*>(w);
    ASSERT_NE(wizard, nullptr);
    shown = true;
    EXPECT_EQ(wizard->TorqueComboBox->count(), 2);
    Shot(wizard, "torque-calibration-zero");
    wizard->ButtonNext->click();  // both cells zero
    ASSERT_EQ(wizard->CurrentStep(), TTorqueCalibForm::kMassPage) << ::testing::PrintToString(PromptTexts());
    wizard->Edit1->setText("250");
    Shot(wizard, "torque-calibration-mass");
    wizard->ButtonNext->click();
    ASSERT_EQ(wizard->CurrentStep(), TTorqueCalibForm::kSpanPage);
    // The arm and mass on the first cell: the library sees the load.
    box.SetQuantity(Sim::kTorque, 250.0);
    for (int i = 0; i < 8; ++i) tick();
    wizard->TorqueTimerTimer();
    EXPECT_NEAR(wizard->TorqueGauge->DisplayValue(), 312.5, 312.5 * 0.01);
    Shot(wizard, "torque-calibration-span");
    wizard->ButtonNext->click();
    EXPECT_EQ(wizard->CurrentStep(), TTorqueCalibForm::kComplete);
    Shot(wizard, "torque-calibration-complete");
    wizard->ButtonCancelFinish->click();
  });
  main.Action(TCommand::TorqueCalibAction)->trigger();
  ASSERT_TRUE(shown);
  {
    platform::Registry lm(platform::Hive::LocalMachine);
    ASSERT_TRUE(lm.OpenKey("\\Software\\Quendal Research Inc.\\Talmik7\\Kavrin32", false));
    EXPECT_EQ(lm.ReadInteger("Calib22", -1), 17);
    EXPECT_EQ(lm.ReadInteger("Calib65558", -1), 23);
    EXPECT_EQ(lm.ReadFloat("Mass65558", 0.0), 250.0);
  }
  // The library took the new span with the reset: the cell reads true.
  for (int i = 0; i < 8; ++i) tick();
  EXPECT_NEAR(torque(0), 250.0, 2.5);
  box.SetQuantity(Sim::kTorque, 120.0);
  for (int i = 0; i < 8; ++i) tick();
  EXPECT_NEAR(torque(0), 120.0, 1.2);
}

// The acquisition library the program loads shares the program's settings
// cache: the box's port, known only to the cache and not yet written to the
// settings file, is the one the library connects through.
TEST_F(HardwareSetupOnTheSimulatedDyno, TheAcquisitionLibraryReadsTheProgramsSettingsNotYetWritten) {
  using platform::Registry;
  std::string device;
  {
    Registry reg;
    ASSERT_TRUE(reg.OpenKey(platform::kPortsKey, false));
    device = reg.ReadString("COM3");
    ASSERT_TRUE(reg.DeleteValue("COM3"));
  }  // the file no longer maps com3
  ASSERT_FALSE(device.empty());
  Registry pending;
  ASSERT_TRUE(pending.OpenKey(platform::kPortsKey, true));
  pending.WriteString("COM3", device);  // in the cache until the key is closed
  Connect();
  std::ifstream file(Registry::Folder() + "/CurrentUser.reg");
  std::stringstream text;
  text << file.rdbuf();
  EXPECT_EQ(text.str().find("COM3"), std::string::npos) << "the mapping reached the file early";
  pending.CloseKey();
}

}  // namespace
}  // namespace talmik7::shell
