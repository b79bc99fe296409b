// Faults of the line the link must survive: a ping answered after its
// time-out, a garbled block count, a disk that fills while the head of a
// run file is written.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "CpuFixture.h"
#include "TempDir.h"
#include "TimeBudget.h"
#include "WaitUntil.h"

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
  EXPECT_LT(watch.Ms(), talmik7::test::BudgetMs(2000));
  // The box still answers. A machine busy enough to hold the box's thread
  // past the ping's 55 ms time-out now and then makes a ping miss; the
  // next one clears the line first.
  bool answered = false;
  for (int i = 0; i < 10 && !answered; ++i) answered = cpu->Ping();
  EXPECT_TRUE(answered);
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

namespace {

// A request of one kind, as the link's callers send it.
struct RequestKind {
  char letter;
  std::function<void(Cpu&)> send;
};

const RequestKind kRequestKinds[] = {
    {'P', [](Cpu& c) { c.Ping(); }},
    {'C', [](Cpu& c) { c.Check(); }},
    {'A', [](Cpu& c) { c.ReadAnalog(0, 0); }},
    {'n', [](Cpu& c) { c.ReadFullScale(0, 0); }},
    {'g', [](Cpu& c) { c.ReadAnalogCount(0, 0); }},
    {'T', [](Cpu& c) { c.ReadPeriod(0, 0); }},
    {'O', [](Cpu& c) { c.ReadPulseCount(0, 0); }},
    {'N', [](Cpu& c) { c.ReadTickLength(0, 0); }},
    {'G', [](Cpu& c) { c.ReadTimerCount(0, 0); }},
    {'Q', [](Cpu& c) { c.QueryModule(1, Cpu::kModuleQuery); }},
    {'D',
     [](Cpu& c) {
       std::uint8_t clock[14];
       c.ReadClock(clock, sizeof clock);
     }},
    {'M',
     [](Cpu& c) {
       std::uint8_t packet[4] = {1, 1, 0x40, 0};
       c.ModuleCommand(1, 0x81, 1, sizeof packet, packet);
     }},
};

constexpr std::uint16_t kProbe = 1843;  // the reading of box channel 1

}  // namespace

// A reply that comes 70, 300 or 1,000 ms late, while the box answers the
// requests after it at once: the reading after it, and the one after the
// late reply has come, are right or reported out of step, never the late
// reply taken for theirs; the line comes back in step.
TEST_F(CpuLinkFaults, ALateReplyIsNeverTakenForTheNextOne) {
  box.SetModuleBytes(1, 2);
  box.SetModule(1, 3, 1);
  box.SetAnalog(0, {612});
  box.SetAnalog(1, {kProbe});
  box.SetPeriod(0, 0x2E2E2E2E);  // every byte a ping's answer
  box.SetClockText("00071231235959");
  auto cpu = Connect();
  ASSERT_EQ(cpu->Connected(), 1);
  auto probe = [&](const char* when) {
    cpu->ClearOutOfStep();  // a new update
    const std::uint16_t v = cpu->ReadAnalog(0, 1);
    EXPECT_TRUE(v == kProbe || cpu->OutOfStep()) << when << ": read " << v;
  };
  // Every kind 300 ms late (the late reply comes after the reading's
  // time-out, before the next update); one kind of each reply length just
  // past its time-out and a whole second late.
  const std::string kOfEachLength = "CAGTD";
  for (int lateMs : {300, 70, 1000})
    for (const RequestKind& kind : kRequestKinds) {
      if (lateMs != 300 && kOfEachLength.find(kind.letter) == std::string::npos) continue;
      SCOPED_TRACE(std::string(1, kind.letter) + " late by " + std::to_string(lateMs) + " ms");
      box.DelayReplyAside(kind.letter, lateMs);
      const auto sent = std::chrono::steady_clock::now();
      kind.send(*cpu);
      probe("right after");
      std::this_thread::sleep_until(sent + std::chrono::milliseconds(lateMs + 50));
      probe("once the late reply came");
      cpu->ClearOutOfStep();
      std::uint16_t v = 0;
      for (int i = 0; i < 3 && v != kProbe; ++i) v = cpu->ReadAnalog(0, 1);
      EXPECT_EQ(v, kProbe);
      EXPECT_EQ(cpu->Connected(), 1);
    }
}

