/*
 * Checks the timing of distance marks along a drag strip against closed-form motion. Drum blocks
 * are generated for constant speed or constant acceleration, lanes are filled with distances and
 * recognisable old figures, and CalcDragRaceData is then expected to fill in time and speed or
 * leave them alone. Short elapsed times also carry a start correction, so many expected times are
 * the raw time plus that term. One case goes through a written run file instead, and the others
 * need no library start-up.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "RunFileBuilder.h"
#include "Solmet32.h"
#include "TempDir.h"
#include "rundata/DragRace.h"
#include "rundata/SolmetOptions.h"

using namespace talmik7;
using namespace talmik7::fixtures;

namespace {

// Feet per second to miles per hour, 3600 / 5280.
constexpr double kMph = 0.6818181818181818;

// A drum of `count` records, each one pulse (circumference / pulsesPerRev)
// further, for a vehicle that starts at v0 ft/s and accelerates at a ft/s².
std::unique_ptr<TDrumData> AcceleratingDrum(std::uint32_t count, float circumference, std::uint32_t pulsesPerRev,
                                            double v0, double a) {
  // Time is the positive root of s = v0 * t + a * t² / 2. Without acceleration that formula would
  // divide by zero, so s / v0 is used and v0 must not be zero. Speed is taken at the pulse itself,
  // not at the middle of the interval before it.
  auto d = std::make_unique<TDrumData>();
  d->Resize(count);
  d->Circumference = circumference;
  d->PulsesPerRev = pulsesPerRev;
  d->TickPeriod = 1e-6;
  const double step = static_cast<double>(circumference) / pulsesPerRev;
  for (std::uint32_t i = 0; i < count; ++i) {
    const double s = i * step;
    const double t = a == 0.0 ? s / v0 : (-v0 + std::sqrt(v0 * v0 + 2.0 * a * s)) / a;
    d->PulseTimes[i] = 2.0 + t;  // the first pulse comes two seconds into the run
    d->Ticks[i] = static_cast<std::uint32_t>(std::llround(d->PulseTimes[i] / d->TickPeriod));
    d->Speed[i] = i == 0 ? kNoValue : v0 + a * t;
  }
  return d;
}

// The -1 figures can't result from a real mark, so a test can tell an untouched item from a
// calculated one.
TDragRaceData Lane(std::vector<float> distances) {
  TDragRaceData lane;
  lane.Resize(static_cast<std::int32_t>(distances.size()));
  for (std::size_t k = 0; k < distances.size(); ++k) {
    lane.Items[k].Distance = distances[k];
    lane.Items[k].Time = -1.0f;
    lane.Items[k].Speed = -1.0f;
  }
  return lane;
}

}  // namespace

TEST(DragRace, MarksAreTimedWhereTheDrumHasTurnedThatFar) {
  // Four pulses per revolution of a 10-ft drum: each record is 2.5 ft.
  TRunData run;
  // 700 records reach 699 * 2.5 = 1747.5 ft, past the farthest mark.
  run.Drums.push_back(AcceleratingDrum(700, 10.0f, 4, 5.0, 20.0));
  TDragRaceData lane = Lane({1320.0f, 1000.1f, 60.0f});
  TDragRaceData* lanes[2] = {&lane, nullptr};
  EXPECT_EQ(CalcDragRaceData(nullptr, &run, lanes), 0);
  // Solves the same motion for v0 = 5 and a = 20, counted from the first pulse. The two seconds
  // before that pulse must therefore not show up in the results.
  auto timeAt = [](double s) { return (-5.0 + std::sqrt(25.0 + 40.0 * s)) / 20.0; };
  // 1320 ft is a whole number of pulses: exact; later than 8 s, no correction.
  EXPECT_NEAR(lane.Items[0].Time, timeAt(1320.0), 1e-5);
  EXPECT_NEAR(lane.Items[0].Speed, (5.0 + 20.0 * timeAt(1320.0)) * kMph, 1e-3);
  // Between two pulses: interpolated.
  EXPECT_NEAR(lane.Items[1].Time, timeAt(1000.1), 1e-4);
  // 1000.1 ft lies 0.04 of the way from record 400 (1000 ft) to record 401 (1002.5 ft), hence the
  // wider tolerances than for an exact hit.
  EXPECT_NEAR(lane.Items[1].Speed, (5.0 + 20.0 * timeAt(1000.1)) * kMph, 1e-2);
  // 60 ft comes in 2.21 s: the start correction applies.
  const double t60 = timeAt(60.0);
  // The raw 2.212 s gains (1 - 2.212 / 3.5) * 0.8 = 0.294 s, giving about 2.506 s.
  EXPECT_NEAR(lane.Items[2].Time, t60 + (1.0 - t60 / 3.5) * 0.8, 1e-5);
}

// Here 1320 ft is 528 pulses. Counting each record as a full 10-ft turn would place the mark at
// record 132, after 3.3 s instead of 13.2 s. The default options are set before the library
// starts, and the file is loaded while it is running.
TEST(DragRace, ALoadedRunOnAFourPulseDrumReachesTheQuarterMileAfter1320Feet) {
  SolmetOptions() = TSolmetOptions{};
  InitSolmet32();
  test::TempDir dir;
  RunFileBuilder b;
  runfile::DrumRecord rec = TypicalDrumRecord();
  rec.pulsesPerRev = 4;
  rec.circumference = 10.0;
  // 100 ft/s throughout: 25000 ticks of 1 µs per 2.5-ft pulse.
  b.AddBlock(DrumBlockFor(rec, 1, 1e-6, DrumTicks(rec, 1e-6, 15.0, [](double) { return 100.0; })));
  b.notes = "<Name1>Left lane</Name1>";
  const std::string path = b.WriteTo(dir.File("race.drf"));
  TRunData run;
  ASSERT_EQ(LoadFileData(path.c_str(), &run, nullptr), 0);
  ASSERT_EQ(run.DrumCount(), 1u);
  TDragRaceData lane = Lane({1320.0f, 330.0f});
  TDragRaceData* lanes[2] = {&lane, nullptr};
  CalcDragRaceData(nullptr, &run, lanes);
  EXPECT_NEAR(lane.Items[0].Time, 13.2, 1e-5);
  EXPECT_NEAR(lane.Items[0].Speed, 100.0 * kMph, 1e-4);
  EXPECT_NEAR(lane.Items[1].Time, 3.3 + (1.0 - 3.3 / 3.5) * 0.8, 1e-5);
  EXPECT_EQ(lane.Name, "Left lane");
  EXPECT_EQ(lane.RunTime, run.WriteTime);
  EXPECT_EQ(lane.Spare, std::numeric_limits<float>::infinity());
  FreeSolmet32();
}

TEST(DragRace, MarksOutsideTheRecordsKeepTheirFigures) {
  TRunData run;
  run.Drums.push_back(AcceleratingDrum(20, 10.0f, 4, 50.0, 0.0));  // 47.5 ft of records at 50 ft/s
  // The last record stands at 19 * 2.5 = 47.5 ft. A mark exactly there is still timed, while 47.6
  // ft is already out of reach; zero and negative distances count as outside too.
  TDragRaceData lane = Lane({0.0f, -5.0f, 47.6f, 1000.0f, 47.5f, 1.0f});
  TDragRaceData* lanes[2] = {&lane, nullptr};
  CalcDragRaceData(nullptr, &run, lanes);
  for (int k : {0, 1, 2, 3}) {
    EXPECT_EQ(lane.Items[k].Time, -1.0f) << k;
    EXPECT_EQ(lane.Items[k].Speed, -1.0f) << k;
  }
  EXPECT_NEAR(lane.Items[4].Time, 0.95 + (1.0 - 0.95 / 3.5) * 0.8, 1e-5) << "the last record";
  // Within the first pulse: between the first two records; the first record has no speed.
  EXPECT_NEAR(lane.Items[5].Time, 0.02 + (1.0 - 0.02 / 3.5) * 0.8, 1e-5);
  // The missing speed of record 0 carries through to the mark as minus infinity, although its time
  // can still be interpolated.
  EXPECT_EQ(lane.Items[5].Speed, -std::numeric_limits<float>::infinity());
}

TEST(DragRace, AOneDrumRunLeavesTheSecondLaneAlone) {
  TRunData run;
  run.WriteTime = 45000.5;
  run.Notes = "<Name2>Right</Name2>";
  run.Drums.push_back(AcceleratingDrum(100, 10.0f, 4, 50.0, 0.0));
  TDragRaceData left = Lane({100.0f});
  TDragRaceData right = Lane({100.0f});
  right.Name = "kept";
  right.Spare = 7.0f;
  right.RunTime = 3.0;
  TDragRaceData* lanes[2] = {&left, &right};
  EXPECT_EQ(CalcDragRaceData(nullptr, &run, lanes), 0);
  // 100 ft at 50 ft/s takes 2.0 s, and the correction adds 0.343 s.
  EXPECT_NEAR(left.Items[0].Time, 2.0 + (1.0 - 2.0 / 3.5) * 0.8, 1e-5);
  EXPECT_EQ(left.RunTime, 45000.5);
  EXPECT_EQ(right.Name, "kept");
  EXPECT_EQ(right.Spare, 7.0f);
  EXPECT_EQ(right.RunTime, 3.0);
  EXPECT_EQ(right.Items[0].Time, -1.0f);

  // Two drums, the second lane not given; no run or no lanes at all.
  run.Drums.push_back(AcceleratingDrum(100, 10.0f, 4, 50.0, 0.0));
  TDragRaceData* onlyLeft[2] = {&left, nullptr};
  EXPECT_EQ(CalcDragRaceData(nullptr, &run, onlyLeft), 0);
  EXPECT_EQ(CalcDragRaceData(nullptr, nullptr, lanes), 0);
  EXPECT_EQ(CalcDragRaceData(nullptr, &run, nullptr), 0);
  // With a second drum present the same call does fill the right lane, so the missing drum was
  // what kept its old name earlier.
  EXPECT_EQ(CalcDragRaceData(nullptr, &run, lanes), 0);
  EXPECT_EQ(right.Name, "Right");
}

TEST(DragRace, NamesAndDescriptionsComeFromTheTagsOfTheNotes) {
  struct Case {
    std::string notes;
    std::string name1, desc1, name2;
  };
  // "old" means the text was left alone, whereas an empty string means the tag pair was found with
  // nothing inside. A pair counts only if the closing tag exists and its first occurrence follows
  // the opening one, so the fourth case fails despite the complete pair at its end. Tags are
  // matched by case and as a whole: Name12 does not stand in for Name1.
  const Case cases[] = {
      {"<Name1>Alice</Name1>\r\n<Desc1>Blue car,\r\nsecond run</Desc1><Name2>Bob</Name2>", "Alice",
       "Blue car,\r\nsecond run", "Bob"},
      {"<Name1>Alice", "old", "old", "old"},
      {"</Name1>Alice<Name1>", "old", "old", "old"},
      {"</Name1>x<Name1>Alice</Name1>", "old", "old", "old"},
      {"<Name1></Name1><Desc1> </Desc1>", "", " ", "old"},
      {"<name1>lower</name1><Name12>twelve</Name12>", "old", "old", "old"},
  };
  for (const Case& c : cases) {
    TRunData run;
    run.Notes = c.notes;
    run.Drums.push_back(AcceleratingDrum(10, 10.0f, 4, 50.0, 0.0));
    run.Drums.push_back(AcceleratingDrum(10, 10.0f, 4, 50.0, 0.0));
    TDragRaceData one, two;
    one.Name = one.Description = two.Name = "old";
    TDragRaceData* lanes[2] = {&one, &two};
    CalcDragRaceData(nullptr, &run, lanes);
    EXPECT_EQ(one.Name, c.name1) << c.notes;
    EXPECT_EQ(one.Description, c.desc1) << c.notes;
    EXPECT_EQ(two.Name, c.name2) << c.notes;
  }
}

TEST(DragRace, StartCorrectionOfTheElapsedTime) {
  struct Case {
    float t;
    double corrected;
  };
  // Below 3.5 s the added time is (1 - t / 3.5) * 0.8, from 3.5 s up to 8 s it is (1 - t / 8) *
  // 0.3, and from 8 s on nothing. At 3.5 s the upper formula already applies: (1 - 0.4375) * 0.3 =
  // 0.16875. The correction therefore jumps there from almost zero.
  const Case cases[] = {
      {3.5f, 3.5 + 0.16875},
      {3.4999f, 3.4999 + (1.0 - 3.4999f * 0.2857142857142857) * 0.8},
      {2.0f, 2.0 + (1.0 - 2.0 / 3.5) * 0.8},
      {0.0f, 0.8},
      {7.9f, 7.9 + (1.0 - 7.9 / 8.0) * 0.3},
      {8.0f, 8.0},
      {11.5f, 11.5},
  };
  for (const Case& c : cases) EXPECT_NEAR(CorrectedElapsedTime(c.t), c.corrected, 1e-6) << c.t;
  EXPECT_LT(CorrectedElapsedTime(3.4999f) - 3.4999f, 1e-4) << "just below 3.5 s almost nothing is added";

  // A mark reached exactly 3.5 s after the first pulse.
  TRunData run;
  // Record 35 lies at 87.5 ft and its pulse at 5.5 s. These figures are exact in binary, so the
  // elapsed time can land on 3.5 s itself; a hair less would give about 3.5 instead of 3.66875.
  run.Drums.push_back(AcceleratingDrum(200, 10.0f, 4, 25.0, 0.0));  // one record every 0.1 s
  TDragRaceData lane = Lane({87.5f});
  TDragRaceData* lanes[2] = {&lane, nullptr};
  CalcDragRaceData(nullptr, &run, lanes);
  EXPECT_NEAR(lane.Items[0].Time, 3.66875, 1e-5);
}

TEST(DragRace, ItemsByIndex) {
  TDragRaceData lane;
  lane.Resize(2);
  EXPECT_NE(lane.Item(1), nullptr);
  EXPECT_EQ(lane.Item(2), nullptr);
  EXPECT_EQ(lane.Item(-1), nullptr);
  // Both limits matter: index 3 is below the count but beyond the two items that exist.
  lane.Count = 5;  // a count beyond the marks held
  EXPECT_EQ(lane.Item(3), nullptr);
  lane.Item(0)->Set(1.5f, 99.0f);
  EXPECT_EQ(lane.Items[0].Time, 1.5f);
  EXPECT_EQ(lane.Items[0].Speed, 99.0f);
}
