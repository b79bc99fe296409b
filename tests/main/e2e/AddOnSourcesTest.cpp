// The add-on sources end to end: on the simulated dyno, the operator turns a
// source on in the run configuration's Expansion Systems page, records a
// pull, and the saved run holds the source's channels with its values.
#include "AddOnSourcesFixture.h"
#include "EventWaits.h"

namespace talmik7::shell {
namespace {

// Each source registers itself beside its definition in the library the
// program loads: with the box's air/fuel module and a torque converter's
// port set, every system the dyno lists may be ticked on the Expansion
// Systems page (a type without a class is greyed), but for the breakout
// board, which always takes part and shows its class by its name. The
// torque converter has no name of its own: its row shows its number.
TEST_F(AddOnSources, EverySystemTheDynoListsIsOfferedOnTheExpansionSystemsPage) {
  {
    platform::Registry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\Quendal Research Inc.\\" + platform::ProgramName() + "\\Kavrin32", true));
    reg.WriteInteger("FTorque Port", 7);
  }
  ASSERT_NO_FATAL_FAILURE(Connect());
  TMain& main = Main();
  emit main.findChild<QMenu*>("ToolsMenu")->aboutToShow();
  std::vector<std::string> offered, fixed;
  WhenModalShows([&](QWidget* w) {
    auto* form = qobject_cast<TConfigForm*>(w);
    ASSERT_NE(form, nullptr);
    form->PCConfig->setCurrentWidget(form->AcqSysTabSheet);
    QApplication::processEvents();
    for (QCheckBox* row : form->SystemCheckBoxes)
      if (row != nullptr) (row->isEnabled() ? offered : fixed).push_back(row->text().toStdString());
    Shot(form, "expansion-systems-every-source");
    form->CancelBtn->click();
  });
  main.Action(TCommand::ConfigRun)->trigger();
  emit main.findChild<QMenu*>("ToolsMenu")->aboutToHide();
  std::sort(offered.begin(), offered.end());
  EXPECT_EQ(offered, (std::vector<std::string>{"8", "DiabloSport Predator", "Lambrex", "Quendal Obrix - Delphi ECM",
                                               "Quendal Obrix - OBDII", "Tunevex BMW", "Tunevex III Usb"}));
  EXPECT_EQ(fixed, std::vector<std::string>{"Advanced Breakout Board"});
}

TEST_F(AddOnSources, TheWidebandModuleTurnedOnInTheRunConfigurationIsInTheSavedPull) {
  auto module = std::make_shared<sim::SimWidebandModule>();
  hid.Add(module);
  ASSERT_NO_FATAL_FAILURE(Connect());
  UseSystem("Lambrex", [&](TConfigForm& form) { Shot(&form, "expansion-systems"); });
  Tick();
  // The type connected when the dyno was re-armed: its channels are live
  // (in the screen's copies of them).
  ASSERT_NO_FATAL_FAILURE(WaitForRatio());

  std::string path;
  ASSERT_NO_FATAL_FAILURE(RecordPull(path));
  ASSERT_TRUE(std::filesystem::is_regular_file(path)) << path;
  TRunData loaded;
  ASSERT_NO_FATAL_FAILURE(LoadSavedRun(path, loaded));
  const TFloatData* afr = FloatChannel(loaded, "*LBX-AFR");
  ASSERT_NE(afr, nullptr);
  std::size_t valued = 0;
  for (float v : afr->Values)
    if (std::isfinite(v)) {
      ++valued;
      EXPECT_NEAR(v, 14.7, 1e-4);
    }
  EXPECT_GT(valued, 10u);
  const TFloatData* rpm = FloatChannel(loaded, "*LBX-RPM");
  ASSERT_NE(rpm, nullptr);
  EXPECT_NEAR(rpm->Values.back(), 3000.0, 1e-3);
  EXPECT_NE(FloatChannel(loaded, "*LBX-RELAY"), nullptr);
  EXPECT_NE(FloatChannel(loaded, "*LBX-WARN"), nullptr);
}

// The handheld tuner: the operator ticks it, opens its settings from the
// page, picks its port, has the vehicle's PIDs found, ticks three of them
// and records a pull; the run holds the three with the tuner's values.
TEST_F(AddOnSources, TheHandheldTunersPidsPickedInItsSettingsAreInTheSavedPull) {
  sim::SimPredator tuner;
  ASSERT_EQ(tuner.RegisterAsComPort(5), "com5");
  tuner.SetPid(0x0C, 2, 14000);   // RPM: 3500
  tuner.SetPid(0x0D, 1, 88);      // speed: 88
  tuner.SetPid(0x70, 2, 0xFFF0);  // boost: -1.0 (signed, / 16)
  tuner.SetPid(0x04, 1, 50);      // load: supported, not picked
  {
    std::filesystem::create_directories(platform::UserDataFolder());
    std::ofstream pids(platform::UserDataFolder() + "/PredatorPIDs.txt", std::ios::binary);
    pids << "Load,0004,,,,,,,\"0,B,U\",\"Engine load\",,,,,,,,,,,0,0\r\n"
            "RPM,000C,,,,,,,\"2,W,U\",\"Engine speed\",,,,,,,,,,,0,0\r\n"
            "Speed,000D,,,,,,,\"0,B,U\",\"Vehicle speed\",,,,,,,,,,,0,0\r\n"
            "EGT,0050,,,,,,,\"0,W,U\",\"Exhaust gas temperature\",,,,,,,,,,,0,0\r\n"
            "Boost,0070,,,,,,,\"4,W,S\",\"Boost pressure\",,,,,,,,,,,0,0\r\n";
  }
  ASSERT_NO_FATAL_FAILURE(Connect());
  bool configured = false;
  UseSystem("DiabloSport Predator", [&](TConfigForm& form) {
    int at = -1;
    for (std::size_t i = 0; i < form.SystemCheckBoxes.size(); ++i)
      if (form.SystemCheckBoxes[i] && form.SystemCheckBoxes[i]->text() == "DiabloSport Predator")
        at = static_cast<int>(i);
    ASSERT_GE(at, 0);
    QPushButton* settings = form.SystemButtons[static_cast<std::size_t>(at)];
    ASSERT_TRUE(settings->isEnabled());
    // The tuner's dialog opens over the page.
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [&, poll] {
      QWidget* dialog = QApplication::activeModalWidget();
      if (dialog == nullptr || dialog->objectName() != "FormDPConfig") return;
      poll->stop();
      poll->deleteLater();
      auto* port = dialog->findChild<QComboBox*>("ComboComPort");
      auto* list = dialog->findChild<QListWidget*>("CheckListBox1");
      auto* close = dialog->findChild<QPushButton*>("XiButton7");
      const int item = port->findData(5);
      ASSERT_GE(item, 0);
      port->setCurrentIndex(item);
      dialog->findChild<QPushButton*>("ButtonPIDSupport")->click();
      ASSERT_TRUE(test::RunEventsUntil([close] { return close->isEnabled(); }));
      EXPECT_EQ(dialog->findChild<QLabel*>("LabelStatus")->text(), "Supported PID List Built Successfully");
      // Shown: the four the vehicle has.
      ASSERT_EQ(list->count(), 4);
      for (int i = 0; i < list->count(); ++i) {
        const QString line = list->item(i)->text();
        if (line.startsWith("Y RPM") || line.startsWith("Y Speed") || line.startsWith("Y Boost"))
          list->item(i)->setCheckState(Qt::Checked);
      }
      Shot(dialog, "tuner-settings");
      configured = true;
      close->click();
    });
    poll->start();
    settings->click();
    Shot(&form, "tuner-expansion-systems");
  });
  ASSERT_TRUE(configured);
  Tick();
  // The tuner connected when the dyno was re-armed: its channels are live.
  const TMakeRun& run = Main().MakeRun().RunLoopGlue()->Run();
  const auto live = [&](const std::string& name) { return ShownChannel(run, name); };
  TickUntil([&] { return live("*RPM") != nullptr && live("*RPM")->value == 3500.0; }, 0.25);
  const THWChannel* rpm = live("*RPM");
  ASSERT_NE(rpm, nullptr);
  EXPECT_EQ(rpm->value, 3500.0);
  EXPECT_EQ(rpm->id, ChannelId(0x8501));
  EXPECT_EQ(live("*Load"), nullptr);

