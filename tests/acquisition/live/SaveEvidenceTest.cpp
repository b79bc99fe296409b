// No single reading decides what a pull is: a count that differs once is
// asked again, a block stands on the ping right after it or on what it
// holds, the box is alive while it answers (not while the line carries
// noise), and a save made again trusts only counts that fit one box.
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "TimeBudget.h"
#include "dyno/LiveUpdate.h"
#include "dyno/ResetRun.h"
#include "dyno/SaveRun.h"
#include "live/LinkFaultFixture.h"

using namespace talmik7;
using namespace talmik7::test;

namespace {

// The box holds 814 drum periods (0x032E: its low byte reads as a ping's
// answer).
constexpr std::size_t kDrumPeriods = 814;

class SaveEvidence : public SaveOfAKnownPull {
 protected:
  void SetUp() override {
    SaveOfAKnownPull::SetUp();
    drum.clear();
    for (std::uint32_t i = 0; i < kDrumPeriods; ++i) drum.push_back(62500 - 30 * i);
    Connect();
  }
  void TearDown() override {
    box.SetHandOnGap(0, 0);
    box.NoiseEvery(0);
    SaveOfAKnownPull::TearDown();
  }
  // The file holds the pull's exact values, and nothing is said to lack.
  void ExpectWhole(std::uint8_t result) {
    EXPECT_EQ(result, saverun::kComplete);
    EXPECT_EQ(run.saveLacks, "");
    if (result == saverun::kFailed) return;
    const SavedBlocks saved = ReadBlocks(run.RunPath());
    ASSERT_EQ(saved.drum.size(), 1u);
    EXPECT_EQ(saved.drum[0], drum);
    ASSERT_EQ(saved.rpm.size(), 1u);
    EXPECT_EQ(saved.rpm[0], engine);
  }
  // The drum's count garbled past what a box holds at every try: the first
  // save keeps nothing, the engine's block is kept by the link.
  void FirstSaveLosesTheDrum(const std::string& name) {
    run.SetRunPath(dir.File(name + "_first.drf"));
    box.GarbleCountTimes('G', DrumChannel(box), 40000, Cpu::kBlockTries);
    ASSERT_EQ(SaveData(&run), saverun::kFailed);
    ASSERT_EQ(box.HandedOut('F', EngineChannel(box)), engine);
    run.SetRunPath(dir.File(name + "_again.drf"));
  }
  std::string Speed() const { return saverun::kLacksChannel + std::to_string(ChannelType::Speed.Value()); }
};

// One count reply corrupted in place (one bit), at the stop's first ask of
// it or at the save's, and a count "proven" by its own low byte (noise
// ahead of it, the count 15 ms late, the bytes handed on one at a time
// 2-3 ms apart as a USB adapter does): each is asked again, and the pull
// is saved whole with the box's values, from either kind of box.
TEST_F(SaveEvidence, ACountThatDiffersOnceIsAskedAgainNeverTakenForANewRecording) {
  struct Case {
    const char* what;
    bool atStop;
    std::function<void(sim::SimCpuBox&, std::size_t from)> fault;
    bool handedOnSlowly = false;
  };
  const Case cases[] = {
      {"drum count, a bit flipped at the stop", true,
       [](sim::SimCpuBox& b, std::size_t) { b.FlipBitOnce('G', 0, 0, DrumChannel(b)); }},
      {"drum count, a bit flipped in the save", false,
       [](sim::SimCpuBox& b, std::size_t) { b.FlipBitOnce('G', 0, 0, DrumChannel(b)); }},
      {"engine count, a bit flipped at the stop", true,
       [](sim::SimCpuBox& b, std::size_t) { b.FlipBitOnce('G', 0, 1, EngineChannel(b)); }},
      {"engine count, a bit flipped in the save", false,
       [](sim::SimCpuBox& b, std::size_t) { b.FlipBitOnce('G', 1, 0, EngineChannel(b)); }},
      {"drum count read from noise, proven by its own byte", true,
       [](sim::SimCpuBox& b, std::size_t from) {
         b.NoiseAheadOfNext('G', {0xFF, 0x0F}, 15, from, DrumChannel(b));
       },
       true},
  };
  int n = 0;
  for (const bool keeps : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (keeps ? ", a box that keeps its blocks" : ""));
      box.SetKeepsBlocks(keeps);
      run.SetRunPath(dir.File("Count_" + std::to_string(++n) + ".drf"));
      RecordKnown([&] {
        if (!c.atStop) return;
        box.SetHandOnGap(c.handedOnSlowly ? 2000 : 0, c.handedOnSlowly ? 3000 : 0);
        c.fault(box, box.RequestsSeen());
      });
      box.SetHandOnGap(0, 0);
      if (!c.atStop) c.fault(box, box.RequestsSeen());
      ExpectWhole(SaveData(&run));
    }
  box.SetKeepsBlocks(false);
}

// A save made again re-reads the kept engine block of a box that keeps its
// blocks, a noise byte ahead of it and its last byte 100 ms late: put back
// in step the re-read equals what was kept, and the run is saved whole.
TEST_F(SaveEvidence, ARereadOutOfStepIsPutBackInStepNotTakenForANewRecording) {
  box.SetKeepsBlocks(true);
  RecordKnown();
  FirstSaveLosesTheDrum("Reread");
  box.NoiseAheadOfNext('F', {0xA5}, 0, box.RequestsSeen(), EngineChannel(box));
  box.PauseInBlock('F', EngineChannel(box), engine.size() - 1, 3, 100);
  ExpectWhole(SaveData(&run));
  box.SetKeepsBlocks(false);
}

