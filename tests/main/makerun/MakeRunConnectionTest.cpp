#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "AnalogChannel.h"
#include "Hwchannel.h"
#include "MakeRunConnectionScreen.h"
#include "MakeRunFakes.h"
#include "Makeruninfo.h"
#include "NamedMutex.h"
#include "ProgramFolder.h"
#include "Registry.h"
#include "Resource.h"
#include "RunFileBuilder.h"
#include "TempDir.h"
#include "UserPrompt.h"
#include "WaitUntil.h"
#include "command/CommandTable.h"
#include "makerun/MakeRunConnection.h"
#include "makerun/RunLoopGlue.h"
#include "runfiles/Prnutils.h"

namespace talmik7::makerun {
namespace {

using namespace connection_screen;  // the suite's screen and fake library

TEST(MakeRunConnection, BinderIsAllOrNothing) {
  platform::ScriptedPrompt prompt;
  FakeLib fake;
  {
    Screen s;
    s.conn->libraryFile = kFakeNoDetach;
    s.conn->EnterMakeRunScreen();
    EXPECT_FALSE(s.conn->Bound());
    EXPECT_TRUE(s.conn->NoConnectRetry());
    EXPECT_FALSE(s.conn->ConnectTimer->isActive());
    s.conn->ComSelectClick(3);
    ASSERT_EQ(prompt.Prompts().size(), 1u);
    EXPECT_EQ(prompt.Prompts()[0].caption, "Dll Error");
    EXPECT_NE(prompt.Prompts()[0].text.find("Check libKavrin32.so version"), std::string::npos);
    EXPECT_EQ(s.conn->FComPort, 3);
    EXPECT_FALSE(s.conn->ConnectTimer->isActive());
  }
  {
    fake.Script({});
    Screen s;
    s.conn->EnterMakeRunScreen();
    EXPECT_TRUE(s.conn->Bound());
    EXPECT_EQ(fake.Count("FakeCallbacks"), 1);  // the text callback was handed over
    EXPECT_TRUE(s.conn->ConnectTimer->isActive());
    EXPECT_TRUE(s.actions["FindStack"]->isEnabled());
    s.conn->LeaveMakeRunScreen();
    EXPECT_FALSE(s.conn->Bound());
    // The library's Detach runs on the acquisition thread, once.
    s.glue->AcqThread().Drain();
    EXPECT_EQ(fake.Count("FakeDetaches"), 1);
    s.conn->UnloadHardwareLibrary();
    EXPECT_EQ(fake.Count("FakeDetaches"), 1);
    EXPECT_FALSE(s.conn->ConnectTimer->isActive());
  }
}

TEST(MakeRunConnection, TheRealLibraryBinds) {
  platform::DynamicLibrary real;
  ASSERT_TRUE(real.Load(std::string(TALMIK7_BIN_DIR) + "/libKavrin32.so")) << real.Error();
  EXPECT_TRUE(BindAcqExports(real).Complete());
}

TEST(MakeRunConnection, PollingUntilTheDynoAnswersThenSetUpTheNextRun) {
  platform::ScriptedPrompt prompt;
  test::TempDir dir;
  FakeLib fake;
  fake.Script({0x02, 0x02, 0});
  Screen s;
  s.treePath = dir.Path();
  // A file that is no run does not start the series.
  test::WriteFile(dir.File("Pull_004.drf"), std::string("not a run"));
  s.conn->FComPort = 3;
  s.conn->EnterMakeRunScreen();
  s.conn->ConnectTimerTimer();
  s.conn->WaitForConnectAttempt();
  s.conn->ConnectTimerTimer();
  s.conn->WaitForConnectAttempt();
  EXPECT_FALSE(s.conn->Connected());
  EXPECT_TRUE(s.conn->ConnectTimer->isActive());
  s.conn->ConnectTimerTimer();
  s.conn->WaitForConnectAttempt();
  EXPECT_TRUE(s.conn->Connected());
  EXPECT_TRUE(s.conn->HardwareMutexHeld());
  EXPECT_FALSE(s.conn->ConnectTimer->isActive());
  EXPECT_EQ(s.glue->Run().ComPort(), "com3");
  // The run is set up once a tick has taken the connection's re-arm.
  s.TakeRearms();
  EXPECT_TRUE(s.conn->FMakeRunReady);
  EXPECT_EQ(s.glue->Run().RunPath(), dir.File("RunFile_001.drf"));
  EXPECT_TRUE(s.actions["SampleAction"]->isEnabled());
  EXPECT_FALSE(s.actions["ConfigRun"]->isEnabled());  // no dialog handed to this screen
  EXPECT_TRUE(prompt.Prompts().empty());
  EXPECT_EQ(fake.Count("FakeCardChecks"), 3);
  s.conn->LeaveMakeRunScreen();
  EXPECT_FALSE(s.conn->HardwareMutexHeld());
}

// The screen keeps running while a polling attempt waits for the dyno; the
// answer is acted on when it arrives, and a tick meanwhile asks nothing.
TEST(MakeRunConnection, PollingNeverHoldsUpTheScreen) {
  platform::ScriptedPrompt prompt;
  test::TempDir dir;
  FakeLib fake;
  fake.Script({0});
  Screen s;
  s.treePath = dir.Path();
  s.conn->EnterMakeRunScreen();
  fake.Hold(true);
  s.conn->ConnectTimerTimer();
  s.conn->ConnectTimerTimer();
  EXPECT_FALSE(s.conn->Connected());  // the tick came back while the dyno is still asked
  bool ticked = false;
  QTimer::singleShot(20, qApp, [&] {
    ticked = true;
    fake.Hold(false);
  });
  for (int i = 0; i < 500 && !s.conn->Connected(); ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(1);
  }
  EXPECT_TRUE(ticked);
  EXPECT_TRUE(s.conn->Connected());
  EXPECT_EQ(fake.Count("FakeCardChecks"), 1);
  s.TakeRearms();
  EXPECT_EQ(s.glue->Run().RunPath(), dir.File("RunFile_001.drf"));

  // Leaving the screen while an attempt is out waits for it and drops it.
  s.conn->SetConnectedState(false);
  s.conn->FComPort = 2;
  fake.Hold(true);
  s.conn->ConnectTimerTimer();
  std::thread release([&] {
    QThread::msleep(30);
    fake.Hold(false);
  });
  s.conn->LeaveMakeRunScreen();
  release.join();
  QCoreApplication::processEvents();
  EXPECT_FALSE(s.conn->Connected());
  EXPECT_FALSE(s.conn->Bound());
}

TEST(MakeRunConnection, AfterConnectInAnEmptyOrMissingFolder) {
  platform::ScriptedPrompt prompt;
  test::TempDir dir;
  FakeLib fake;
  fake.Script({0});
  Screen s;
  s.treePath = dir.Path() + "/gone";
  s.conn->EnterMakeRunScreen();
  s.conn->ConnectTimerTimer();
  s.conn->WaitForConnectAttempt();
  ASSERT_TRUE(s.conn->Connected());
  // The run set-up follows the connection's re-arm, which a tick takes.
  s.TakeRearms();
  // A folder that is gone falls back to the program's folder, saved back.
  EXPECT_NE(s.treePath, dir.Path() + "/gone");
  EXPECT_EQ(std::filesystem::path(s.glue->Run().RunPath()).parent_path(), std::filesystem::path(s.treePath));
  s.treePath = dir.Path();
  s.conn->AfterConnect();
  s.TakeRearms();
  EXPECT_EQ(s.glue->Run().RunPath(), dir.File("RunFile_001.drf"));
  EXPECT_EQ(s.glue->Run().RunType(), "RO");

  // The newest run of the folder seeds the set-up and names the series;
  // the operator's default base is taken in a folder without runs.
  fixtures::RunFileBuilder b;
  b.title = "Last pull";
  b.code = "AG";
  b.altitude = 321;
  b.WriteTo(dir.File("Dive_007.dsf"));
  s.conn->AfterConnect();
  s.TakeRearms();
  EXPECT_EQ(s.glue->Run().RunPath(), dir.File("Dive_008.drf"));
  EXPECT_EQ(s.glue->Run().title, "Last pull");
  EXPECT_EQ(s.glue->Run().RunType(), "AG");
  EXPECT_EQ(s.glue->Run().altitude, 321);
  std::filesystem::create_directory(dir.File("empty"));
  s.treePath = dir.File("empty");
  SetDefaultRunName("Mustang");
  SetDefaultAltitude(1500);
  s.conn->AfterConnect();
  s.TakeRearms();
  ResetDefaultRunName();
  ResetDefaultAltitude();
  EXPECT_EQ(s.glue->Run().RunPath(), dir.File("empty/Mustang_001.drf"));
  EXPECT_EQ(s.glue->Run().title, "");
  EXPECT_EQ(s.glue->Run().altitude, 1500);
}

// Connects and runs the loop until the connection's first re-arm is taken
// and the run folder is being read.
void ConnectUntilFolderRead(Screen& s) {
  s.conn->ConnectTimerTimer();
  s.conn->WaitForConnectAttempt();
  ASSERT_TRUE(s.conn->Connected());
  for (int i = 0; i < 10 && !s.conn->ReadingRunFolder(); ++i) {
    s.glue->AcqThread().WaitRunEnd();
    s.glue->Loop().RunLoop();
  }
  ASSERT_TRUE(s.conn->ReadingRunFolder());
}

// The run folder is read on a folder thread after the connection's re-arm:
// meanwhile the loop counts as re-arming and the run's commands stay off; a
// link lost before the result is taken lets it go.
TEST(MakeRunConnection, TheRunFolderIsReadOffTheScreenAndALostLinkLetsItGo) {
  platform::ScriptedPrompt prompt;
  test::TempDir dir;
  fixtures::RunFileBuilder b;
  b.title = "Last pull";
  b.WriteTo(dir.File("Dive_004.drf"));
  FakeLib fake;
  fake.Script({0});
  Screen s;
  s.treePath = dir.Path();
  s.conn->EnterMakeRunScreen();
  ASSERT_NO_FATAL_FAILURE(ConnectUntilFolderRead(s));
  EXPECT_TRUE(s.glue->Loop().Rearming());
  EXPECT_FALSE(s.conn->RunCommandsReady());
  EXPECT_FALSE(s.actions["SampleAction"]->isEnabled());
  const std::string before = s.glue->Run().RunPath();

  s.conn->SetConnectedState(false);
  EXPECT_FALSE(s.conn->ReadingRunFolder());
  EXPECT_FALSE(s.glue->Loop().SetUpHeld());
  // The folder thread's result arrives and is not acted on.
  for (int i = 0; i < 300; ++i) {
    QCoreApplication::processEvents();
    QThread::msleep(1);
  }
  EXPECT_EQ(s.glue->Run().RunPath(), before);
  EXPECT_NE(s.glue->Run().title, "Last pull");
}

// A link lost while the run set-up after a connection waits drops what was
// to follow it: the next connection's first re-arm runs only its own steps,
// so its run's commands stay off until its own set-up is done.
TEST(MakeRunConnection, ALostLinksSetUpStepsDoNotRunInTheNextConnection) {
  platform::ScriptedPrompt prompt;
  test::TempDir dir;
  FakeLib fake;
  fake.Script({0});
  Screen s;
  s.treePath = dir.Path();
  s.conn->EnterMakeRunScreen();
  ASSERT_NO_FATAL_FAILURE(ConnectUntilFolderRead(s));
  s.conn->SetConnectedState(false);
  EXPECT_FALSE(s.glue->Loop().Rearming());
  for (int i = 0; i < 50; ++i) QCoreApplication::processEvents();

  fake.Script({0});
  ASSERT_NO_FATAL_FAILURE(ConnectUntilFolderRead(s));
  EXPECT_TRUE(s.glue->Loop().Rearming());
  EXPECT_FALSE(s.conn->RunCommandsReady()) << "the lost connection's last step ran in this one";
  EXPECT_FALSE(s.actions["SampleAction"]->isEnabled());
  s.TakeRearms();
  EXPECT_TRUE(s.conn->RunCommandsReady());
  EXPECT_TRUE(s.actions["SampleAction"]->isEnabled());
  EXPECT_EQ(s.glue->Run().RunPath(), dir.File("RunFile_001.drf"));
  s.conn->LeaveMakeRunScreen();
}

TEST(MakeRunConnection, AnswersThatStopPollingShowOneBox) {
  const struct {
    std::uint16_t answer;
    const char* text;
  } cases[] = {{0x20, "Config file not found."},
               {0x420, "Config file not found."},
               {0x400, "Module update required."},
               {0x100, "Could not open port."},
               {0x08, "Error connecting to Dive Electronics."}};
  FakeLib fake;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    platform::ScriptedPrompt prompt;
    fake.Script({c.answer});
    Screen s;
    s.conn->EnterMakeRunScreen();
    s.conn->ConnectTimerTimer();
    s.conn->WaitForConnectAttempt();
    ASSERT_EQ(Texts(prompt), std::vector<std::string>{std::string(c.text) + " | Dive Electronics Error"});
    EXPECT_FALSE(s.conn->ConnectTimer->isActive());
    EXPECT_TRUE(s.conn->NoConnectRetry());
    EXPECT_FALSE(s.conn->Connected());
  }
}

TEST(MakeRunConnection, APortThatCannotExistIsRefusedOnce) {
  platform::ScriptedPrompt prompt;
  FakeLib fake;
  fake.Script({0});
  Screen s;
  s.conn->FComPort = 12;
  s.conn->EnterMakeRunScreen();
  ASSERT_TRUE(s.conn->ConnectTimer->isActive());
  s.conn->ConnectTimerTimer();
  s.conn->WaitForConnectAttempt();
  EXPECT_FALSE(s.conn->ConnectTimer->isActive());
  // Even with the timer running for a while, nothing more is shown.
  QTimer::singleShot(2500, qApp, [] { qApp->quit(); });
  qApp->exec();
  EXPECT_EQ(Texts(prompt), std::vector<std::string>{"Error connecting to Dive Electronics. | Dive Electronics Error"});
  EXPECT_EQ(fake.Count("FakeCardChecks"), 0);
}

TEST(MakeRunConnection, AHeldHardwareLockRefusesWithoutTouchingTheDyno) {
  platform::ScriptedPrompt prompt;
  FakeLib fake;
  fake.Script({0});
  const std::string lock = platform::NamedMutex::LockFileFor(kHardwareMutexName);
  std::filesystem::create_directories(std::filesystem::path(lock).parent_path());
  int ready[2], release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Another program holding the lock: only calls safe after fork.
    close(release[1]);
    close(ready[0]);
    const int fd = open(lock.c_str(), O_RDWR | O_CREAT, 0600);
    const char ok = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? '1' : '0';
    (void)!write(ready[1], &ok, 1);
    char c;
    (void)!read(release[0], &c, 1);
    _exit(0);
  }
  close(release[0]);
  close(ready[1]);
  struct Reap {
    pid_t child;
    int release;
    ~Reap() {
      close(release);
      int status = 0;
      waitpid(child, &status, 0);
    }
  } reap{child, release[1]};
  char ok = '0';
  ASSERT_EQ(read(ready[0], &ok, 1), 1);
  close(ready[0]);
  ASSERT_EQ(ok, '1');
  {
    Screen s;
    s.conn->EnterMakeRunScreen();
    s.conn->ConnectTimerTimer();
    s.conn->WaitForConnectAttempt();
    EXPECT_FALSE(s.conn->Connected());
    EXPECT_EQ(fake.Count("FakeCardChecks"), 0);
    s.conn->FindStackExecute();
  }
  const std::string box = "Dive Electronics is already in use by another application. | Dive Electronics Error";
  EXPECT_EQ(Texts(prompt), (std::vector<std::string>{box, box}));
}

