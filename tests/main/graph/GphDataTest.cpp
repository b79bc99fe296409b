// The graph's data set on runs written as run files byte by byte, loaded and
// computed by the run data library.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "Resource.h"
#include "RunFileBuilder.h"
#include "Solmet32.h"
#include "TempDir.h"
#include "graph/model/GphData.h"

using namespace talmik7;
using namespace talmik7::fixtures;

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr double kSeconds = 2.0;
constexpr int kSamples = 200;  // float samples at 100 per second

// A float channel "Level" that holds `low` for the first quarter, `high` for
// the last and ramps between.
std::vector<float> Plateaus(float low, float high) {
  std::vector<float> v(kSamples);
  for (int i = 0; i < kSamples; ++i) {
    const float f = std::clamp((i - kSamples / 4.0f) / (kSamples / 2.0f), 0.0f, 1.0f);
    v[static_cast<std::size_t>(i)] = low + (high - low) * f;
  }
  return v;
}

RunFileBuilder RunWith(std::vector<float> level, const std::string& title = "Run") {
  RunFileBuilder b = TypicalRun(kSeconds, 1, false, 0);
  b.title = title;
  b.AddBlock(FloatBlockFor("Level", 100.0, std::move(level)));
  return b;
}

// A view that writes down what the set tells it: "+n" a run added (n runs
// then), "-n" run n about to go, "=n" run n gone, "clear n" with n runs
// still there, "changed".
struct Recorder : TGraphObserver {
  explicit Recorder(TGphData& set) : set(set) { set.AddObserver(this); }
  ~Recorder() { set.RemoveObserver(this); }
  void RunAdded(void* sender) override {
    log.push_back("+" + std::to_string(set.NumRuns()));
    lastSender = sender;
    if (then) then();
  }
  void RunRemoving(int n) override { log.push_back("-" + std::to_string(n)); }
  void RunRemoved(int n) override { log.push_back("=" + std::to_string(n)); }
  void RunsClearing(void* sender) override {
    log.push_back("clear " + std::to_string(set.NumRuns()));
    lastSender = sender;
  }
  void DocumentChanged(const void* by) override {
    log.push_back("changed");
    lastSender = const_cast<void*>(by);
  }
  int Added() const {
    return static_cast<int>(std::count_if(log.begin(), log.end(), [](const std::string& e) { return e[0] == '+'; }));
  }
  TGphData& set;
  std::vector<std::string> log;
  void* lastSender = nullptr;
  std::function<void()> then;
};

class GphDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitSolmet32();
    LoadDefaultUnits(data.Units);
  }
  void TearDown() override {
    data.ClearRuns();
    FreeSolmet32();
  }

  std::string Write(const RunFileBuilder& b) { return b.WriteTo(dir.File("run" + std::to_string(files++) + ".drf")); }

  void Append(const RunFileBuilder& b) { ASSERT_EQ(data.LoadAndAppendRun(Write(b), this) & 0xFF, 0); }

  ChannelId IdOf(const std::string& name) const {
    for (const auto& c : data.Runs.at(0)->Channels)
      if (c->Name == name) return c->Id;
    ADD_FAILURE() << "no channel " << name;
    return ChannelType::None;
  }

  // X = time, the given ids in slots 0, 1, ...; then what the graph does
  // after its data request.
  void Calculate(const std::vector<ChannelId>& ids) {
    data.XChannelId = ChannelType::Time;
    data.SelectedIds.fill(ChannelType::None);
    for (std::size_t k = 0; k < ids.size(); ++k) data.SelectedIds[k] = ids[k];
    ASSERT_EQ(CalculateData(&data) & 0xFF, 0);
    for (int r = 0; r < data.NumRuns(); ++r) data.CalcRunRanges(r);
    data.CalcAxisRanges();
  }

  TChannel& Slot(int run, int k) { return *data.Runs.at(static_cast<std::size_t>(run))->Selected.at(k); }

  test::TempDir dir;
  int files = 0;
  TGphData data;
  Recorder view{data};
};