  std::string path;
  ASSERT_NO_FATAL_FAILURE(RecordPull(path));
  TRunData loaded;
  ASSERT_EQ(LoadFileData(path.c_str(), &loaded, nullptr), 0);
  // Saved under names that say their source.
  const std::pair<const char*, float> expected[] = {{"*DP-RPM", 3500.0f}, {"*DP-Speed", 88.0f}, {"*DP-Boost", -1.0f}};
  for (const auto& [name, value] : expected) {
    const TFloatData* f = FloatChannel(loaded, name);
    ASSERT_NE(f, nullptr) << name;
    std::size_t valued = 0;
    for (float v : f->Values)
      if (std::isfinite(v)) {
        ++valued;
        EXPECT_FLOAT_EQ(v, value) << name;
      }
    EXPECT_GT(valued, 10u) << name;
  }
  EXPECT_EQ(FloatChannel(loaded, "*DP-Load"), nullptr);
}

// The motorcycle engine module: on the Expansion Systems page the operator
// ticks it, opens its settings with Configure, chooses every parameter,
// saves the choice and reads the trouble codes; the pull then holds the
// chosen parameters.
TEST_F(AddOnSources, TheMotorcycleEngineModuleConfiguredOnTheExpansionPageIsInTheSavedPull) {
  auto module = std::make_shared<sim::SimHarleyModule>();
  hid.Add(module);
  // The trouble-code descriptions the build puts beside the program.
  std::filesystem::copy_file(std::string(TALMIK7_BIN_DIR) + "/ODBII Diag Codes.txt",
                             ProgramDir() + "/ODBII Diag Codes.txt", std::filesystem::copy_options::overwrite_existing);
  ASSERT_NO_FATAL_FAILURE(Connect());
  const QString name = "Quendal Obrix - Delphi ECM";
  QStringList codeLines;
  bool saved = false;
  UseSystem(name, [&](TConfigForm& form) {
    QPushButton* configure = nullptr;
    for (std::size_t i = 0; i < form.SystemCheckBoxes.size(); ++i)
      if (form.SystemCheckBoxes[i] != nullptr && form.SystemCheckBoxes[i]->text() == name)
        configure = form.SystemButtons[i];
    ASSERT_NE(configure, nullptr);
    ASSERT_TRUE(configure->isEnabled());
    // The settings window and the trouble-code window, driven as they come.
    int phase = 0;
    QTimer driver;
    driver.setInterval(50);
    QElapsedTimer waited;
    waited.start();
    QObject::connect(&driver, &QTimer::timeout, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal == nullptr || waited.elapsed() > 20000) return;
      auto button = [&](const char* object) { return modal->findChild<QPushButton*>(object); };
      if (modal->objectName() == "FormDiagCodes") {
        auto* list = modal->findChild<QListWidget*>("lstCodes");
        for (int i = 0; i < list->count(); ++i) codeLines << list->item(i)->text();
        Shot(modal, "harley-trouble-codes");
        button("XiButton3")->click();
        phase = 3;
        return;
      }
      if (modal->objectName() != "FormHarleyConfig") return;
      if (phase == 0) {
        button("XiButton3")->click();  // Select All
        button("XiButton6")->click();  // Save As Default
        saved = modal->findChild<QLabel*>("LabelStatus")->text() == "Defaults Saved";
        phase = 1;
      } else if (phase == 1 && button("btnDiagCodes")->isEnabled()) {
        Shot(modal, "harley-settings");
        phase = 2;
        QTimer::singleShot(0, button("btnDiagCodes"), &QPushButton::click);
      } else if (phase == 3) {
        button("XiButton7")->click();  // Close
        phase = 4;
      }
    });
    driver.start();
    configure->click();
    driver.stop();
    EXPECT_EQ(phase, 4);
  });
  EXPECT_TRUE(saved);
  ASSERT_EQ(codeLines.size(), 17);
  EXPECT_EQ(codeLines[0], "ECU ID:HD-ECM2007");
  EXPECT_EQ(codeLines[2], "    Historic ECU Trouble Codes    ");
  EXPECT_EQ(codeLines[3], "  P0112 - Intake air temperature circuit low input");
  EXPECT_EQ(codeLines[4], "           End of Codes           ");
  EXPECT_EQ(codeLines[6], "    Current ECU Trouble Codes    ");
  EXPECT_EQ(codeLines[7], "   C0123 - Unknown Trouble Code");

  // The run was re-armed with the choice: its channels are live.
  Tick();
  const TMakeRun& run = Main().MakeRun().RunLoopGlue()->Run();
  // The channels were made by the re-arm, which the screen waited for.
  std::size_t harleyChannels = 0;
  for (AcqSystem* system : run.acqSystems)
    for (std::uint32_t i = 0; system && i < system->GetChannelCount(); ++i)
      if (system->GetChannel(i)->name.rfind("*H_", 0) == 0) ++harleyChannels;
  EXPECT_EQ(harleyChannels, 13u);
  ASSERT_NE(ShownChannel(run, "*H_RPM"), nullptr);
  const auto rpm = [&] {
    const THWChannel* c = ShownChannel(run, "*H_RPM");
    return c ? c->value : -1.0;
  };
  TickUntil([&] { return std::abs(rpm() - 3.0) <= 1e-4; }, 0.25);
  EXPECT_NEAR(rpm(), 3.0, 1e-4);

  std::string path;
  ASSERT_NO_FATAL_FAILURE(RecordPull(path));
  ASSERT_TRUE(std::filesystem::is_regular_file(path)) << path;
  TRunData loaded;
  ASSERT_NO_FATAL_FAILURE(LoadSavedRun(path, loaded));
  for (const char* channel : {"*H_Temp", "*H_MAP", "*H_MRP", "*H_TPS %", "*H_AFR", "*H_RPM"})
    EXPECT_NE(FloatChannel(loaded, channel), nullptr) << channel;
  const TFloatData* afr = FloatChannel(loaded, "*H_AFR");
  ASSERT_NE(afr, nullptr);
  std::size_t valued = 0;
  for (float v : afr->Values)
    if (std::isfinite(v)) {
      ++valued;
      EXPECT_NEAR(v, 13.5, 1e-4);
    }
  EXPECT_GT(valued, 5u);  // a pull of about a second at 26 points a second
}

