// The sample runs shipped beside the program load, and each one's peak
// power, as the run-data library computes it from the drum pulses, is the
// simulator's within 1 %; for the free pulls that is the car's full-throttle
// power curve at its highest.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "Resource.h"
#include "SampleRuns.h"
#include "Solmet32.h"

namespace talmik7::sim {
namespace {

std::map<std::string, double> ReadPhysics(const std::string& path) {
  std::map<std::string, double> peaks;
  std::ifstream in(path);
  std::string name;
  double peak = 0.0;
  while (in >> name >> peak) peaks[name] = peak;
  return peaks;
}

TEST(SampleRuns, EachSamplesPeakPowerIsTheSimulatorsWithinOnePercent) {
  const std::string folder = std::string(TALMIK7_BIN_DIR) + "/" + kSampleFolderName;
  const auto physics = ReadPhysics(folder + "/" + kSamplePhysicsFile);
  ASSERT_EQ(physics.size(), SampleRuns().size()) << folder;
  InitSolmet32();
  for (const SampleRun& sample : SampleRuns()) {
    SCOPED_TRACE(sample.name);
    std::string path;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
      if (e.path().stem() == sample.name) path = e.path().string();
    }
    ASSERT_FALSE(path.empty());
    // A loaded run is saved as a load test.
    EXPECT_EQ(std::filesystem::path(path).extension(), sample.brakePercent > 0 ? ".dsf" : ".drf");
    const double simulated = physics.at(sample.name);
    if (sample.brakePercent == 0.0) {
      EXPECT_NEAR(simulated, sample.setup.PeakPullPower(), 0.005 * simulated);
    }

    // Raw, and with the graph's default smoothing.
    for (const std::int32_t smoothing : {0, 5}) {
      SCOPED_TRACE(smoothing);
      TDllData set;
      LoadDefaultUnits(set.Units);
      LoadCFs(set.CFs);
      set.SelectedCF = 1;  // SAE
      set.Smoothing = smoothing;
      auto run = std::make_unique<TRunData>();
      ASSERT_EQ(LoadFileData(path.c_str(), run.get(), &set.Units), 0);
      set.Runs.push_back(std::move(run));
      set.XChannelId = ChannelType::Time;
      CalculateData(&set);
      TRunData& r = *set.Runs.back();
      EXPECT_EQ(r.DrumCount(), static_cast<std::uint32_t>(sample.setup.drums));
      EXPECT_EQ(r.Title, sample.title);
      TChannel power;
      power.Id = ChannelType::Power;
      const TChannelTypeInfo* info = FindChannelType(ChannelType::Of(power.Id));
      power.UnitType = info ? info->unitType : 0;
      ASSERT_EQ(::CalcChannel(&set, &r, &power), 0);
      double peak = 0.0;
      for (float v : power.Values) {
        if (std::isfinite(v)) peak = std::max(peak, static_cast<double>(v));
      }
      EXPECT_NEAR(peak, simulated * r.CF, 0.01 * simulated * r.CF) << "correction factor " << r.CF;
      set.ClearRuns();
    }
  }
  FreeSolmet32();
}

}  // namespace
}  // namespace talmik7::sim
