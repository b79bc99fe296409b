/*
 * Checks how the blocks of a run file are decoded into a TRunData: engine RPM, drum, sensor and
 * float blocks, then the tick and weather helpers. Most tests build a block and pass it to Decode,
 * which writes it to bytes, steps over the kind byte and expects the decoder to read up to the
 * block's end. Decoders append to the run and also change run-wide values such as TimeStep and
 * CleanRPM, so the order of blocks decoded into one run matters. Drum blocks depend on a registry
 * setting too, which must be written before a load first reads it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Registry.h"
#include "RunFileBuilder.h"
#include "Solmet32.h"
#include "rundata/BlockDecoding.h"
#include "rundata/SolmetOptions.h"

using namespace talmik7;
using namespace talmik7::runfile;
using namespace talmik7::fixtures;

namespace {

// Encodes a block and hands its bytes after the kind byte to a decoder.
template <class Block, class Decoder>
std::uint16_t Decode(TRunData& run, const Block& block, Decoder decode) {
  ByteWriter w;
  block.Write(w);
  std::vector<std::uint8_t> bytes = w.Take();
  ByteReader r(bytes);
  r.U8();
  std::uint16_t result = decode(run, r);
  // In a file the next block begins where this one ends, so reading too few or too many bytes
  // would spoil what follows. The check also applies to blocks that give an error code.
  EXPECT_EQ(r.Remaining(), 0u) << "the decoder must read exactly its block";
  return result;
}

std::vector<std::uint32_t> Repeat(std::size_t n, std::uint32_t ticks) { return std::vector<std::uint32_t>(n, ticks); }

// The value stays in the registry for later loads, but a TDrumTabWindow that has already read the
// setting keeps its own.
void SetDrumTabWindow(std::int32_t q) {
  platform::Registry r(platform::Hive::CurrentUser);
  r.OpenKey(kSolmetKeyA, true);
  r.WriteInteger("Drum Tab Window", q);
}

// A drum block decoded alone, as a load of its own: the drum tab window is
// read from the settings.
std::uint16_t ReadDrumBlockAlone(TRunData& run, ByteReader& file) {
  TDrumTabWindow window;
  return ReadDrumBlock(run, file, window);
}

}  // namespace

// ---- engine RPM ----

TEST(RPMBlockDecoding, TwentyThousandTickIntervalsAtOneMicrosecondReadSixThousand) {
  TRunData run;
  // Starting from the largest double lets the spacing found in the block become the run's time
  // step.
  run.TimeStep = std::numeric_limits<double>::max();
  EXPECT_EQ(Decode(run, RPMBlockFor(720, 1, 1e-6, Repeat(40, 20000)), ReadRPMBlock), 0);
  ASSERT_EQ(run.RPMCount(), 1u);
  const TRPMData& d = *run.RPMs[0];
  // The second interval is dropped, then pairs merge (M becomes 2).
  ASSERT_EQ(d.Count, 19u);
  EXPECT_EQ(d.TickPeriod, 1e-6);
  EXPECT_EQ(d.RPM[0], kNoValue);
  EXPECT_EQ(d.Times[0], kNoValue);
  // A single interval covers 720 degrees, so a merged pair is four turns in 0.04 s, or 100 turns
  // per second. The first entry has no value because there is no earlier count to subtract.
  for (std::uint32_t i = 1; i + 4 < d.Count; ++i) EXPECT_NEAR(d.RPM[i], 6000.0, 1e-9) << i;
  for (std::uint32_t i = 2; i < d.Count; ++i) EXPECT_NEAR(d.Times[i] - d.Times[i - 1], 0.04, 1e-12) << i;
  for (std::uint32_t i = d.Count - 4; i < d.Count; ++i) EXPECT_EQ(d.RPM[i], kNoValue) << "filter tail " << i;
  EXPECT_LE(run.TimeStep, 0.08 + 1e-12);
  EXPECT_EQ(d.Ticks[1] - d.Ticks[0], 40000u);  // cumulative after merging
  EXPECT_EQ(run.CleanRPM, 0);                  // filtered, nothing changed
}

TEST(RPMBlockDecoding, PlugDegreesMergeIntervalsToOneFiringCycle) {
  // At 6000 RPM a 720-degree cycle takes 20 ms, which is one interval of 20000 ticks or eight of
  // 2500. In the last case 500 degrees take 0.01 s: 1.389 turns, thus 138.9 per second or about
  // 8333 RPM. The formula gets there with 720 / 500 = 1.44 intervals per cycle and a merged pair
  // lasting 0.02 s.
  struct Case {
    std::uint16_t plugDegrees;
    std::uint32_t interval;
    double rpm;
  };
  // Each case is an engine at 6000 RPM, and one where 720 is no multiple of P.
  for (Case c : {Case{720, 20000, 6000.0}, Case{360, 10000, 6000.0}, Case{180, 5000, 6000.0}, Case{90, 2500, 6000.0},
                 Case{500, 10000, 2.0 * 120.0 / 1.44 / 0.02}}) {
    TRunData run;
    // Without the filter the last four entries keep their values, so the loop can check up to the
    // end.
    run.CleanRPM = 0;
    EXPECT_EQ(Decode(run, RPMBlockFor(c.plugDegrees, 1, 1e-6, Repeat(200, c.interval)), ReadRPMBlock), 0);
    ASSERT_EQ(run.RPMCount(), 1u);
    const TRPMData& d = *run.RPMs[0];
    for (std::uint32_t i = 1; i < d.Count; ++i) ASSERT_NEAR(d.RPM[i], c.rpm, 1e-6) << c.plugDegrees << " at " << i;
  }
}

TEST(RPMBlockDecoding, CounterWrapLeavesAGapAndShiftsLaterTimes) {
  TRunData run;
  run.CleanRPM = 0;
  // Pairs of 2e9 ticks at 1 ns: the cumulative counter passes 2^32 at the third pair.
  Decode(run, RPMBlockFor(720, 1, 1e-9, Repeat(24, 1000000000)), ReadRPMBlock);
  const TRPMData& d = *run.RPMs[0];
  // 24 intervals less the dropped one make 11 pairs.
  ASSERT_EQ(d.Count, 11u);
  EXPECT_EQ(d.Ticks[2], static_cast<std::uint32_t>(6000000000ull % 4294967296ull));
  EXPECT_NEAR(d.RPM[1], 120.0, 1e-9);
  // The stored count falls from 4000000000 to 1705032704 here, so this one difference gives no
  // speed. The next pair lies wholly after the wrap and reads four turns in 2 s, 120 RPM, again.
  EXPECT_EQ(d.RPM[2], kNoValue);
  EXPECT_NEAR(d.RPM[3], 120.0, 1e-9);
  // The wrap adds 2^32 - 1 ticks: one tick short of the true count.
  EXPECT_DOUBLE_EQ(d.Times[3], (7e9 - 1.0) * 1e-9);
  // A time is the midpoint of two cumulative counts. At entry 2 only the later count lacks the
  // tick, which makes half a tick; at entry 3 both lack it, which makes a whole one.
  EXPECT_DOUBLE_EQ(d.Times[2], (5e9 - 0.5) * 1e-9);
}

TEST(RPMBlockDecoding, SpikeIsReplacedByTheWindowMedianOnlyWhenCleaning) {
  // M = 2 keeps single intervals: 48000 ticks at 1 us is 5000 RPM, 80000 is 3000.
  std::vector<std::uint32_t> ticks = Repeat(40, 48000);
  ticks[11] = 80000;  // index 10 once the second interval is dropped
  for (std::uint8_t clean : {0, 1}) {
    TRunData run;
    // With M = 2 an interval covers four turns: 4 / 0.048 s is 83.3 per second or 5000 RPM, and 4
    // / 0.08 s is 50 per second or 3000.
    run.CleanRPM = clean;
    Decode(run, RPMBlockFor(720, 2, 1e-6, ticks), ReadRPMBlock);
    const TRPMData& d = *run.RPMs[0];
    EXPECT_NEAR(d.RPM[10], clean ? 5000.0 : 3000.0, 1e-9);
    EXPECT_NEAR(d.RPM[9], 5000.0, 1e-9);
    EXPECT_EQ(run.CleanRPM, clean);
    if (!clean) continue;
    // A later block of the same run is filtered only because this one changed a point.
    Decode(run, RPMBlockFor(720, 2, 1e-6, ticks), ReadRPMBlock);
    EXPECT_NEAR(run.RPMs[1]->RPM[10], 5000.0, 1e-9);
    // A block without a spike leaves nothing to change, so the filter turns itself off for the
    // run. The block after it therefore keeps its spike of 3000 RPM.
    Decode(run, RPMBlockFor(720, 2, 1e-6, Repeat(40, 48000)), ReadRPMBlock);
    EXPECT_EQ(run.CleanRPM, 0);
    Decode(run, RPMBlockFor(720, 2, 1e-6, ticks), ReadRPMBlock);
    EXPECT_NEAR(run.RPMs[3]->RPM[10], 3000.0, 1e-9);
  }
}

TEST(RPMBlockDecoding, ShortBlocksEndMarkerAndMissingPlugDegrees) {
  TRunData run;
  // Nine intervals are too few for a block: nothing is added, yet the result is 0, not an error.
  EXPECT_EQ(Decode(run, RPMBlockFor(720, 1, 1e-6, Repeat(9, 20000)), ReadRPMBlock), 0);
  EXPECT_EQ(run.RPMCount(), 0u);

  std::vector<std::uint32_t> marked = Repeat(30, 20000);
  marked[20] = kTickEndMarker;
  run.CleanRPM = 0;
  EXPECT_EQ(Decode(run, RPMBlockFor(720, 2, 1e-6, marked), ReadRPMBlock), 0);
  ASSERT_EQ(run.RPMCount(), 1u);
  EXPECT_EQ(run.RPMs[0]->Count, 20u);  // 21 up to the marker, less the dropped second interval

  // Zero plug degrees give no way to work out a speed. The error code is returned, but the block
  // is still added with its 30 intervals neither dropped nor merged, and without values.
  EXPECT_EQ(Decode(run, RPMBlockFor(0, 1, 1e-6, Repeat(30, 20000)), ReadRPMBlock), SolmetResult::BadBlock);
  ASSERT_EQ(run.RPMCount(), 2u);
  EXPECT_EQ(run.RPMs[1]->Count, 30u);
  EXPECT_EQ(run.RPMs[1]->RPM[5], kNoValue);
}

TEST(RPMBlockDecoding, ATickArrayThatEndsInsideTheFileAddsNothing) {
  ByteWriter w;
  RPMBlockFor(720, 1, 1e-6, Repeat(30, 20000)).Write(w);
  std::vector<std::uint8_t> bytes = w.Take();
  // Taking off two bytes cuts the tick array short of its declared length.
  bytes.resize(bytes.size() - 2);
  ByteReader r(bytes);
  r.U8();
  TRunData run;
  // The decoder is called directly because it throws here. The count of 0 shows that a block joins
  // the run only after its ticks have been read.
  EXPECT_THROW(ReadRPMBlock(run, r), EndsInside);
  EXPECT_EQ(run.RPMCount(), 0u);
}

// ---- drums ----

TEST(DrumBlockDecoding, ConstantSpeedOverOneRevolution) {
  DrumRecord rec = TypicalDrumRecord(778899);                              // 10 ft, 16 pulses per revolution
  // 16 pulses of 6250 microseconds make a turn of 0.1 s, and 10 ft in that time is 100 ft/s.
  DrumBlock block = DrumBlockFor(rec, 1, 1e-6, Repeat(100, 6250), 168.0);  // 100 ft/s
  block.header.SetReactionTime({9, 8, 7, 6});
  TRunData run;
  run.TimeStep = std::numeric_limits<double>::max();
  EXPECT_EQ(Decode(run, block, ReadDrumBlockAlone), 0);
  ASSERT_EQ(run.DrumCount(), 1u);
  const TDrumData& d = *run.Drums[0];
  // The first-intervals rule drops one of the 100 intervals, as it does for engine RPM.
  ASSERT_EQ(d.Count, 99u);
  EXPECT_EQ(d.PulsesPerRev, 16u);
  EXPECT_EQ(d.SerialText, "778899");
  EXPECT_EQ(d.Circumference, 10.0f);
  EXPECT_EQ(d.Inertia1, 98.5f);
  EXPECT_EQ(d.Inertia2, 3.25f);
  EXPECT_EQ(d.PowerLimit, 1500.0f);
  EXPECT_EQ(d.TorqueLimit, static_cast<float>(100.0 * 14.005635));
  EXPECT_EQ(d.LossCoefs, (std::vector<double>{0.0012, 0.05, 1.5}));
  EXPECT_EQ(d.ReactionTime, (std::array<std::uint8_t, 4>{9, 8, 7, 6}));
  EXPECT_EQ(d.TickPeriod, 1e-6);
  // A speed spans one whole turn, from pulse i - 16 to pulse i, and belongs to the midpoint of
  // their times. The first 17 entries have no value.
  for (std::uint32_t i = 0; i <= 16; ++i) EXPECT_EQ(d.Speed[i], kNoValue) << i;
  for (std::uint32_t i = 17; i < d.Count; ++i) {
    EXPECT_NEAR(d.Speed[i], 100.0, 1e-9) << i;
    EXPECT_NEAR(d.SpeedTimes[i], (d.PulseTimes[i] + d.PulseTimes[i - 16]) / 2, 1e-12);
  }
  // Entry i holds the time at the end of interval i, so entry 98 is 99 intervals after the start.
  EXPECT_NEAR(d.PulseTimes[98], 99 * 6250e-6, 1e-12);
  for (std::uint32_t i = 0; i <= 16; ++i) EXPECT_EQ(d.Accel[i], kNoValue) << i;
  for (std::uint32_t i = 17; i + 1 < d.Count; ++i) EXPECT_NEAR(d.Accel[i], 0.0, 1e-6) << i;
  EXPECT_EQ(d.Accel[98], kNoValue);
  EXPECT_NEAR(run.TimeStep, 6250e-6, 1e-12);
}

TEST(DrumBlockDecoding, DrumTabWindowMergesIntervals) {
  SetDrumTabWindow(4);
  DrumRecord rec = TypicalDrumRecord();
  TRunData run;
  Decode(run, DrumBlockFor(rec, 1, 1e-6, Repeat(101, 6250)), ReadDrumBlockAlone);
  const TDrumData& d = *run.Drums[0];
  ASSERT_EQ(d.Count, 25u);  // 100 intervals after the rule, 4 per pulse
  EXPECT_EQ(d.PulsesPerRev, 4u);
  // Four intervals of 6250 ticks are added up into one pulse, and the pulses per revolution fall
  // from 16 to 4 to match.
  EXPECT_EQ(d.Ticks[0], 25000u);
  EXPECT_EQ(d.Speed[0], kNoValue);
  // Each merged pulse is 2.5 ft in 0.025 s. With a window set, speeds begin at entry 1 and do not
  // wait for a full turn.
  for (std::uint32_t i = 1; i < d.Count; ++i) EXPECT_NEAR(d.Speed[i], 100.0, 1e-9) << i;
  EXPECT_EQ(d.Accel[0], kNoValue);
  EXPECT_NEAR(d.Accel[1], 0.0, 1e-6);

  SetDrumTabWindow(-3);  // counts as 0
  Decode(run, DrumBlockFor(rec, 1, 1e-6, Repeat(101, 6250)), ReadDrumBlockAlone);
  EXPECT_EQ(run.Drums[1]->Count, 100u);
  EXPECT_EQ(run.Drums[1]->PulsesPerRev, 16u);
}

// One load reads the setting when its first drum block needs it and decodes
// every later block with that value; a value given for a batch of loads is
// used as it is.
TEST(DrumBlockDecoding, OneLoadReadsTheDrumTabWindowOnce) {
  DrumRecord rec = TypicalDrumRecord();
  TRunData run;
  SetDrumTabWindow(4);
  TDrumTabWindow load;
  // Decodes one more block into the shared run and returns its pulses per revolution, which reveal
  // the window used: 16 / 4 = 4, 16 / 2 = 8, and 16 when nothing is merged.
  const auto decode = [&](TDrumTabWindow& window) {
    Decode(run, DrumBlockFor(rec, 1, 1e-6, Repeat(101, 6250)),
           [&](TRunData& into, ByteReader& file) { return ReadDrumBlock(into, file, window); });
    return run.Drums.back()->PulsesPerRev;
  };
  EXPECT_EQ(decode(load), 4u);
  SetDrumTabWindow(0);
  // The setting is now 0, but this load has already read 4 and must go on using it, so that its
  // drums are decoded alike.
  EXPECT_EQ(decode(load), 4u);
  TDrumTabWindow given(2);
  EXPECT_EQ(decode(given), 8u);
  TDrumTabWindow unread(-1);
  EXPECT_EQ(decode(unread), 16u);
}

TEST(DrumBlockDecoding, AcceleratingDrumGivesItsAcceleration) {
  DrumRecord rec = TypicalDrumRecord();
  // One pulse per 0.1 ft means that each speed covers a single short interval. In 3 s the drum
  // runs 10 * 3 + 10 * 9 = 120 ft, about 1200 pulses, enough for the count check below.
  rec.pulsesPerRev = 1;
  rec.circumference = 0.1;
  // v = 10 + 20 t ft/s, counted in nanoseconds.
  std::vector<std::uint32_t> ticks = DrumTicks(rec, 1e-9, 3.0, [](double t) { return 10.0 + 20.0 * t; });
  ticks.insert(ticks.begin(), ticks.front());  // the first-intervals rule drops the copy
  TRunData run;
  Decode(run, DrumBlockFor(rec, 1, 1e-9, ticks), ReadDrumBlockAlone);
  ASSERT_GT(run.Drums[0]->Count, 1000u);
  const TDrumData& d = *run.Drums[0];
  for (std::uint32_t i = 3; i + 2 < d.Count; ++i) EXPECT_NEAR(d.Accel[i], 20.0, 0.5) << i;
}

TEST(DrumBlockDecoding, ThreeIntervalsGiveAnEmptyDrum) {
  TRunData run;
  // Unlike a short RPM block, a short drum block is added to the run, with a count of 0, so code
  // that uses Drums must allow for empty ones.
  EXPECT_EQ(Decode(run, DrumBlockFor(TypicalDrumRecord(), 1, 1e-6, Repeat(3, 6250)), ReadDrumBlockAlone), 0);
  ASSERT_EQ(run.DrumCount(), 1u);
  EXPECT_EQ(run.Drums[0]->Count, 0u);
  EXPECT_TRUE(run.Drums[0]->Ticks.empty());
}

// ---- sensors ----

TEST(SensorBlockDecoding, LoggedSensorBecomesABlockWithTimes) {
  std::vector<std::uint16_t> samples(20, 2048);
  samples[3] = 4096;  // above full scale: no value
  TRunData run;
  run.TimeStep = std::numeric_limits<double>::max();
  SensorBlock b = LoggedSensorBlock(kAirFuel, 1, 10.0, {10.0, 8.0, 4.0}, 4095, samples);
  EXPECT_EQ(Decode(run, b, ReadSensorBlock), 0);
  ASSERT_EQ(run.SensorCount(), 1u);
  const TIntData& d = *run.Sensors[0];
  EXPECT_EQ(d.SensorId, 260u);
  EXPECT_EQ(d.CoefCount, 3u);
  EXPECT_EQ(d.Header, b.header.bytes);
  const double x = 2048.0 / 4095.0;
  // The coefficients apply to the reading as a fraction of full scale, in rising powers; 2048 of
  // 4095 is just over one half.
  EXPECT_DOUBLE_EQ(d.Values[0], 10.0 + 8.0 * x + 4.0 * x * x);
  EXPECT_EQ(d.Values[3], kNoValue);
  // Sample i is taken at i / rate, so at 10 samples per second the last of 20 lies at 1.9 s.
  EXPECT_DOUBLE_EQ(d.Times[19], 19 * 0.1);
  EXPECT_NEAR(run.TimeStep, 0.1, 1e-12);
  EXPECT_EQ(run.AirTemp, 0.0);  // air/fuel is no weather value
}

TEST(SensorBlockDecoding, LoggedWeatherSensorSetsItsMean) {
  TRunData run;
  // Full scale and the second coefficient are both 1000, so values equal readings. The eight valid
  // ones add up to 2800, and 2800 / 8 = 350.
  std::vector<std::uint16_t> samples = {0, 100, 200, 300, 400, 500, 600, 700, 4000};
  Decode(run, LoggedSensorBlock(kAirTemperature, 1, 5.0, {0.0, 1000.0}, 1000, samples), ReadSensorBlock);
  EXPECT_NEAR(run.AirTemp, 350.0, 1e-4);  // the sample above full scale is left out
  ASSERT_EQ(run.SensorCount(), 1u);
  EXPECT_EQ(run.Sensors[0]->SensorId, 256u);
}

TEST(SensorBlockDecoding, BurstsGiveOnlyTheWeatherValue) {
  struct Case {
    std::uint16_t sensor;
    double rate;
    std::size_t samples;
    // A pointer to member tells which field of the run this sensor must set.
    double TRunData::*field;
  };
  // Both kinds of burst appear here: a rate of zero with ten samples, and a positive rate with too
  // few samples to be logged.
  for (Case c : {Case{kHumidity, 0.0, 10, &TRunData::Humidity}, Case{kBarometer, 10.0, 6, &TRunData::Barometer},
                 Case{kAirTemperature, 0.0, 10, &TRunData::AirTemp}}) {
    TRunData run;
    std::vector<std::uint16_t> samples(c.samples, 600);
    samples[0] = 200;  // mean reading 560 of 1000 when ten samples, 533.3 when six
    EXPECT_EQ(Decode(run, LoggedSensorBlock(c.sensor, 1, c.rate, {1.0, 100.0}, 1000, samples), ReadSensorBlock), 0);
    EXPECT_EQ(run.SensorCount(), 0u);
    // For ten samples the mean is 5600 / 10 = 560, a fraction of 0.56, which gives 1 + 100 * 0.56
    // = 57. The differing first sample shows that it is counted in the mean.
    double mean = (200.0 + 600.0 * (c.samples - 1)) / c.samples / 1000.0;
    EXPECT_NEAR(run.*c.field, 1.0 + 100.0 * mean, 1e-9) << c.sensor;
  }
  // An air/fuel burst gives nothing at all.
  TRunData run;
  Decode(run, LoggedSensorBlock(kAirFuel, 1, 0.0, {1.0, 100.0}, 1000, std::vector<std::uint16_t>(10, 5)),
         ReadSensorBlock);
  EXPECT_EQ(run.SensorCount(), 0u);
  EXPECT_EQ(run.AirTemp + run.Humidity + run.Barometer, 0.0);
}

TEST(SensorBlockDecoding, FullScaleZeroEndsInsideAndAddsNothing) {
  TRunData run;
  SensorBlock b = LoggedSensorBlock(kHumidity, 1, 10.0, {1.0}, 0, std::vector<std::uint16_t>(20, 1));
  // Readings are divided by full scale, so zero cannot be used. The error comes back as a result
  // code, not as an exception, and the block has still been read to its end.
  EXPECT_EQ(Decode(run, b, ReadSensorBlock), SolmetResult::EndsInside);
  EXPECT_EQ(run.SensorCount(), 0u);
  EXPECT_EQ(run.Humidity, 0.0);
}

// ---- float channels ----

TEST(FloatBlockDecoding, NameIdAndTimes) {
  // Float channels get their ids from IDList, so the library is set up before the first decode and
  // freed after the last use of the list.
  InitSolmet32();
  TRunData run;
  FloatBlock b = FloatBlockFor("ABCDEFGHIJ", 25.0, {1.0f, 2.0f, 3.0f}, 6);
  EXPECT_EQ(Decode(run, b, ReadFloatBlock), 0);
  ASSERT_EQ(run.FloatCount(), 1u);
  const TFloatData& d = *run.Floats[0];
  EXPECT_EQ(d.Name, "*ABCDEFGHIJ");
  // Looking up the same starred name must give the id already in the block, so blocks of one name
  // share a channel.
  EXPECT_EQ(d.Id.Value(), IDList->FindOrAdd("*ABCDEFGHIJ"));
  EXPECT_TRUE(ChannelType::IsFloat(d.Id));
  EXPECT_EQ(d.Values, (std::vector<float>{1.0f, 2.0f, 3.0f}));
  EXPECT_DOUBLE_EQ(d.Times[2], 2 * (1.0 / 25.0));
  EXPECT_EQ(d.Header, b.head.header.bytes);

  // A rate of zero gives no sample spacing: the block is kept, but its times have no value.
  Decode(run, FloatBlockFor("Lambda", 0.0, {1.0f, 2.0f}), ReadFloatBlock);
  EXPECT_EQ(run.Floats[1]->Times, (std::vector<double>{kNoValue, kNoValue}));
  // A channel without samples is not added, so the count stays at 2.
  Decode(run, FloatBlockFor("Empty", 10.0, {}), ReadFloatBlock);
  EXPECT_EQ(run.FloatCount(), 2u);
  FreeSolmet32();
}

// ---- helpers ----

TEST(TickHelpers, EndMarkerCutsAfterItsFirstPlaceWhereverItFalls) {
  // Groups of four are searched at once: markers at every place of arrays
  // of up to eleven intervals, in a group and in the tail, once and twice.
  for (std::size_t n = 0; n <= 11; ++n) {
    std::vector<std::uint32_t> none(n);
    for (std::size_t i = 0; i < n; ++i) none[i] = static_cast<std::uint32_t>(100 + i);
    std::vector<std::uint32_t> unchanged = none;
    ApplyEndMarker(unchanged);
    EXPECT_EQ(unchanged, none) << n;
    for (std::size_t at = 0; at < n; ++at) {
      std::vector<std::uint32_t> ticks = none;
      ticks[at] = kTickEndMarker;
      // The second marker, two places on, must have no effect, since the cut is made at the first.
      if (at + 2 < n) ticks[at + 2] = kTickEndMarker;
      // The marker itself stays as the last interval: with n = 5 and at = 1 the result has two
      // entries.
      std::vector<std::uint32_t> want(ticks.begin(), ticks.begin() + static_cast<std::ptrdiff_t>(at) + 1);
      ApplyEndMarker(ticks);
      EXPECT_EQ(ticks, want) << n << " " << at;
    }
  }
}

TEST(WeatherFormulas, SaturationPressureFollowsTheSteamTable) {
  struct Case {
    float celsius;
    double kPa;
  };
  // Saturation pressure of water, kPa; 1 inHg = 3.38639 kPa.
  for (Case c : {Case{0.01f, 0.6117}, Case{20.0f, 2.3393}, Case{40.0f, 7.3849}, Case{100.0f, 101.42}}) {
    // The table is in kPa and the function returns inHg: 101.42 kPa at 100 degrees is about 29.95
    // inHg, with 0.3 percent allowed.
    const double inHg = c.kPa / 3.38639;
    EXPECT_NEAR(SaturationPressure(c.celsius), inHg, inHg * 0.003) << c.celsius;
  }
}

TEST(WeatherFormulas, RunningMeanSkipsMissingValuesInSinglePrecision) {
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<double> v = {1.0, kNoValue, 2.0, inf, std::nan(""), 3.0, -inf};
  EXPECT_EQ(RunningMean(v.data(), v.size()), 2.0);
  // An empty array gives 0, not the NaN of a division by zero.
  EXPECT_EQ(RunningMean(v.data(), 0), 0.0);
  std::vector<double> fine = {0.1, 0.2};
  // Retraces the steps: after 0.1 the mean is held as a float, then the second value adds 0.2 / 2
  // to half of it and the sum is rounded to float again. A mean kept in double would fail this
  // exact comparison.
  EXPECT_EQ(RunningMean(fine.data(), 2), static_cast<double>(static_cast<float>(0.2 / 2 + 0.5 * 0.1f)));
}