// The box silent, one noise byte on the line every 400 ms: the save ends,
// and the live updates call the box lost, once it has not answered for the
// link's bound, not once the noise stops.
TEST_F(SaveEvidence, NoiseOnTheLineDoesNotKeepASilentBoxAlive) {
  constexpr int kNoiseEveryMs = 400;
  const long bound = static_cast<long>(Cpu::kSilentBeforeLostMs);
  {
    SCOPED_TRACE("in the save");
    run.SetRunPath(dir.File("Silent.drf"));
    RecordKnown();
    box.SetSilent(true);
    box.NoiseEvery(kNoiseEveryMs);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(SaveData(&run), saverun::kFailed);
    EXPECT_LT(MsSince(start), talmik7::test::BudgetMs(bound + 1500));
    EXPECT_TRUE(State().dive->cpu().LinkLost());
  }
  {
    SCOPED_TRACE("in the pull");
    box.NoiseEvery(0);
    box.SetSilent(false);
    Connect();
    BeginRun(&run);
    ASSERT_EQ(Update(), 0);
    box.SetSilent(true);
    box.NoiseEvery(kNoiseEveryMs);
    const auto start = std::chrono::steady_clock::now();
    std::uint16_t result = live::kOutOfStep;
    while (result != live::kNoAnswer && MsSince(start) < 4 * bound) result = Update();
    EXPECT_EQ(result, live::kNoAnswer);
    EXPECT_GE(MsSince(start), bound);
    EXPECT_LT(MsSince(start), talmik7::test::BudgetMs(bound + 1500));
  }
}

// One noise byte ahead of the save's drum block, the box pausing 100 ms
// before the block's last byte (so its tail comes ahead of the ping's
// answer), in a first save and in one made again: put back in step and
// proven by the drum speeds of the live updates, the block is kept, from
// either kind of box. Where nothing proves it (the box's periods unlike
// any the live updates read), no value of it is kept: from a box that
// empties its blocks the drum is named as lacking and the operator told
// its values came out of step; a box that keeps its blocks is asked
// again and gives them in step, still unlike the pull: another
// recording's.
TEST_F(SaveEvidence, ABlockOutOfStepStandsOnlyOnWhatItHolds) {
  const auto fault = [&] {
    box.NoiseAheadOfNext('F', {0xA5}, 0, box.RequestsSeen(), DrumChannel(box));
    box.PauseInBlock('F', DrumChannel(box), drum.size() - 1, 3, 100);
  };
  int n = 0;
  for (const bool keeps : {false, true}) {
    box.SetKeepsBlocks(keeps);
    for (const bool again : {false, true}) {
      SCOPED_TRACE(std::string(again ? "a save made again" : "the first save") +
                   (keeps ? ", a box that keeps its blocks" : ""));
      run.SetRunPath(dir.File("Tail_" + std::to_string(++n) + ".drf"));
      RecordKnown();
      if (again) FirstSaveLosesTheDrum("Tail_" + std::to_string(n));
      fault();
      ExpectWhole(SaveData(&run));
    }
    SCOPED_TRACE(std::string("nothing proves it") + (keeps ? ", a box that keeps its blocks" : ""));
    const std::vector<std::uint32_t> pull = drum;
    for (auto& v : drum) v *= 4;  // a drum four times slower than the live updates read
    run.SetRunPath(dir.File("Unproven_" + std::to_string(++n) + ".drf"));
    RecordKnown();
    fault();
    EXPECT_EQ(SaveData(&run), saverun::kFailed);
    EXPECT_EQ(run.saveLacks, Speed() + "; " + (keeps ? saverun::kLacksRecordedSince : saverun::kLacksOutOfStep));
    EXPECT_FALSE(std::filesystem::exists(run.RunPath()));
    drum = pull;
  }
  box.SetKeepsBlocks(false);
}

// A box that keeps its blocks loses the first save its drum; while "Try
// again?" shows it records on its own: a drum of exactly the pull's length,
// no engine periods. The engine's block, kept whole, now counts none: a
// box that keeps its blocks holds every block whole, so it recorded since,
// and nothing of its new recording is written beside the pull's engine.
TEST_F(SaveEvidence, ASaveMadeAgainTrustsOnlyCountsThatFitOneBox) {
  box.SetKeepsBlocks(true);
  RecordKnown();
  FirstSaveLosesTheDrum("OneBox");
  box.RecordOnItsOwn(0.5);
  std::vector<std::uint32_t> other(drum.size());
  for (std::size_t i = 0; i < other.size(); ++i) other[i] = 310000 + static_cast<std::uint32_t>(i);
  box.SetTimerBuffer(DrumChannel(box), other);
  box.SetTimerBuffer(EngineChannel(box), {});
  EXPECT_EQ(SaveData(&run), saverun::kFailed);
  EXPECT_EQ(run.saveLacks, Speed() + "; " + saverun::kLacksRecordedSince);
  EXPECT_FALSE(std::filesystem::exists(run.RunPath()));
  box.SetKeepsBlocks(false);
}

}  // namespace
