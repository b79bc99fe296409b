// Every value of every channel of a hostile but loadable file is a number or
// the no-value marker, never +infinity (beyond the marked points of a run
// under load) or NaN; a file whose times cannot be laid out is refused.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "OldRunFileBuilders.h"
#include "Registry.h"
#include "ReliabilityHelpers.h"
#include "Resource.h"
#include "RunFileBuilder.h"
#include "rundata/SolmetOptions.h"
#include "rundata/SolmetTest.h"

namespace talmik7 {
namespace {

using namespace fixtures;
using namespace runfile;

// Runs deliberately extreme files through the channel calculations. The tests only build bytes;
// ComputeEverything loads them, and ExpectNumbersOrNoValue judges each result.
class ChannelValues : public test::SolmetTest {
 protected:
  // The options are set before the test body loads anything, so both the load and the calculation
  // see them.
  void SetUp() override {
    SolmetTest::SetUp();
    platform::Registry r(platform::Hive::CurrentUser);
    r.OpenKey(kSolmetKeyA, true);
    r.WriteInteger("Show Complete List", 1);
    SolmetOptions().ShowInternalChannels = true;
    SolmetOptions().ClutchPower = true;
  }

  // Negative infinity is the no-value marker and passes on every channel. NaN fails because it is
  // neither finite nor equal to anything. Counting the bad values gives one failure per channel
  // instead of one per point.
  static void ExpectNumbersOrNoValue(const TRunData& run, const TChannel& ch, const char* how) {
    const ChannelId type = ChannelType::Of(ch.Id);
    // Positive infinity is allowed only on these three drum channels, and only when the run has a
    // nonzero LoadKind.
    const bool marker = run.LoadKind != 0 && (type == ChannelType::DrumForce || type == ChannelType::DrumPower ||
                                              type == ChannelType::DrumTorque);
    int bad = 0;
    for (float v : ch.Values)
      if (!(std::isfinite(v) || v == -std::numeric_limits<float>::infinity() ||
            (marker && v == std::numeric_limits<float>::infinity())))
        ++bad;
    EXPECT_EQ(bad, 0) << ch.Name << " " << how;
  }

  // Loads the file and computes every channel, alone in internal units and
  // all together in display units with smoothing.
  void ComputeEverything(const std::vector<std::uint8_t>& bytes) {
    const std::string path = Write(bytes, "hostile.drf");
    TDllData set;
    LoadDefaultUnits(set.Units);
    LoadCFs(set.CFs);
    auto run = std::make_unique<TRunData>();
    // A refused file has to stop here; otherwise the loops below could pass with no channels to
    // check.
    ASSERT_EQ(LoadFileData(path.c_str(), run.get(), &set.Units), 0);
    for (auto& ch : run->Channels) {
      CalcChannel(nullptr, run.get(), ch.get());
      ExpectNumbersOrNoValue(*run, *ch, "alone");
    }
    set.Smoothing = 5;
    set.SelectedCF = 1;
    set.XChannelId = ChannelType::RPM;
    // Stops at the shorter of the two lists, so a run with few channels leaves the remaining slots
    // as they were.
    for (std::size_t k = 0; k < set.SelectedIds.size() && k < run->Channels.size(); ++k)
      set.SelectedIds[k] = run->Channels[k]->Id;
    // The set owns the run from here on; `run` is null afterwards, so the last loop goes through
    // set.Runs[0].
    set.Runs.push_back(std::move(run));
    CalculateData(&set);
    for (auto& ch : set.Runs[0]->Channels) ExpectNumbersOrNoValue(*set.Runs[0], *ch, "smoothed in a set");
  }
};

TEST_F(ChannelValues, DrumsOfAbsurdSizeGiveNoInfiniteOrNaNValues) {
  struct Case {
    const char* what;
    double circumference;
    double inertia1;
  };
  // Both values are ordinary doubles. 1e-40 lies below the smallest normal float, and 1e36 still
  // fits a float (limit about 3.4e38), so there it is the products that overflow.
  const Case cases[] = {
      {"a drum of almost no circumference (speed near 0, gear beyond any float)", 1e-40, 12.5},
      {"a drum of absurd inertia (force, power and torque beyond any float)", 9.4, 1e36},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DrumRecord record = TypicalDrumRecord();
    record.circumference = c.circumference;
    record.inertia1 = c.inertia1;
    RunFileBuilder b;
    b.AddBlock(WeatherBlock(kAirTemperature, 25.0));
    std::vector<std::uint32_t> ticks;
    // The intervals shrink from 9000 to 3100 ticks, so the drum speeds up over the whole run.
    for (int i = 0; i < 60; ++i) ticks.push_back(9000 - i * 100);
    b.AddBlock(DrumBlockFor(record, 1, 1e-6, ticks));
    b.AddBlock(RPMBlockFor(720, 1, 1e-6, std::vector<std::uint32_t>(60, 20000)));
    ComputeEverything(b.Build());
  }
}

TEST_F(ChannelValues, SmoothedM301SignalsOfHugeSamplesStayNumbers) {
  M301File m;
  std::vector<std::uint64_t> micros;
  for (int i = 0; i < 40; ++i) micros.push_back(1000 + i * 25000);
  m.drum = M301DrumRecords(micros);
  m.signalText = "NUM_SIGS 1\r\nSIGNAL Boost\r\nINTERVAL 0.02\r\nDATA\r\n";
  // Each sample fits a float, but neighbours differ by 6e37, and dividing that by the 0.02
  // interval gives 3e39, beyond the float limit.
  for (int i = 0; i < 200; ++i) m.signalValues.push_back(i % 2 ? 3e37f : -3e37f);
  ComputeEverything(m.Build());
}

TEST_F(ChannelValues, ATimeBaseBeyondAnyChannelValueIsRefusedAsDamaged) {
  // A float block whose last time is 2e41 s.
  RunFileBuilder b;
  b.AddBlock(DrumBlockFor(TypicalDrumRecord(), 1, 1e-6, std::vector<std::uint32_t>(40, 6250)));
  // The second argument acts as a rate: the third sample falls at 2 / 1e-41 = 2e41 s, past the
  // largest float.
  b.AddBlock(FloatBlockFor("Late", 1e-41, {1.0f, 2.0f, 3.0f}));
  const std::string path = Write(b.Build(), "late.drf");
  test::Loaded l = test::LoadRun(path);
  EXPECT_EQ(l.result, SolmetResult::BadBlock);
  EXPECT_EQ(l.run->Points, 0u);

  // A long but possible run still loads.
  RunFileBuilder longRun;
  // The same three samples at 0.001 end at 2 / 0.001 = 2000 s, which a float holds easily.
  longRun.AddBlock(FloatBlockFor("Slow", 0.001, {1.0f, 2.0f, 3.0f}));
  EXPECT_EQ(test::LoadRun(Write(longRun.Build(), "slow.drf")).result, 0);
}

}  // namespace
}  // namespace talmik7