// The search's attempts are answered on the acquisition thread; the event
// loop takes each answer and asks the next port. Find Stack is available
// again once the search is over.
void UntilSearched(Screen& s) {
  ASSERT_TRUE(test::WaitUntil([&] {
    QCoreApplication::processEvents();
    return s.actions["FindStack"]->isEnabled();
  }));
}

TEST(MakeRunConnection, FindStackScansThePortsAndSetsUpTheRun) {
  platform::ScriptedPrompt prompt;
  test::TempDir dir;
  FakeLib fake;
  Screen s;
  s.treePath = dir.Path();
  s.conn->EnterMakeRunScreen();
  fake.Script({0x100, 0x02, 0});
  s.conn->FindStackExecute();
  UntilSearched(s);
  EXPECT_TRUE(s.conn->Connected());
  EXPECT_EQ(s.conn->FComPort, 3);
  EXPECT_TRUE(s.actions["Com3"]->isChecked());
  EXPECT_FALSE(s.actions["Com1"]->isChecked());
  s.TakeRearms();
  EXPECT_EQ(s.glue->Run().RunPath(), dir.File("RunFile_001.drf"));  // the run path is set up too
  EXPECT_EQ(Texts(prompt), std::vector<std::string>{"Dive Electronics found on com port 3 | Success"});

  s.conn->SetConnectedState(false);
  prompt.Clear();
  fake.Script({0x02, 0x02, 0x02, 0x02, 0x02, 0x02, 0x02, 0x02});
  s.conn->FindStackExecute();
  UntilSearched(s);
  EXPECT_EQ(fake.Count("FakeCardChecks"), 8);
  ASSERT_EQ(prompt.Prompts().size(), 1u);
  EXPECT_EQ(prompt.Prompts()[0].caption, "Failure");
  EXPECT_EQ(prompt.Prompts()[0].text.rfind("Dive Electronics not found.\n", 0), 0u) << prompt.Prompts()[0].text;
  // The last port's answer asks for polling: the screen goes on polling its port.
  EXPECT_TRUE(s.conn->ConnectTimer->isActive());
}

