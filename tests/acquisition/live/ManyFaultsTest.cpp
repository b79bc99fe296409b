// Many faults in one pull, drawn from a seed (FaultSchedule): two to four
// of noise or a byte a reply may be ahead of a reply 0-1,990 ms late, one
// to three bits of a reply's byte flipped in place, a byte lost, a reply
// cut short, the box stopping 20-250 ms inside a reply, the box dead for
// 0.2-3.5 s on a noisy line, at any exchange from the begin's ping to the
// re-arm (a save tried again included), the box's buffer rewritten between
// two asks of a count, and a box that records again on its own while "Try
// again?" shows; against a box that empties a block as it hands it out and
// one that keeps it, on a line paced at 57,600 baud and an unpaced one,
// through an adapter that hands bytes on in frames of 1-62 bytes 1-16 ms
// apart or none. The save is tried again as the operator who answers Yes
// does. Every pull: each block in the file is exactly the pull's values, or
// lacks values and is named (a value whose bits the line flipped inside a
// block no protocol can tell: where the program did not find it, it does
// not count against it); no file holds another recording; the outcome
// is told once and truthfully (whole only when whole, partial only when a
// value is missing, not begun only when the box did not begin, nothing
// kept only when the box no longer held the pull's drum, the link lost
// only when the box was silent for its bound); no call hangs.
//
// CI runs the seeds below. Fresh seeds, for as long as given, in shards
// side by side, each failing seed printed as its reproducer:
//   scripts/many-faults 3600
// One seed (or several, comma-separated) instead of the list:
//   TALMIK7_FAULT_SEED=12345 build/tests/many_faults_tests
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "TimeBudget.h"
#include "dyno/ResetRun.h"
#include "dyno/SaveRun.h"
#include "live/FaultSchedule.h"
#include "live/LinkFaultFixture.h"

using namespace talmik7;
using namespace talmik7::test;

namespace {

// Seeds CI runs, a minute of pulls: a fixed list, kept whatever it finds,
// and the seeds of faults the long runs found: a byte lost inside a block
// the box empties (its shifted values were kept), twice; a buffer
// rewritten between the stop's count asks, one of them unproven for noise
// ahead of it (another recording's drum was saved as whole).
const std::vector<std::uint64_t> kCiSeeds = {
    1101,
    2202,
    3303,
    4404,
    5505,
    6606,
    7707,
    8808,
    9909,
    11011,
    12112,
    13213,
    14314,
    15415,
    16516,
    17617,
    18718,
    19819,
    20920,
    22021,
    100854119649460,
    99729522859106,
    218094784298656,
    250223525817682,
    72446972333537,
};

std::vector<std::uint64_t> Seeds() {
  const char* given = std::getenv("TALMIK7_FAULT_SEED");
  if (given == nullptr || *given == '\0') return kCiSeeds;
  std::vector<std::uint64_t> seeds;
  std::stringstream list(given);
  for (std::string item; std::getline(list, item, ',');)
    if (!item.empty()) seeds.push_back(std::stoull(item));
  return seeds;
}

// Times Yes is answered to "Try again?" (the first attempt and two more).
constexpr int kSaveAttempts = 3;
// How close to the link's bound a silence the box measured may come and
// the program still rightly call the box lost: the two clocks read the
// same bytes a little apart.
constexpr long kSilenceSlackMs = 5;

// The weather's blocks, in the order of the run configuration.
const ChannelId kWeather[] = {ChannelType::Humidity, ChannelType::AirTemperature, ChannelType::AirPressure};
const sim::SimCpuBox::Quantity kWeatherQuantities[] = {sim::SimCpuBox::kHumidity, sim::SimCpuBox::kAirTemperature,
                                                       sim::SimCpuBox::kPressure};

std::vector<std::string> LacksItems(const std::string& lacks) {
  std::vector<std::string> items;
  for (std::size_t from = 0; from < lacks.size();) {
    const std::size_t end = std::min(lacks.find("; ", from), lacks.size());
    items.push_back(lacks.substr(from, end - from));
    from = end + 2;
  }
  return items;
}

std::string Named(const char* how, ChannelId id) { return how + std::to_string(id.Value()); }

class ManyFaults : public LinkFaultTest, public ::testing::WithParamInterface<std::uint64_t> {
 protected:
  void SetUp() override {
    LinkFaultTest::SetUp();
    ScriptKnownPull();
    Connect();
  }

