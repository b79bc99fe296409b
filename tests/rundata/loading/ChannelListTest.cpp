/*
 * Checks which channels a load makes from a run file's blocks, in what order, and with which ids,
 * names and unit types. A test puts blocks into a RunFileBuilder, writes the file, loads it, and
 * compares the run's channel list with what it expects. Options and registry switches decide
 * whether extra channels appear, so they are set before the load. The last test skips files and
 * gives DetectClutch runs built by hand, to reach the limits of what counts as a coast-down.
 */
#include <gtest/gtest.h>

#include "LoadHelpers.h"
#include "rundata/PowerChannels.h"

using namespace talmik7;
using namespace talmik7::runfile;
using namespace talmik7::fixtures;

namespace {

class ChannelList : public test::Loading {
 protected:
  struct Expect {
    std::uint32_t id;
    const char* name;
    std::int32_t unitType;
    std::uint8_t numbered;
  };
  static void ExpectChannels(const TRunData& run, const std::vector<Expect>& want) {
    // On a wrong count ASSERT leaves this helper, not the calling test; it keeps the loop from
    // indexing past the shorter list.
    ASSERT_EQ(run.ChannelCount(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
      const TChannel& c = *run.Channels[i];
      EXPECT_EQ(c.Id.Value(), want[i].id) << i << " " << c.Name;
      EXPECT_EQ(c.Name, want[i].name) << i;
      EXPECT_EQ(c.UnitType, want[i].unitType) << i << " " << c.Name;
      EXPECT_EQ(c.Numbered, want[i].numbered) << i << " " << c.Name;
    }
  }
};

}  // namespace

// An id holds the channel type in its low 16 bits and the instance, counted from 0, in the high
// ones: 0x10002 is the second Speed.
TEST_F(ChannelList, TwoDrumsWithRPMInOrder) {
  auto run = Load(Write(TypicalRun(1.0, 2, true, 0)));
  ExpectChannels(*run, {
                           {1, "Time", 1, 0},
                           {13, "Power", 9, 0},
                           {21, "Torque", 10, 0},
                           {2, "Speed", 2, 1},
                           {0x10002, "Speed", 2, 1},
                           {3, "RPM", 5, 0},
                           {0x10003, "RPM", 5, 0},
                           {5, "Gear", 7, 1},
                           {0x10005, "Gear", 7, 1},
                       });
  // The weather bursts give weather values, no channels.
  EXPECT_EQ(run->SensorCount(), 0u);
}

TEST_F(ChannelList, CompleteListAndInternalChannels) {
  SetSwitch(kSolmetKeyA, "Show Complete List", 1);  // read again by every load
  SolmetOptions().ShowInternalChannels = true;
  auto run = Load(Write(TypicalRun(1.0, 2, true, 0)));
  ExpectChannels(*run, {
                           {1, "Time", 1, 0},
                           {31, "Force", 8, 0},
                           {13, "Power", 9, 0},
                           {21, "Torque", 10, 0},
                           {30, "Drum Force", 8, 1},
                           {12, "Drum Power", 9, 1},
                           {20, "Drum Torque", 10, 1},
                           {0x1001E, "Drum Force", 8, 1},
                           {0x1000C, "Drum Power", 9, 1},
                           {0x10014, "Drum Torque", 10, 1},
                           {2, "Speed", 2, 1},
                           {0x10002, "Speed", 2, 1},
                           {11, "Distance", 3, 1},
                           {0x1000B, "Distance", 3, 1},
                           {3, "RPM", 5, 0},
                           {0x10003, "RPM", 5, 0},
                           {5, "Gear", 7, 1},
                           {0x10005, "Gear", 7, 1},
                       });
  // With one drum the complete list adds nothing and nothing is numbered.
  auto one = Load(Write(TypicalRun(1.0, 1, false, 0), "one.drf"));
  ExpectChannels(
      *one, {{1, "Time", 1, 0}, {31, "Force", 8, 0}, {13, "Power", 9, 0}, {2, "Speed", 2, 0}, {11, "Distance", 3, 0}});
}

TEST_F(ChannelList, RPMWithoutDrums) {
  RunFileBuilder b;
  b.AddBlock(RPMBlockFor(180, 1, 1e-6, RPMTicks(180, 1e-6, 2.0, [](double) { return 3000.0; })));
  auto run = Load(Write(b));
  ExpectChannels(*run, {{1, "Time", 1, 0}, {3, "RPM", 5, 0}});
}

TEST_F(ChannelList, SensorsByTheIdTheWriterStores) {
  RunFileBuilder b;
  std::vector<std::uint16_t> samples(50, 400);
  b.AddBlock(LoggedSensorBlock(kAirFuel, 1, 10.0, {0.0, 30.0}, 1000, samples));
  b.AddBlock(LoggedSensorBlock(kTorqueCell, 1, 10.0, {0.0, 500.0}, 1000, samples));
  b.AddBlock(LoggedSensorBlock(kTorqueCell, 2, 10.0, {0.0, 500.0}, 1000, samples));  // a second instance
  b.AddBlock(LoggedSensorBlock(1028, 1, 10.0, {0.0, 30.0}, 1000, samples));
  // 999 matches no channel type: the block is loaded and counted among the seven sensors but gives
  // no channel.
  b.AddBlock(LoggedSensorBlock(999, 1, 10.0, {0.0, 1.0}, 1000, samples));
  b.AddBlock(LoggedSensorBlock(kAirTemperature, 1, 10.0, {0.0, 50.0}, 1000, samples));
  // A header without the writer's id, with the sensor id at offset 32.
  SensorBlock old = LoggedSensorBlock(kHumidity, 1, 10.0, {0.0, 100.0}, 1000, samples);
  // With the id zeroed the load must take the sensor from offset 32; the Humidity channel and the
  // 40.0 below show that it did.
  old.header.SetMeasureId(0);
  PutU32(old.header.bytes.data() + 32, kHumidity);
  b.AddBlock(old);

  auto run = Load(Write(b));
  ASSERT_EQ(run->SensorCount(), 7u);
  // The file counts instances from 1 and the id from 0, so instance 2 of the torque cell carries 1
  // in the high word.
  EXPECT_EQ(run->Sensors[2]->SensorId, 0x10105u);
  ExpectChannels(*run, {{1, "Time", 1, 0},
                        {4, "Air/Fuel", 6, 0},
                        {0x10004, "Air/Fuel", 6, 0},
                        {8, "Air Temperature", 11, 0},
                        {7, "Humidity", 0, 0}});
  // A sample is divided by its full scale of 1000 and put through the coefficients: 0 + 50 * 400 /
  // 1000 = 20, and for humidity 0 + 100 * 400 / 1000 = 40.
  EXPECT_DOUBLE_EQ(run->AirTemp, 20.0);
  EXPECT_DOUBLE_EQ(run->Humidity, 40.0);

  SolmetOptions().ShowInternalChannels = true;
  auto internal = Load(Write(b, "internal.drf"));
  // Two torque cell blocks were written, yet the count rises by one, from 5 to 6. The new channel
  // sits between the two Air/Fuel channels, as its block does in the file.
  ASSERT_EQ(internal->ChannelCount(), 6u);
  EXPECT_EQ(internal->Channels[2]->Id, ChannelId(22));
  EXPECT_EQ(internal->Channels[2]->Name, "Measured Torque");
  EXPECT_EQ(internal->Channels[2]->UnitType, 10);
}

TEST_F(ChannelList, FloatChannelsKeepTheirNamesAndIds) {
  RunFileBuilder b;
  b.AddBlock(FloatBlockFor("EGT", 100.0, std::vector<float>(10, 700.0f)));
  b.AddBlock(FloatBlockFor("Boost", 100.0, std::vector<float>(10, 1.2f)));
  b.AddBlock(FloatBlockFor("EGT", 100.0, std::vector<float>(10, 650.0f)));
  auto run = Load(Write(b));
  // Ids depend on the names the shared list has met so far, so they are looked up after the load
  // rather than written as numbers.
  std::uint32_t egt = IDList->FindOrAdd("*EGT");
  std::uint32_t boost = IDList->FindOrAdd("*Boost");
  ExpectChannels(*run,
                 {{1, "Time", 1, 0}, {egt, "*EGT", 0, 0}, {boost, "*Boost", 0, 0}, {0x10000 | egt, "*EGT", 0, 0}});
  // The repeat of a name is marked on the channel; the block itself keeps the plain id.
  EXPECT_EQ(run->Floats[2]->Id.Value(), egt);
}

namespace {

// One drum accelerating 20 -> 120 ft/s over 8 s, then coasting down to `coastTo` over 4 s.
RunFileBuilder PullWithCoastDown(double coastTo, int drums = 1) {
  RunFileBuilder b;
  for (int d = 0; d < drums; ++d) {
    DrumRecord rec = TypicalDrumRecord();
    rec.pulsesPerRev = 1;
    auto speed = [coastTo](double t) {
      // Both halves meet at 120 ft/s at t = 8. With coastTo 60 the speed at t = 10 is 120 - 60 * 2
      // / 4 = 90, and at t = 12 it is 60.
      return t < 8.0 ? 20.0 + 12.5 * t : 120.0 - (120.0 - coastTo) * (t - 8.0) / 4.0;
    };
    std::vector<std::uint32_t> ticks = DrumTicks(rec, 1e-6, 12.0, speed);
    ticks.insert(ticks.begin(), ticks.front());
    b.AddBlock(DrumBlockFor(rec, static_cast<std::uint16_t>(d + 1), 1e-6, ticks));
  }
  return b;
}

}  // namespace

TEST_F(ChannelList, ClutchPowerNeedsTheOptionAndACoastDown) {
  std::string path = Write(PullWithCoastDown(60.0));
  auto hasClutch = [](const TRunData& r) {
    for (const auto& c : r.Channels)
      if (c->Id == ChannelType::ClutchPower) return true;
    return false;
  };
  auto off = Load(path);
  // Detection does not depend on the option, which is still off here; the channel needs both.
  EXPECT_TRUE(DetectClutch(*off));
  EXPECT_FALSE(hasClutch(*off));

  SetSwitch(kSolmetKeyB, "Clutch Power", 1);
  InitSolmet32();
  auto on = Load(path);
  ASSERT_TRUE(hasClutch(*on));
  EXPECT_EQ(on->Channels[2]->Name, "Clutch Power");
  EXPECT_EQ(on->Channels[2]->UnitType, 9);

  // The option is still on, so the second drum is what rules the clutch out.
  auto twoDrums = Load(Write(PullWithCoastDown(60.0, 2), "two.drf"));
  EXPECT_FALSE(DetectClutch(*twoDrums));
  EXPECT_FALSE(hasClutch(*twoDrums));
}

TEST(ClutchDetection, CoastDownMustBeLongAndLargeEnough) {
  auto drumRun = [](std::vector<double> speed, double lastAccel = kNoValue) {
    auto run = std::make_unique<TRunData>();
    TDrumData& d = *run->Drums[run->AddDrumData(static_cast<std::uint32_t>(speed.size()))];
    d.Speed = speed;
    // The last record has no successor to take a difference from, so its acceleration comes from
    // the caller; 5.0 lets the pull run on to the end.
    for (std::size_t i = 0; i + 1 < speed.size(); ++i) d.Accel[i] = speed[i + 1] - speed[i];
    d.Accel.back() = lastAccel;
    return run;
  };
  auto ramp = [](double from, double to, int n) {
    std::vector<double> v;
    // Includes both ends, so n must be at least 2 or the division is by zero. ramp(20, 100, 40)
    // rises by 80 / 39, about 2.05, per record.
    for (int i = 0; i < n; ++i) v.push_back(from + (to - from) * i / (n - 1));
    return v;
  };
  auto join = [](std::vector<std::vector<double>> parts) {
    std::vector<double> v;
    for (auto& p : parts) v.insert(v.end(), p.begin(), p.end());
    return v;
  };
  // Up 20 -> 100, then down to 60 over 20 records: the coast-down ends below the pull's end.
  EXPECT_TRUE(DetectClutch(*drumRun(join({{0.0}, ramp(20, 100, 40), ramp(99, 60, 20), {60, 60}}))));
  // A deceleration of only five records is no coast-down.
  EXPECT_FALSE(DetectClutch(*drumRun(join({{0.0}, ramp(20, 100, 40), ramp(98, 90, 5), {90, 90, 90}}))));
  // A speed change under 5 ft/s is neither a pull nor a coast-down.
  EXPECT_FALSE(DetectClutch(*drumRun(join({{0.0}, ramp(20, 23, 40), ramp(22, 10, 20), {10, 10}}))));
  // An acceleration that runs to the last record leaves nothing to judge.
  EXPECT_FALSE(DetectClutch(*drumRun(join({{0.0}, ramp(20, 100, 40)}), 5.0)));
  EXPECT_FALSE(DetectClutch(TRunData{}));
}