// A polling attempt is out when the operator starts the search: the command
// returns at once, the polling's answer (the box on the screen's port) is
// dropped, and the search asks the ports from the first once it is in.
TEST(MakeRunConnection, FindStackLetsAPollingAttemptEndAndDropsItsAnswer) {
  platform::ScriptedPrompt prompt;
  test::TempDir dir;
  FakeLib fake;
  Screen s;
  s.treePath = dir.Path();
  s.conn->FComPort = 5;
  s.conn->EnterMakeRunScreen();
  fake.Script({0, 0x100, 0x100, 0});
  fake.Hold(true);
  s.conn->ConnectTimerTimer();
  s.conn->FindStackExecute();
  EXPECT_FALSE(s.actions["FindStack"]->isEnabled()) << "the search waits for the polling attempt";
  EXPECT_FALSE(s.actions["Com2"]->isEnabled()) << "the ports are the search's";
  EXPECT_TRUE(prompt.Prompts().empty());
  fake.Hold(false);
  UntilSearched(s);
  EXPECT_EQ(fake.Count("FakeCardChecks"), 4);
  EXPECT_EQ(s.conn->FComPort, 3);
  EXPECT_EQ(Texts(prompt), std::vector<std::string>{"Dive Electronics found on com port 3 | Success"});
  s.TakeRearms();
  EXPECT_TRUE(s.conn->Connected());
}

