// Faults a real line produces, against the simulated dyno on the box's own
// time-outs: a reply that comes late, bytes nobody asked for, block counts
// garbled high and low, a box that goes silent or hangs up inside a block,
// a slow line, a box that trickles its data, a box that dies mid-run. An
// update out of step takes no value, starts no run and never brakes; a save
// says whether its file is whole, and every file it keeps loads; no call
// holds the caller for long.
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "RunFileFormat.h"
#include "Solmet32.h"
#include "TimeBudget.h"
#include "dyno/LiveUpdate.h"
#include "dyno/ResetRun.h"
#include "dyno/SaveRun.h"
#include "live/LinkFaultFixture.h"

using namespace talmik7;
using namespace talmik7::test;

namespace {

// A late reply of each kind, or bytes nobody asked for: the box answers the
// resync, so the update returns the out-of-step mark (not a lost box), takes
// no value, sends no brake output other than the release, and the update
// after it is in step again.
TEST_F(LinkFaultTest, AnUpdateOutOfStepTakesNothingAndNeverBrakes) {
  struct Case {
    const char* what;
    char letter;  // a reply to this letter comes late; 0: stray bytes instead
    int lateMs;
  };
  const Case cases[] = {
      {"late ping", 'P', 70},   {"late check", 'C', 120},  {"late bus reply", 'M', 90}, {"late bus reply", 'M', 120},
      {"late analog", 'A', 90}, {"late period", 'T', 120}, {"stray bytes", 0, 0},
  };
  Connect();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " " + std::to_string(c.lateMs));
    ASSERT_EQ(Update(), 0);
    const std::size_t writesBefore = BrakeWrites().size();
    const double speed = Value(2), air = Value(8), rpm = Value(3);
    const std::uint16_t status = run.status;
    if (c.letter) {
      box.DelayReplyOnce(c.letter, c.lateMs);
    } else {
      box.SendUnasked({'.', 0x10, 0x00});
      ASSERT_TRUE(box.WaitForUnread(3, 20000));
    }
    EXPECT_EQ(Update(), live::kOutOfStep);
    EXPECT_EQ(Value(2), speed);
    EXPECT_EQ(Value(8), air);
    EXPECT_EQ(Value(3), rpm);
    EXPECT_EQ(run.status, status);
    // In step again, and the readings are the dyno's.
    int result = live::kNoAnswer;
    for (int i = 0; i < 3 && result != 0; ++i) result = Update();
    EXPECT_EQ(result, 0);
    EXPECT_NEAR(Value(2), 40.0, 0.5);
    const auto writes = BrakeWrites();
    for (std::size_t i = writesBefore; i < writes.size(); ++i)
      EXPECT_EQ(writes[i], kReleased) << i << " of " << writes.size();
    EXPECT_FALSE(run.status & TMakeRun::kStatusEBrakeEngaged);
  }
}

// Whatever an earlier connection latched (a button press, a brake request,
// load control) is gone after connecting again: no click nobody made, no
// brake nobody asked for.
TEST_F(LinkFaultTest, AReconnectStartsFromNoRequest) {
  Connect();
  LiveState& l = State().live;
  l.samplePressTime = 12345;
  l.brakeHold = l.brakeRequestMemory = l.eBrakeMemory = true;
  State().loadControlOn = true;
  run.flags |= TMakeRun::kFlagEBrakeRequest | TMakeRun::kFlagLoadControlOn | TMakeRun::kFlagLoadToggle;
  const std::size_t writesBefore = BrakeWrites().size();
  Connect();
  EXPECT_FALSE(run.flags & (TMakeRun::kFlagEBrakeRequest | TMakeRun::kFlagLoadControlOn | TMakeRun::kFlagLoadToggle));
  for (int i = 0; i < 4; ++i) EXPECT_NE(Update(), live::kClicked) << i;
  EXPECT_FALSE(State().loadControlOn);
  const auto writes = BrakeWrites();
  ASSERT_GT(writes.size(), writesBefore);
  for (std::size_t i = writesBefore; i < writes.size(); ++i) EXPECT_EQ(writes[i], kReleased) << i;
}

