// The handheld tuner as acquisition type 5: its channels and their ids, the
// blocks it writes into the run file, its port setting, and its settings
// dialog driven as the operator does.
#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>

#include "AcqContract.h"
#include "ByteIO.h"
#include "NoValue.h"
#include "Registry.h"
#include "Resource.h"
#include "RunFileFormat.h"
#include "TestApplication.h"
#include "TunerFixture.h"
#include "UserPrompt.h"
#include "acquisition/framework/LostDeviceRun.h"
#include "dyno/Cpu.h"
#include "framework/AcqText.h"
#include "tuner/DPAcqSysType.h"
#include "tuner/FormDPConfig.h"

namespace talmik7 {
namespace {

using namespace tuner;

// Adds to the tuner fixture a dyno object, access to the stored port setting, and helpers that
// operate the modal settings dialog from inside its own event loop.
class DPAcqSysTypeTest : public test::TunerFixture {
 protected:
  // The dyno gets a path inside the test's own folder, so it does not touch a serial port of the
  // machine.
  DPAcqSysTypeTest() : cpu(dir.File("no-such-port")) {}

  // Writes the port where the acquisition type keeps it. The probe object serves only to supply
  // the registry key, and the key is created when missing. Tests call this before they construct
  // the object that should find the port.
  void StorePort(int port) {
    DPAcqSysType probe(nullptr);
    platform::Registry reg;
    ASSERT_TRUE(reg.OpenKey(probe.GetRegistryKey(), true));
    reg.WriteInteger(DPAcqSysType::kPortValue, port);
    reg.CloseKey();
  }
  // Gives -1 both when the key is missing and when it holds no port value.
  static int StoredPort(DPAcqSysType& type) {
    platform::Registry reg;
    if (!reg.OpenKeyReadOnly(type.GetRegistryKey())) return -1;
    return reg.ReadInteger(DPAcqSysType::kPortValue, -1);
  }
  // Runs `act` on the dialog once it shows, while Configure waits for it.
  static void WhenDialogShows(const std::function<void(TFormDPConfig&)>& act) {
    // Created on the heap because this function returns before Configure is called. The timer then
    // fires in the event loop that Configure runs for the dialog, and looks every 10 ms until the
    // dialog is there.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
      auto* form = qobject_cast<TFormDPConfig*>(QApplication::activeModalWidget());
      if (form == nullptr) return;
      // Stopped before act runs, since act processes events itself and the timer would otherwise
      // start it a second time. deleteLater is needed because this code runs inside the timer's
      // own signal.
      timer->stop();
      timer->deleteLater();
      act(*form);
    });
    timer->start();
  }
  static bool WaitIdle(TFormDPConfig& form) {
    // The work reports back through events, so they are processed while waiting. After ten seconds
    // the wait ends, and the return value tells whether the dialog is still busy.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (form.Busy() && std::chrono::steady_clock::now() < until)
      QApplication::processEvents(QEventLoop::AllEvents, 10);
    return !form.Busy();
  }
  // Writes the shown rows as text with the check mark in front, so one comparison covers marks,
  // order and which rows are shown.
  static std::vector<std::string> Lines(const TFormDPConfig& form) {
    std::vector<std::string> lines;
    for (int i = 0; i < form.CheckListBox1->count(); ++i)
      lines.push_back((form.CheckListBox1->item(i)->checkState() == Qt::Checked ? "[x] " : "[ ] ") +
                      form.CheckListBox1->item(i)->text().toStdString());
    return lines;
  }

  // Built after the base fixture, whose folder its constructor argument uses.
  Cpu cpu;
};

// A known code gets words and the number. An unknown one, such as 999, has no words, and the text
// goes straight from the prefix to "(error 999)".
TEST(TunerConnectFailure, EveryResultSaysWhatWentWrong) {
  const struct {
    std::uint16_t result;
    const char* text;
  } cases[] = {
      {2, "Error Connecting: the serial port could not be opened: is it there and connected? (error 2)"},
      {10, "Error Connecting: the serial port is in use by another program (error 10)"},
      {6, "Error Connecting: the tuner did not answer: is it connected and switched on? (error 6)"},
      {999, "Error Connecting: (error 999)"},
  };
  for (const auto& c : cases) EXPECT_EQ(ConnectFailureText(c.result), c.text);
}