  // What the operator was told of the pull, and how long each call took.
  struct Outcome {
    bool notBegun = false;
    bool lost = false;  // the link called lost
    std::uint8_t saved = saverun::kFailed;
    int attempts = 0;
    std::string lacks;
    int saveError = 0;
    long longestCallMs = 0;
  };

  // Runs one call of the library, timed.
  template <class Call>
  auto Timed(Outcome& o, Call call) {
    const auto start = std::chrono::steady_clock::now();
    auto result = call();
    o.longestCallMs = std::max(o.longestCallMs, MsSince(start));
    return result;
  }

  bool LinkLost() { return State().dive && State().dive->cpu().LinkLost(); }

  // A clean pull: its exchanges that have a reply, by phase (the re-arm's
  // "R" only, after what it asks of the modules first).
  std::vector<PullExchange> CleanExchanges() {
    std::size_t starts[kPullPhases + 1] = {};
    box.ClearLog();
    const std::size_t first = box.RequestsSeen();
    const auto mark = [&](PullPhase p) { starts[static_cast<int>(p)] = box.RequestsSeen() - first; };
    run.SetRunPath(dir.File("Clean.drf"));
    mark(PullPhase::Begin);
    BeginRun(&run);
    Sample();
    box.SetTimerBuffer(EngineChannel(box), engine);
    box.SetTimerBuffer(DrumChannel(box), drum);
    mark(PullPhase::Stop);
    EndRun(&run);
    mark(PullPhase::Save);
    EXPECT_EQ(SaveData(&run), saverun::kComplete) << run.saveLacks;
    // The weather's blocks, known by their sensors in the order of the run
    // configuration.
    const SavedBlocks clean = ReadBlocks(run.RunPath());
    EXPECT_EQ(clean.sensors.size(), std::size(weatherIds_));
    for (std::size_t i = 0; i < clean.sensors.size() && i < std::size(weatherIds_); ++i)
      weatherIds_[i] = clean.sensors[i].header.SensorId();
    mark(PullPhase::Rearm);
    EXPECT_EQ(ResetRun(&run), 0);
    starts[kPullPhases] = box.RequestsSeen() - first;
    const std::vector<sim::SimCpuBox::Request> log = box.Requests();
    std::vector<PullExchange> out;
    for (int p = 0; p < kPullPhases; ++p) {
      const auto phase = static_cast<PullPhase>(p);
      std::size_t from = starts[p], to = starts[p + 1];
      if (phase == PullPhase::Begin) to = std::min(to, from + 2);  // "B" and its ping
      for (std::size_t i = from; i < to && i < log.size(); ++i) {
        const char letter = log[i].Letter();
        if (std::string("BEXxo").find(letter) != std::string::npos) continue;  // no reply
        if (phase == PullPhase::Rearm && letter != 'R') continue;
        const std::uint8_t channel = log[i].bytes.size() > 1 ? log[i].bytes[1] : 0;
        out.push_back({phase, i - from, letter, channel});
      }
    }
    EXPECT_TRUE(!out.empty() && out.back().letter == 'R');
    return out;
  }

  std::uint32_t weatherIds_[std::size(kWeather)] = {};

  void Sample() {
    for (int i = 0; i < 4; ++i) {
      box.Advance(0.25);
      State().dive->Update();
    }
  }