// A box that dies mid-run: every update comes back within a second, out of
// step while the box may still be only late, with the fault once it has
// stayed silent for the bound; no call after that waits on the silent line.
TEST_F(LinkFaultTest, ABoxThatDiesMidRunHoldsNoCall) {
  Connect();
  BeginRun(&run);
  box.SetSilent(true);
  const auto silent = std::chrono::steady_clock::now();
  std::uint16_t r = live::kOutOfStep;
  for (int i = 0; i < 50 && r == live::kOutOfStep; ++i) {
    const auto start = std::chrono::steady_clock::now();
    r = UpdateGauges(&run);
    EXPECT_LT(MsSince(start), talmik7::test::BudgetMs(1000)) << i;
  }
  EXPECT_EQ(r, live::kNoAnswer);
  EXPECT_GE(MsSince(silent), static_cast<long>(Cpu::kSilentBeforeLostMs));
  auto start = std::chrono::steady_clock::now();
  EndRun(&run);
  EXPECT_EQ(ResetRun(&run), resetrun::kNotConnected);
  EXPECT_EQ(UpdateGauges(&run), live::kNoAnswer);
  EXPECT_EQ(SaveData(&run), saverun::kFailed);
  EXPECT_LT(MsSince(start), talmik7::test::BudgetMs(200));
  EXPECT_FALSE(std::filesystem::exists(run.RunPath()));
}

// A box on a 300-baud line misses every exchange's time-outs, yet answers:
// each update is resynced and comes back out of step within a few seconds
// (each resync first lets a late reply come and go), the link is never
// taken for lost however long it lasts, and once the line is fast again the
// readings are the dyno's.
TEST_F(LinkFaultTest, ABoxOnASlowLineIsResyncedNotLost) {
  constexpr int kSlowestBaud = 300;
  Connect();
  box.SetLineRate(kSlowestBaud);
  const auto slow = std::chrono::steady_clock::now();
  int updates = 0;
  while (MsSince(slow) < static_cast<long>(2 * Cpu::kSilentBeforeLostMs)) {
    const auto start = std::chrono::steady_clock::now();
    const std::uint16_t r = Update();
    EXPECT_EQ(r, live::kOutOfStep) << updates;
    EXPECT_LT(MsSince(start), talmik7::test::BudgetMs(3000)) << updates;
    ++updates;
  }
  EXPECT_GE(updates, 2);
  ASSERT_FALSE(State().dive->cpu().LinkLost());
  box.SetLineRate(0);
  int result = live::kNoAnswer;
  for (int i = 0; i < 5 && result != 0; ++i) result = Update();
  EXPECT_EQ(result, 0);
  EXPECT_NEAR(Value(2), 40.0, 0.5);
}

