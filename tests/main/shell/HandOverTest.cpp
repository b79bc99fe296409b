// The hand-over of a second start's command line to the running instance:
// order and bytes, a start during the crash-recovery question, listeners
// that do not answer or belong to another user, senders that pipeline or
// never finish, and a lock folder that another user made first.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

#include "NamedMutex.h"
#include "Registry.h"
#include "ShellTestSupport.h"
#include "shell/InstanceChannel.h"
#include "shell/Main.h"
#include "shell/Startup.h"

namespace talmik7::shell {
namespace {

struct Received {
  std::uint32_t kind;
  std::string data;
};

// What reaches the window, and how long each message keeps it busy (a box
// it shows runs the event loop meanwhile).
class Recorder : public THandOverTarget {
 public:
  void BringToFront() override { ++activations; }
  int LanguageOffset() const override { return 0; }
  void TakeHandOver(std::uint32_t kind, const QByteArray& data) override {
    received.push_back({kind, data.toStdString()});
    if (nestedLoopMs > 0) {
      // As a modal box does: a loop of its own until the operator answers.
      QEventLoop box;
      QTimer::singleShot(nestedLoopMs, &box, &QEventLoop::quit);
      box.exec();
    }
  }
  std::vector<Received> received;
  int activations = 0;
  int nestedLoopMs = 0;
};

// Runs the event loop until done() or a generous bound.
template <class F>
void PumpUntil(F done, int boundMs = 60000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < boundMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// A raw client of the socket, for peers that do not behave as ours does.
int ConnectRaw(const std::string& path, bool nonBlocking = false) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | (nonBlocking ? SOCK_NONBLOCK : 0), 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof(addr.sun_path), "%s", path.c_str());
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 && errno != EINPROGRESS) {
    ::close(fd);
    return -1;
  }
  return fd;
}

std::string Frame(const std::string& path, std::uint32_t length) {
  std::string f(8, '\0');
  f[0] = static_cast<char>(kCopyDataRunFile & 0xFF);
  f[1] = static_cast<char>(kCopyDataRunFile >> 8);
  for (int k = 0; k < 4; ++k) f[4 + k] = static_cast<char>(length >> (8 * k));
  return f + path;
}

class HandOverTest : public test::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    server_ = std::make_unique<TInstanceServer>();
    ASSERT_TRUE(server_->Listen()) << server_->ErrorString();
    server_->SetTarget(&window_);
  }

  std::unique_ptr<TInstanceServer> server_;
  Recorder window_;
};

TEST_F(HandOverTest, EveryArgumentArrivesInOrderAndKeepsItsBytes) {
  std::atomic<bool> done = false;
  THandOverResult sent;
  std::thread second([&] {
    sent = SendToRunningInstance({"/runs/a.drf", "", "/runs/b c/ü.drf"});
    done = true;
  });
  PumpUntil([&] { return done.load(); });
  second.join();
  EXPECT_TRUE(sent.Complete()) << sent.Error();
  EXPECT_EQ(window_.activations, 1);
  ASSERT_EQ(window_.received.size(), 3u);
  for (const Received& r : window_.received) EXPECT_EQ(r.kind, kCopyDataRunFile);
  EXPECT_EQ(window_.received[0].data, "/runs/a.drf");
  EXPECT_EQ(window_.received[1].data, "");
  EXPECT_EQ(window_.received[2].data, "/runs/b c/ü.drf");
}

TEST_F(HandOverTest, NoRunningInstanceMeansEveryPathIsReportedNotTaken) {
  const THandOverResult r = SendToRunningInstance({"/x.drf", "/y.drf"}, InstanceSocketName() + ".none", 10, 1000);
  EXPECT_FALSE(r.reached);
  EXPECT_EQ(r.notTaken, (std::vector<std::string>{"/x.drf", "/y.drf"}));
  EXPECT_NE(r.Error().find("No running Talmik 7"), std::string::npos);
  EXPECT_TRUE(window_.received.empty());
}

