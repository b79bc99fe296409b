/*
 * Builds old M301 run files in memory and checks what the reader makes of them, from the byte
 * order of one record up to a run with channels. A test changes fields of an M301File, Build turns
 * it into bytes, and Info (header pass) or Load (data pass and channel layout) gives back the run
 * and a result code. The flags handed to M301DrumRecords decide how many RPM records and
 * temperature bytes the reader expects, so rpm and temperatures must match them in length unless a
 * cut file is wanted. Result 0 means accepted; missing sections and short data give 4.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "OldRunFileBuilders.h"
#include "rundata/BlockDecoding.h"
#include "rundata/GenericIDList.h"
#include "rundata/OldRunFiles.h"
#include "rundata/RunFileTest.h"

using namespace talmik7;
using namespace talmik7::fixtures;

namespace {

class M301 : public test::RunFileTest {};

// Pulses `step` microseconds apart from `start`.
std::vector<std::uint64_t> Pulses(std::size_t n, std::uint64_t start, std::uint64_t step) {
  // A stored drum time wraps at 2^24 microseconds, so a caller that wants no wrap must keep start
  // + (n - 1) * step below 16777216.
  std::vector<std::uint64_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = start + i * step;
  return v;
}

// As a flag list this marks each of the n drum records, so the file then needs n RPM records.
std::vector<std::size_t> All(std::size_t n) {
  std::vector<std::size_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = i;
  return v;
}

// A file with `n` drum pulses 25 ms apart and the given parameters.
M301File WithDrum(std::size_t n, const std::string& parameters = "12.5 9.4 4500 2.25 29.5 77 59 1 150 7.5\r\n") {
  // With the 30 pulses of the largest caller the last time is 1000 + 29 x 25000 = 726000, far
  // below 2^24, so no wrap correction enters. The default text has ten parameters; without an
  // eleventh the drum counts one pulse per revolution.
  M301File m;
  m.parameters = parameters;
  m.drum = M301DrumRecords(Pulses(n, 1000, 25000));
  return m;
}

}  // namespace

TEST(M301Record, BytesStandInTheOrderTwoFourOneThree) {
  const std::uint8_t b[4] = {0x11, 0x22, 0x33, 0x44};
  // The lowest byte is b[2], followed by b[0], b[3] and b[1], so 11 22 33 44 reads as 0x22441133.
  EXPECT_EQ(m301::RecordValue(b), 0x33u + 256u * 0x11 + 65536u * 0x44 + 16777216u * 0x22);
  // Builder and reader must agree on this order, because the drum and RPM records of the tests
  // below pass through both.
  auto bytes = M301Record(0x80ABCDEF);
  EXPECT_EQ(m301::RecordValue(bytes.data()), 0x80ABCDEFu);
}

TEST_F(M301, HeaderPassReadsTitleCodeParametersAndNotes) {
  M301File m;
  m.noteLines = M301Notes({"Baseline pull   ", "", "Second gear   ", "", ""});
  std::uint16_t result;
  auto run = Info(m.Build(), &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(run->TagLine, "M301\r\n");
  EXPECT_EQ(run->Title, "Old run" + std::string(31, ' '));  // the field as stored, not trimmed
  EXPECT_EQ(run->Code, "RO");
  // The tenth parameter is in thousands, so 7.5 becomes 7500; the ninth, 150, is taken as it
  // stands.
  EXPECT_EQ(run->Redline, 7500.0);
  EXPECT_EQ(run->TireSpeedRating, 150.0);
  EXPECT_EQ(run->Barometer, 29.5);
  EXPECT_EQ(run->Altitude, 4500);
  EXPECT_EQ(run->Notes, "Baseline pull\r\nSecond gear");
  EXPECT_EQ(run->StepKind, 0);
}

TEST_F(M301, NotesDropBlankLinesAndTrailingSpaces) {
  struct Case {
    std::vector<std::string> lines;
    std::string notes;
  };
  // Leading and inner spaces survive. The lines that still hold text are joined by CR LF with none
  // after the last, so five blank lines give an empty string.
  const Case cases[] = {
      {{"A", "", "B", "", ""}, "A\r\nB"},
      {{"", "", "A", "", "B"}, "A\r\nB"},
      {{"", "", "", "", ""}, ""},
      {{"One  two", "three", "four", "five", "six"}, "One  two\r\nthree\r\nfour\r\nfive\r\nsix"},
      {{" lead", "   "}, " lead"},
  };
  for (const Case& c : cases) {
    M301File m;
    m.noteLines = M301Notes(c.lines);
    std::uint16_t result;
    auto run = Info(m.Build(), &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(run->Notes, c.notes) << c.lines[0];
  }
}

TEST_F(M301, HeaderPassResults) {
  std::uint16_t result;
  M301File noParameters;
  noParameters.withParameters = false;
  // The code comes from the title line, ahead of the parameters, so it is set even though the
  // marker is missing. The data pass treats the same lack as an error, as a later test shows.
  auto run = Info(noParameters.Build(), &result);
  EXPECT_EQ(result, 0) << "without the parameter marker the header pass stops quietly";
  EXPECT_EQ(run->Code, "RO");

  M301File fewParameters;
  // Three numbers end at the altitude and leave the barometer, the fifth, without a value.
  fewParameters.parameters = "12.5 9.4 4500\r\n";
  Info(fewParameters.Build(), &result);
  EXPECT_EQ(result, 4);

  M301File noNotes;
  noNotes.withNotesMarker = false;
  noNotes.withRunDataMarker = false;
  Info(noNotes.Build(), &result);
  EXPECT_EQ(result, 4);

  M301File shortTitle;
  // The leading '<' is no part of the title, and a line that ends early leaves the code empty.
  shortTitle.titleLine = "<Short\r\n";
  run = Info(shortTitle.Build(), &result);
  EXPECT_EQ(run->Title, "Short");
  EXPECT_EQ(run->Code, "");
}

TEST_F(M301, DrumPulseTimesAddOneLessThanTwoToTheTwentyFourthAtEachCounterWrap) {
  // Pulses 25 ms apart; the fifth one passes 2^24 microseconds.
  const std::uint64_t start = (1u << 24) - 4 * 25000;
  // The first pulse is at 16677216, so pulse 4 falls exactly on 16777216 and is stored as 0.
  M301File m;
  m.parameters = "12.5 9.4 4500 2.25 29.5 77 59 1 150 7.5 4\r\n";
  m.drum = M301DrumRecords(Pulses(20, start, 25000));
  std::uint16_t result;
  auto run = Load(m.Build(), &result);
  ASSERT_EQ(result, 0);
  ASSERT_EQ(run->DrumCount(), 1u);
  const TDrumData& d = *run->Drums[0];
  ASSERT_EQ(d.Count, 20u);
  EXPECT_EQ(d.PulsesPerRev, 4u);
  EXPECT_EQ(d.TickPeriod, 1e-6);
  EXPECT_FLOAT_EQ(d.Circumference, 9.4f);
  EXPECT_FLOAT_EQ(d.Inertia1, 12.5f);
  EXPECT_FLOAT_EQ(d.Inertia2, 2.25f);
  EXPECT_EQ(d.SerialText, "N/A");
  EXPECT_EQ(d.PowerLimit, std::numeric_limits<float>::infinity());
  EXPECT_EQ(d.TorqueLimit, std::numeric_limits<float>::infinity());
  EXPECT_EQ(d.Ticks[4], 0u);  // the stored value itself
  for (std::size_t i = 0; i < 20; ++i) {
    // A wrap adds 2^24 - 1, not 2^24: pulse 4 comes out at 16777215 microseconds, and the lost
    // microsecond stays missing from each pulse after it.
    const double expected = (i < 4 ? start + i * 25000.0 : start + i * 25000.0 - 1.0) * 1e-6;
    EXPECT_NEAR(d.PulseTimes[i], expected, 1e-9) << i;
  }
  // Speed over the last revolution of four pulses.
  for (std::size_t i = 0; i < 5; ++i) {
    // Pulse 4 already has a pulse four places before it, but the first speed comes one later, at
    // index PulsesPerRev + 1 = 5.
    EXPECT_EQ(d.Speed[i], kNoValue) << i;
    EXPECT_EQ(d.SpeedTimes[i], kNoValue) << i;
  }
  // Speed[5] spans pulses 1 to 5 across the wrap, so its time is 100000 - 1 microseconds, or
  // 0.099999 s. Speed[10] spans pulses 6 to 10, after the wrap, and gets the full 0.1 s. A speed
  // is dated at the middle of its span, here pulse 6 plus 0.05 s.
  EXPECT_NEAR(d.Speed[5], 9.4f / 0.099999, 1e-9);
  EXPECT_NEAR(d.Speed[10], 9.4f / 0.1, 1e-9);
  EXPECT_NEAR(d.SpeedTimes[10], d.PulseTimes[6] + 0.05, 1e-12);
  EXPECT_EQ(d.Accel[0], kNoValue);
  EXPECT_EQ(d.Accel[19], kNoValue);
  EXPECT_NEAR(d.Accel[12], 0.0, 1e-9);
  // The run is laid out on the common time base with its channels.
  EXPECT_EQ(run->TimeStep, 0.02);
  EXPECT_GT(run->Points, 0u);
  // This file has no RPM records and so no torque, which lets Speed follow Power directly; with
  // RPM data Torque takes index 2.
  ASSERT_GE(run->ChannelCount(), 3u);
  EXPECT_EQ(run->Channels[0]->Name, "Time");
  EXPECT_EQ(run->Channels[1]->Name, "Power");
  EXPECT_EQ(run->Channels[2]->Name, "Speed");
}

TEST_F(M301, PulsesPerRevolutionComeFromTheEleventhParameter) {
  struct Case {
    const char* eleventh;
    std::uint32_t k;
  };
  // An absent, zero or negative number falls back to 1, and so does 6, while 5 is still kept. The
  // last case puts the number on the next line, so a line break separates parameters just as a
  // space does.
  const Case cases[] = {{"", 1}, {" 0", 1}, {" 6", 1}, {" -2", 1}, {" 5", 5}, {" 2", 2}, {"\r\n3", 3}};
  for (const Case& c : cases) {
    std::uint16_t result;
    auto run = Load(WithDrum(12, std::string("12.5 9.4 4500 2.25 29.5 77 59 1 150 7.5") + c.eleventh + "\r\n").Build(),
                    &result);
    ASSERT_EQ(result, 0) << c.eleventh;
    EXPECT_EQ(run->Drums[0]->PulsesPerRev, c.k) << "'" << c.eleventh << "'";
  }
}

TEST_F(M301, AltitudeTakesTheLengthUnitAndLossCoefficientsFollowTheInertia) {
  TUnitList units(13);
  // The altitude is scaled by the unit in entry 3. A load without a unit list leaves the 4500 of
  // the file unchanged.
  units[3] = std::make_unique<TUnit>();
  units[3]->type = 3;
  units[3]->scale = 0.3048;
  std::uint16_t result;
  auto run = Load(WithDrum(12).Build(), &result, &units);
  ASSERT_EQ(result, 0);
  EXPECT_EQ(run->Altitude, 1371);  // trunc(4500 x 0.3048)
  run = Load(WithDrum(12).Build(), &result);
  EXPECT_EQ(run->Altitude, 4500);

  struct Case {
    const char* inertia;
    std::vector<double> coefs;
  };
  // The coefficients change in steps, and the cases sit on both sides of the edges: 15 enters the
  // second set, 18.49 is still in it and 18.5 is back in the first. 89.9 has the set that 50 has,
  // while 90, like 23, gets zeros.
  const Case cases[] = {
      {"12.5", {6.9669e-05, 0.003580803, 1.312142606}},
      {"15", {2.2646e-05, 0.042055143, 1.54575811}},
      {"18.49", {2.2646e-05, 0.042055143, 1.54575811}},
      {"18.5", {6.9669e-05, 0.003580803, 1.312142606}},
      {"23", {0, 0, 0}},
      {"50", {0.000343035, 0.022526031, 2.743781049}},
      {"89.9", {0.000343035, 0.022526031, 2.743781049}},
      {"90", {0, 0, 0}},
  };
  for (const Case& c : cases) {
    run = Load(WithDrum(12, std::string(c.inertia) + " 9.4 4500 2.25 29.5 77 59 1 150 7.5\r\n").Build(), &result);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(run->Drums[0]->LossCoefs, c.coefs) << c.inertia;
  }
}

TEST_F(M301, RPMRecordsBelongToTheFlaggedDrumRecords) {
  // Every other drum record has an RPM record: h = 3 pulses in 20000 ticks,
  // divisor B = 1: (3 - 1) x 2 / (0.02 x 2) x 60 = 6000 RPM.
  M301File m = WithDrum(30);
  std::vector<std::size_t> flagged;
  for (std::size_t i = 1; i < 30; i += 2) flagged.push_back(i);
  m.drum = M301DrumRecords(Pulses(30, 1000, 25000), flagged);
  // RPM records stand in the order of the flagged drum records, so rpm[5] belongs to drum record
  // flagged[5] = 11. A different count here would move whatever is read after them.
  m.rpm.assign(flagged.size(), M301RPMRecord(3, 20000));
  m.rpm[5] = M301RPMRecord(5, 20000);
  m.rpm[6] = M301RPMRecord(4, 0);
  std::uint16_t result;
  auto run = Load(m.Build(), &result);
  ASSERT_EQ(result, 0);
  ASSERT_EQ(run->RPMCount(), 1u);
  const TRPMData& r = *run->RPMs[0];
  const TDrumData& d = *run->Drums[0];
  ASSERT_EQ(r.Count, flagged.size());
  EXPECT_EQ(r.TickPeriod, 1e-6);
  EXPECT_EQ(r.Ticks[0], M301RPMRecord(3, 20000));
  EXPECT_NEAR(r.RPM[0], 6000.0, 1e-9);
  // Five pulses in the same ticks: (5 - 1) x 2 / (0.02 x 2) x 60 = 12000 RPM.
  EXPECT_NEAR(r.RPM[5], 12000.0, 1e-9);
  EXPECT_EQ(r.RPM[6], kNoValue) << "no ticks, no engine speed";
  // The time of an RPM record lies midway between the speed times of its
  // drum record and of the one before it; the first two have none (the
  // first has no earlier record, the second's earlier record has no speed).
  EXPECT_EQ(r.Times[0], kNoValue);
  EXPECT_EQ(r.Times[1], kNoValue);
  // The record before is the previous flagged one, not the neighbouring drum record: u = 2 takes
  // the middle of SpeedTimes[3] and SpeedTimes[5].
  for (std::size_t u = 2; u < flagged.size(); ++u)
    EXPECT_NEAR(r.Times[u], (d.SpeedTimes[flagged[u - 1]] + d.SpeedTimes[flagged[u]]) * 0.5, 1e-12) << u;
  ASSERT_GE(run->ChannelCount(), 5u);
  EXPECT_EQ(run->Channels[2]->Name, "Torque");
}

TEST_F(M301, WeatherFromTheTemperatureBytes) {
  // The sixth and seventh parameters are in Fahrenheit: 77 becomes 25 degrees Celsius and 59
  // becomes 15.
  const double dry = (77.0 - 32.0) * 0.5555555555555556;
  const double wet = (59.0 - 32.0) * 0.5555555555555556;
  struct Case {
    std::vector<std::uint8_t> bytes;
    bool weather;
    double airTemp;
  };
  // The bytes are averaged before scaling, so 90 and 110 give 100 x 0.3135 = 31.35. A single zero
  // among good bytes cancels the weather, as do a lone 255 and a file with no bytes.
  const Case cases[] = {
      {{100, 100, 100, 100}, true, 100.0f * 0.3135},
      {{90, 110}, true, 100.0f * 0.3135},
      {{100, 100, 0, 100}, false, 0.0},
      {{255}, false, 0.0},
      {{}, false, 0.0},
  };
  for (const Case& c : cases) {
    M301File m = WithDrum(12);
    std::vector<std::size_t> flagged;
    // One temperature byte is expected for each record flagged here, at the odd indices 1, 3, 5
    // and 7.
    for (std::size_t i = 0; i < c.bytes.size(); ++i) flagged.push_back(2 * i + 1);
    m.drum = M301DrumRecords(Pulses(12, 1000, 25000), {}, flagged);
    m.temperatures = c.bytes;
    std::uint16_t result;
    auto run = Load(m.Build(), &result);
    ASSERT_EQ(result, 0);
    EXPECT_EQ((run->Flags & TRunData::kFlagCFApplied) != 0, c.weather) << c.bytes.size();
    EXPECT_NEAR(run->AirTemp, c.airTemp, 1e-12);
    if (c.weather) {
      // The wet and dry readings differ by 10 degrees, so 29.5 x 0.00066 x 10 = 0.1947 is taken
      // off the saturation pressure at 15. The humidity below then divides by the saturation
      // pressure at the measured 31.35, not at the dry reading of 25.
      const double vp = SaturationPressure(static_cast<float>(wet)) - 29.5 * 0.00066 * (dry - wet);
      EXPECT_NEAR(run->VaporPressure, vp, 1e-12);
      EXPECT_NEAR(run->Humidity, vp / SaturationPressure(static_cast<float>(c.airTemp)) * 100.0, 1e-9);
      EXPECT_GT(run->Humidity, 0.0);
    } else {
      EXPECT_EQ(run->VaporPressure, 0.0);
      EXPECT_EQ(run->Humidity, 0.0);
    }
    EXPECT_EQ(run->Barometer, 29.5);
  }
}

TEST_F(M301, FewRPMRecordsAreSkippedSoTheTemperatureBytesStillRead) {
  M301File m = WithDrum(12);
  // Three RPM records are too few to make RPM data, but their bytes must still be stepped over.
  // Otherwise the average of 120 and 80 would be taken from the wrong place.
  m.drum = M301DrumRecords(Pulses(12, 1000, 25000), {2, 4, 6}, {1, 3});
  m.rpm.assign(3, M301RPMRecord(3, 20000));
  m.filler = true;
  m.temperatures = {120, 80};
  std::uint16_t result;
  auto run = Load(m.Build(), &result);
  ASSERT_EQ(result, 0);
  EXPECT_EQ(run->RPMCount(), 0u);
  EXPECT_NEAR(run->AirTemp, 100.0f * 0.3135, 1e-12);
}

TEST_F(M301, SignalBlockGivesOneFloatChannelPerSignal) {
  M301File m = WithDrum(12);
  m.signalText = "\r\nNUM_SIGS 3\r\nSIGNAL Oil Temp,Boost,Exhaust Gas Temperature\r\nINTERVAL 0.01\r\nDATA 1\r\n";
  // Values are stored sample by sample, not signal by signal: 0, 10, 20, then 1, 11, 21. With the
  // extra 99 there are 13 values, which makes four whole samples of three.
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 3; ++k) m.signalValues.push_back(static_cast<float>(10 * k + i));
  m.signalValues.push_back(99.0f);  // an incomplete sample is not read
  std::uint16_t result;
  auto run = Load(m.Build(), &result);
  ASSERT_EQ(result, 0);
  ASSERT_EQ(run->FloatCount(), 3u);
  // A name gets a leading star and is cut to 14 characters with it, so "Exhaust Gas Temperature"
  // ends at its T.
  const char* names[] = {"*Oil Temp", "*Boost", "*Exhaust Gas T"};
  for (std::uint32_t k = 0; k < 3; ++k) {
    const TFloatData& f = *run->Floats[k];
    EXPECT_EQ(f.Name, names[k]);
    EXPECT_EQ(f.Id.Value(), LibraryIDList().FindOrAdd(names[k]) & 0xFFFF);
    EXPECT_GE(f.Id.Value(), 0x8000u);
    ASSERT_EQ(f.Count, 4u);
    for (std::uint32_t i = 0; i < 4; ++i) {
      EXPECT_EQ(f.Values[i], static_cast<float>(10 * k + i));
      EXPECT_DOUBLE_EQ(f.Times[i], i * 0.01);
    }
  }
  EXPECT_EQ(run->Channels.back()->Name, "*Exhaust Gas T");
}

TEST_F(M301, SignalBlocksThatAddNothing) {
  // A signal count of 0 or 39, an interval that is not positive, or a missing DATA line drops the
  // signals only: the load still succeeds.
  const std::string cases[] = {
      "NUM_SIGS 0\r\nSIGNAL A\r\nINTERVAL 0.01\r\nDATA\r\n",    "NUM_SIGS 39\r\nSIGNAL A\r\nINTERVAL 0.01\r\nDATA\r\n",
      "NUM_SIGS 1\r\nSIGNAL A\r\nINTERVAL 0\r\nDATA\r\n",       "NUM_SIGS 1\r\nSIGNAL A\r\nINTERVAL -0.5\r\nDATA\r\n",
      "NUM_SIGS 1\r\nSIGNAL A\r\nINTERVAL 0.01\r\nNO DATA\r\n", "NUM_SIGS 1\r\nSIGNAL A\r\n",
  };
  for (const std::string& text : cases) {
    M301File m = WithDrum(12);
    m.signalText = text;
    m.signalValues = {1.0f, 2.0f, 3.0f};
    std::uint16_t result;
    auto run = Load(m.Build(), &result);
    EXPECT_EQ(result, 0) << text;
    EXPECT_EQ(run->FloatCount(), 0u) << text;
  }
}

TEST_F(M301, DataPassReportsMissingSectionsAndShortData) {
  struct Case {
    const char* what;
    M301File file;
  };
  std::vector<Case> cases;
  cases.push_back({"no parameters", WithDrum(12)});
  // The header pass accepts this file with result 0; the data pass cannot do without the
  // parameters.
  cases.back().file.withParameters = false;
  cases.push_back({"nine parameters", WithDrum(12, "12.5 9.4 4500 2.25 29.5 77 59 1 150\r\n")});
  cases.back().file.noteLines = M301Notes({});
  cases.push_back({"no run data", WithDrum(12)});
  cases.back().file.withRunDataMarker = false;
  cases.push_back({"records cut", WithDrum(12)});
  // The count promises 13 records where 12 follow. The RPM case below likewise flags 12 records
  // but stores 11, and the temperature case flags two and stores one byte.
  cases.back().file.countOverride = 13;
  cases.push_back({"RPM records cut", WithDrum(12)});
  cases.back().file.drum = M301DrumRecords(Pulses(12, 1000, 25000), All(12));
  cases.back().file.rpm.assign(11, M301RPMRecord(3, 20000));
  cases.push_back({"temperature cut", WithDrum(12)});
  cases.back().file.drum = M301DrumRecords(Pulses(12, 1000, 25000), {}, {1, 2});
  cases.back().file.temperatures = {100};
  for (const Case& c : cases) {
    std::uint16_t result;
    Load(c.file.Build(), &result);
    EXPECT_EQ(result, 4) << c.what;
  }
  // A cut drum section keeps the records that were read.
  M301File cut = WithDrum(12);
  cut.countOverride = 15;
  // The data pass is called directly, with the tag line set by hand, so the run is seen as that
  // pass leaves it.
  TRunData run;
  run.TagLine = "M301\r\n";
  const auto bytes = cut.Build();
  EXPECT_EQ(LoadRunDataM301(bytes, run, nullptr), 4);
  ASSERT_EQ(run.DrumCount(), 1u);
  EXPECT_EQ(run.Drums[0]->Count, 12u);
  EXPECT_EQ(run.Drums[0]->PulseTimes.size(), 12u);
}

TEST_F(M301, NumbersReadWithAPeriodWhateverTheLocale) {
  std::uint16_t result;
  // A plus sign and an exponent are accepted, so 2.95e1 reads as 29.5.
  auto run = Info(WithDrum(12, "12.5 9.4 +4500 2.25 2.95e1 77 59 1 150 7.5\r\n").Build(), &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(run->Barometer, 29.5);
  EXPECT_EQ(run->Altitude, 4500);
  run = Info(WithDrum(12, "12,5 9.4 4500 2.25 29.5 77 59 1 150 7.5\r\n").Build(), &result);
  EXPECT_EQ(result, 4) << "a comma ends a number";
}