// New run files take the user's umask, as any file the user makes.
TEST_F(LinkFaultTest, RunFilesTakeTheUmask) {
  Connect();
  const mode_t old = ::umask(0);
  for (mode_t mask : {022, 002}) {
    ::umask(mask);
    run.SetRunPath(dir.File("Mode_" + std::to_string(mask) + ".drf"));
    ASSERT_EQ(ResetRun(&run), 0);
    Record();
    ASSERT_EQ(SaveData(&run), saverun::kComplete);
    struct stat st {};
    ASSERT_EQ(::stat(run.RunPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << std::oct << mask;
  }
  ::umask(old);
}

// ---- the save under faults ----

struct SaveFault {
  const char* name;
  std::function<void(sim::SimCpuBox&)> inject;
  std::uint8_t result;  // what SaveData says
  long maxMs;           // the longest the save may take
};

class SaveFaults : public LinkFaultTest, public ::testing::WithParamInterface<SaveFault> {};

// The result tells a whole run (1) from a partial one kept (2) and from
// nothing kept (0); every file kept is sealed and loads, holds what its
// blocks announce, and the line is in step after it.
TEST_P(SaveFaults, TheResultSaysWhatWasKeptAndEveryKeptFileLoads) {
  const SaveFault& f = GetParam();
  Connect();
  ASSERT_EQ(ResetRun(&run), 0);
  Record();
  f.inject(box);
  const auto start = std::chrono::steady_clock::now();
  const std::uint8_t result = SaveData(&run);
  const long ms = MsSince(start);
  EXPECT_EQ(result, f.result);
  EXPECT_LT(ms, talmik7::test::BudgetMs(f.maxMs));
  EXPECT_EQ(std::filesystem::exists(run.RunPath()), result != saverun::kFailed);
  if (result != saverun::kFailed) {
    TRunData info;
    EXPECT_EQ(LoadFileInfo(run.RunPath().c_str(), &info), 0);
    TRunData data;
    EXPECT_EQ(LoadFileData(run.RunPath().c_str(), &data, nullptr), 0);
    EXPECT_EQ(data.Flags & TRunData::kFlagCrcMismatch, 0u);
    ASSERT_EQ(data.DrumCount(), 1u);
  }
  // No temporary file is left beside it.
  for (auto& e : std::filesystem::directory_iterator(dir.Path()))
    EXPECT_NE(e.path().filename().string().front(), '.') << e.path();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SaveFaults,
    ::testing::Values(
        SaveFault{"none", [](sim::SimCpuBox&) {}, saverun::kComplete, 1000},
        // The box's block held back in the middle (a loaded machine),
        // between two values, inside one, or after its first byte for most
        // of the link's bound: the block is read whole.
        SaveFault{"pause_in_the_drum_block", [](sim::SimCpuBox& b) { b.PauseInBlock('F', DrumChannel(b), 10, 0, 300); },
                  saverun::kComplete, 1500},
        SaveFault{"pause_inside_an_engine_period",
                  [](sim::SimCpuBox& b) { b.PauseInBlock('F', EngineChannel(b), 5, 2, 300); }, saverun::kComplete,
                  1500},
        SaveFault{"long_pause_after_the_first_drum_byte",
                  [](sim::SimCpuBox& b) { b.PauseInBlock('F', DrumChannel(b), 0, 1, 1500); }, saverun::kComplete, 3500},
        // A count garbled low: more values come than it announced, none of
        // which is kept (any may be shifted): without the drum nothing is.
        SaveFault{"drum_count_garbled_low", [](sim::SimCpuBox& b) { b.GarbleCount('G', DrumChannel(b), 6); },
                  saverun::kFailed, 1000},
        // A count garbled high at every ask: it differs from the count the
        // box told at the stop, so what the box holds counts as another
        // recording and is not fetched: without the drum nothing is kept.
        SaveFault{"drum_count_garbled_high", [](sim::SimCpuBox& b) { b.GarbleCount('G', DrumChannel(b), 611); },
                  saverun::kFailed, 1000},
        SaveFault{"engine_count_garbled_low", [](sim::SimCpuBox& b) { b.GarbleCount('G', EngineChannel(b), 3); },
                  saverun::kPartial, 1000},
        // A box that falls silent is waited for until it has not answered
        // for the link's bound (2 s), then the save gives up at once.
        SaveFault{"silent_from_the_drum_block_on", [](sim::SimCpuBox& b) { b.GoSilentAt('N', DrumChannel(b)); },
                  saverun::kFailed, 3500},
        // The engine's block comes before the drum's: without the drum no file could load.
        SaveFault{"silent_from_the_engine_block_on", [](sim::SimCpuBox& b) { b.GoSilentAt('N', EngineChannel(b)); },
                  saverun::kFailed, 3500},
        SaveFault{"hang_up_in_the_drum_block", [](sim::SimCpuBox& b) { b.HangUpInBlock('F', DrumChannel(b), 10); },
                  saverun::kPartial, 3500},
        SaveFault{"hang_up_early_in_the_drum_block", [](sim::SimCpuBox& b) { b.HangUpInBlock('F', DrumChannel(b), 2); },
                  saverun::kFailed, 3500},
        SaveFault{"hang_up_in_the_engine_block", [](sim::SimCpuBox& b) { b.HangUpInBlock('F', EngineChannel(b), 5); },
                  saverun::kFailed, 3500},
        // Hang-ups at more points of each block: a run told partly kept
        // loads with what came (the drum timed by its first periods);
        // otherwise nothing is kept.
        SaveFault{"hang_up_at_the_drum_count", [](sim::SimCpuBox& b) { b.GoSilentAt('G', DrumChannel(b)); },
                  saverun::kFailed, 3500},
        SaveFault{"hang_up_at_the_drum_fetch", [](sim::SimCpuBox& b) { b.GoSilentAt('F', DrumChannel(b)); },
                  saverun::kFailed, 3500},
        SaveFault{"hang_up_after_3_drum_periods", [](sim::SimCpuBox& b) { b.HangUpInBlock('F', DrumChannel(b), 3); },
                  saverun::kFailed, 3500},
        SaveFault{"hang_up_after_4_drum_periods", [](sim::SimCpuBox& b) { b.HangUpInBlock('F', DrumChannel(b), 4); },
                  saverun::kPartial, 3500},
        SaveFault{"hang_up_in_the_middle_of_the_drum_block",
                  [](sim::SimCpuBox& b) { b.HangUpInBlock('F', DrumChannel(b), 17); }, saverun::kPartial, 3500},
        SaveFault{"hang_up_at_the_engine_fetch", [](sim::SimCpuBox& b) { b.GoSilentAt('F', EngineChannel(b)); },
                  saverun::kFailed, 3500},
        // The weather's blocks come before the drum's.
        SaveFault{"hang_up_in_the_weather_readings", [](sim::SimCpuBox& b) { b.GoSilentAt('A', WeatherChannel(b)); },
                  saverun::kFailed, 3500},
        // 4800 and 1200 baud: about 480 and 120 bytes a second.
        SaveFault{"line_at_4800_baud", [](sim::SimCpuBox& b) { b.SetBlockRate(480); }, saverun::kComplete, 2000},
        SaveFault{"line_at_1200_baud", [](sim::SimCpuBox& b) { b.SetBlockRate(120); }, saverun::kComplete, 4000},
        // One byte every 40 ms (a 250-baud line): the block falls behind the
        // pace, the line is resynced once (at most its budget) and nothing
        // more of the run is asked for.
        SaveFault{"trickling_box", [](sim::SimCpuBox& b) { b.SetBlockRate(25); }, saverun::kFailed, 2500}),
    [](const ::testing::TestParamInfo<SaveFault>& info) { return std::string(info.param.name); });

// ---- a box silent for a moment ----

constexpr int kSilenceMs = 1100;  // past every reply's time-out and one resync, short of the 2 s rule

// A box silent for 1.1 s in the middle of a pull, the silence beginning at
// any request an update sends: the updates meanwhile come back out of step
// within a second each, never with a lost box, the updates after it are in
// step, and the pull is saved whole.
TEST_F(LinkFaultTest, APullSurvivesASilenceAtAnyRequestOfTheUpdate) {
  Connect();
  box.ClearLog();
  ASSERT_EQ(Update(), 0);
  std::string letters;
  for (const auto& r : box.Requests())
    if (letters.find(r.Letter()) == std::string::npos) letters += r.Letter();
  ASSERT_GE(letters.size(), 4u) << letters;  // ping, check, bus messages, timers
  for (char letter : letters) {
    SCOPED_TRACE(std::string("silent from ") + letter);
    run.SetRunPath(
        dir.File(std::string("Silent_") + (std::isalnum(static_cast<unsigned char>(letter)) ? letter : '_') + ".drf"));
    ASSERT_EQ(ResetRun(&run), 0);
    BeginRun(&run);
    for (int i = 0; i < 4; ++i) ASSERT_EQ(Update(), 0) << i;
    box.SilenceFor(letter, kSilenceMs);
    const auto silent = std::chrono::steady_clock::now();
    while (MsSince(silent) < kSilenceMs + 300) {
      const auto start = std::chrono::steady_clock::now();
      EXPECT_NE(Update(), live::kNoAnswer);
      EXPECT_LT(MsSince(start), talmik7::test::BudgetMs(1000));
    }
    int result = live::kNoAnswer;
    for (int i = 0; i < 3 && result != 0; ++i) result = Update();
    EXPECT_EQ(result, 0);
    for (int i = 0; i < 4; ++i) Update();
    EXPECT_GE(EndRun(&run), 30);
    ASSERT_EQ(SaveData(&run), saverun::kComplete);
    TRunData data;
    EXPECT_EQ(LoadFileData(run.RunPath().c_str(), &data, nullptr), 0);
    EXPECT_EQ(data.DrumCount(), 1u);
  }
}

// The same silence beginning at each block of the end-of-pull save (the
// engine's and the drum's periods, their counts and fetches, the weather's
// full scale and readings): the save waits for the box (a reply that has
// not come is waited for up to the link's bound, then asked again once the
// box answers) and keeps the whole run.
TEST_F(LinkFaultTest, ASaveSurvivesASilenceAtAnyBlock) {
  struct Case {
    const char* what;
    char letter;
    std::function<int(sim::SimCpuBox&)> channel;  // -1: any
  };
  const Case cases[] = {
      {"engine tick length", 'N', [](sim::SimCpuBox& b) { return EngineChannel(b); }},
      {"engine count", 'G', [](sim::SimCpuBox& b) { return EngineChannel(b); }},
      {"engine fetch", 'F', [](sim::SimCpuBox& b) { return EngineChannel(b); }},
      {"drum tick length", 'N', [](sim::SimCpuBox& b) { return DrumChannel(b); }},
      {"drum count", 'G', [](sim::SimCpuBox& b) { return DrumChannel(b); }},
      {"drum fetch", 'F', [](sim::SimCpuBox& b) { return DrumChannel(b); }},
      {"weather full scale", 'n', [](sim::SimCpuBox&) { return -1; }},
      {"weather input selection", 'M', [](sim::SimCpuBox&) { return -1; }},
      {"weather reading", 'A', [](sim::SimCpuBox& b) { return WeatherChannel(b); }},
  };
  Connect();
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    run.SetRunPath(dir.File("Save_" + std::to_string(++n) + ".drf"));
    ASSERT_EQ(ResetRun(&run), 0);
    Record();
    box.ClearLog();
    box.SilenceFor(c.letter, kSilenceMs, c.channel(box));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(SaveData(&run), saverun::kComplete);
    EXPECT_LT(MsSince(start), talmik7::test::BudgetMs(Cpu::kSilentBeforeLostMs + 1500));
    EXPECT_FALSE(box.Requests(c.letter).empty());  // the silence did begin in the save
    TRunData data;
    EXPECT_EQ(LoadFileData(run.RunPath().c_str(), &data, nullptr), 0);
    EXPECT_EQ(data.DrumCount(), 1u);
    EXPECT_EQ(data.RPMs.size(), 1u);
    EXPECT_FALSE(State().dive->cpu().LinkLost());
  }
}

// The re-arm after a save meets a box silent for a moment: the line cut
// inside the drum block of the save (the box answers again half a second
// later, inside the link's bound), or a silence from any request the
// preparation sends. The preparation is
// made again once the box answers, so the next update reads the dyno (not
// the zero full scales of the silence: an air temperature of 0 is "too
// cold" and starts no run) and the next pull is recorded.
TEST_F(LinkFaultTest, AReArmMetBySilenceIsMadeAgainOnceTheBoxAnswers) {
  box.SetQuantity(sim::SimCpuBox::kAirTemperature, 20.0);
  Connect();
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Update(), 0);
  const double air = Value(8);
  ASSERT_FALSE(run.status & TMakeRun::kStatusTooCold) << air;
  box.ClearLog();
  ASSERT_EQ(ResetRun(&run), 0);
  std::string letters;
  for (const auto& r : box.Requests())
    if (letters.find(r.Letter()) == std::string::npos) letters += r.Letter();
  ASSERT_GE(letters.size(), 4u) << letters;
  struct Case {
    std::string what;
    std::function<void()> fault;  // armed before the save, or before the re-arm
    bool inSave;
  };
  std::vector<Case> cases{{"line cut in the drum block", [&] { box.HangUpInBlock('F', DrumChannel(box), 12); }, true}};
  for (char letter : letters)
    cases.push_back({std::string("silent from ") + letter, [&, letter] { box.SilenceFor(letter, kSilenceMs); }, false});
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    run.SetRunPath(dir.File("Rearm_" + std::to_string(++n) + ".drf"));
    Record();
    std::thread back;
    if (c.inSave) {
      c.fault();
      back = std::thread([&] {
        for (int ms = 0; ms < 60000 && !box.Silent(); ++ms) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        box.SetSilent(false);
      });
      EXPECT_EQ(SaveData(&run), saverun::kPartial);
    } else {
      ASSERT_EQ(SaveData(&run), saverun::kComplete);
      c.fault();
    }
    const auto start = std::chrono::steady_clock::now();
    EXPECT_NE(ResetRun(&run), resetrun::kNotConnected);
    EXPECT_LT(MsSince(start), talmik7::test::BudgetMs(kSilenceMs + 2500));
    if (back.joinable()) back.join();
    ASSERT_FALSE(State().dive->cpu().LinkLost());
    for (int i = 0; i < 20 && State().settleCountdown > 0; ++i) Update();
    int result = live::kNoAnswer;
    for (int i = 0; i < 3 && result != 0; ++i) result = Update();
    ASSERT_EQ(result, 0);
    EXPECT_NEAR(Value(8), air, 1.0);
    EXPECT_FALSE(run.status & TMakeRun::kStatusTooCold);
    // The next pull is recorded whole.
    run.SetRunPath(dir.File("Rearm_" + std::to_string(n) + "_next.drf"));
    box.ClearLog();
    Record();
    EXPECT_EQ(box.Requests('B').size(), 1u);
    ASSERT_EQ(SaveData(&run), saverun::kComplete);
    TRunData data;
    EXPECT_EQ(LoadFileData(run.RunPath().c_str(), &data, nullptr), 0);
    EXPECT_EQ(data.DrumCount(), 1u);
    ASSERT_EQ(ResetRun(&run), 0);
  }
}