TEST_F(HandOverTest, SecondProgramHandsItsPathsToTheFirstAndExits) {
  platform::NamedMutex first(kInstanceMutexName);
  ASSERT_TRUE(first.TryAcquire());
  const std::string run1 = WriteRunFile("one.drf");
  WriteRunFile("two.drf");

  QProcess second;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  second.setProcessEnvironment(env);
  second.setWorkingDirectory(QString::fromStdString(dir_.Path()));
  // A path relative to the second program's folder arrives complete.
  second.start(QString(TALMIK7_BIN_DIR) + "/Talmik7", {QString::fromStdString(run1), "two.drf"});
  ASSERT_TRUE(second.waitForStarted());
  PumpUntil([&] { return second.state() == QProcess::NotRunning; });
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0);
  ASSERT_EQ(window_.received.size(), 2u);
  EXPECT_EQ(window_.received[0].data, run1);
  EXPECT_EQ(window_.received[1].data, dir_.Path() + "/two.drf");

  // The first instance keeps run files only, and ignores an empty hand-over.
  TMain main;
  const std::string text = dir_.Path() + "/notes.txt";
  test::WriteFile(text, std::string("not a run"));
  main.WMCopyData(kCopyDataRunFile, QByteArray());
  main.WMCopyData(kCopyDataRunFile, QByteArray::fromStdString(text));
  main.WMCopyData(1028, QByteArray::fromStdString(run1));
  for (const Received& r : window_.received) main.WMCopyData(r.kind, QByteArray::fromStdString(r.data));
  EXPECT_EQ(main.GraphView().LoadedRuns(), (std::vector<std::string>{run1, dir_.Path() + "/two.drf"}));
}

// The window shows a box while the sender has already sent its next paths:
// each is handled after the one before, none is lost, each is answered.
TEST_F(HandOverTest, PipelinedMessagesDuringABoxAreAllHandledInOrder) {
  window_.nestedLoopMs = 150;
  const int fd = ConnectRaw(server_->FullServerName().toStdString());
  ASSERT_GE(fd, 0);
  std::string frames;
  for (const char* p : {"/runs/1.drf", "/runs/2.drf", "/runs/3.drf"}) frames += Frame(p, 11);
  ASSERT_EQ(::write(fd, frames.data(), frames.size()), static_cast<ssize_t>(frames.size()));
  std::string answers;
  PumpUntil(
      [&] {
        char buf[8];
        const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0) answers.append(buf, static_cast<std::size_t>(n));
        return answers.size() >= 3;
      },
      10000);
  ::close(fd);
  EXPECT_EQ(answers, std::string(3, '\x01'));
  ASSERT_EQ(window_.received.size(), 3u);
  EXPECT_EQ(window_.received[0].data, "/runs/1.drf");
  EXPECT_EQ(window_.received[1].data, "/runs/2.drf");
  EXPECT_EQ(window_.received[2].data, "/runs/3.drf");
}

// The window holds a box open far longer than a silent connection may stay
// (and than the second starts wait for an answer) while a second and a
// third start hand runs over: every name is handled in its start's order
// and answered once handled, and the running program stays up.
TEST_F(HandOverTest, ABoxHeldOpenLongKeepsEverySecondStartAnswered) {
  constexpr int kIdleMs = 150, kAnswerMs = 400, kBoxMs = 1200;
  TInstanceServer server(nullptr, kIdleMs, kAnswerMs / 4);
  Recorder window;
  window.nestedLoopMs = kBoxMs;
  ASSERT_TRUE(server.Listen(InstanceSocketName() + ".box"));
  server.SetTarget(&window);
  const QString name = server.FullServerName();
  std::atomic<int> done = 0;
  THandOverResult second, third;
  std::thread secondStart([&] {
    second = SendToRunningInstance({"/runs/a.drf", "/runs/b.drf"}, name, 10, kAnswerMs);
    ++done;
  });
  PumpUntil([&] { return !window.received.empty(); }, 10000);
  std::thread thirdStart([&] {
    third = SendToRunningInstance({"/runs/c.drf", "/runs/d.drf"}, name, 10, kAnswerMs);
    ++done;
  });
  PumpUntil([&] { return done == 2; });
  secondStart.join();
  thirdStart.join();
  EXPECT_TRUE(second.Complete()) << second.Error();
  EXPECT_TRUE(third.Complete()) << third.Error();
  std::vector<std::string> names;
  for (const Received& r : window.received) names.push_back(r.data);
  ASSERT_EQ(names.size(), 4u);
  const auto at = [&](const char* n) { return std::find(names.begin(), names.end(), n) - names.begin(); };
  EXPECT_LT(at("/runs/a.drf"), at("/runs/b.drf"));
  EXPECT_LT(at("/runs/c.drf"), at("/runs/d.drf"));
  PumpUntil([&] { return server.OpenConnections() == 0; }, 5000);
  EXPECT_EQ(server.OpenConnections(), 0);
}