  // The pull of the schedule, the save tried again while nothing was kept.
  Outcome Pull(const FaultSchedule& s) {
    Outcome o;
    const std::uint8_t engineChannel = EngineChannel(box), drumChannel = DrumChannel(box);
    const auto arm = [&](PullPhase p) { s.Arm(box, p, engineChannel, drumChannel); };
    box.ResetSilence();
    arm(PullPhase::Begin);
    Timed(o, [&] {
      BeginRun(&run);
      return 0;
    });
    if (LinkLost()) {
      // The box went silent for the link's bound at the begin: whether it
      // took the "B" no one can know; the pull ends there.
      o.lost = true;
      return o;
    }
    o.notBegun = (run.status & TMakeRun::kStatusNotBegun) != 0;
    EXPECT_EQ(o.notBegun, !box.Sampling()) << "told " << (o.notBegun ? "not begun" : "begun");
    // The operator starts it again.
    if (o.notBegun)
      Timed(o, [&] {
        BeginRun(&run);
        return 0;
      });
    EXPECT_TRUE(box.Sampling());
    Sample();
    box.SetTimerBuffer(engineChannel, engine);
    box.SetTimerBuffer(drumChannel, drum);
    arm(PullPhase::Stop);
    const std::uint32_t samples = Timed(o, [&] { return EndRun(&run); });
    EXPECT_FALSE(box.Sampling());
    if ((run.status & TMakeRun::kStatusLostAtStop) != 0) {
      // The pull ends unsaved: nothing more is asked of the box.
      o.lost = true;
      return o;
    }
    EXPECT_GE(samples, endrun::kFewestKept) << "a pull let go as too short";
    arm(PullPhase::Save);
    for (o.attempts = 1;; ++o.attempts) {
      run.SetRunPath(dir.File("Pull_" + std::to_string(o.attempts) + ".drf"));
      o.saved = Timed(o, [&] { return SaveData(&run); });
      o.lacks = run.saveLacks;
      o.saveError = run.saveError;
      if (o.saved != saverun::kFailed || o.attempts == kSaveAttempts) break;
      if (LinkLost()) {
        // Yes to "Try again?" sends nothing to a box the link lost.
        o.lost = true;
        const std::size_t before = box.RequestsSeen();
        run.SetRunPath(dir.File("Pull_lost.drf"));
        EXPECT_EQ(SaveData(&run), saverun::kFailed);
        EXPECT_EQ(box.RequestsSeen(), before) << "a save tried again asked a lost box";
        break;
      }
      if (o.attempts == 1 && s.RecordsAgain()) RecordAgain(s);
      if (o.attempts == 1) arm(PullPhase::SaveAgain);
    }
    arm(PullPhase::Rearm);
    const std::uint16_t rearmed = Timed(o, [&] { return ResetRun(&run); });
    o.lost = o.lost || LinkLost() || rearmed == resetrun::kNotConnected;
    if (!o.lost) {
      EXPECT_EQ(rearmed, 0);
    }
    return o;
  }

  // While "Try again?" shows, the box records on its own: fair only once the
  // box told the pull's counts cleanly, so the program could know them.
  void RecordAgain(const FaultSchedule& s) {
    if (!box.CountToldCleanly(EngineChannel(box)) || !box.CountToldCleanly(DrumChannel(box))) {
      std::printf("the box's recording on its own left out: it never told the pull's counts cleanly\n");
      return;
    }
    box.RecordOnItsOwn(0.5);
    box.SetTimerBuffer(EngineChannel(box), s.otherEngine);
    box.SetTimerBuffer(DrumChannel(box), s.otherDrum);
    recordedAgain_ = true;
  }
  bool recordedAgain_ = false;

  // Whether the box no longer holds the pull's drum: it emptied the block
  // handing it out, or its buffer holds another recording.
  bool DrumGoneFromTheBox(const FaultSchedule& s) {
    if (recordedAgain_ || box.BufferRewrittenAt(DrumChannel(box))) return true;
    return !s.keepsBlocks && !box.HandedOut('F', DrumChannel(box)).empty();
  }

  // The checks of one pull's outcome.
  void CheckOutcome(const FaultSchedule& s, const Outcome& o) {
    const long silence = box.LongestSilence().count();
    if (o.lost) {
      EXPECT_GE(silence, static_cast<long>(Cpu::kSilentBeforeLostMs) - kSilenceSlackMs)
          << "the link called lost, though the box was never silent for its bound (longest " << silence << " ms)";
    }
    EXPECT_LT(o.longestCallMs, talmik7::test::BudgetMs(15000 + 3 * s.LateMsInAll())) << "a call hung";
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
      if (e.path().filename().string().rfind("Pull_", 0) == 0) files.push_back(e.path());
    const bool kept = o.saved != saverun::kFailed;
    ASSERT_EQ(files.size(), kept ? 1u : 0u) << "files of the pull: " << ::testing::PrintToString(files);
    if (!kept) {
      if (o.lost) return;
      EXPECT_TRUE(o.saveError != 0 || !o.lacks.empty()) << "nothing kept, and not told why";
      EXPECT_TRUE(DrumGoneFromTheBox(s)) << "nothing kept, though the box still held the pull's drum; told: "
                                         << o.lacks;
      return;
    }
    EXPECT_EQ(o.lacks.empty(), o.saved == saverun::kComplete)
        << (o.saved == saverun::kComplete ? "whole, yet told it lacks " : "partial, told nothing lacks") << o.lacks;
    CheckFile(s, files.front().string(), o);
  }

