// Faults of the line the link must survive: a ping answered after its
// time-out, a garbled block count, a disk that fills while the head of a
// run file is written.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "CpuFixture.h"
#include "TempDir.h"

using namespace talmik7;
using talmik7::test::CpuBoxTest;
using talmik7::test::Stopwatch;
using talmik7::test::TempDir;

using CpuLinkFaults = CpuBoxTest;

TEST_F(CpuLinkFaults, ALatePingReplyDoesNotShiftTheNextReading) {
  box.SetAnalog(0, {1843});
  auto cpu = Connect();
  ASSERT_EQ(cpu->Connected(), 1);
  for (int round = 0; round < 5; ++round) {
    // The ping's reply comes only once the resync has pinged, so after the
    // ping gave up and after the resync cleared the line: the resync takes
    // it for its answer. The resync's own reply follows 15 ms later, after
    // the link took the late byte and well inside the 55 ms quiet window;
    // left on the line, it would be read as the first byte of the reading.
    box.AnswerPingLate(15);
    EXPECT_FALSE(cpu->Ping()) << round;
    EXPECT_TRUE(cpu->Resync()) << round;
    EXPECT_EQ(cpu->ReadAnalog(0, 0), 1843) << round;
    EXPECT_TRUE(cpu->Ping()) << round;
  }
}

TEST_F(CpuLinkFaults, AGarbledBlockCountNeitherStallsNorIsAskedFor) {
  box.SetModuleBytes(1, 1);
  auto cpu = Connect();
  TempDir dir;
  cpu->BeginRunFile(dir.File("run.drf"));
  const auto head = cpu->RunFile().Position();
  // The box buffered five periods but the count came through as 61926.
  box.SetTimerBuffer(0, {10, 20, 30, 40, 50});
  box.SetReportedCount('G', 0, 61926);
  box.ClearLog();
  Stopwatch watch;
  EXPECT_FALSE(cpu->SaveTimerBlock(0, 0));
  EXPECT_TRUE(box.Requests('F').empty());
  // A count the box could hold but did not send ends one quiet gap after
  // the last value: the block holds what came.
  box.SetReportedCount('G', 0, 9000);
  EXPECT_FALSE(cpu->SaveTimerBlock(0, 0));
  EXPECT_LT(watch.Ms(), 2000);
  EXPECT_TRUE(cpu->Ping());
  ASSERT_EQ(cpu->RunFile().Store(RunFileWriter::Existing::Replace), 0);
  const std::vector<std::uint8_t> file = talmik7::test::ReadFile(dir.File("run.drf"));
  ByteReader r(file);
  r.Seek(head);
  EXPECT_EQ(r.U16(), 1);
  r.F64();
  EXPECT_EQ(r.U16(), 0);  // refused
  EXPECT_EQ(r.U16(), 1);
  r.F64();
  EXPECT_EQ(r.U16(), 5);
  for (std::uint32_t v : {10u, 20u, 30u, 40u, 50u}) EXPECT_EQ(r.U32(), v);
  EXPECT_TRUE(r.AtEnd());
}

namespace {

// Runs `body` in a child process whose files cannot grow past `maxBytes`
// (as on a full disk); the child's answer, or -1.
int UnderFileLimit(rlim_t maxBytes, const std::function<bool()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const struct rlimit limit = {maxBytes, maxBytes};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(2);
    try {
      ::_exit(body() ? 1 : 0);
    } catch (...) {
      ::_exit(3);
    }
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace

TEST(CpuRunFileHead, AFullDiskIsNoSavedHead) {
  TempDir dir;
  const std::string path = dir.File("run.drf");
  auto head = [&] {
    // A link whose port never opened: the child touches no other file.
    auto cpu = std::make_unique<Cpu>("/nonexistent/tty-for-tests");
    const std::string title = "A title";
    cpu->RunFile().Sections().title.assign(title.begin(), title.end());
    PutU32(&cpu->RunFile().Sections().header[RunFileSections::kTitleLengthOffset],
           static_cast<std::uint32_t>(title.size()));
    cpu->BeginRunFile(path);
    return cpu->RunFile().Store(RunFileWriter::Existing::Replace) == 0;
  };
  // 50 + 7 + 52 + 114 bytes.
  EXPECT_EQ(UnderFileLimit(1 << 20, head), 1);
  EXPECT_EQ(std::filesystem::file_size(path), 223u);
  EXPECT_EQ(UnderFileLimit(100, head), 0);
  EXPECT_EQ(UnderFileLimit(223, head), 1);
}