// 500 clients that each send the start of a longest message and stop: the
// receiver holds at most 16 of them, each no more than one message, closes
// them when they stay silent, and then serves a real second start.
TEST_F(HandOverTest, HalfSentClientsHoldBoundedMemoryAndGoAway) {
  TInstanceServer server(nullptr, 300);
  Recorder window;
  ASSERT_TRUE(server.Listen(InstanceSocketName() + ".crowd"));
  server.SetTarget(&window);
  EXPECT_FALSE(server.IdleWatchRunning());  // nothing wakes a program nobody talks to
  const std::string path = server.FullServerName().toStdString();
  const std::string part = Frame(std::string(1000, 'x'), kMaxCopyDataBytes);
  std::vector<int> clients;
  int mostOpen = 0;
  std::size_t mostBuffered = 0;
  for (int k = 0; k < 500; ++k) {
    const int fd = ConnectRaw(path, true);
    if (fd >= 0) {
      [[maybe_unused]] const ssize_t sent = ::send(fd, part.data(), part.size(), MSG_NOSIGNAL);
      clients.push_back(fd);
    }
    if (k % 25 == 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    mostOpen = std::max(mostOpen, server.OpenConnections());
    mostBuffered = std::max(mostBuffered, server.BufferedBytes());
  }
  EXPECT_LE(mostOpen, kMaxHandOverConnections);
  EXPECT_LE(mostBuffered, std::size_t{kMaxHandOverConnections} * (kCopyDataHeaderBytes + kMaxCopyDataBytes));
  PumpUntil([&] { return server.OpenConnections() == 0; }, 5000);
  EXPECT_EQ(server.OpenConnections(), 0);
  EXPECT_FALSE(server.IdleWatchRunning());
  for (int fd : clients) ::close(fd);

  std::atomic<bool> done = false;
  THandOverResult sent;
  std::thread second([&] {
    sent = SendToRunningInstance({"/runs/after.drf"}, QString::fromStdString(path));
    done = true;
  });
  PumpUntil([&] { return done.load(); });
  second.join();
  EXPECT_TRUE(sent.Complete()) << sent.Error();
  ASSERT_EQ(window.received.size(), 1u);
  EXPECT_EQ(window.received[0].data, "/runs/after.drf");
}

// A listener that takes the connection but never answers: the second start
// names the files it could not hand over instead of dropping them; once the
// first instance is gone, the second start goes on with them itself.
TEST_F(HandOverTest, UnansweredPathsAreNamedToTheOperatorOrOpenedByTheSecondStart) {
  const std::string socketPath = InstanceSocketName().toStdString() + ".mute";
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof(addr.sun_path), "%s", socketPath.c_str());
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
  ASSERT_EQ(::listen(listener, 4), 0);

  platform::NamedMutex first(kInstanceMutexName);
  ASSERT_TRUE(first.TryAcquire());
  const std::string run = WriteRunFile("held.drf");
  platform::NamedMutex instance(kInstanceMutexName);
  std::vector<std::string> arguments{run};
  EXPECT_FALSE(ClaimInstance(instance, arguments, QString::fromStdString(socketPath), 300));
  ASSERT_EQ(prompt_->Prompts().size(), 1u);
  EXPECT_NE(prompt_->Prompts()[0].text.find("did not confirm these files:\r\n" + run), std::string::npos)
      << prompt_->Prompts()[0].text;
  EXPECT_NE(prompt_->Prompts()[0].text.find("gave no sign of life"), std::string::npos);
  ::close(listener);

  // The first instance ended meanwhile: this start becomes the first.
  first.Release();
  arguments = {run};
  EXPECT_TRUE(ClaimInstance(instance, arguments, QString::fromStdString(socketPath), 300));
  EXPECT_TRUE(instance.Held());
  EXPECT_EQ(arguments, std::vector<std::string>{run});
  EXPECT_EQ(prompt_->Prompts().size(), 1u);
}