// ---- what the box hands out late, loses or cuts ----

// A reply of the save 100, 300 or 1,000 ms late, while the box answers
// the requests after it at once (the counts and periods of the engine and
// the drum; the tick length and the weather at 300 ms): the late reply is
// waited for inside the link's bound, and the run is saved whole with the
// box's exact values.
TEST_F(SaveOfAKnownPull, ALateReplyIsTakenAndTheRunSavedWithTheBoxsValues) {
  struct Case {
    const char* what;
    char letter;
    std::uint8_t (*channel)(sim::SimCpuBox&);
    std::vector<int> lateMs;
  };
  const Case cases[] = {
      {"engine count", 'G', EngineChannel, {100, 300}},   {"engine periods", 'F', EngineChannel, {100, 300, 1000}},
      {"drum count", 'G', DrumChannel, {100, 300, 1000}}, {"drum periods", 'F', DrumChannel, {100, 300}},
      {"engine tick length", 'N', EngineChannel, {300}},  {"weather full scale", 'n', WeatherChannel, {300}},
      {"weather reading", 'A', WeatherChannel, {300}},
  };
  Connect();
  const std::vector<std::uint16_t> weather = WeatherReadings();
  int n = 0;
  for (const Case& c : cases)
    for (int lateMs : c.lateMs) {
      SCOPED_TRACE(std::string(c.what) + " late by " + std::to_string(lateMs) + " ms");
      run.SetRunPath(dir.File("Late_" + std::to_string(++n) + ".drf"));
      RecordKnown();
      box.DelayReplyAside(c.letter, lateMs, c.channel(box));
      EXPECT_EQ(SaveData(&run), saverun::kComplete);
      EXPECT_EQ(run.saveLacks, "");
      const SavedBlocks saved = ReadBlocks(run.RunPath());
      ASSERT_EQ(saved.rpm.size(), 1u);
      EXPECT_EQ(saved.rpm[0], engine);
      EXPECT_DOUBLE_EQ(saved.rpmTickPeriod, 20 * Cpu::kTickStepSeconds);
      ASSERT_EQ(saved.drum.size(), 1u);
      EXPECT_EQ(saved.drum[0], drum);
      ASSERT_EQ(saved.sensors.size(), 3u);
      for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(saved.sensors[i].fullScale, 1023) << i;
        EXPECT_EQ(saved.sensors[i].samples, std::vector<std::uint16_t>(Cpu::kBurstReadings, weather[i])) << i;
      }
      TRunData data;
      EXPECT_EQ(LoadFileData(run.RunPath().c_str(), &data, nullptr), 0);
      EXPECT_EQ(data.RPMs.size(), 1u);
      EXPECT_FALSE(State().dive->cpu().LinkLost());
    }
}