TEST(MakeRunConnection, ChannelNamesInTheOperatorsLanguage) {
  Screen s;
  TMakeRun& run = s.glue->Run();
  AddChannels(run, {33, 0x10021, 10, 0x1000a, 4, 3, 0x8609, 0x8601});
  run.channelIndex[4]->airFuelType = 2;
  run.channelIndex[7]->name = "Keep";
  s.conn->LocalizeChannelNames();
  std::vector<std::string> names;
  for (const THWChannel* ch : run.channelIndex) names.push_back(ch->name);
  const std::string analog = GetChannelString(ChannelType::Analog, 0);
  EXPECT_EQ(names, (std::vector<std::string>{analog + " 1", analog + " 2", "Brake Temperature", "Tire Temperature",
                                             std::string(GetChannelString(ChannelType::AirFuel, 0)) + " Alcohol",
                                             GetChannelString(ChannelType::RPM, 0),
                                             GetChannelString(ChannelType::Braking, 0), "Keep"}));

  // An analog input named in its sensor table keeps that name.
  AnalogChannel table;
  table.name = "Boost";
  ASSERT_TRUE(table.SaveToRegistry(AnalogChannel::kAuxiliaryKey, "65569"));
  s.conn->LocalizeChannelNames();
  EXPECT_EQ(run.channelIndex[0]->name, analog);
  EXPECT_EQ(run.channelIndex[1]->name, "Boost");
}