TEST_F(DPAcqSysTypeTest, WithoutAStoredPortItDoesNotConnectAndSaysSoOnce) {
  // Stands in for the message boxes and records them; it exists before the first Connect so that
  // no message is missed.
  platform::ScriptedPrompt prompts;
  DPAcqSysType type(nullptr);
  EXPECT_EQ(type.GetTypeCode(), kAcqDP);
  EXPECT_EQ(type.Name(), "DiabloSport Predator");
  EXPECT_EQ(type.GetStatus() & DPAcqSysType::kStatusBit, DPAcqSysType::kStatusBit);
  EXPECT_EQ(type.Port(), 0);
  EXPECT_EQ(type.Connect(nullptr), ComResult::kNotOpen);
  EXPECT_EQ(type.ChannelCount(), 0u);
  // Without a connection there are no channels, an update reports that nothing streams, and no
  // blocks are announced for the run file.
  EXPECT_EQ(type.Update(), kNotStreaming);
  EXPECT_EQ(type.GetSaveCount(), 0);
  type.Reset();  // tries again, and says nothing new
  ASSERT_EQ(prompts.Prompts().size(), 1u);
  EXPECT_EQ(prompts.Prompts()[0].text,
            "No serial port is chosen for the handheld tuner: choose one with Configure beside it on the run "
            "configuration's Expansion Systems page.");
  // A port whose tuner does not answer is named with the device and the error.
  StorePort(kPort);
  sim.SetWrongAck(kStop, true);
  // A new object, because the first one was made before a port was stored and has already shown
  // its message. The simulated tuner now answers the stop command with a wrong acknowledgement,
  // which is error 160 in the text.
  DPAcqSysType chosen(nullptr);
  EXPECT_EQ(chosen.Connect(nullptr), kBadAck);
  // One message from each object: the first one's repeated attempt in Reset added none.
  ASSERT_EQ(prompts.Prompts().size(), 2u);
  EXPECT_EQ(prompts.Prompts()[1].text, "The handheld tuner on com4 (" + sim.DevicePath() +
                                           ") could not be reached. Error Connecting: the tuner did not "
                                           "acknowledge: is it connected and switched on? (error 160)");
}