// A block the box no longer holds as it announced (its count lower than at
// the end of the pull; its periods handed out but lost on the line, so the
// block asked again comes back empty) is missing, not whole: the run is
// kept in part without it and the channel is named, or, without the drum,
// nothing is kept and the drum's channel is named. A count that differs
// from the one the box told at the stop also tells that it recorded since.
TEST_F(SaveOfAKnownPull, ABlockTheBoxLostIsNamedMissingNeverSavedEmpty) {
  struct Case {
    const char* what;
    std::function<void(sim::SimCpuBox&)> fault;
    std::uint8_t result;
    ChannelId missing;
    bool recordedSince = false;
  };
  const Case cases[] = {
      {"engine periods lost on the line", [](sim::SimCpuBox& b) { b.LoseReply('F', EngineChannel(b)); },
       saverun::kPartial, ChannelType::RPM},
      {"drum periods lost on the line", [](sim::SimCpuBox& b) { b.LoseReply('F', DrumChannel(b)); }, saverun::kFailed,
       ChannelType::Speed},
      // Last: the box keeps telling this count.
      {"engine count lower than at the end of the pull",
       [](sim::SimCpuBox& b) { b.SetReportedCount('G', EngineChannel(b), 0); }, saverun::kPartial, ChannelType::RPM,
       true},
  };
  Connect();
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    run.SetRunPath(dir.File("Lost_" + std::to_string(++n) + ".drf"));
    RecordKnown();
    c.fault(box);
    EXPECT_EQ(SaveData(&run), c.result);
    EXPECT_EQ(run.saveLacks, saverun::kLacksChannel + std::to_string(c.missing.Value()) +
                                 (c.recordedSince ? std::string("; ") + saverun::kLacksRecordedSince : ""));
    EXPECT_EQ(std::filesystem::exists(run.RunPath()), c.result == saverun::kPartial);
    if (c.result == saverun::kPartial) {
      const SavedBlocks saved = ReadBlocks(run.RunPath());
      EXPECT_TRUE(saved.rpm.empty());
      ASSERT_EQ(saved.drum.size(), 1u);
      EXPECT_EQ(saved.drum[0], drum);
      TRunData data;
      EXPECT_EQ(LoadFileData(run.RunPath().c_str(), &data, nullptr), 0);
      EXPECT_EQ(data.DrumCount(), 1u);
    }
  }
}