TEST(MakeRunConnection, AirFuelTypeFromTheRegistry) {
  Screen s;
  AddChannels(s.glue->Run(), {4, 3});
  const auto load = [&](std::optional<int> stored) {
    platform::Registry reg;
    reg.OpenKey("\\Software\\Quendal Research Inc.\\Talmik7\\Kavrin32", true);
    if (stored)
      reg.WriteInteger("AirFuelType", *stored);
    else
      reg.DeleteValue("AirFuelType");
    s.conn->LoadAirFuelType();
    return s.glue->Run().channelIndex[0]->airFuelType;
  };
  EXPECT_EQ(load(std::nullopt), 1);
  EXPECT_EQ(load(3), 3);
  EXPECT_EQ(load(9), 1);  // more than the four fuel types
  s.glue->Run().channelIndex[0]->airFuelType = 2.7;
  s.conn->SaveAirFuelType();
  platform::Registry reg;
  reg.OpenKey("\\Software\\Quendal Research Inc.\\Talmik7\\Kavrin32", false);
  EXPECT_EQ(reg.ReadInteger("AirFuelType"), 2);
}

TEST(MakeRunConnection, ConnectedStateCapsTireSpeedAndPicksTheControlChannel) {
  Screen s;
  TMakeRun& run = s.glue->Run();
  AddChannels(run, {2, 3, 22});
  run.channelIndex[0]->SetRangeMax(300);
  run.maxSpeed = 200;
  run.tireSpeedRating = 264.0;
  platform::Registry reg;
  reg.OpenKey("\\Software\\Quendal Research Inc.\\Talmik7\\MakeRun", true);
  reg.WriteInteger("ControlRunChannel", 7);  // not active: engine speed takes over
  // A change of the link is news; the same state again is not.
  std::vector<std::string> heard;
  QObject::connect(&s.window.news, &runloop::TRunNews::LinkBack, [&heard] { heard.push_back("back"); });
  QObject::connect(&s.window.news, &runloop::TRunNews::LinkLost, [&heard] { heard.push_back("lost"); });
  s.conn->SetConnectedState(true);
  EXPECT_DOUBLE_EQ(run.channelIndex[0]->Limit(), 200.0);
  EXPECT_DOUBLE_EQ(run.channelIndex[0]->LowWarning(), 190.0);
  EXPECT_DOUBLE_EQ(run.channelIndex[0]->HighWarning(), 210.0);
  EXPECT_DOUBLE_EQ(run.tireSpeedRating, 200.0);
  EXPECT_EQ(s.glue->Loop().FControlChannel, ChannelId(3));
  EXPECT_DOUBLE_EQ(s.glue->Loop().FControlStart, 3000.0);
  EXPECT_DOUBLE_EQ(s.glue->Loop().FControlStop, 6000.0);
  // The calibration itself is not built: its command stays disabled even with a torque cell.
  EXPECT_FALSE(s.actions["TorqueCalibAction"]->isEnabled());

  run.brakeConfig = 2;
  s.conn->SetConnectedState(true);
  EXPECT_FALSE(s.actions["LoadModeAction"]->isEnabled());
  EXPECT_TRUE(s.actions["LoadModeAction"]->toolTip().startsWith("Load Control Not Available\r\n"));
  s.conn->SetConnectedState(false);
  EXPECT_TRUE(run.channelIndex.empty());
  EXPECT_FALSE(s.actions["SampleAction"]->isEnabled());
  s.conn->SetConnectedState(false);
  EXPECT_EQ(heard, (std::vector<std::string>{"back", "lost"}));
}