  // Each block of the file is the pull's, or lacks values and is named so
  // (a block with some of them "in part"); no block that is whole is named;
  // a file told partial lacks a value.
  void CheckFile(const FaultSchedule& s, const std::string& path, const Outcome& o) {
    const SavedBlocks blocks = ReadBlocks(path);
    const std::vector<std::string> items = LacksItems(o.lacks);
    const auto named = [&](const std::string& item) { return std::count(items.begin(), items.end(), item) > 0; };
    bool missing = false;
    const auto check = [&](const char* what, ChannelId id, std::size_t kept, std::size_t whole, bool ours) {
      SCOPED_TRACE(std::string(what) + " " + std::to_string(id.Value()));
      EXPECT_TRUE(ours) << "values the box never sent for this pull";
      const bool lacks = kept < whole;
      missing = missing || lacks;
      if (!lacks) {
        EXPECT_FALSE(named(Named(saverun::kLacksChannel, id)) || named(Named(saverun::kLacksChannelPart, id)))
            << "a whole block named as lacking: " << o.lacks;
      } else {
        EXPECT_TRUE(named(Named(kept == 0 ? saverun::kLacksChannel : saverun::kLacksChannelPart, id)))
            << kept << " of " << whole << " values kept, told: " << o.lacks;
      }
    };
    // Replies of a letter (and, for a timer, its channel) the line
    // corrupted in place: as many values of theirs may differ unseen.
    const std::vector<std::pair<char, std::uint8_t>> corrupted = box.CorruptedReplies();
    const auto corruptedIn = [&](char letter, int channel) {
      return static_cast<std::size_t>(std::count_if(corrupted.begin(), corrupted.end(), [&](const auto& c) {
        return c.first == letter && (channel < 0 || c.second == channel);
      }));
    };
    const auto timer = [&](const char* what, ChannelId id, const std::vector<std::vector<std::uint32_t>>& in,
                           const std::vector<std::uint32_t>& pull, std::uint8_t channel) {
      EXPECT_LE(in.size(), 1u) << what;
      const std::vector<std::uint32_t> b = in.empty() ? std::vector<std::uint32_t>{} : in.front();
      std::size_t differ = 0;
      for (std::size_t i = 0; i < b.size() && i < pull.size(); ++i) differ += b[i] != pull[i] ? 1 : 0;
      const bool ours = b.size() <= pull.size() && differ <= corruptedIn('F', channel);
      if (ours && differ > 0) std::printf("%s: %zu values corrupted in place on the line kept unseen\n", what, differ);
      if (!ours) {
        // Where the block leaves the pull's values.
        const auto at = std::mismatch(b.begin(), b.end(), pull.begin(), pull.end()).first - b.begin();
        std::printf(
            "%s: %zu values kept of the pull's %zu, the first not the pull's at %td: %s\n", what, b.size(), pull.size(),
            at,
            ::testing::PrintToString(
                std::vector<std::uint32_t>(b.begin() + at, b.begin() + std::min<std::ptrdiff_t>(at + 4, b.size())))
                .c_str());
      }
      check(what, id, b.size(), pull.size(), ours);
    };
    timer("engine", ChannelType::RPM, blocks.rpm, s.engine, EngineChannel(box));
    timer("drum", ChannelType::Speed, blocks.drum, s.drum, DrumChannel(box));
    for (std::size_t i = 0; i < std::size(kWeather); ++i) {
      const std::uint16_t reading = box.Reading(kWeatherQuantities[i], WeatherChannel(box));
      std::size_t kept = 0;
      bool ours = true;
      const auto block = std::find_if(blocks.sensors.begin(), blocks.sensors.end(), [&](const runfile::SensorBlock& b) {
        return b.header.SensorId() == weatherIds_[i];
      });
      if (block != blocks.sensors.end()) {
        const runfile::SensorBlock& b = *block;
        kept = b.samples.size();
        const auto differ = static_cast<std::size_t>(
            std::count_if(b.samples.begin(), b.samples.end(), [&](std::uint16_t v) { return v != reading; }));
        // The save reads the weather one reading at a time ("A") or as a block ("f").
        ours = differ <= corruptedIn('A', -1) + corruptedIn('f', -1) &&
               (kept == 0 || b.fullScale == 1023 || corruptedIn('n', -1) > 0);
        if (ours && differ > 0)
          std::printf("weather: %zu readings corrupted in place on the line kept unseen\n", differ);
      }
      check("weather", kWeather[i], kept, Cpu::kBurstReadings, ours);
    }
    EXPECT_EQ(missing, o.saved == saverun::kPartial)
        << (missing ? "told whole, though values are missing" : "told partial, though no value is missing");
  }
};

TEST_P(ManyFaults, APullKeepsOnlyItsOwnValuesAndTellsItsOutcomeTruly) {
  FaultSchedule s = FaultSchedule::Pull(GetParam());
  engine = s.engine;
  drum = s.drum;
  s.Draw(CleanExchanges(), DrumChannel(box));
  box.SetKeepsBlocks(s.keepsBlocks);
  box.SetLineRate(s.baud);
  // A USB adapter's packets: up to 62 bytes, at a latency up to 16 ms.
  if (s.frames) box.SetHandOnFrames(62, 1000, 16000);
  SCOPED_TRACE(s.Describe() + "\nagain: TALMIK7_FAULT_SEED=" + std::to_string(s.seed) +
               " build/tests/many_faults_tests");
  box.ClearLog();
  const std::size_t first = box.RequestsSeen();
  const Outcome o = Pull(s);
  CheckOutcome(s, o);
  // One line a pull, for scripts/many-faults to count what the pulls met.
  std::string kinds;
  for (const ScheduledFault& f : s.faults) kinds += std::string(kinds.empty() ? "" : ",") + KindName(f.kind);
  std::printf("many-faults pull: %s after %d attempt(s); %s%s\n",
              o.lost                          ? "lost"
              : o.saved == saverun::kComplete ? "whole"
              : o.saved == saverun::kPartial  ? "partial"
                                              : "nothing kept",
              o.attempts, kinds.c_str(), s.frames ? ",frames" : "");
  if (HasFailure()) {
    // Where the faults landed in this pull: each request, numbered from the
    // pull's begin.
    std::string letters;
    for (const auto& r : box.Requests()) letters += r.Letter();
    const auto at = [](std::optional<std::size_t> n) { return n ? "at request " + std::to_string(*n) : "never"; };
    std::printf(
        "requests from the begin (%zu on): %s\nengine rewritten %s, drum rewritten %s, recorded on its own: "
        "%s\nsaved %d after %d attempt(s), lacks \"%s\", longest box silence %lld ms\n",
        first, letters.c_str(), at(box.BufferRewrittenAt(EngineChannel(box))).c_str(),
        at(box.BufferRewrittenAt(DrumChannel(box))).c_str(), recordedAgain_ ? "yes" : "no", o.saved, o.attempts,
        o.lacks.c_str(), static_cast<long long>(box.LongestSilence().count()));
    for (const auto& [letter, channel] : box.CorruptedReplies())
      std::printf("a reply to '%c' (channel %d) corrupted in place\n", letter, channel);
  }
}

// A seed draws the same pull every time (what makes a failing seed its own
// reproducer), and the pulls drawn keep to the faults' bounds and meet
// every kind of fault, box and line.
TEST(FaultScheduleTest, ASeedDrawsTheSamePullWithinTheFaultsBounds) {
  using Kind = ScheduledFault::Kind;
  constexpr std::uint8_t kDrum = 4;
  const std::vector<PullExchange> exchanges = {{PullPhase::Begin, 1, 'P', 0},
                                               {PullPhase::Stop, 5, 'G', 3},
                                               {PullPhase::Save, 10, 'F', 3},
                                               {PullPhase::Save, 12, 'F', kDrum},
                                               {PullPhase::Rearm, 15, 'R', 0}};
  std::set<std::string> met;
  for (std::uint64_t seed = 1; seed <= 400; ++seed) {
    SCOPED_TRACE(seed);
    FaultSchedule a = FaultSchedule::Pull(seed), b = FaultSchedule::Pull(seed);
    a.Draw(exchanges, kDrum);
    b.Draw(exchanges, kDrum);
    ASSERT_EQ(a.Describe(), b.Describe());
    met.insert(a.keepsBlocks ? "keeps" : "empties");
    met.insert(a.baud > 0 ? "paced" : "unpaced");
    met.insert(a.frames ? "adapter frames" : "no adapter");
    EXPECT_GE(a.faults.size(), 2u);
    EXPECT_LE(a.faults.size(), 4u);
    EXPECT_NE(a.otherEngine.size(), a.engine.size());
    for (const ScheduledFault& f : a.faults) {
      met.insert(std::to_string(static_cast<int>(f.kind)));
      met.insert(PhaseName(f.phase));
      EXPECT_GE(f.lateMs, 0);
      // Only a dead box may outlast the link's bound.
      if (f.kind != Kind::DeadSpell) {
        EXPECT_LT(f.lateMs, static_cast<int>(Cpu::kSilentBeforeLostMs));
      }
      if (f.kind == Kind::Pause) {
        EXPECT_GE(f.lateMs, 20);
        EXPECT_LE(f.lateMs, 250);
      }
      if (f.kind == Kind::Corrupt) {
        EXPECT_GE(std::popcount(f.flip), 1);
        EXPECT_LE(std::popcount(f.flip), 3);
      }
      if (f.kind == Kind::DeadSpell) {
        EXPECT_GE(f.noiseEveryMs, 100);
        EXPECT_LE(f.noiseEveryMs, 400);
      }
      if (f.kind == Kind::NoiseAhead) {
        EXPECT_GE(f.noise.size(), 1u);
        EXPECT_LE(f.noise.size(), 3u);
      }
      if (f.kind == Kind::Rewrite) {
        EXPECT_NE(f.periods.size(), (f.drum ? a.drum : a.engine).size());
      }
      if (f.kind == Kind::RecordedAgain) {
        EXPECT_EQ(f.offset, 12u);
      }
    }
  }
  // Two boxes, two lines, two adapters, nine kinds, five phases.
  EXPECT_EQ(met.size(), 20u) << ::testing::PrintToString(met);
}

// The box's measure of its own silence, on which the check of a lost link
// rests: a reply 300 ms late with noise ahead of it is 300 ms of silence
// (the noise shows the box alive but does not pay the reply), a prompt
// reply next to none.
TEST(SimulatedBoxSilence, LastsUntilTheReplyNotTheNoiseAheadOfIt) {
  constexpr int kLateMs = 300;
  sim::SimCpuBox box;
  const int fd = ::open(box.DevicePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const auto ping = [&] {
    const std::uint8_t p = 'P';
    EXPECT_EQ(::write(fd, &p, 1), 1);
    // Everything up to the ping's answer.
    for (std::uint8_t b = 0; b != Cpu::kAlive;) {
      pollfd in{fd, POLLIN, 0};
      ASSERT_GT(::poll(&in, 1, static_cast<int>(talmik7::test::BudgetMs(2000))), 0) << "no answer";
      ASSERT_EQ(::read(fd, &b, 1), 1);
    }
  };
  box.NoiseAheadOf(box.RequestsSeen(), {0xA5, 0x5A});
  box.DelayReplyTo(box.RequestsSeen(), kLateMs);
  ping();
  EXPECT_GE(box.LongestSilence().count(), kLateMs);
  EXPECT_LT(box.LongestSilence().count(), talmik7::test::BudgetMs(2 * kLateMs));
  box.ResetSilence();
  ping();
  EXPECT_LT(box.LongestSilence().count(), kLateMs);
  ::close(fd);
}

// The line's faults the schedule places, on the box's clock text ("D",
// 14 bytes) and a ping: bits flipped in place, a byte lost, the reply cut
// short, the box stopping inside it; and a dead box on a noisy line, whose
// silence the noise does not end.
TEST(SimulatedBoxLineFaults, CorruptDropCutPauseAndADeadSpell) {
  constexpr int kPauseMs = 150, kDeadMs = 600, kNoiseMs = 100;
  sim::SimCpuBox box;
  box.SetClockText("00261218090000");
  const std::vector<std::uint8_t> clock = {'0', '0', '2', '6', '1', '2', '1', '8', '0', '9', '0', '0', '0', '0'};
  const int fd = ::open(box.DevicePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  // Sends a request (unless none) and reads until `want` bytes came, or
  // for `boundMs` at most.
  const auto ask = [&](char letter, std::size_t want, long long boundMs = talmik7::test::BudgetMs(2000)) {
    if (letter != '\0') {
      EXPECT_EQ(::write(fd, &letter, 1), 1);
    }
    std::vector<std::uint8_t> got;
    const auto start = std::chrono::steady_clock::now();
    while (got.size() < want && MsSince(start) < boundMs) {
      pollfd in{fd, POLLIN, 0};
      if (::poll(&in, 1, 10) <= 0) continue;
      std::uint8_t b = 0;
      if (::read(fd, &b, 1) == 1) got.push_back(b);
    }
    return got;
  };
  std::vector<std::uint8_t> flipped = clock;
  flipped[3] ^= 0x05;
  std::vector<std::uint8_t> dropped = clock;
  dropped.erase(dropped.begin() + 3);
  const struct {
    sim::SimCpuBox::ReplyFault fault;
    std::vector<std::uint8_t> reply;
  } kCases[] = {
      {{14 * 1000 + 3, 0x05, false, false, 0}, flipped},
      {{3, 0, true, false, 0}, dropped},
      {{3, 0, false, true, 0}, std::vector<std::uint8_t>(clock.begin(), clock.begin() + 3)},
      {{3, 0, false, false, kPauseMs}, clock},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::PrintToString(c.reply));
    box.FaultReplyTo(box.RequestsSeen(), c.fault);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ask('D', c.reply.size()), c.reply);
    if (c.fault.pauseMs > 0) {
      EXPECT_GE(MsSince(start), kPauseMs);
    }
    // Nothing more of it: the next reply is the ping's answer.
    EXPECT_EQ(ask('P', 1), std::vector<std::uint8_t>{Cpu::kAlive});
  }
  EXPECT_EQ(box.CorruptedReplies().size(), 1u);
  // Dead: the ping sent meanwhile goes unanswered, noise comes instead
  // (more often than the program's wait for quiet), and the box's silence
  // lasts until it answers again.
  box.ResetSilence();
  box.DeadFrom(box.RequestsSeen(), kDeadMs, kNoiseMs);
  const std::vector<std::uint8_t> noise = ask('P', 2);
  EXPECT_EQ(noise, std::vector<std::uint8_t>(2, 0xA5)) << "no noise while the box was dead";
  // A ping every other noise byte until it answers again; only noise
  // comes before.
  std::vector<std::uint8_t> meanwhile;
  const auto start = std::chrono::steady_clock::now();
  while ((meanwhile.empty() || meanwhile.back() != Cpu::kAlive) && MsSince(start) < talmik7::test::BudgetMs(5000)) {
    const std::uint8_t p = 'P';
    EXPECT_EQ(::write(fd, &p, 1), 1);
    const std::vector<std::uint8_t> got = ask('\0', 1, 2 * kNoiseMs);
    meanwhile.insert(meanwhile.end(), got.begin(), got.end());
  }
  ASSERT_FALSE(meanwhile.empty());
  EXPECT_EQ(meanwhile.back(), Cpu::kAlive);
  EXPECT_EQ(std::count(meanwhile.begin(), meanwhile.end(), 0xA5), static_cast<long>(meanwhile.size()) - 1);
  EXPECT_GE(box.LongestSilence().count(), kDeadMs - kSilenceSlackMs);
  ::close(fd);
}

INSTANTIATE_TEST_SUITE_P(Seeds, ManyFaults, ::testing::ValuesIn(Seeds()),
                         [](const ::testing::TestParamInfo<std::uint64_t>& info) {
                           return "seed_" + std::to_string(info.param);
                         });

}  // namespace