// A save that could keep nothing (the drum's count garbled at every try, so
// the drum is not timed) is made again under another name, as the operator
// asks: the engine's periods the first attempt fetched (the box hands a
// block out once and now tells none) are written from what the link kept,
// the drum's come from the box, and the run is whole with the box's exact
// values, not whole without its engine speed.
TEST_F(SaveOfAKnownPull, ASaveMadeAgainKeepsWhatTheFirstAttemptFetched) {
  Connect();
  RecordKnown();
  box.GarbleCountTimes('G', DrumChannel(box), 40000, Cpu::kBlockTries);
  run.SetRunPath(dir.File("First.drf"));
  EXPECT_EQ(SaveData(&run), saverun::kFailed);
  EXPECT_EQ(run.saveError, ENODATA);
  EXPECT_EQ(run.saveLacks, saverun::kLacksChannel + std::to_string(ChannelType::Speed.Value()));
  EXPECT_EQ(box.BufferedPeriods(EngineChannel(box)), 0u);
  run.SetRunPath(dir.File("Again.drf"));
  EXPECT_EQ(SaveData(&run), saverun::kComplete);
  EXPECT_EQ(run.saveLacks, "");
  const SavedBlocks saved = ReadBlocks(run.RunPath());
  ASSERT_EQ(saved.rpm.size(), 1u);
  EXPECT_EQ(saved.rpm[0], engine);
  ASSERT_EQ(saved.drum.size(), 1u);
  EXPECT_EQ(saved.drum[0], drum);
  // A new run starts from nothing kept.
  run.SetRunPath(dir.File("Next.drf"));
  RecordKnown();
  EXPECT_EQ(SaveData(&run), saverun::kComplete);
  EXPECT_EQ(ReadBlocks(run.RunPath()).rpm.at(0), engine);
}