TEST(MakeRunConnection, GaugeTitlesFollowInStretchesOfTheirOwnAndALaterReArmStartsThemOver) {
  Screen s;
  s.window.titledGauges = 4;
  s.glue->Loop().SetConnected(true);
  s.conn->AfterResetRun();
  // None in the re-arm's own stretch (the tick that took it), then one
  // gauge a stretch: the screen is not settled meanwhile.
  EXPECT_TRUE(s.window.titled.empty());
  EXPECT_FALSE(s.glue->Loop().ScreenSettled());
  QCoreApplication::processEvents();
  EXPECT_EQ(s.window.titled, (std::vector<int>{0}));
  QCoreApplication::processEvents();
  ASSERT_EQ(s.window.titled.size(), 2u);
  // Another re-arm's titles start over; the earlier round goes no further.
  s.conn->AfterResetRun();
  for (int i = 0; i < 10 && !s.glue->Loop().ScreenSettled(); ++i) QCoreApplication::processEvents();
  EXPECT_TRUE(s.glue->Loop().ScreenSettled());
  EXPECT_EQ(s.window.titled, (std::vector<int>{0, 1, 0, 1, 2, 3}));
  // A link lost between two stretches ends them.
  s.window.titled.clear();
  s.conn->AfterResetRun();
  QCoreApplication::processEvents();
  s.glue->Loop().SetConnected(false);
  for (int i = 0; i < 10 && !s.glue->Loop().ScreenSettled(); ++i) QCoreApplication::processEvents();
  EXPECT_EQ(s.window.titled, (std::vector<int>{0}));
}