// Every add-on source on at once, each ticked by the operator on the
// Expansion Systems page (the tuner's port and PIDs and the OBD-II source's
// parameters chosen in their settings before): the saved pull's float
// channels all have names of their own, each beginning with its source's
// mark, although the tuning module, the tuner and the vehicle each have an
// engine speed.
TEST_F(AddOnSources, WithEverySourceOnTheSavedChannelsHaveNamesOfTheirOwnThatSayTheirSource) {
  namespace fs = std::filesystem;
  hid.Add(std::make_shared<sim::SimWidebandModule>());
  hid.Add(std::make_shared<sim::SimHarleyModule>());
  auto tuningModule = std::make_shared<sim::SimTunevex3Usb>();
  tuningModule->SetLive(0, 1, 120, 4500, 0, 500, 1000);
  hid.Add(tuningModule);
  sim::SimPredator tuner;
  ASSERT_EQ(tuner.RegisterAsComPort(5), "com5");
  tuner.SetPid(0x0C, 2, 14000);
  tuner.SetPid(0x0D, 1, 88);
  {
    fs::create_directories(platform::UserDataFolder());
    std::ofstream pids(platform::UserDataFolder() + "/PredatorPIDs.txt", std::ios::binary);
    pids << "RPM,000C,,,,,,,\"2,W,U\",\"Engine speed\",,,,,,,,,,,1,1\r\n"
            "Speed,000D,,,,,,,\"0,B,U\",\"Vehicle speed\",,,,,,,,,,,1,1\r\n";
    platform::Registry reg;
    ASSERT_TRUE(reg.OpenKey(
        "\\Software\\Quendal Research Inc.\\" + platform::ProgramName() + "\\Acq Systems\\DiabloSport Predator", true));
    reg.WriteInteger("DP Com Port", 5);
  }
  // The vehicle library and the simulated interface beside the program, a
  // car, and the user file choosing its engine speed and throttle.
  test::ObdBesideProgram obd;
  ASSERT_NO_FATAL_FAILURE(
      obd.Load(ProgramDir(),
               "device dev1 1 1\nvehicle CAN11\necu E8 latency 2\nanswer 01 00 = 41 00 BE 3F B8 13\n"
               "answer 01 0C = 41 0C 1A 0B\nanswer 01 11 = 41 11 80\n"));
  fs::create_directories(DataDir());
  test::WriteFile(DataDir() + "/Obrix-OBDII.xml",
                  std::string("<Header Type=\"QK\" Version=\"1.0\"><User Name=\"User\"><Chan ParamID=\"1012\"/>"
                              "<Chan ParamID=\"1017\"/></User></Header>"));

  ASSERT_NO_FATAL_FAILURE(Connect());
  for (const char* name : {"Lambrex", "Tunevex III Usb", "DiabloSport Predator", "Quendal Obrix - OBDII"}) {
    SCOPED_TRACE(name);
    ASSERT_NO_FATAL_FAILURE(UseSystem(name));
    Tick();
  }
  // The motorcycle module: every parameter chosen in its settings, opened
  // from the row's Configure button.
  const QString harley = "Quendal Obrix - Delphi ECM";
  bool chosen = false;
  UseSystem(harley, [&](TConfigForm& form) {
    QPushButton* configure = nullptr;
    for (std::size_t i = 0; i < form.SystemCheckBoxes.size(); ++i)
      if (form.SystemCheckBoxes[i] != nullptr && form.SystemCheckBoxes[i]->text() == harley)
        configure = form.SystemButtons[i];
    ASSERT_NE(configure, nullptr);
    QTimer driver;
    driver.setInterval(50);
    QObject::connect(&driver, &QTimer::timeout, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal == nullptr || modal->objectName() != "FormHarleyConfig") return;
      driver.stop();
      modal->findChild<QPushButton*>("XiButton3")->click();  // Select All
      modal->findChild<QPushButton*>("XiButton6")->click();  // Save As Default
      chosen = modal->findChild<QLabel*>("LabelStatus")->text() == "Defaults Saved";
      modal->findChild<QPushButton*>("XiButton7")->click();  // Close
    });
    driver.start();
    configure->click();
  });
  ASSERT_TRUE(chosen);
  Tick();
  for (int i = 0; i < 8; ++i) {
    box.Advance(0.25);
    Tick();
  }
  std::string path;
  ASSERT_NO_FATAL_FAILURE(RecordPull(path));
  TRunData loaded;
  ASSERT_EQ(LoadFileData(path.c_str(), &loaded, nullptr), 0);
  const std::vector<std::string> marks = {"*LBX-", "*H_", "*T3-", "*DP-", "*OBD-", "*OBD+"};
  std::map<std::string, int> perMark;
  std::set<std::string> names;
  for (const auto& f : loaded.Floats) {
    EXPECT_TRUE(names.insert(f->Name).second) << "twice: " << f->Name;
    std::string mark;
    for (const std::string& m : marks)
      if (f->Name.rfind(m, 0) == 0 && f->Name.size() > m.size()) mark = m;
    EXPECT_FALSE(mark.empty()) << "no source's mark: '" << f->Name << "'";
    ++perMark[mark];
  }
  for (const char* mark : {"*LBX-", "*H_", "*T3-", "*DP-", "*OBD-"}) EXPECT_GT(perMark[mark], 0) << mark;
  for (const char* name : {"*T3-RPM", "*DP-RPM", "*OBD-RPM", "*T3-TP", "*OBD-TP"})
    EXPECT_EQ(names.count(name), 1u) << name;
}

