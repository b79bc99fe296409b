// Many faults in one pull, drawn from a seed (FaultSchedule): two to four
// of noise or a byte a reply may be ahead of a reply 0-1,990 ms late, at
// any exchange from the begin's ping to the re-arm, the box's buffer
// rewritten between two asks of a count, and a box that records again on
// its own while "Try again?" shows; against a box that empties a block as
// it hands it out and one that keeps it, on a line paced at 57,600 baud and
// an unpaced one. The save is tried again as the operator who answers Yes
// does. Every pull: each block in the file is exactly the pull's values, or
// lacks values and is named; no file holds another recording; the outcome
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

// Seeds CI runs, a minute of pulls: a fixed list, kept whatever it finds.
const std::vector<std::uint64_t> kCiSeeds = {
    1101,  2202,  3303,  4404,  5505,  6606,  7707,  8808,  9909,  11011,
    12112, 13213, 14314, 15415, 16516, 17617, 18718, 19819, 20920, 22021,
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
    const auto timer = [&](const char* what, ChannelId id, const std::vector<std::vector<std::uint32_t>>& in,
                           const std::vector<std::uint32_t>& pull) {
      EXPECT_LE(in.size(), 1u) << what;
      const std::vector<std::uint32_t> b = in.empty() ? std::vector<std::uint32_t>{} : in.front();
      const bool ours = b.size() <= pull.size() && std::equal(b.begin(), b.end(), pull.begin());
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
    timer("engine", ChannelType::RPM, blocks.rpm, s.engine);
    timer("drum", ChannelType::Speed, blocks.drum, s.drum);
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
        ours = std::all_of(b.samples.begin(), b.samples.end(), [&](std::uint16_t v) { return v == reading; }) &&
               (kept == 0 || b.fullScale == 1023);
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
  SCOPED_TRACE(s.Describe() + "\nagain: TALMIK7_FAULT_SEED=" + std::to_string(s.seed) +
               " build/tests/many_faults_tests");
  box.ClearLog();
  const std::size_t first = box.RequestsSeen();
  const Outcome o = Pull(s);
  CheckOutcome(s, o);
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
    EXPECT_GE(a.faults.size(), 2u);
    EXPECT_LE(a.faults.size(), 4u);
    EXPECT_NE(a.otherEngine.size(), a.engine.size());
    for (const ScheduledFault& f : a.faults) {
      met.insert(std::to_string(static_cast<int>(f.kind)));
      EXPECT_GE(f.lateMs, 0);
      EXPECT_LT(f.lateMs, static_cast<int>(Cpu::kSilentBeforeLostMs));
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
  EXPECT_EQ(met.size(), 8u) << ::testing::PrintToString(met);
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

INSTANTIATE_TEST_SUITE_P(Seeds, ManyFaults, ::testing::ValuesIn(Seeds()),
                         [](const ::testing::TestParamInfo<std::uint64_t>& info) {
                           return "seed_" + std::to_string(info.param);
                         });

}  // namespace