TEST_F(GphDataTest, AxisSpansEveryRunAndUnusedAxesSpanTheDefault) {
  Append(RunWith(Plateaus(0, 50)));
  Append(RunWith(Plateaus(-10, 20)));
  Calculate({IdOf("*Level")});

  EXPECT_FLOAT_EQ(Slot(0, 0).Max, 50);
  EXPECT_FLOAT_EQ(Slot(0, 0).Min, 0);
  EXPECT_FLOAT_EQ(Slot(1, 0).Min, -10);
  EXPECT_FLOAT_EQ(data.GetAxisMax(1), 50);
  EXPECT_FLOAT_EQ(data.GetAxisMin(1), -10);
  // X: the time of the points that have values.
  EXPECT_NEAR(data.GetAxisMin(0), 0, 0.05);
  EXPECT_NEAR(data.GetAxisMax(0), kSeconds, 0.1);
  for (int a = 2; a <= 6; ++a) {
    EXPECT_EQ(data.GetAxisMin(a), 0) << a;
    EXPECT_EQ(data.GetAxisMax(a), 100) << a;
  }
  EXPECT_EQ(data.MinSpan, 0.01f);
  EXPECT_EQ(data.GetAxisMax(7), 0);
  EXPECT_EQ(data.GetAxisMin(-1), 0);

  EXPECT_TRUE(data.IsAxisUsed(0));
  EXPECT_TRUE(data.IsAxisUsed(1));
  EXPECT_FALSE(data.IsAxisUsed(2));
  EXPECT_FALSE(data.IsAxisUsed(7));
  // The X channel alone uses no Y axis.
  Calculate({});
  EXPECT_FALSE(data.IsAxisUsed(0));
  EXPECT_FALSE(data.IsAxisUsed(1));
}

TEST_F(GphDataTest, ARunWithoutValuesSpansTheDefaultAndItsXChannel) {
  Append(RunWith(std::vector<float>(kSamples, -kInf)));
  Append(RunWith(std::vector<float>(kSamples, std::numeric_limits<float>::lowest())));
  Calculate({IdOf("*Level")});
  for (int r = 0; r < 2; ++r) {
    const TChannel& ch = Slot(r, 0);
    EXPECT_EQ(ch.Max, 100) << r;
    EXPECT_EQ(ch.Min, 0) << r;
    const TChannel& x = *data.Runs[static_cast<std::size_t>(r)]->XChannels.at(0);
    EXPECT_EQ(ch.XMax, x.Max) << r;
    EXPECT_EQ(ch.XMin, x.Min) << r;
    EXPECT_GT(ch.XMax, 1.0f);
  }
  EXPECT_EQ(data.GetAxisMin(1), 0);
  EXPECT_EQ(data.GetAxisMax(1), 100);
}

TEST_F(GphDataTest, AirFuelKeepsItsFixedRangeWhateverTheData) {
  RunFileBuilder b = RunWith(Plateaus(0, 50));
  // Air/fuel 12 then 15: value = 20 * r / 1000.
  std::vector<std::uint16_t> samples(60, 600);
  std::fill(samples.begin() + 30, samples.end(), 750);
  b.AddBlock(LoggedSensorBlock(kAirFuel, 1, 30.0, {0.0, 20.0}, 1000, samples));
  Append(b);
  Calculate({ChannelType::AirFuel, IdOf("*Level")});

  TChannel& af = Slot(0, 0);
  EXPECT_EQ(FixedMin(af), 10);
  EXPECT_EQ(FixedMax(af), 18);
  EXPECT_EQ(af.Max, 18);
  EXPECT_EQ(af.Min, 10);
  EXPECT_EQ(data.GetAxisMin(1), 10);
  EXPECT_EQ(data.GetAxisMax(1), 18);
  // The other axis follows its data.
  EXPECT_FLOAT_EQ(data.GetAxisMax(2), 50);
  // A float channel without display limits brings no fixed range.
  EXPECT_FALSE(TGphData::ValidFloat(FixedMin(Slot(0, 1))));
  EXPECT_FALSE(TGphData::ValidFloat(FixedMax(Slot(0, 1))));
}