// An analog input set up in Tools > Analog Configuration (a sensor of 0 to
// 5 V reading 0 to 150) is saved with the pull in the sensor's units.
TEST_F(AddOnSources, AnAnalogInputConfiguredFromTheToolsMenuIsSavedConverted) {
  box.AddModule(5, kAuxModule, 1);
  // The sensor gives 2.5 V: the box's counts over its 0.235 V to 4.765 V span.
  box.SetScale(sim::SimCpuBox::kAux0, {0.235, 4.53});
  box.SetQuantity(sim::SimCpuBox::kAux0, 2.5);
  ASSERT_NO_FATAL_FAILURE(Connect());
  TMain& main = Main();
  bool shown = false;
  WhenModalShows([&](QWidget* w) {
    auto* form = qobject_cast<TFormAnalogConfig*>(w);
    ASSERT_NE(form, nullptr);
    shown = true;
    form->CheckBoxEnabled->click();
    form->NameEdit->setText("Oil");
    form->AddRow1Click();
    form->StringGrid1->setItem(0, 0, new QTableWidgetItem("0"));
    form->StringGrid1->setItem(0, 1, new QTableWidgetItem("0"));
    form->StringGrid1->setItem(1, 0, new QTableWidgetItem("5"));
    form->StringGrid1->setItem(1, 1, new QTableWidgetItem("150"));
    form->ButtonOK->click();
  });
  main.Action(TCommand::AnalogConfigAction)->trigger();
  ASSERT_TRUE(shown);
  for (int i = 0; i < 4; ++i) {
    box.Advance(0.25);
    Tick();
  }
  std::string path;
  ASSERT_NO_FATAL_FAILURE(RecordPull(path));
  TRunData loaded;
  ASSERT_NO_FATAL_FAILURE(LoadSavedRun(path, loaded));
  const TFloatData* oil = nullptr;
  std::string names;
  for (const auto& f : loaded.Floats) {
    names += f->Name + "; ";
    if (f->Name == "*Analog 1") oil = f.get();  // the run file names an input by its number
  }
  ASSERT_NE(oil, nullptr) << names;
  std::size_t valued = 0;
  for (float v : oil->Values)
    if (std::isfinite(v)) {
      ++valued;
      // 2.5 V of 5 is half of 150; the box's 10 bits give 4.4 mV steps.
      EXPECT_NEAR(v, 75.0, 0.3);
    }
  EXPECT_GE(valued, 4u);  // ten a second while the pull is recorded
}

