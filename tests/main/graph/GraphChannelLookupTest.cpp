// The graph's channels by identity (id and key), the recalculation it asks of
// its owner, and the line styles given by number.
#include <gtest/gtest.h>

#include <QAction>
#include <memory>
#include <string>
#include <vector>

#include "GraphTestSupport.h"
#include "graph/view/RVGraph.h"

namespace talmik7 {
namespace {

// The id and key one test channel is to carry. Both are free to repeat, so a run can hold
// look-alike channels that differ only by position.
struct ChannelShape {
  ChannelId id;
  int key;
};

// Channels stand in the order of `shapes`, so a test can name the expected channel by its index in
// that list.
std::unique_ptr<TRunData> RunWith(const std::vector<ChannelShape>& shapes) {
  auto run = std::make_unique<TRunData>();
  run->FileName = "lookup.drf";
  for (const ChannelShape& s : shapes) {
    TChannel* ch = run->Channels[run->AddChannel(ChannelType::Of(s.id), 0, "c")].get();
    // AddChannel is given only what ChannelType::Of makes of the id, so the exact id, such as
    // Make(Power, 1), is written afterwards along with the key.
    ch->Id = s.id;
    ch->Key = s.key;
  }
  return run;
}

class GraphChannelLookupTest : public ::testing::Test {
 protected:
  // The application object comes before the graph.
  struct App {
    App() { test::EnsureApplication(); }
  } app_;
  TGphData model_;
  // Members are destroyed in reverse order, so the graph, which is handed a reference to model_,
  // goes before the model and the application.
  TRVGraph g_{nullptr, model_};
};

TEST_F(GraphChannelLookupTest, ChannelByIdTakesTheFirstWithBothIdAndKey) {
  // Key 5 with Power matches both index 1 and index 3, and the first must win. The second power id
  // with key 0 must give index 4, not the plain Power channel at index 0.
  const ChannelId secondPower = ChannelType::Make(ChannelType::Power, 1);
  auto run = RunWith({{ChannelType::Power, 0},
                      {ChannelType::Power, 5},
                      {ChannelType::Torque, 5},
                      {ChannelType::Power, 5},
                      {secondPower, 0}});
  const struct {
    int key;
    ChannelId id;
    int index;  // -1: none
  } cases[] = {
      {0, ChannelType::Power, 0},  {5, ChannelType::Power, 1},   {5, ChannelType::Torque, 2}, {0, secondPower, 4},
      {7, ChannelType::Power, -1}, {0, ChannelType::Torque, -1}, {5, secondPower, -1},
  };
  for (const auto& c : cases) {
    // Pointers are compared rather than contents, since channels 1 and 3 carry the same id and key
    // and only the address tells them apart.
    TChannel* want = c.index < 0 ? nullptr : run->Channels[static_cast<std::size_t>(c.index)].get();
    EXPECT_EQ(g_.ChannelByID(run.get(), c.key, c.id), want) << "key " << c.key << " id " << c.id.Value();
  }
  EXPECT_EQ(g_.ChannelByID(nullptr, 0, ChannelType::Power), nullptr);
  // A new channel carries key 0 until someone gives it one.
  EXPECT_EQ(TChannel().Key, 0);
}

// A miss makes GetChannel call the owner's handler once. It then takes the last channel that was
// added and stamps the wanted key and id on it, so that the next lookup finds it.
TEST_F(GraphChannelLookupTest, GetChannelAsksTheOwnerOnlyForAMissingChannel) {
  // What the owner's recalculation does to the run: add channels with so many
  // gear segments each (none: add nothing).
  const struct {
    const char* what;
    bool handler;
    std::vector<std::uint32_t> added;  // gear counts of the channels added
    bool found;
    // Gear index 1 is selected as soon as there is more than one gear, otherwise 0. Three gears
    // therefore give 1, not the last index 2.
    std::uint32_t gear;
  } cases[] = {
      {"one channel of three gears", true, {3}, true, 1},
      {"one channel of one gear", true, {1}, true, 0},
      {"two channels: the last", true, {1, 2}, true, 1},
      {"nothing added", true, {}, false, 0},
      {"no owner", false, {}, false, 0},
  };
  const ChannelId id = ChannelType::Make(ChannelType::AirFuel, 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The run already has this id, but with key 0. Asking for key 3 must still count as a miss,
    // and when nothing is added that near match must not be returned.
    auto run = RunWith({{ChannelType::Power, 0}, {id, 0}});
    int requests = 0;
    // The handler of the previous row refers to that row's locals, so it is dropped before
    // anything can call it; the "no owner" row also relies on this.
    g_.SetOnRequestData(nullptr);
    if (c.handler) {
      g_.SetOnRequestData([&](QObject* sender) {
        EXPECT_EQ(sender, &g_);
        ++requests;
        for (std::uint32_t gears : c.added) {
          // Added as Speed on purpose: the id checked below can only come from GetChannel.
          TChannel* ch = run->Channels[run->AddChannel(ChannelType::Speed, 0, "added")].get();
          ch->ResetGears(gears);
        }
      });
    }
    TChannel* got = g_.GetChannel(run.get(), 3, id);
    EXPECT_EQ(requests, c.handler ? 1 : 0);
    if (!c.found) {
      EXPECT_EQ(got, nullptr);
      continue;
    }
    ASSERT_EQ(got, run->Channels.back().get());
    EXPECT_EQ(got->Key, 3);
    EXPECT_EQ(got->Id, id);
    EXPECT_EQ(got->Gears->SelectedGear, c.gear);
    // Asked again, it is there: no second recalculation.
    EXPECT_EQ(g_.GetChannel(run.get(), 3, id), got);
    EXPECT_EQ(requests, 1);
  }
}

TEST_F(GraphChannelLookupTest, OwnerIsAskedToRecalculateWhereTheDataSetChanges) {
  TGphData& data = *g_.GetData();
  int requests = 0;
  // This handler counts but adds no channel, so a request for a missing channel stays a miss.
  g_.SetOnRequestData([&](QObject*) { ++requests; });
  auto run = RunWith({{ChannelType::Power, 0}});
  // The first step moves the run into the data set. The plain pointer stays good until the last
  // step clears the runs, so the order of the steps matters.
  TRunData* held = run.get();
  // The three lists run in parallel, and a menu entry's number is its position in them: pick(2)
  // chooses Torque.
  data.DistinctIds = {ChannelType::None, ChannelType::Power, ChannelType::Torque};
  data.ChannelNames = {"None", "Power", "Torque"};
  data.ChannelShortNames = {"NONE", "POWER", "TORQUE"};
  for (auto& axis : data.Graphable) axis.assign(3, 1);
  // Picks entry `i` from the channel menu of Y axis 1.
  const auto pick = [&](int i) {
    // The axis is set before the menu is built, because the triggered action acts on the axis
    // chosen here.
    g_.SetMenuAxis(1);
    g_.initAxisMenus();
    g_.AxisMenuActions().at(static_cast<std::size_t>(i))->trigger();
  };
  const struct {
    const char* what;
    std::function<void()> step;
    int more;
  } steps[] = {
      {"a run appended", [&] { ASSERT_TRUE(data.AppendRun(std::move(run), &g_)); }, 1},
      {"a new channel for an axis", [&] { pick(2); }, 1},
      {"the same channel again", [&] { pick(2); }, 0},
      {"a channel the run has", [&] { g_.GetChannel(held, 0, ChannelType::Power); }, 0},
      {"a channel the run lacks", [&] { g_.GetChannel(held, 9, ChannelType::Power); }, 1},
      {"the runs cleared", [&] { data.ClearRuns(); }, 1},
  };
  for (const auto& s : steps) {
    const int before = requests;
    s.step();
    EXPECT_EQ(requests - before, s.more) << s.what;
  }
}

TEST_F(GraphChannelLookupTest, PenStateNumbersStandForLineStyles) {
  auto other = RunWith({});
  ASSERT_TRUE(g_.GetData()->AppendRun(RunWith({}), &g_));
  ASSERT_TRUE(g_.GetData()->AppendRun(std::move(other), &g_));
  const struct {
    int style;
    std::int32_t pen;
  } cases[] = {
      {-1, TPen::psSolid}, {0, TPen::psSolid},       {1, TPen::psSolid},   {2, TPen::psSolid},
      {3, TPen::psDash},   {4, TPen::psDot},         {5, TPen::psDashDot}, {6, TPen::psDashDotDot},
      {7, TPen::psClear},  {8, TPen::psInsideFrame}, {9, TPen::psSolid},   {1000, TPen::psSolid},
  };
  for (const auto& c : cases) {
    // All six pens start as dots, so a number that stands for a solid line shows as a change and a
    // write to a neighbouring pen is noticed.
    for (int k = 0; k < 6; ++k) g_.GetDataPen(1, k)->Style = TPen::psDot;
    g_.SetPenState(1, 4, c.style);
    EXPECT_EQ(g_.GetDataPen(1, 4)->Style, c.pen) << "style " << c.style;
    // Only that pen of that run changes.
    EXPECT_EQ(g_.GetDataPen(1, 3)->Style, TPen::psDot);
    EXPECT_EQ(g_.GetDataPen(0, 4)->Style, TPen::psSolid);
  }
  // Pens and runs that do not exist are left alone.
  for (const auto& [run, k] : {std::pair{2, 0}, std::pair{-1, 0}, std::pair{0, 6}, std::pair{0, -1}}) {
    // The pairs lie just outside the two runs and six pens on either side. Style 4 means dots, so
    // a stray write to run 0 would break the solid check that follows.
    g_.SetPenState(run, k, 4);
  }
  for (int k = 0; k < 6; ++k) EXPECT_EQ(g_.GetDataPen(0, k)->Style, TPen::psSolid);
}

}  // namespace
}  // namespace talmik7