TEST_F(DPAcqSysTypeTest, TheSelectedSupportedPidsAreChannelsAndBlocksOfTheRun) {
  // The four definitions cover the combinations: Load and RPM are selected and supported,
  // Unselected is supported only, and NotInCar is selected but gets no value in the simulator
  // below.
  WritePids(
      {WordPid("Load", 0x04), WordPid("Unselected", 0x05, false), WordPid("RPM", 0x0C), WordPid("NotInCar", 0x99)});
  sim.SetPid(0x04, 2, 200);
  sim.SetPid(0x05, 2, 0);
  // The raw values are quarters of the unit: 14000 / 4 = 3500 for RPM and 200 / 4 = 50 for Load.
  sim.SetPid(0x0C, 2, 14000);
  StorePort(kPort);
  DPAcqSysType type(&cpu);
  EXPECT_EQ(type.Port(), kPort);
  ASSERT_EQ(type.Connect(nullptr), 0);
  ASSERT_EQ(type.ChannelCount(), 2u);
  EXPECT_EQ(type.Channel(0)->name, "*Load");
  EXPECT_EQ(type.Channel(0)->id, ChannelId(0x8500));
  EXPECT_EQ(type.Channel(1)->name, "*RPM");
  // Ids follow the place in the definition list, not among the channels: RPM has index 2, so
  // 0x8500 + 2 = 0x8502. An id therefore stays the same when the operator selects other entries.
  EXPECT_EQ(type.Channel(1)->id, ChannelId(0x8502));  // the third definition of the list
  EXPECT_EQ(type.Channel(1)->unitType, 0u);
  EXPECT_DOUBLE_EQ(type.Channel(1)->RangeMax(), std::numeric_limits<double>::max());
  EXPECT_EQ(type.GetSaveCount(), 2);

  type.Reset();
  cpu.RunFile().Begin(dir.File("run.drf"), nullptr, 0);
  // The run file already holds its own beginning; the tuner's blocks are read from this position
  // on.
  const std::size_t head = cpu.RunFile().Position();
  type.BeginRun();
  ASSERT_TRUE(WaitFor([&] {
    type.Update();
    return type.Channel(1)->value == 3500.0;
  }));
  EXPECT_EQ(type.Channel(0)->value, 50.0);
  const std::size_t sent = sim.FramesSent();
  // Lets the tuner send at least 16 more frames during the run, so that both blocks get enough
  // points for the counts checked below.
  ASSERT_TRUE(WaitFor([&] {
    type.Update();
    return sim.FramesSent() >= sent + 16;
  }));
  type.EndRun();
  ASSERT_TRUE(type.SaveData());

  const auto& bytes = cpu.RunFile().Bytes();
  ByteReader r(bytes.data() + head, bytes.size() - head);
  // Blocks come in channel order, and their names carry "DP-" in place of the channel name's
  // asterisk.
  for (const char* name : {"DP-Load", "DP-RPM"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(r.U8(), runfile::kFloatBlock);
    const runfile::FloatHeader header = runfile::FloatHeader::Read(r);
    EXPECT_EQ(header.name, name);
    EXPECT_GT(header.samplesPerSecond, 10.0);
    ASSERT_GT(header.count, 4u);
    const float expected = std::strcmp(name, "DP-RPM") == 0 ? 3500.0f : 50.0f;
    EXPECT_EQ(r.F32(), kInf);  // the point at 0 ms
    std::size_t valued = 0;
    for (std::uint16_t k = 1; k < header.count; ++k) {
      const float v = r.F32();
      // Points without a value are allowed between the samples, so they are skipped here and the
      // valued ones are counted instead.
      if (!std::isfinite(v)) continue;
      ++valued;
      EXPECT_FLOAT_EQ(v, expected);
    }
    EXPECT_GT(valued, 4u);
  }
  // Nothing follows the two blocks, so the unselected and the unsupported definition left no trace
  // in the file.
  EXPECT_EQ(r.Remaining(), 0u);
}

TEST_F(DPAcqSysTypeTest, ATunerThatGoesQuietDuringARunKeepsItsSamplesAndMarksTheRestAsNoValue) {
  WritePids({WordPid("RPM", 0x0C)});
  sim.SetPid(0x0C, 2, 14000);
  StorePort(kPort);
  DPAcqSysType type(&cpu);
  ASSERT_EQ(type.Connect(nullptr), 0);
  type.Reset();
  // Taken before the run begins, so that only answers given during the run count as progress.
  const std::uint32_t polls = type.Device().PollCount();
  type.BeginRun();
  const auto begun = std::chrono::steady_clock::now();
  ASSERT_GT(test::AnsweredInRun([&] { return type.Device().PollCount(); }, polls, begun), 0.0)
      << "the source answered inside the run";
  sim.StopStreaming();
  // About two seconds of silence end the stream.
  ASSERT_TRUE(WaitFor([&] { return !type.Device().IsStreaming(); }, 20000));
  // Updates go on for a while after the loss, which gives the run a stretch that has to be marked
  // as no value.
  test::LiveUpdatesFor([&] { type.Update(); }, 300);
  type.EndRun();
  const double runMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begun).count();
  // The file is begun only after the run has ended. The samples are held by the acquisition type
  // until SaveData writes them.
  cpu.RunFile().Begin(dir.File("run.drf"), nullptr, 0);
  const std::size_t head = cpu.RunFile().Position();
  EXPECT_EQ(type.GetSaveCount(), 1);
  EXPECT_TRUE(type.SaveData()) << "every block written: the run is complete";
  const auto blocks = test::ReadFloatBlocks(cpu.RunFile().Bytes(), head);
  ASSERT_EQ(blocks.size(), 1u);
  // The run's measured length and the 300 of updates after the loss are the yardstick for where
  // the samples must end.
  test::ExpectKeptUntilTheLoss(blocks[0], runMs, 300);
}

TEST_F(DPAcqSysTypeTest, AStreamThatStoppedIsConnectedAgainAtTheNextReset) {
  WritePids({WordPid("RPM", 0x0C)});
  sim.SetPid(0x0C, 2, 400);
  StorePort(kPort);
  DPAcqSysType type(&cpu);
  ASSERT_EQ(type.Connect(nullptr), 0);
  // Ends the stream from this side. The updates that follow must report it and replace the
  // channel's last value with infinity, so that an old reading does not pass for a live one.
  type.Device().ClosePredator();
  type.Update();
  EXPECT_EQ(type.Update(), kNotStreaming);
  EXPECT_EQ(type.Channel(0)->value, std::numeric_limits<double>::infinity());
  // Reset connects again by itself. The value then comes back as 400 / 4 = 100.
  type.Reset();
  EXPECT_TRUE(type.Device().IsStreaming());
  EXPECT_TRUE(WaitFor([&] {
    type.Update();
    return type.Channel(0)->value == 100.0;
  }));
}