// The same save made again, against a box that empties a block as it hands
// it out and against one that keeps it, with the box's buffers as the pull
// left them or recorded again meanwhile (switched off and on, the box
// recorded the drum at 8 ft/s on its own). The engine's periods the first
// attempt fetched whole are written from what was kept, each once; the
// drum's are the box's when it still holds them as the pull announced,
// and never values of the box's own recording: without them nothing is
// kept, the drum is named, and the operator told that the box recorded since.
TEST_F(SaveOfAKnownPull, ASaveMadeAgainWritesOnlyThePull) {
  struct Case {
    const char* what;
    bool keepsBlocks;
    bool recordedAgain;
  };
  const Case cases[] = {
      {"box that keeps its blocks", true, false},
      {"box that empties its blocks, recorded again", false, true},
      {"box that keeps its blocks, recorded again", true, true},
  };
  Connect();
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    box.SetKeepsBlocks(c.keepsBlocks);
    run.SetRunPath(dir.File("First_" + std::to_string(++n) + ".drf"));
    RecordKnown();
    box.GarbleCountTimes('G', DrumChannel(box), 40000, Cpu::kBlockTries);
    EXPECT_EQ(SaveData(&run), saverun::kFailed);
    EXPECT_EQ(box.HandedOut('F', EngineChannel(box)), engine);
    if (c.recordedAgain) {
      box.SetDrumSpeed(0, 8.0);
      box.RecordOnItsOwn(1.5);
      ASSERT_NE(box.BufferedPeriods(DrumChannel(box)), drum.size());
      ASSERT_GT(box.BufferedPeriods(DrumChannel(box)), 0u);
    }
    run.SetRunPath(dir.File("Again_" + std::to_string(n) + ".drf"));
    const std::string speed = saverun::kLacksChannel + std::to_string(ChannelType::Speed.Value());
    if (c.recordedAgain) {
      EXPECT_EQ(SaveData(&run), saverun::kFailed);
      EXPECT_EQ(run.saveLacks, speed + "; " + saverun::kLacksRecordedSince);
      EXPECT_FALSE(std::filesystem::exists(run.RunPath()));
    } else {
      EXPECT_EQ(SaveData(&run), saverun::kComplete);
      EXPECT_EQ(run.saveLacks, "");
      const SavedBlocks saved = ReadBlocks(run.RunPath());
      ASSERT_EQ(saved.rpm.size(), 1u);
      EXPECT_EQ(saved.rpm[0], engine);
      ASSERT_EQ(saved.drum.size(), 1u);
      EXPECT_EQ(saved.drum[0], drum);
    }
    // The engine's block was not asked of a box that empties its blocks
    // again; one that keeps them showed it still holds it.
    if (!c.keepsBlocks) {
      EXPECT_EQ(box.HandedOut('F', EngineChannel(box)), engine);
    }
    box.SetDrumSpeed(0, 40.0);
  }
  box.SetKeepsBlocks(false);
}

// The dyno with an air/fuel module, whose readings the library logs itself
// and saves after the box's blocks with the input's full scale.
class SaveOfAnAirFuelPull : public LinkFaultTest {
 protected:
  void SetUp() override {
    LinkFaultTest::SetUp();
    box.AddModule(kAirFuelSlot, kAfr, 1);
    box.SetScale(sim::SimCpuBox::kAirFuel, {0.0, 20.0});
    box.SetQuantity(sim::SimCpuBox::kAirFuel, 13.2);
  }
  static constexpr std::uint8_t kAirFuelSlot = 4;
};