// A source ticked on an earlier day that fails to connect today (the OBD-II
// source without its vehicle library beside the program): its fault is told,
// its row stays ticked and can be unticked, which keeps the fault from being
// told again at the next connection; ticked again, Restore Default Settings
// unticks it, and leaves the breakout board on.
TEST_F(AddOnSources, ASourceThatFailedToConnectCanBeUntickedAndTheDefaultsClearIt) {
  const int code = kAcqLinqordv;
  const QString name = "Quendal Obrix - OBDII";
  const auto store = [&](bool on) {
    platform::Registry reg;
    ASSERT_TRUE(reg.OpenKey(settingskeys::kKavrinKey, true));
    reg.WriteBool("Checked" + std::to_string(code), on);
  };
  const auto stored = [&] {
    platform::Registry reg;
    return reg.OpenKeyToRead(settingskeys::kKavrinKey) && reg.ReadBool("Checked" + std::to_string(code), false);
  };
  store(true);
  ASSERT_NO_FATAL_FAILURE(Connect());
  TMain& main = Main();
  EXPECT_FALSE(prompt_->Prompts().empty()) << "the source's fault is told";
  OnExpansionSystemsRow(main, name, [&](TConfigForm& form, QCheckBox* row, QPushButton* configure) {
    EXPECT_EQ(row->property("tag").toInt(), code);
    EXPECT_TRUE(row->isChecked());
    EXPECT_TRUE(row->isEnabled());
    EXPECT_FALSE(configure->isEnabled());  // the source did not answer
    Shot(&form, "expansion-systems-failed-source");
    row->click();
    EXPECT_FALSE(row->isChecked());
    form.OKBtn->click();
  });
  EXPECT_FALSE(stored());
  // Back on the make-run screen (F11) the source is not tried again.
  prompt_->Clear();
  main.Action(TCommand::ShowGraph)->trigger();
  setBackend_ = nullptr;  // the library was let go with the screen
  ASSERT_NO_FATAL_FAILURE(Connect());
  for (const auto& asked : prompt_->Prompts()) ADD_FAILURE() << asked.text;
  OnExpansionSystemsRow(main, name, [&](TConfigForm& form, QCheckBox* row, QPushButton*) {
    EXPECT_FALSE(row->isChecked());
    form.CancelBtn->click();
  });

  // Ticked again, the defaults untick it.
  store(true);
  prompt_->Answer(platform::IDYES);
  emit main.findChild<QMenu*>("ToolsMenu")->aboutToShow();
  ASSERT_TRUE(main.findChild<QMenu*>("ToolsMenu")->actions().contains(main.Action(TCommand::RestoreAllDefaults)));
  main.Action(TCommand::RestoreAllDefaults)->trigger();
  emit main.findChild<QMenu*>("ToolsMenu")->aboutToHide();
  EXPECT_FALSE(stored());
  platform::Registry reg;
  ASSERT_TRUE(reg.OpenKeyToRead(settingskeys::kKavrinKey));
  EXPECT_TRUE(reg.ReadBool("Checked" + std::to_string(kAcqTheta), true));
}

}  // namespace
}  // namespace talmik7::shell