TEST_F(DPAcqSysTypeTest, TheDialogFindsTheSupportedPidsAndKeepsTheChoiceOfHiddenOnes) {
  test::EnsureApplication();
  // Boost is selected but gets no value in the simulator, so the scan finds it unsupported. It is
  // the hidden entry whose mark has to survive.
  WritePids({WordPid("Load", 0x04, false), WordPid("Boost", 0x70), WordPid("RPM", 0x0C, false)});
  sim.SetPid(0x04, 1, 10);
  sim.SetPid(0x0C, 2, 10);
  DPAcqSysType type(&cpu);
  // Shows that the dialog part really ran. Without it, a Configure that returned without a dialog
  // would skip the checks inside unnoticed.
  bool seen = false;
  WhenDialogShows([&](TFormDPConfig& form) {
    seen = true;
    EXPECT_EQ(form.windowTitle(), "DiabloSport Predator Configuration Dialog");
    EXPECT_EQ(form.ComboComPort->currentIndex(), -1);  // no port chosen yet
    // Looked up by port number and not by row, since the rows depend on which ports the machine
    // has.
    const int at = form.ComboComPort->findData(kPort);
    ASSERT_GE(at, 0);
    form.ComboComPort->setCurrentIndex(at);
    // N before the name means not known to be supported. No scan has run yet, so it stands before
    // all three, and the full list is shown.
    EXPECT_EQ(Lines(form), (std::vector<std::string>{"[ ] N Load: Load", "[x] N Boost: Boost", "[ ] N RPM: RPM"}));
    form.ButtonComPort->click();
    ASSERT_TRUE(WaitIdle(form));
    EXPECT_EQ(form.LabelStatus->text(), "Device Found");
    form.ButtonPIDSupport->click();
    EXPECT_FALSE(form.XiButton7->isEnabled());  // the dialog waits for the scan
    ASSERT_TRUE(WaitIdle(form));
    EXPECT_EQ(form.LabelStatus->text(), "Supported PID List Built Successfully");
    // Shown now: the supported ones only.
    EXPECT_EQ(Lines(form), (std::vector<std::string>{"[ ] Y Load: Load", "[ ] Y RPM: RPM"}));
    form.resize(TFormDPConfig::kWidth, TFormDPConfig::kHeight);
    std::filesystem::create_directories(std::string(TALMIK7_TEST_BIN_DIR) + "/shots");
    form.grab().save(QString(TALMIK7_TEST_BIN_DIR) + "/shots/tuner-config.png");
    // Row 1 counts in the filtered view, where RPM is second; in the full list it is the third.
    form.CheckListBox1->item(1)->setCheckState(Qt::Checked);
    form.XiButton5->click();  // Show Selected: Boost kept its mark although it was not shown
    EXPECT_EQ(Lines(form), (std::vector<std::string>{"[x] N Boost: Boost", "[x] Y RPM: RPM"}));
    form.XiButton6->click();
    EXPECT_EQ(form.LabelStatus->text(), "Defaults Saved");
    // Closing by this button is what stores the chosen port; the next test closes the window
    // differently and finds the old port kept.
    form.XiButton7->click();
  });
  // Returns once the dialog is closed, so the checks below see its final effect.
  EXPECT_EQ(type.Configure(nullptr), 0);
  ASSERT_TRUE(seen);
  EXPECT_EQ(type.Port(), kPort);
  EXPECT_EQ(StoredPort(type), kPort);
  // The list saved as the default is the one the next start reads.
  DiabloPredator next;
  // All three definitions were saved, not just the rows on view. Boost is still selected, and RPM
  // carries both its new mark and the scan's result.
  ASSERT_EQ(next.PidList().Count(), 3u);
  EXPECT_TRUE(next.PidList().Item(1)->selected);
  EXPECT_TRUE(next.PidList().Item(2)->selected);
  EXPECT_TRUE(next.PidList().Item(2)->supported);
  // Connected with it: one channel, the RPM.
  DPAcqSysType again(&cpu);
  ASSERT_EQ(again.Connect(nullptr), 0);
  // Boost is selected too but not supported, so it makes no channel. RPM keeps the id of its place
  // in the list, as index 2.
  ASSERT_EQ(again.ChannelCount(), 1u);
  EXPECT_EQ(again.Channel(0)->id, ChannelId(0x8502));
}