// A box that answers late in turn (the requests after the late one wait
// behind it): a reply a second late leaves the resync unanswered, and the
// readings until the box catches up are refused, not wrong.
TEST_F(CpuLinkFaults, ABoxLateInTurnIsWaitedForNotMisread) {
  box.SetAnalog(1, {kProbe});
  box.SetTimerBuffer(3, {1, 2, 3, 4, 5, 6, 7});
  auto cpu = Connect();
  box.DelayReplyOnce('T', 1000);
  EXPECT_EQ(cpu->ReadPeriod(0, 3), 0u);
  cpu->ClearOutOfStep();
  const std::uint16_t v = cpu->ReadAnalog(0, 1);
  EXPECT_TRUE(v == kProbe || cpu->OutOfStep()) << v;
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  cpu->ClearOutOfStep();
  EXPECT_EQ(cpu->ReadAnalog(0, 1), kProbe);
  EXPECT_EQ(cpu->ReadTimerCount(0, 3), 7);
  EXPECT_EQ(cpu->Connected(), 1);
}

// The count of a block read comes just past its time-out: no readings are
// asked for on a count that did not come, and the late count is not the
// answer to the next request.
// Whether the late count is already waiting when the next request starts
// (a caller that went on a little later) or comes after it, that request
// is in step.
// A reading thread held past the time-out finds the count at its next look
// and cannot tell it came late: it takes it, and the block then comes in
// step.
TEST_F(CpuLinkFaults, ALateBlockCountAsksForNothingAndShiftsNothing) {
  std::vector<std::uint16_t> readings(612, 7);
  box.SetAnalogBuffer(0, readings);
  box.SetTimerBuffer(5, {11, 12, 13});
  auto cpu = Connect();
  for (const bool countWaiting : {false, true}) {
    SCOPED_TRACE(countWaiting ? "the late count waiting" : "the next request at once");
    box.SetAnalogBuffer(0, readings);
    box.DelayReplyAside('g', 67);
    std::uint16_t small[4] = {};
    box.ClearLog();
    const std::size_t taken = cpu->ReadAnalogBlock(0, 0, small, 4);
    if (taken == 0) {
      EXPECT_TRUE(box.Requests('f').empty());
      if (countWaiting) {
        ASSERT_TRUE(
            box.WaitForUnread(2, static_cast<int>(std::chrono::milliseconds(talmik7::test::kHangBound).count())));
      }
    } else {
      EXPECT_EQ(taken, 4u);
      for (std::uint16_t v : small) EXPECT_EQ(v, 7);
    }
    cpu->ClearOutOfStep();
    EXPECT_EQ(cpu->ReadTimerCount(0, 5), 3);
    EXPECT_FALSE(cpu->OutOfStep());
  }
}

// While a run file is written, the analog block's count or readings come
// 100, 300 or 1,000 ms late, the box answering the requests after it at
// once: the late reply is taken (the box hands a block out only once), the
// block holds the box's readings, and the line is in step after it.
TEST_F(CpuLinkFaults, ALateAnalogBlockInASaveIsTakenWhole) {
  box.SetAnalog(1, {kProbe});
  auto cpu = Connect();
  TempDir dir;
  std::vector<std::uint16_t> readings;
  for (std::uint16_t i = 0; i < 12; ++i) readings.push_back(static_cast<std::uint16_t>(400 + 7 * i));
  for (char letter : {'g', 'f'})
    for (int lateMs : {100, 300, 1000}) {
      SCOPED_TRACE(std::string(1, letter) + " late by " + std::to_string(lateMs) + " ms");
      // A run of its own each time: the box is reset first.
      cpu->Reset();
      box.SetAnalogBuffer(0, readings);
      cpu->BeginRunFile(dir.File("run.drf"));
      const std::size_t head = cpu->RunFile().Position();
      box.DelayReplyAside(letter, lateMs, 0);
      {
        Cpu::SavingRun saving(*cpu);
        cpu->ClearOutOfStep();
        EXPECT_TRUE(cpu->SaveAnalogBlock(0, 0));
        EXPECT_EQ(cpu->ReadAnalog(0, 1), kProbe);
        EXPECT_FALSE(cpu->OutOfStep());
      }
      ByteReader r(cpu->RunFile().Bytes());
      r.Seek(head);
      EXPECT_EQ(r.U16(), 1023);  // full scale
      EXPECT_EQ(r.F64(), 0.0);
      ASSERT_EQ(r.U16(), readings.size());
      for (std::uint16_t v : readings) EXPECT_EQ(r.U16(), v);
      EXPECT_TRUE(r.AtEnd());
      cpu->RunFile().Discard();
    }
}

