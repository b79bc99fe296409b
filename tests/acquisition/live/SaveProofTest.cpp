// A save proves the box's values in step before it keeps them, and a save
// made again proves the box still holds the same recording: noise or a
// late reply never costs the link, and a box that recorded again is told.
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "Resource.h"
#include "dyno/LiveUpdate.h"
#include "dyno/ResetRun.h"
#include "dyno/SaveRun.h"
#include "live/LinkFaultFixture.h"

using namespace talmik7;
using namespace talmik7::test;

namespace {

// The first save loses the drum after the engine's block came whole; while
// "Try again?" shows, the box records on its own a drum of exactly as many
// periods as the pull's (a box that keeps its blocks an engine of as many
// too). The save made again asks every block's count first, the kept
// engine's too, and reads a kept block afresh from a box that keeps it:
// the box has recorded since, so nothing of its new recording is fetched,
// the drum is named as lacking, and the operator is told why.
TEST_F(SaveOfAKnownPull, ASaveMadeAgainProvesTheBoxStillHoldsThePull) {
  Connect();
  int n = 0;
  for (const bool keeps : {false, true}) {
    SCOPED_TRACE(keeps ? "a box that keeps its blocks" : "a box that empties its blocks");
    box.SetKeepsBlocks(keeps);
    run.SetRunPath(dir.File("First_" + std::to_string(++n) + ".drf"));
    RecordKnown();
    box.GarbleCountTimes('G', DrumChannel(box), 40000, Cpu::kBlockTries);
    ASSERT_EQ(SaveData(&run), saverun::kFailed);
    ASSERT_EQ(box.HandedOut('F', EngineChannel(box)), engine);
    box.SetDrumSpeed(0, 8.0);
    box.RecordOnItsOwn(1.5);
    std::vector<std::uint32_t> otherDrum(drum.size()), otherEngine(engine.size());
    for (std::size_t i = 0; i < drum.size(); ++i) otherDrum[i] = 310000 + static_cast<std::uint32_t>(i);
    for (std::size_t i = 0; i < engine.size(); ++i) otherEngine[i] = 70000 + static_cast<std::uint32_t>(i);
    box.SetTimerBuffer(DrumChannel(box), otherDrum);
    if (keeps) box.SetTimerBuffer(EngineChannel(box), otherEngine);
    run.SetRunPath(dir.File("Again_" + std::to_string(n) + ".drf"));
    EXPECT_EQ(SaveData(&run), saverun::kFailed);
    EXPECT_EQ(run.saveLacks, saverun::kLacksChannel + std::to_string(ChannelType::Speed.Value()) + "; " +
                                 saverun::kLacksRecordedSince);
    EXPECT_FALSE(std::filesystem::exists(run.RunPath()));
    EXPECT_TRUE(box.HandedOut('F', DrumChannel(box)).empty());
    box.SetDrumSpeed(0, 40.0);
    ASSERT_EQ(ResetRun(&run), 0);
  }
  box.SetKeepsBlocks(false);
}

// Noise ahead of a weather reading whose reply comes 1.5 s late, then the
// same on the resync's ping: the box sent bytes all along, so it is never
// taken for lost, and the pull is saved whole (in a save), or goes on and
// is saved whole (in the middle of a pull).
TEST_F(SaveOfAKnownPull, ABoxLateTwiceWithNoiseAheadIsNotLost) {
  const std::vector<std::uint8_t> noise = {0xFF, 0x0F};
  constexpr int kLateMs = 1500;
  Connect();
  {
    SCOPED_TRACE("in the save");
    run.SetRunPath(dir.File("InTheSave.drf"));
    RecordKnown();
    box.NoiseAheadOfNext('A', noise, kLateMs, box.RequestsSeen());
    box.NoiseAheadOfNext('P', noise, kLateMs);
    EXPECT_EQ(SaveData(&run), saverun::kComplete) << run.saveLacks;
    EXPECT_FALSE(State().dive->cpu().LinkLost());
    const SavedBlocks saved = ReadBlocks(run.RunPath());
    ASSERT_EQ(saved.drum.size(), 1u);
    EXPECT_EQ(saved.drum[0], drum);
    EXPECT_EQ(saved.sensors.size(), 3u);
  }
  {
    SCOPED_TRACE("in the pull");
    run.SetRunPath(dir.File("InThePull.drf"));
    ASSERT_EQ(ResetRun(&run), 0);
    for (int i = 0; i < 20 && State().settleCountdown > 0; ++i) Update();
    BeginRun(&run);
    ASSERT_EQ(Update(), 0);
    box.NoiseAheadOfNext('A', noise, kLateMs, box.RequestsSeen());
    box.NoiseAheadOfNext('P', noise, kLateMs);
    const auto start = std::chrono::steady_clock::now();
    int result = live::kOutOfStep;
    while (result != 0 && MsSince(start) < 3 * kLateMs + 3000) {
      result = Update();
      ASSERT_NE(result, live::kNoAnswer) << MsSince(start) << " ms after the noise";
    }
    EXPECT_EQ(result, 0);
    for (int i = 0; i < 4; ++i) Update();
    EXPECT_GE(EndRun(&run), 30);
    EXPECT_EQ(SaveData(&run), saverun::kComplete) << run.saveLacks;
  }
}

// The pressure's readings never come in step at any try (a stray byte
// ahead of the first reading each time): the run is kept in part without
// the pressure's block and names it, and a run file read back tells the
// barometer absent, never a reading of 0.
TEST_F(SaveOfAKnownPull, AMeasureThatCouldNotBeReadIsAbsentNeverZero) {
  Connect();
  run.SetRunPath(dir.File("NoPressure.drf"));
  RecordKnown();
  // The pressure's readings follow the humidity's and the air
  // temperature's, each burst after its input's selection.
  for (int i = 0; i < 3; ++i) box.NoiseAheadOfNext('M', {}, 0, i == 0 ? box.RequestsSeen() : 0);
  for (int i = 0; i < Cpu::kBlockTries; ++i) box.NoiseAheadOfNext('A', {0xA5}, 0);
  EXPECT_EQ(SaveData(&run), saverun::kPartial);
  EXPECT_EQ(run.saveLacks, saverun::kLacksChannel + std::to_string(ChannelType::AirPressure.Value()));
  TRunData data;
  ASSERT_EQ(LoadFileData(run.RunPath().c_str(), &data, nullptr), 0);
  EXPECT_EQ(data.Flags & TRunData::kFlagsNoWeather, TRunData::kFlagNoBarometer);
  EXPECT_NEAR(data.Humidity, 40.0, 0.5);
}

// The weather module's readings never in step at any try: the air
// temperature's alone (the humidity's come first), or all three. The run
// is kept in part and names what it lacks; read back, each value that was
// never read is absent (the module is named by the file's trailer when no
// block of it is left), and no correction factor is computed without it.
TEST_F(SaveOfAKnownPull, WeatherThatCouldNotBeReadEntersNoCorrectionFactor) {
  Connect();
  struct Case {
    const char* name;
    int selectionsFirst;  // weather inputs selected (and read) before the faults
    int valuesLost;
    std::string lacks;
    std::uint32_t absent;
  };
  const std::string temperature = saverun::kLacksChannel + std::to_string(ChannelType::AirTemperature.Value());
  const Case cases[] = {
      {"NoAirTemperature", 2, 1, temperature, TRunData::kFlagNoAirTemp},
      {"NoWeather", 0, 3, "", TRunData::kFlagsNoWeather},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    run.SetRunPath(dir.File(std::string(c.name) + ".drf"));
    ASSERT_EQ(ResetRun(&run), 0);
    RecordKnown();
    for (int i = 0; i < c.selectionsFirst; ++i) box.NoiseAheadOfNext('M', {}, 0, i == 0 ? box.RequestsSeen() : 0);
    for (int i = 0; i < c.valuesLost * Cpu::kBlockTries; ++i)
      box.NoiseAheadOfNext('A', {0xA5}, 0, i == 0 && c.selectionsFirst == 0 ? box.RequestsSeen() : 0);
    EXPECT_EQ(SaveData(&run), saverun::kPartial);
    if (c.valuesLost == 1) {
      EXPECT_EQ(run.saveLacks, c.lacks);
    } else {
      for (ChannelId id : {ChannelType::Humidity, ChannelType::AirTemperature, ChannelType::AirPressure})
        EXPECT_NE(run.saveLacks.find(saverun::kLacksChannel + std::to_string(id.Value())), std::string::npos)
            << run.saveLacks;
    }
    TDllData set;
    LoadCFs(set.CFs);
    set.SelectedCF = 1;  // SAE: the pressure of the dry air and the temperature
    set.Runs.push_back(std::make_unique<TRunData>());
    TRunData& data = *set.Runs.back();
    ASSERT_EQ(LoadFileData(run.RunPath().c_str(), &data, nullptr), 0);
    EXPECT_EQ(data.Flags & TRunData::kFlagsNoWeather, c.absent);
    EXPECT_EQ(data.VaporPressure, 0.0);
    CalculateData(&set);
    EXPECT_EQ(data.CF, 1.0);
    EXPECT_EQ(data.CFLacks, c.absent);
    EXPECT_EQ(data.Flags & TRunData::kFlagCFApplied, 0u);
  }
}

}  // namespace