// A second start while the first one still asks whether to reset the
// settings: the path waits in the connection and opens in the window that
// follows; the second program ends normally.
TEST_F(HandOverTest, SecondStartDuringTheCrashRecoveryQuestionOpensItsFile) {
  server_.reset();  // the instance under test listens in its place
  {
    platform::Registry reg;
    reg.OpenKey(kProgramKey, true);
    reg.WriteInteger("Exception Count", 2);
  }
  MakeProgramFolder();
  const std::string run = WriteRunFile("during.drf");
  platform::NamedMutex first(kInstanceMutexName);
  ASSERT_TRUE(first.TryAcquire());
  const QString socket = InstanceSocketName();

  QProcess second;
  // The question: while the operator reads it, the program is started again.
  class Question : public platform::UserPromptHandler {
   public:
    Question(QProcess& second, const std::string& run) : second_(second), run_(run) {
      platform::SetUserPromptHandler(this);
    }
    ~Question() override { platform::SetUserPromptHandler(nullptr); }
    int Show(const std::string& text, const std::string& caption, unsigned) override {
      asked.push_back(caption);
      if (caption != "Talmik 7 Fatal Error Recovery") return platform::IDOK;
      QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
      env.insert("QT_QPA_PLATFORM", "offscreen");
      second_.setProcessEnvironment(env);
      second_.start(QString(TALMIK7_BIN_DIR) + "/Talmik7", {QString::fromStdString(run_)});
      second_.waitForStarted();
      PumpUntil([] { return false; }, 1500);  // the operator reads
      static_cast<void>(text);
      return platform::IDNO;
    }
    std::vector<std::string> asked;

   private:
    QProcess& second_;
    std::string run_;
  } question(second, run);

  class Loop : public TFirstInstanceLoop {
   public:
    explicit Loop(QProcess& second) : second_(second) {}
    void Run(TMain& main) override {
      PumpUntil([&] { return second_.state() == QProcess::NotRunning; }, 30000);
      runs = main.GraphView().LoadedRuns();
    }
    std::vector<std::string> runs;

   private:
    QProcess& second_;
  } loop(second);

  EXPECT_TRUE(RunFirstInstance({}, loop, socket));
  EXPECT_EQ(question.asked, std::vector<std::string>{"Talmik 7 Fatal Error Recovery"});
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_EQ(loop.runs, std::vector<std::string>{run});
}

// `Talmik7 b.drf` while b.drf is open: the running program opens it no
// second time and says it is open already, as File > Open does.
TEST_F(HandOverTest, ARunHandedOverThatIsOpenAlreadyIsNotOpenedTwice) {
  server_.reset();  // the instance under test listens in its place
  MakeProgramFolder();
  const std::string run = WriteRunFile("open.drf");
  platform::NamedMutex first(kInstanceMutexName);
  ASSERT_TRUE(first.TryAcquire());

  class Loop : public TFirstInstanceLoop {
   public:
    explicit Loop(const std::string& run) : run_(run) {}
    void Run(TMain& main) override {
      before = main.GraphView().LoadedRuns();
      QProcess second;
      QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
      env.insert("QT_QPA_PLATFORM", "offscreen");
      second.setProcessEnvironment(env);
      second.start(QString(TALMIK7_BIN_DIR) + "/Talmik7", {QString::fromStdString(run_)});
      second.waitForStarted();
      PumpUntil([&] { return second.state() == QProcess::NotRunning; }, 30000);
      exitCode = second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1;
      after = main.GraphView().LoadedRuns();
      listed = main.GraphView().GraphData().NumRuns();
    }
    std::vector<std::string> before, after;
    int exitCode = -1;
    int listed = 0;

   private:
    std::string run_;
  } loop(run);

  EXPECT_TRUE(RunFirstInstance({run}, loop, InstanceSocketName()));
  EXPECT_EQ(loop.exitCode, 0);
  EXPECT_EQ(loop.before, std::vector<std::string>{run});
  EXPECT_EQ(loop.after, std::vector<std::string>{run});
  EXPECT_EQ(loop.listed, 1);
  ASSERT_EQ(prompt_->Prompts().size(), 1u);
  EXPECT_NE(prompt_->Prompts()[0].text.find(run), std::string::npos) << prompt_->Prompts()[0].text;
  EXPECT_NE(prompt_->Prompts()[0].text.find("open already"), std::string::npos) << prompt_->Prompts()[0].text;
  EXPECT_EQ(prompt_->Prompts()[0].flags & platform::MB_ICONERROR, 0u);
}

// `Talmik7 a.drf ./a.drf` at the first start: the run is opened once, and the
// operator is told the second is open already.
TEST_F(HandOverTest, ARunNamedTwiceAtTheFirstStartIsOpenedOnce) {
  server_.reset();
  MakeProgramFolder();
  const std::string run = WriteRunFile("twice.drf");
  const std::string again = (std::filesystem::path(run).parent_path() / "." / "twice.drf").string();
  platform::NamedMutex first(kInstanceMutexName);
  ASSERT_TRUE(first.TryAcquire());
  class Loop : public TFirstInstanceLoop {
   public:
    void Run(TMain& main) override {
      loaded = main.GraphView().LoadedRuns();
      listed = main.GraphView().GraphData().NumRuns();
    }
    std::vector<std::string> loaded;
    int listed = 0;
  } loop;
  EXPECT_TRUE(RunFirstInstance({run, again}, loop, InstanceSocketName()));
  EXPECT_EQ(loop.loaded, std::vector<std::string>{run});
  EXPECT_EQ(loop.listed, 1);
  ASSERT_EQ(prompt_->Prompts().size(), 1u);
  EXPECT_NE(prompt_->Prompts()[0].text.find("open already"), std::string::npos) << prompt_->Prompts()[0].text;
}