// A block the box announced at the end of the pull and no longer holds
// when it is saved is not whole, though the box's count of it now is 0.
TEST_F(CpuLinkFaults, ABlockEmptiedSinceItsCountIsNotWhole) {
  auto cpu = Connect();
  TempDir dir;
  box.SetAnalogBuffer(0, {5, 6, 7});
  box.SetTimerBuffer(0, {50, 60, 70});
  EXPECT_EQ(cpu->ReadAnalogCount(0, 0), 3);
  EXPECT_EQ(cpu->ReadTimerCount(0, 0), 3);
  box.SetAnalogBuffer(0, {});
  box.SetTimerBuffer(0, {});
  cpu->BeginRunFile(dir.File("run.drf"));
  Cpu::SavingRun saving(*cpu);
  EXPECT_FALSE(cpu->SaveAnalogBlock(0, 0));
  EXPECT_FALSE(cpu->SaveTimerBlock(0, 0));
  // A box reset begins a new run: an empty block is then whole.
  cpu->Reset();
  EXPECT_TRUE(cpu->SaveAnalogBlock(0, 0));
  EXPECT_TRUE(cpu->SaveTimerBlock(0, 0));
  cpu->RunFile().Discard();
}

// A run's counts have no second chance (a count read as 0 lets the pull go
// for too short): a box deaf to the count and to the request after it is
// waited for and asked again, and the count is the box's. A box that answers
// the resyncs but never the count is asked a few times, and its count is
// none, not 0.
TEST_F(CpuLinkFaults, ARunCountIsAskedAgainUntilTheBoxAnswersIt) {
  box.SetTimerBuffer(3, {1, 2, 3, 4, 5, 6, 7});
  box.SetAnalogBuffer(2, {9, 9, 9});
  auto cpu = Connect();
  for (char letter : {'G', 'g'}) {
    SCOPED_TRACE(std::string(1, letter));
    box.ClearLog();
    // Missed, not lost: the count and the request after it, well inside
    // the link's bound however late a loaded machine sends them.
    box.DeafFor(letter, 2);
    Stopwatch watch;
    if (letter == 'G') {
      EXPECT_EQ(cpu->ReadTimerCount(0, 3), 7);
    } else {
      EXPECT_EQ(cpu->ReadAnalogCount(0, 2), 3);
    }
    EXPECT_LT(watch.Ms(), talmik7::test::BudgetMs(Cpu::kSilentBeforeLostMs + StreamLink::kResyncBudgetMs + 1000));
    EXPECT_GE(box.Requests(letter).size(), 2u);
    EXPECT_EQ(cpu->CountsUnknown(), 0u);
    EXPECT_EQ(cpu->Connected(), 1);
  }
  box.SetUnanswered('G', true);
  box.ClearLog();
  EXPECT_EQ(cpu->ReadTimerCount(0, 3), 0);
  EXPECT_EQ(cpu->CountsUnknown(), 1u);
  EXPECT_EQ(box.Requests('G').size(), static_cast<std::size_t>(Cpu::kStopTries));
  EXPECT_EQ(cpu->Connected(), 1);
}
