/*
 * Assembles MH100 run files from a fixed header and a list of blocks, then checks the header pass
 * through Info and the full load through Load. Most tests start from one typical file and replace,
 * insert or cut blocks, so they depend on the order in which it lists them. Two tests call
 * LoadRunDataMH100 directly to see the drums and the result code before Load tidies the run.
 * Another loads two files into one run to show that weather flags do not carry over.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "OldRunFileBuilders.h"
#include "RunFileBuilder.h"
#include "rundata/BlockDecoding.h"
#include "rundata/OldRunFiles.h"
#include "rundata/RunFileTest.h"

using namespace talmik7;
using namespace talmik7::runfile;
using namespace talmik7::fixtures;

namespace {

class MH100 : public test::RunFileTest {};

MH100Record TwoPulseDrum() {
  MH100Record r;
  // With two pulses per revolution a speed over one revolution spans two intervals, so it cannot
  // be confused with a speed over a single interval.
  r.pulsesPerRev = 2;
  return r;
}

// A file with weather, an RPM block, a drum of 20 intervals of 10 ms and a float channel.
MH100File TypicalMH100() {
  // Tests address these blocks by index: 1 is the humidity and 2 the RPM block. A block added
  // before them would make those tests replace the wrong one.
  MH100File f;
  f.blocks.push_back(BlockBytes(WeatherBlock(kAirTemperature, 25.0)));
  f.blocks.push_back(BlockBytes(WeatherBlock(kHumidity, 40.0)));
  f.blocks.push_back(BlockBytes(RPMBlockFor(720, 1, 1e-6, std::vector<std::uint32_t>(40, 20000), 6500.0)));
  f.blocks.push_back(MH100DrumBlock(TwoPulseDrum(), 1e-6, std::vector<std::uint32_t>(20, 10000), 140.0));
  f.blocks.push_back(BlockBytes(FloatBlockFor("Boost", 100.0, {1.0f, 2.0f, 3.0f})));
  return f;
}

}  // namespace

TEST_F(MH100, HeaderPassReadsTheFixedFieldsAndWalksTheBlocks) {
  MH100File f = TypicalMH100();
  // Spaces at the front of the title stay, while spaces and line ends at its end go. In the notes
  // a bare line feed becomes CR LF, and the blank last line is dropped.
  f.title = MH100File::Field("  Old MH100 run \r\n");
  f.notes = MH100File::Field("Line one\nLine two\r\nLine three\n \r\n");
  std::uint16_t result;
  auto run = Info(f.Build(), &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(run->TagLine, "MH100\r\n");
  EXPECT_EQ(run->Title, "  Old MH100 run");
  EXPECT_EQ(run->Code, "AG");
  EXPECT_EQ(run->Notes, "Line one\r\nLine two\r\nLine three");
  EXPECT_EQ(run->Altitude, 1200);
  EXPECT_EQ(run->TireSpeedRating, 140.0);
  EXPECT_EQ(run->Redline, 6500.0);
  EXPECT_EQ(run->PlugDegrees, 720u);
  EXPECT_EQ(run->Flags & TRunData::kFlagCrcMismatch, 0u) << "MH100 files carry no CRC";

  // Fields that fill their size have no terminator.
  f.title = MH100File::Field(std::string(40, 'T'));
  // The sizes are 40 bytes for the title, 4 for the code and 376 for the notes. Reading must stop
  // at the field size, since a full field would otherwise run into the next one.
  f.code = MH100File::Field("ABCD");
  f.notes = MH100File::Field(std::string(376, 'n'));
  run = Info(f.Build(), &result);
  EXPECT_EQ(run->Title, std::string(40, 'T'));
  EXPECT_EQ(run->Code, "ABCD");
  EXPECT_EQ(run->Notes, std::string(376, 'n'));
}

TEST_F(MH100, ADrumBlockCutInsideItsTicksStillGivesTheTireSpeedRating) {
  MH100File f;
  f.blocks.push_back(BlockBytes(RPMBlockFor(720, 1, 1e-6, std::vector<std::uint32_t>(40, 20000), 6500.0)));
  std::vector<std::uint8_t> drum = MH100DrumBlock(TwoPulseDrum(), 1e-6, std::vector<std::uint32_t>(20, 10000), 140.0);
  // The header pass must deliver the 140 of this block although the ticks are incomplete, and
  // still report that the file ended inside it.
  drum.resize(drum.size() - 30);  // the file ends inside the ticks
  f.blocks.push_back(drum);
  std::uint16_t result;
  auto run = Info(f.Build(), &result);
  EXPECT_EQ(result, SolmetResult::EndsInside);
  EXPECT_EQ(run->TireSpeedRating, 140.0);
  EXPECT_EQ(run->Redline, 6500.0);
}

TEST_F(MH100, DataPassDecodesTheDrumOverOneRevolution) {
  std::uint16_t result;
  auto run = Load(TypicalMH100().Build(), &result);
  ASSERT_EQ(result, 0);
  ASSERT_EQ(run->DrumCount(), 1u);
  const TDrumData& d = *run->Drums[0];
  // The second interval is dropped, the rest made cumulative.
  ASSERT_EQ(d.Count, 19u);
  // Twenty intervals of 10000 lose one, and the 19 left are summed up: 10000, 20000 and so on to
  // 19 x 10000 = 190000.
  EXPECT_EQ(d.Ticks[0], 10000u);
  EXPECT_EQ(d.Ticks[18], 190000u);
  EXPECT_EQ(d.PulsesPerRev, 2u);
  EXPECT_EQ(d.TickPeriod, 1e-6);
  EXPECT_FLOAT_EQ(d.Inertia1, 12.5f);
  EXPECT_FLOAT_EQ(d.Inertia2, 2.25f);
  EXPECT_FLOAT_EQ(d.Circumference, 9.4f);
  EXPECT_EQ(d.LossCoefs, (std::vector<double>{0.0001, 0.004, 1.3}));
  EXPECT_FLOAT_EQ(d.PowerLimit, 1000.0f);
  EXPECT_FLOAT_EQ(d.TorqueLimit, static_cast<float>(100.0 * 14.005635));
  EXPECT_EQ(d.SerialText, "N/A");
  EXPECT_EQ(d.ReactionTime, (std::array<std::uint8_t, 4>{})) << "MH100 drums carry no reaction time";
  // The first speed is at index PulsesPerRev + 1 = 3. From there each covers two intervals, 0.02
  // s, and is dated at their middle, 0.01 s before its pulse.
  for (std::uint32_t i = 0; i < 3; ++i) EXPECT_EQ(d.Speed[i], kNoValue) << i;
  for (std::uint32_t i = 3; i < d.Count; ++i) {
    EXPECT_NEAR(d.Speed[i], 9.4f / 0.02, 1e-9) << i;
    EXPECT_NEAR(d.SpeedTimes[i], d.PulseTimes[i] - 0.01, 1e-12) << i;
  }
  EXPECT_EQ(d.Accel[0], kNoValue);
  EXPECT_NEAR(d.Accel[5], 0.0, 1e-9);

  ASSERT_EQ(run->RPMCount(), 1u);
  ASSERT_EQ(run->FloatCount(), 1u);
  EXPECT_EQ(run->Floats[0]->Name, "*Boost");
  EXPECT_EQ(run->AirTemp, 25.0);
  EXPECT_EQ(run->Humidity, 40.0);
  // The vapor pressure is derived from the two weather blocks: 40 percent of the saturation
  // pressure at 25 degrees.
  EXPECT_NEAR(run->VaporPressure, SaturationPressure(25.0f) * 0.4, 1e-12);
  std::vector<std::string> names;
  for (const auto& c : run->Channels) names.push_back(c->Name);
  EXPECT_EQ(names, (std::vector<std::string>{"Time", "Power", "Torque", "Speed", "RPM", "Gear", "*Boost"}));
}

// An MH100 file's weather holds no barometer: none is marked absent, nor
// left marked by a current file loaded before it into the same run.
TEST_F(MH100, WeatherWithoutABarometerIsNotMarkedAbsent) {
  // This file has an air temperature but neither humidity nor barometer, so its load sets both
  // absent flags. The same run object is then used again on purpose: the second load has to clear
  // them.
  RunFileBuilder current;
  current.AddBlock(WeatherBlock(kAirTemperature, 25.0));
  current.AddBlock(FloatBlockFor("Boost", 100.0, {1.0f, 2.0f, 3.0f}));
  TRunData run;
  ASSERT_EQ(LoadFileData(Write(current.Build(), "mh704.drf").c_str(), &run, nullptr), 0);
  ASSERT_EQ(run.Flags & TRunData::kFlagsNoWeather, TRunData::kFlagNoHumidity | TRunData::kFlagNoBarometer);
  ASSERT_EQ(LoadFileData(Write(TypicalMH100().Build(), "mh100.drf").c_str(), &run, nullptr), 0);
  EXPECT_EQ(run.Humidity, 40.0);
  EXPECT_EQ(run.Flags & TRunData::kFlagsNoWeather, 0u);
}

// A weather block of no number is no reading in an MH100 file too: its
// value is absent, the others read as they always did.
TEST_F(MH100, AHumidityOfNoNumberIsAbsent) {
  MH100File f = TypicalMH100();
  // Block 1 is the humidity. Without it no vapor pressure can be derived, so both read 0, and the
  // flag tells this 0 from a measured one.
  f.blocks[1] = BlockBytes(WeatherBlock(kHumidity, std::numeric_limits<double>::quiet_NaN()));
  std::uint16_t result;
  auto run = Load(f.Build(), &result);
  ASSERT_EQ(result, 0);
  EXPECT_EQ(run->Flags & TRunData::kFlagsNoWeather, TRunData::kFlagNoHumidity);
  EXPECT_EQ(run->Humidity, 0.0);
  EXPECT_EQ(run->VaporPressure, 0.0);
  EXPECT_EQ(run->AirTemp, 25.0);
}

TEST_F(MH100, ShortDrumsAndUnknownKindsDoNotStopTheWalk) {
  MH100File f = TypicalMH100();
  f.blocks.insert(f.blocks.begin(), MH100DrumBlock(TwoPulseDrum(), 1e-6, std::vector<std::uint32_t>(9, 10000)));
  // The byte stands alone with nothing behind it, so the walk has to resume at the very next byte
  // to find the weather block there.
  f.blocks.insert(f.blocks.begin() + 1, {0x09});  // a kind byte of no known block
  TRunData run;
  run.TagLine = "MH100\r\n";
  run.TimeStep = 1e300;
  const auto bytes = f.Build();
  EXPECT_EQ(LoadRunDataMH100(bytes, run), 0);
  // Called directly, the data pass keeps an entry for the short drum, which puts the good one at
  // index 1.
  ASSERT_EQ(run.DrumCount(), 2u);
  EXPECT_EQ(run.Drums[0]->Count, 0u) << "fewer than ten intervals: an empty drum";
  EXPECT_EQ(run.Drums[1]->Count, 19u);
  EXPECT_EQ(run.FloatCount(), 1u);

  // Loading removes the empty drum.
  std::uint16_t result;
  auto loaded = Load(bytes, &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(loaded->DrumCount(), 1u);
}

TEST_F(MH100, BadBlocksAreReportedAndTheWalkGoesOn) {
  MH100File f = TypicalMH100();
  // Block 2 now has 0 plug degrees, which cannot be used. The walk records 0x10 for it and still
  // finds where the drum block starts.
  f.blocks[2] = BlockBytes(RPMBlockFor(0, 1, 1e-6, std::vector<std::uint32_t>(40, 20000)));
  TRunData run;
  run.TagLine = "MH100\r\n";
  const auto bytes = f.Build();
  EXPECT_EQ(LoadRunDataMH100(bytes, run), 0x10);
  EXPECT_EQ(run.DrumCount(), 1u) << "the drum after the bad RPM block is still read";
  EXPECT_EQ(run.FloatCount(), 1u);

  // A file cut inside its blocks or its header.
  const auto whole = TypicalMH100().Build();
  // Losing just the last byte is enough for result 4. At the other end, 300 bytes are fewer than
  // the title, code and notes fields need together (40 + 4 + 376 = 420), so that cut falls in the
  // header.
  for (std::size_t keep : {whole.size() - 1, whole.size() - 20, std::size_t{600}, std::size_t{460}, std::size_t{300}}) {
    std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(keep));
    std::uint16_t result;
    Load(cut, &result);
    EXPECT_EQ(result, 4) << keep;
  }
}