// The titles read the run's channels, which a re-arm sets: no stretch runs
// while one is asked for or on the line, nor while the set-up after a
// connection holds the loop, and the re-arm's own round then titles every
// gauge.
TEST(MakeRunConnection, GaugeTitlesWaitWhileTheBoxIsReArmedAndFollowTheReArm) {
  platform::ScriptedPrompt prompt;
  test::TempDir dir;
  FakeLib fake;
  fake.Script({0});
  Screen s;
  s.treePath = dir.Path();
  s.window.titledGauges = 4;
  const auto settle = [&s] {
    for (int i = 0; i < 20 && !s.glue->Loop().ScreenSettled(); ++i) QCoreApplication::processEvents();
    EXPECT_TRUE(s.glue->Loop().ScreenSettled());
  };
  s.conn->EnterMakeRunScreen();
  s.conn->ConnectTimerTimer();
  s.conn->WaitForConnectAttempt();
  ASSERT_TRUE(s.conn->Connected());
  // The connection's titles wait while the run folder's hold keeps the loop
  // re-arming; the set-up's re-arm titles them all, once.
  s.TakeRearms();
  settle();
  EXPECT_EQ(s.window.titled, (std::vector<int>{0, 1, 2, 3}));
  // F5 between two stretches: none runs until the re-arm is taken (the
  // acquisition thread kept busy, so that the re-arm is still out).
  s.window.titled.clear();
  s.conn->AfterResetRun();
  QCoreApplication::processEvents();
  ASSERT_EQ(s.window.titled, (std::vector<int>{0}));
  std::atomic<bool> busy{true};
  s.glue->AcqThread().Later([&busy](acqlib::TAcqLibrary&) {
    while (busy) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  s.glue->Loop().ResetRunState();
  EXPECT_TRUE(s.glue->Loop().Rearming());
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(s.window.titled, (std::vector<int>{0}));
  EXPECT_FALSE(s.window.dialsDeferred) << "dials the titles have not reached are drawn while they wait";
  busy = false;
  s.TakeRearms();
  settle();
  EXPECT_EQ(s.window.titled, (std::vector<int>{0, 0, 1, 2, 3}));
  // A link lost while they wait ends them; the next connection titles anew.
  // (The acquisition thread kept busy again: a re-arm taken before the link
  // went would rightly start the titles over.)
  s.window.titled.clear();
  s.conn->AfterResetRun();
  QCoreApplication::processEvents();
  ASSERT_EQ(s.window.titled, (std::vector<int>{0}));
  busy = true;
  s.glue->AcqThread().Later([&busy](acqlib::TAcqLibrary&) {
    while (busy) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  s.glue->Loop().ResetRunState();
  s.conn->SetConnectedState(false);
  busy = false;
  s.glue->AcqThread().WaitRunEnd();
  s.glue->Loop().RunLoop();
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(s.window.titled, (std::vector<int>{0}));
}

}  // namespace
}  // namespace talmik7::makerun