// The line hung up at points of each block of the save: a run the library
// calls partial loads with what came, its air/fuel record included, and
// names what it lacks; otherwise no file is left and the result says what
// was lost.
TEST_F(SaveOfAnAirFuelPull, AHangUpInAnyBlockLeavesAFileThatLoadsOrNone) {
  struct Case {
    const char* what;
    std::function<void(sim::SimCpuBox&)> hangUp;
    std::uint8_t result;
    const char* lacks;
  };
  const std::string speed = std::to_string(ChannelType::Speed.Value());
  const std::string rpm = std::to_string(ChannelType::RPM.Value());
  const std::string inPart = std::string(saverun::kLacksChannelPart) + speed;
  const std::string none = std::string(saverun::kLacksChannel) + speed;
  const std::string engineInPart = std::string(saverun::kLacksChannelPart) + rpm + "; " + none;
  const Case cases[] = {
      {"drum, after 4 periods", [](sim::SimCpuBox& b) { b.HangUpInBlock('F', DrumChannel(b), 4); }, saverun::kPartial,
       inPart.c_str()},
      {"drum, inside its 11th period", [](sim::SimCpuBox& b) { b.HangUpInBlock('F', DrumChannel(b), 10, 3); },
       saverun::kPartial, inPart.c_str()},
      {"engine, inside its 6th period", [](sim::SimCpuBox& b) { b.HangUpInBlock('F', EngineChannel(b), 5, 1); },
       saverun::kFailed, engineInPart.c_str()},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    box.SetSilent(false);
    Connect();
    run.SetRunPath(dir.File("Cut_" + std::to_string(++n) + ".drf"));
    ASSERT_EQ(ResetRun(&run), 0);
    BeginRun(&run);
    for (int i = 0; i < 12; ++i) Update();
    EndRun(&run);
    c.hangUp(box);
    EXPECT_EQ(SaveData(&run), c.result);
    EXPECT_EQ(run.saveLacks, c.lacks);
    ASSERT_EQ(std::filesystem::exists(run.RunPath()), c.result == saverun::kPartial);
    if (c.result != saverun::kPartial) continue;
    TRunData info;
    EXPECT_EQ(LoadFileInfo(run.RunPath().c_str(), &info), 0);
    TRunData data;
    EXPECT_EQ(LoadFileData(run.RunPath().c_str(), &data, nullptr), 0);
    EXPECT_EQ(data.Flags & TRunData::kFlagCrcMismatch, 0u);
    EXPECT_EQ(data.DrumCount(), 1u);
    const SavedBlocks saved = ReadBlocks(run.RunPath());
    ASSERT_FALSE(saved.sensors.empty());
    EXPECT_EQ(saved.sensors.back().header.SensorId(), 260u);  // the air/fuel block, last
    EXPECT_EQ(saved.sensors.back().fullScale, 1023);
    EXPECT_FALSE(saved.sensors.back().samples.empty());
  }
}

// One fault on the air/fuel input's full scale, the request after the
// box's blocks in the save (two noise bytes ahead of its reply sent late,
// or a stray byte ahead of it): the full scale is taken only once the line
// is proven in step after it, else the one the box told in step before
// stands; no value is missing, and the pull is saved whole.
TEST_F(SaveOfAnAirFuelPull, AFaultOnTheFullScaleAfterTheBoxsBlocksCostsNoValue) {
  const std::function<void(sim::SimCpuBox&, std::size_t)> faults[] = {
      [](sim::SimCpuBox& b, std::size_t from) {
        b.NoiseAheadOfNext('n', {0xFF, 0x0F}, 15, from);
      },
      [](sim::SimCpuBox& b, std::size_t from) { b.NoiseAheadOfNext('n', {0xA5}, 0, from); },
  };
  Connect();
  int n = 0;
  for (const auto& fault : faults) {
    SCOPED_TRACE(n);
    run.SetRunPath(dir.File("FullScale_" + std::to_string(++n) + ".drf"));
    ASSERT_EQ(ResetRun(&run), 0);
    BeginRun(&run);
    for (int i = 0; i < 12; ++i) Update();
    EndRun(&run);
    // The full scale asked after the drum's periods.
    box.NoiseAheadOfNext('F', {}, 0, box.RequestsSeen());
    box.NoiseAheadOfNext('F', {}, 0);
    fault(box, 0);
    EXPECT_EQ(SaveData(&run), saverun::kComplete);
    EXPECT_EQ(run.saveLacks, "");
    const SavedBlocks saved = ReadBlocks(run.RunPath());
    ASSERT_FALSE(saved.sensors.empty());
    EXPECT_EQ(saved.sensors.back().header.SensorId(), 260u);
    EXPECT_EQ(saved.sensors.back().fullScale, 1023);
  }
}

}  // namespace