TEST_F(GphDataTest, RangesCountOnlyTheSelectedGear) {
  std::vector<float> ramp(kSamples);
  for (int i = 0; i < kSamples; ++i) ramp[static_cast<std::size_t>(i)] = static_cast<float>(i);
  Append(RunWith(ramp));
  Calculate({IdOf("*Level")});
  TChannel& ch = Slot(0, 0);
  const float fullMax = ch.Max;

  // Two gears; the last point of each belongs to it.
  auto gears = std::make_shared<TGears>();
  gears->Count = 2;
  gears->Ratio = {1.0f, 1.0f};
  gears->Gear = {2, 3};
  gears->Start = {0, 40};
  gears->End = {39, 60};
  gears->SelectedGear = 1;
  ch.Gears = gears;
  data.CalcRunRanges(0, true);
  EXPECT_EQ(ch.Min, ch.Values[40]);
  EXPECT_EQ(ch.Max, ch.Values[60]);
  EXPECT_EQ(ch.XMin, ch.XValues[40]);
  EXPECT_EQ(ch.XMax, ch.XValues[60]);
  EXPECT_LT(ch.Max, fullMax);

  // A selected gear beyond the count leaves the ranges as they are.
  gears->SelectedGear = 2;
  ch.Max = 1234;
  data.CalcRunRanges(0);
  EXPECT_EQ(ch.Max, 1234);
  // So do run indexes out of range.
  data.CalcRunRanges(1);
  data.CalcRunRanges(-1);
}

TEST_F(GphDataTest, ZeroAxisAndSmallestSpan) {
  Append(RunWith(std::vector<float>(kSamples, 0.0f)));
  Append(RunWith(Plateaus(1, 2)));
  Calculate({IdOf("*Level")});
  data.CalcAxisRanges();
  EXPECT_EQ(data.GetAxisMin(1), 0);
  EXPECT_EQ(data.GetAxisMax(1), 2);

  // One run: an axis whose data is exactly 0..0 spans 0..100.
  ASSERT_TRUE(data.DeleteRun(1));
  data.CalcAxisRanges();
  EXPECT_EQ(data.GetAxisMin(1), 0);
  EXPECT_EQ(data.GetAxisMax(1), 100);

  struct Case {
    double spacing;
    float minSpan;
  };
  for (const Case c : {Case{0.0, 0.01f}, Case{0.05, 0.05f}, Case{std::nan(""), 0.01f}, Case{1e300, 0.01f}}) {
    Slot(0, 0).PointSpacing = c.spacing;
    data.CalcAxisRanges();
    EXPECT_EQ(data.MinSpan, c.minSpan) << c.spacing;
  }
}

TEST_F(GphDataTest, DeleteRunKeepsTheOrder) {
  for (const char* title : {"first", "second", "third"}) Append(RunWith(Plateaus(0, 1), title));
  ASSERT_EQ(data.GetNumRuns(), 3);
  EXPECT_FALSE(data.DeleteRun(3));
  EXPECT_FALSE(data.DeleteRun(-1));
  EXPECT_EQ(data.NumRuns(), 3);
  EXPECT_TRUE(data.DeleteRun(1));
  ASSERT_EQ(data.NumRuns(), 2);
  EXPECT_EQ(data.Runs[0]->Title, "first");
  EXPECT_EQ(data.Runs[1]->Title, "third");

  EXPECT_EQ(data.GetRunPen(1, 5), &data.Runs[1]->Pens[5]);
  EXPECT_EQ(data.GetRunPen(1, 6), nullptr);
  EXPECT_EQ(data.GetRunPen(2, 0), nullptr);
  EXPECT_GT(data.NumChan(1), 0);
  EXPECT_EQ(data.NumChan(2), 0);
  EXPECT_EQ(data.NumPoints(2, 0), 0);
  EXPECT_EQ(data.GetChannelAxis(0, 99), -1);
}

