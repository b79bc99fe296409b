#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QProcessEnvironment>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "shell/InstanceChannel.h"
#include "shell/Main.h"
#include "NamedMutex.h"
#include "ShellTestSupport.h"
#include "shell/Startup.h"

namespace talmik7::shell {
namespace {

struct Received {
  std::uint32_t kind;
  std::string data;
};

class HandOverTest : public test::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    server_.OnActivate = [this] { ++activations_; };
    server_.OnCopyData = [this](std::uint32_t kind, const QByteArray& data) {
      received_.push_back({kind, data.toStdString()});
    };
    ASSERT_TRUE(server_.Listen());
  }
  // Runs the event loop until done() or a generous bound.
  template <class F>
  void PumpUntil(F done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }

  TInstanceServer server_;
  std::vector<Received> received_;
  int activations_ = 0;
};

TEST_F(HandOverTest, EveryArgumentArrivesInOrderAndKeepsItsBytes) {
  std::atomic<bool> done = false;
  bool sent = false;
  std::thread second([&] {
    sent = SendToRunningInstance({"/runs/a.drf", "", "/runs/b c/ü.drf"});
    done = true;
  });
  PumpUntil([&] { return done.load(); });
  second.join();
  EXPECT_TRUE(sent);
  EXPECT_EQ(activations_, 1);
  ASSERT_EQ(received_.size(), 3u);
  for (const Received& r : received_) EXPECT_EQ(r.kind, kCopyDataRunFile);
  EXPECT_EQ(received_[0].data, "/runs/a.drf");
  EXPECT_EQ(received_[1].data, "");
  EXPECT_EQ(received_[2].data, "/runs/b c/ü.drf");
}

TEST_F(HandOverTest, NoRunningInstanceMeansNothingIsSent) {
  EXPECT_FALSE(SendToRunningInstance({"/x.drf"}, InstanceSocketName() + ".none", 10, 1000));
  EXPECT_TRUE(received_.empty());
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
  ASSERT_EQ(received_.size(), 2u);
  EXPECT_EQ(received_[0].data, run1);
  EXPECT_EQ(received_[1].data, dir_.Path() + "/two.drf");

  // The first instance keeps run files only, and ignores an empty hand-over.
  TMain main;
  const std::string text = dir_.Path() + "/notes.txt";
  test::WriteFile(text, std::string("not a run"));
  main.WMCopyData(kCopyDataRunFile, QByteArray());
  main.WMCopyData(kCopyDataRunFile, QByteArray::fromStdString(text));
  main.WMCopyData(1028, QByteArray::fromStdString(run1));
  for (const Received& r : received_) main.WMCopyData(r.kind, QByteArray::fromStdString(r.data));
  EXPECT_EQ(main.LoadedRuns(), (std::vector<std::string>{run1, dir_.Path() + "/two.drf"}));
}

TEST_F(HandOverTest, AnotherUserIsNotHeardEvenWhereTheSocketIsOpenToAll) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  namespace fs = std::filesystem;
  // Open every folder on the way and the socket itself, so only the
  // receiver's own check stands between the other user and the window.
  const std::string socketPath = server_.FullServerName().toStdString();
  for (fs::path p = fs::path(socketPath).parent_path(); p != p.root_path(); p = p.parent_path()) {
    std::error_code ec;
    fs::permissions(p, fs::perms::others_exec | fs::perms::others_read, fs::perm_options::add, ec);
  }
  fs::permissions(socketPath, fs::perms::all, fs::perm_options::add);

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The other user: connects, sends one path, waits for an answer.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof(addr.sun_path), "%s", socketPath.c_str());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) _exit(0);
    const unsigned char frame[] = {0x03, 0x04, 0, 0, 2, 0, 0, 0, '/', 'x'};
    if (::write(fd, frame, sizeof(frame)) != static_cast<ssize_t>(sizeof(frame))) _exit(0);
    timeval tv{3, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    char answer = 0;
    _exit(::read(fd, &answer, 1) == 1 ? 1 : 0);
  }
  int status = 0;
  PumpUntil([&] { return waitpid(child, &status, WNOHANG) == child; });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(received_.empty());
  EXPECT_EQ(activations_, 0);
}

}  // namespace
}  // namespace talmik7::shell