TEST_F(DPAcqSysTypeTest, TheDialogClosedWithoutItsCloseButtonKeepsThePort) {
  test::EnsureApplication();
  StorePort(kPort);
  sim.SetSilent(false);
  DPAcqSysType type(&cpu);
  WhenDialogShows([&](TFormDPConfig& form) {
    EXPECT_EQ(form.ComboComPort->currentData().toInt(), kPort);
    // The choice is cleared in the box, but this way of closing must drop the change and leave
    // both the object's port and the stored one alone.
    form.ComboComPort->setCurrentIndex(-1);
    form.close();  // the close box
  });
  type.Configure(nullptr);
  EXPECT_EQ(type.Port(), kPort);
  EXPECT_EQ(StoredPort(type), kPort);
  // A port that does not answer: the check says so with the code.
  WhenDialogShows([&](TFormDPConfig& form) {
    // Nothing is chosen in the box, yet the check still reaches the simulated tuner and brings
    // back its wrong acknowledgement.
    form.ComboComPort->setCurrentIndex(-1);
    sim.SetWrongAck(kStop, true);
    form.ButtonComPort->click();
    ASSERT_TRUE(WaitIdle(form));
    const std::string failure =
        "Error Connecting: the tuner did not acknowledge: is it connected and switched on? (error 160)";
    EXPECT_EQ(form.LabelStatus->text().toStdString(), failure);
    // A failure stays until the next report, past the time a plain report shows.
    QEventLoop wait;
    // Waits in an event loop and not by sleeping, so that a timer of the dialog that clears its
    // status line could fire. The message has to outlast it.
    QTimer::singleShot(TFormDPConfig::kStatusMs + 300, &wait, &QEventLoop::quit);
    wait.exec();
    EXPECT_EQ(form.LabelStatus->text().toStdString(), failure);
    std::filesystem::create_directories(std::string(TALMIK7_TEST_BIN_DIR) + "/shots");
    form.grab().save(QString(TALMIK7_TEST_BIN_DIR) + "/shots/dp-config-connect-error.png");
    form.close();
  });
  type.Configure(nullptr);
}

// The window in every language of the string table: the port box shows its
// prompt whole, the buttons their captions whole, and a failure reads in the
// language, the code after the words.
TEST_F(DPAcqSysTypeTest, TheWindowFitsItsTextsInEveryLanguage) {
  test::EnsureApplication();
  // From here on texts come from the string table. This setting and the language hold for the
  // whole process, so both are put back at the end.
  ASSERT_EQ(::SetStrCallBack(&LoadStringFromDllId), 0);
  const struct {
    int langId;
    const char* name;
  } languages[] = {{1033, "english"}, {1041, "japanese"}, {1040, "italian"}, {1031, "german"}, {1043, "dutch"},
                   {1036, "french"},  {1034, "spanish"},  {2052, "chinese"}, {1032, "greek"}};
  StorePort(kPort);
  sim.SetSilent(false);
  DPAcqSysType type(&cpu);
  for (const auto& l : languages) {
    SCOPED_TRACE(l.name);
    // Chosen before Configure opens the dialog, so that the window is built with this language's
    // texts.
    SetLangOffsetLangId(l.langId);
    WhenDialogShows([&](TFormDPConfig& form) {
      // Lets the pending layout work finish; the widths measured below would otherwise not be the
      // final ones.
      QApplication::processEvents();
      const QFontMetrics fm = form.ComboComPort->fontMetrics();
      EXPECT_EQ(form.ComboComPort->placeholderText().toStdString(), LoadStringFromDllId(1828));
      EXPECT_GT(form.ComboComPort->width(), fm.horizontalAdvance(form.ComboComPort->placeholderText()) + 16);
      // The ampersand marks the shortcut key and is not drawn, so it is taken out before the
      // caption is measured. The button has to be at least 8 pixels wider than the text.
      for (QPushButton* b : form.findChildren<QPushButton*>())
        EXPECT_GE(b->width(), b->fontMetrics().horizontalAdvance(QString(b->text()).remove('&')) + 8)
            << b->text().toStdString();
      form.ComboComPort->setCurrentIndex(-1);
      sim.SetWrongAck(kStop, true);
      form.ButtonComPort->click();
      ASSERT_TRUE(WaitIdle(form));
      const std::string failure = form.LabelStatus->text().toStdString();
      // Three parts are checked by place: the general words first, the reason somewhere after
      // them, and the filled-in code 160 at the very end.
      EXPECT_EQ(failure.rfind(LoadStringFromDllId(1830), 0), 0u) << failure;
      EXPECT_NE(failure.find(LoadStringFromDllId(2487)), std::string::npos) << failure;
      EXPECT_TRUE(failure.ends_with(" " + FillText(LoadStringFromDllId(1939), {"160"}))) << failure;
      QApplication::processEvents();  // the status line takes the lines its text needs
      std::filesystem::create_directories(std::string(TALMIK7_TEST_BIN_DIR) + "/shots");
      form.grab().save(QString(TALMIK7_TEST_BIN_DIR) + "/shots/tuner-config-" + l.name + ".png");
      form.close();
    });
    type.Configure(nullptr);
    // Switched off again, so that the next language opens its dialog with a tuner that answers
    // properly.
    sim.SetWrongAck(kStop, false);
  }
  SetLangOffsetLangId(1033);
  ::SetStrCallBack(nullptr);
}

}  // namespace
}  // namespace talmik7