TEST_F(GphDataTest, AppendContractHoldsTwelveRuns) {
  const std::string path = Write(RunWith(Plateaus(0, 1)));
  for (int i = 0; i < TGphData::kMaxRuns; ++i) ASSERT_EQ(data.LoadAndAppendRun(path, this), 0) << i;
  EXPECT_EQ(view.Added(), 12);
  EXPECT_EQ(view.lastSender, this);
  EXPECT_EQ(data.LoadAndAppendRun(path, this), TGphData::kRunLimitReached);
  EXPECT_FALSE(data.AppendRun(std::make_unique<TRunData>(), this));
  EXPECT_EQ(data.NumRuns(), 12);
  EXPECT_EQ(view.Added(), 12);
}

TEST_F(GphDataTest, AFailedLoadLeavesTheSetUnchanged) {
  Append(RunWith(Plateaus(0, 1)));
  const std::string text = dir.File("notes.txt");
  test::WriteFile(text, std::vector<std::uint8_t>{'h', 'e', 'l', 'l', 'o', '\n'});
  EXPECT_EQ(data.LoadAndAppendRun(text, this), SolmetResult::NotRunFile);
  EXPECT_EQ(data.LoadAndAppendRun(dir.File("missing.drf"), this), SolmetResult::CannotOpen);
  EXPECT_EQ(data.NumRuns(), 1);
  EXPECT_EQ(view.Added(), 1);
}

// Several paths at once give what appending them one by one gives: the
// same result per path, the same runs in the same order, a failed file
// taking no room, and nothing loaded once the set is full.
TEST_F(GphDataTest, AppendingSeveralRunsAtOnceMatchesOneByOne) {
  const std::string text = dir.File("notes.txt");
  test::WriteFile(text, std::vector<std::uint8_t>{'h', 'e', 'l', 'l', 'o', '\n'});
  std::vector<std::string> paths;
  for (int i = 0; i < 14; ++i) {
    if (i == 2) paths.push_back(text);
    if (i == 5) paths.push_back(dir.File("missing.drf"));
    paths.push_back(Write(RunWith(Plateaus(0, 1 + i), "run " + std::to_string(i))));
  }
  auto titles = [](const TGphData& d) {
    std::vector<std::string> t;
    for (const auto& r : d.Runs) t.push_back(r->Title);
    return t;
  };
  for (int held : {0, 3}) {
    TGphData one, many;
    for (TGphData* d : {&one, &many}) {
      LoadDefaultUnits(d->Units);
      for (int i = 0; i < held; ++i) ASSERT_EQ(d->LoadAndAppendRun(paths.back(), this), 0);
    }
    std::vector<int> oneByOne;
    for (const std::string& p : paths) oneByOne.push_back(one.LoadAndAppendRun(p, this));
    Recorder manyView(many);
    EXPECT_EQ(many.LoadAndAppendRuns(paths, this), oneByOne) << held;
    EXPECT_EQ(manyView.Added(), TGphData::kMaxRuns - held);
    EXPECT_EQ(titles(many), titles(one));
    EXPECT_EQ(oneByOne[2], SolmetResult::NotRunFile);
    EXPECT_EQ(oneByOne.back(), TGphData::kRunLimitReached);
    for (std::size_t r = 0; r < many.Runs.size(); ++r)
      EXPECT_EQ(many.Runs[r]->Floats.at(0)->Values, one.Runs[r]->Floats.at(0)->Values) << r;
  }
}

TEST_F(GphDataTest, ClearRunsNotifiesWhileTheRunsExist) {
  Append(RunWith(Plateaus(0, 1)));
  Append(RunWith(Plateaus(0, 1)));
  view.log.clear();
  data.ClearRuns();
  EXPECT_EQ(view.log, std::vector<std::string>{"clear 2"});
  EXPECT_EQ(view.lastSender, &data);
  EXPECT_EQ(data.NumRuns(), 0);
  // Without a view nothing is told; an empty set stays empty and its colour
  // slots are all free again.
  data.RemoveObserver(&view);
  data.ClearRuns();
  EXPECT_EQ(data.NumRuns(), 0);
  for (int s = 0; s < TGphData::kSlots; ++s) EXPECT_TRUE(data.ColorAvailable(s)) << s;
}