TEST_F(HandOverTest, AnotherUserIsNotHeardEvenWhereTheSocketIsOpenToAll) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  namespace fs = std::filesystem;
  // Open every folder on the way and the socket itself, so only the
  // receiver's own check stands between the other user and the window.
  const std::string socketPath = server_->FullServerName().toStdString();
  for (fs::path p = fs::path(socketPath).parent_path(); p != p.root_path(); p = p.parent_path()) {
    std::error_code ec;
    fs::permissions(p, fs::perms::others_exec | fs::perms::others_read, fs::perm_options::add, ec);
  }
  fs::permissions(socketPath, fs::perms::all, fs::perm_options::add);

  // Made before the fork: the child of a threaded process allocates nothing.
  const std::string frame = Frame("/x", 2);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The other user: connects, sends one path, waits for an answer. The
    // receiver may hang up before the path is sent: a refused send, not a
    // broken-pipe signal.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
    const int fd = ConnectRaw(socketPath);
    if (fd < 0) _exit(0);
    if (::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(frame.size())) _exit(0);
    timeval tv{3, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    char answer = 0;
    _exit(::read(fd, &answer, 1) == 1 ? 1 : 0);
  }
  int status = 0;
  PumpUntil([&] { return waitpid(child, &status, WNOHANG) == child; });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(window_.received.empty());
  EXPECT_EQ(window_.activations, 0);
}

// A listener of another user is handed nothing: the second start sees who
// listens before it sends.
TEST_F(HandOverTest, ListenerOfAnotherUserIsGivenNothing) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  const std::string folder = dir_.Path() + "/shared";
  std::filesystem::create_directories(folder);
  ::chmod(dir_.Path().c_str(), 0755);
  ::chmod(folder.c_str(), 0777);
  const std::string socketPath = folder + "/other.socket";
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The other user listens and reports how many bytes it was sent.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(100);
    const int l = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof(addr.sun_path), "%s", socketPath.c_str());
    if (::bind(l, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || ::listen(l, 4) != 0) _exit(101);
    ::chmod(socketPath.c_str(), 0777);
    [[maybe_unused]] const ssize_t w = ::write(ready[1], "r", 1);
    const int c = ::accept(l, nullptr, nullptr);
    timeval tv{3, 0};
    setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    char buf[64];
    const ssize_t n = ::read(c, buf, sizeof buf);
    _exit(n > 0 ? static_cast<int>(n) : 0);
  }
  char r = 0;
  ASSERT_EQ(::read(ready[0], &r, 1), 1);
  const THandOverResult sent =
      SendToRunningInstance({"/secret/path.drf"}, QString::fromStdString(socketPath), 10, 1000);
  EXPECT_FALSE(sent.reached);
  EXPECT_EQ(sent.notTaken, std::vector<std::string>{"/secret/path.drf"});
  EXPECT_NE(sent.Error().find("belongs to another user"), std::string::npos);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "bytes the other user received";
  ::close(ready[0]);
  ::close(ready[1]);
}

// A lock folder that another user made first: the program refuses, says
// why, and hands nothing over, even to a listener found there.
TEST_F(HandOverTest, LockFolderOfAnotherUserIsRefusedAndNothingHandedOver) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to make a folder of another user";
  const std::string hostile = dir_.Path() + "/hostile";
  std::filesystem::create_directories(hostile);
  ::chmod(hostile.c_str(), 0777);
  ASSERT_EQ(::chown(hostile.c_str(), 65534, 65534), 0);
  ::setenv("TALMIK7_LOCK_DIR", hostile.c_str(), 1);
  TInstanceServer trap;
  ASSERT_FALSE(trap.Listen());
  EXPECT_NE(trap.ErrorString().find("belongs to another user"), std::string::npos);

  platform::NamedMutex instance(kInstanceMutexName);
  std::vector<std::string> arguments{"/runs/private.drf"};
  EXPECT_FALSE(ClaimInstance(instance, arguments));
  EXPECT_FALSE(instance.Held());
  ASSERT_EQ(prompt_->Prompts().size(), 1u);
  EXPECT_NE(prompt_->Prompts()[0].text.find(hostile), std::string::npos);
  EXPECT_NE(prompt_->Prompts()[0].text.find("belongs to another user"), std::string::npos);
  EXPECT_TRUE(window_.received.empty());
}

}  // namespace
}  // namespace talmik7::shell
