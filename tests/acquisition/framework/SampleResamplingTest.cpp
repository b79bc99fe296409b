// The one rule that puts an add-on source's samples onto the run file's grid.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "UserPrompt.h"
#include "framework/NullAcqSysType.h"
#include "framework/SampleResampling.h"

namespace talmik7 {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

// Each row traces one series through the resampler: half the smallest counted gap gives the
// interval, the interval the rate, and the rate the whole-millisecond spacing of the points. Point
// 0 has no sample before it, so it reads no value even when a sample lies at 0 ms.
TEST(SampleResampling, GridFromTheSmallestHalfGapAndPointsBetweenTheSamplesAround) {
  struct Case {
    const char* what;
    std::vector<TimedSample> samples;
    std::uint32_t dt, rate, spacing;
    std::vector<float> points;
  };
  // Worked rows: with gaps of 0 and 1 ms skipped, 200 ms gives 100, and the point at 100 ms is 3 +
  // 2 * 99 / 200 = 3.99. A 6 ms gap gives 3 ms, rate 334 and, cut to whole milliseconds, spacing
  // 2. The infinite sample at 40 ms blanks the points at 20 to 80 ms.
  const Case cases[] = {
      {"every 40 ms", {{0, 0}, {40, 4}, {80, 8}, {120, 6}}, 20, 50, 20, {kInf, 2, 4, 6, 8, 7, 6}},
      {"one sample", {{0, 3}}, 1000, 1, 1000, {kInf}},
      {"gaps of 0 and 1 ms are not counted", {{0, 1}, {0, 2}, {1, 3}, {201, 5}}, 100, 10, 100, {kInf, 3.99f, 4.99f}},
      {"an odd rate is rounded up", {{0, 0}, {6, 6}}, 3, 334, 2, {kInf, 2, 4, 6}},
      {"no value on either side",
       {{0, 1}, {40, kInf}, {80, 3}, {120, 5}},
       20,
       50,
       20,
       {kInf, kInf, kInf, kInf, kInf, 4, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ResampledChannel r = ResampleSamples(c.samples);
    EXPECT_EQ(r.intervalMs, c.dt);
    EXPECT_EQ(r.samplesPerSecond, c.rate);
    EXPECT_EQ(r.spacingMs, c.spacing);
    ASSERT_EQ(r.points.size(), c.points.size());
    // Equal infinities pass this comparison, so points without a value are checked too.
    for (std::size_t k = 0; k < c.points.size(); ++k) EXPECT_FLOAT_EQ(r.points[k], c.points[k]) << k;
    EXPECT_FALSE(r.capped);
  }
  EXPECT_TRUE(ResampleSamples({}).points.empty());
}

TEST(SampleResampling, ARecordingBeyondTheBlocksPointCountIsCut) {
  // 2 ms apart for 200 s: 100,001 points would be needed.
  std::vector<TimedSample> samples;
  for (std::uint32_t t = 0; t <= 200000; t += 2) samples.push_back({t, 1.0f});
  const ResampledChannel r = ResampleSamples(samples);
  EXPECT_EQ(r.spacingMs, 1u);
  EXPECT_EQ(r.points.size(), ResampledChannel::kMaxPoints);
  EXPECT_TRUE(r.capped);
  EXPECT_FLOAT_EQ(r.points.back(), 1.0f);

  // Written, the channel cut short is named to the operator with the time kept.
  platform::ScriptedPrompt prompts;
  NullAcqSysType system(nullptr);
  runfile::FloatHeader header;
  header.name = "RPM";
  WriteFloatChannel(system, header, r);
  // 65,535 points 1 ms apart end at 65.534 s, hence the 65.5 seconds in the text.
  ASSERT_EQ(prompts.Prompts().size(), 1u);
  EXPECT_EQ(prompts.Prompts()[0].text,
            "The channel \"RPM\" recorded more points than a run file holds for one channel (65,535): only its "
            "first 65.5 seconds were saved.");
  prompts.Clear();
  WriteFloatChannel(system, header, ResampleSamples({{0, 1.0f}, {40, 2.0f}}));
  EXPECT_TRUE(prompts.Prompts().empty());
}

TEST(SampleResampling, EveryBlockNameSaysItsSourceAndIsTakenOnce) {
  // Shared by all rows, so their order matters: the "~2" and "~3" endings arise only because the
  // earlier names are already taken.
  std::vector<std::string> taken;
  const struct {
    const char *mark, *name, *expected;
  } cases[] = {
      {"OBD-", "RPM", "OBD-RPM"},         {"T3-", "RPM", "T3-RPM"},           {"T3-", "Fuel Chg 1", "T3-Fuel Ch"},
      {"T3-", "Fuel Chg 2", "T3-Fuel~2"}, {"T3-", "Fuel Chg 3", "T3-Fuel~3"}, {"DP-", "", "DP-"},
  };
  for (const auto& c : cases) EXPECT_EQ(UniqueBlockName(c.mark, c.name, taken), c.expected) << c.name;
  EXPECT_EQ(taken.size(), std::size(cases));
}

}  // namespace
}  // namespace talmik7