// Any number of views: each told of every change in the order they came; a
// view that goes while it is told is not told again; a deletion that is
// refused tells nobody.
TEST_F(GphDataTest, EveryViewLearnsOfRunsAddedRemovedAndChanges) {
  Recorder second(data);
  Recorder third(data);
  data.AddObserver(&second);  // twice: still once
  EXPECT_EQ(data.ObserverCount(), 3);
  third.then = [&] { data.RemoveObserver(&third); };
  Append(RunWith(Plateaus(0, 1), "a"));
  Append(RunWith(Plateaus(0, 1), "b"));
  EXPECT_EQ(data.ObserverCount(), 2);
  EXPECT_EQ(third.log, std::vector<std::string>{"+1"});
  EXPECT_FALSE(data.DeleteRun(2));
  ASSERT_TRUE(data.DeleteRun(0));
  data.NotifyChanged(&second);
  const std::vector<std::string> expected{"+1", "+2", "-0", "=0", "changed"};
  EXPECT_EQ(view.log, expected);
  EXPECT_EQ(second.log, expected);
  EXPECT_EQ(second.lastSender, &second);
  // Run b kept its slot 1; slot 0 is free for the next run.
  EXPECT_EQ(data.Runs[0]->Pens[0].Color, 1u);
  EXPECT_TRUE(data.ColorAvailable(0));
  EXPECT_FALSE(data.ColorAvailable(1));
  Append(RunWith(Plateaus(0, 1), "c"));
  EXPECT_EQ(data.Runs[1]->Pens[5].Color, 0u);
}

// What every view draws from, changed through the set: each change tells
// every view once with who changed it; the same values tell nobody.
TEST_F(GphDataTest, ChangesToWhatViewsDrawFromTellEveryView) {
  Recorder second(data);
  int by = 0;
  const auto changes = [&] { return std::count(second.log.begin(), second.log.end(), "changed"); };
  const std::vector<std::pair<const char*, std::function<void()>>> cases{
      {"slot colours",
       [&] {
         data.SetSlotLook(3, {0x112233, 0x445566}, {1, 2}, &by);
       }},
      {"all slots",
       [&] {
         auto c = data.LineColors;
         c[0][1] = 0x010203;
         data.SetSlotLooks(c, data.LineStyles, &by);
       }},
      {"axis channels",
       [&] {
         data.SetAxisChannels({ChannelType::Time, ChannelType::Speed, ChannelType::RPM}, &by);
       }},
      {"graph label", [&] { data.SetIDLabel(1, "Rear", &by); }},
  };
  for (const auto& [name, change] : cases) {
    SCOPED_TRACE(name);
    const auto before = changes();
    change();
    EXPECT_EQ(changes(), before + 1);
    EXPECT_EQ(second.lastSender, &by);
    change();  // the same values again
    EXPECT_EQ(changes(), before + 1);
  }
  EXPECT_EQ(data.LineColors[3], (std::array<TColor, 2>{0x112233, 0x445566}));
  EXPECT_EQ(data.LineStyles[3], (std::array<std::uint8_t, 2>{1, 2}));
  EXPECT_EQ(data.XChannelId, ChannelId(1));
  EXPECT_EQ(data.SelectedIds[0], ChannelId(2));
  EXPECT_EQ(data.SelectedIds[1], ChannelId(3));
  EXPECT_EQ(data.IDLabels[1], "Rear");
  // Out of range: nothing changes, nobody is told.
  const auto before = changes();
  data.SetSlotLook(TGphData::kSlots, {1, 1}, {1, 1}, &by);
  data.SetIDLabel(3, "x", &by);
  EXPECT_EQ(changes(), before);
}

TEST(GphDataValidFloat, OnlyFiniteValuesAreValid) {
  EXPECT_TRUE(TGphData::ValidFloat(0.0f));
  EXPECT_TRUE(TGphData::ValidFloat(-3.4028235e38f));
  EXPECT_FALSE(TGphData::ValidFloat(std::numeric_limits<float>::quiet_NaN()));
  EXPECT_FALSE(TGphData::ValidFloat(kInf));
  EXPECT_FALSE(TGphData::ValidFloat(-kInf));
}

}  // namespace
