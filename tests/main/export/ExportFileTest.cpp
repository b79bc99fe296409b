// What leaves the program: the numbers as printf writes them, the conditions
// line of a run, and the exported file, which is either the whole new text
// or the file as it was, whatever call fails.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "ExportTestSupport.h"
#include "TempDir.h"
#include "WriteFaults.h"
#include "export/ExportConditions.h"
#include "export/ExportText.h"

namespace talmik7 {
namespace {

std::string Printf(float v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%4.*f", decimals, static_cast<double>(v));
  return buf;
}

TEST(ExportFile, NumbersAreWrittenAsPrintfWritesThem) {
  const struct {
    float v;
    int decimals;
    const char* text;
  } cases[] = {{3.14159f, 2, "3.14"},
               {2.5f, 4, "2.5000"},
               {0.5f, 2, "0.50"},
               {0.125f, 2, "0.12"},
               {0.375f, 2, "0.38"},
               {-0.001f, 2, "-0.00"},
               {-2.5f, 3, "-2.500"},
               {0.0f, 2, "0.00"},
               {12345.6789f, 4, "12345.6787"},
               {1e20f, 2, "100000002004087734272.00"}};
  for (const auto& c : cases) {
    std::string out;
    AppendFixed(out, c.v, c.decimals);
    EXPECT_EQ(out, c.text) << c.v;
  }
  // Any float, any of the decimals a step gives: the same text as printf.
  std::uint32_t seed = 777;
  for (int i = 0; i < 20000; ++i) {
    seed = seed * 1664525u + 1013904223u;
    const float scale = std::ldexp(1.0f, static_cast<int>(seed % 40) - 20);
    const float v = static_cast<float>(static_cast<std::int32_t>(seed)) / 2147483648.0f * scale * 1000.0f;
    for (int d = 2; d <= 4; ++d) {
      std::string out;
      AppendFixed(out, v, d);
      ASSERT_EQ(out, Printf(v, d)) << v << " with " << d;
    }
  }
}

TEST(ExportFile, ConditionsLineOfARun) {
  auto data = test::MakeDataSet({test::RunShape{}});
  for (int t = 0; t <= 12; ++t) {
    auto u = std::make_unique<TUnit>();
    u->type = t;
    u->shortName = t == 11 ? "deg" : t == 12 ? "inHg" : "";
    data->Units.push_back(std::move(u));
  }
  TRunData& run = *data->Runs.front();
  run.FileName = "run_001.drf";
  run.AirTempDisplay = 25.0;
  run.BarometerDisplay = 29.92;
  run.HumidityDisplay = 45.3;
  run.CF = 1.02;
  EXPECT_EQ(ExportConditionsLine(run, *data, "SAE"),
            "run_001.drf: 25.00 deg 29.92 inHg Humidity: 45 % SAE: 1.02 Average Gear Ratio: N/A");
  run.XChannels.front()->Gears->Ratio = {2.456f};
  EXPECT_EQ(ExportConditionsLine(run, *data, " "),
            "run_001.drf: 25.00 deg 29.92 inHg Humidity: 45 %  : 1.02 Average Gear Ratio: 2.46");
  // A weather value the file does not hold is written as absent, never as a number.
  run.Flags |= TRunData::kFlagNoBarometer | TRunData::kFlagNoHumidity;
  EXPECT_EQ(ExportConditionsLine(run, *data, "SAE"),
            "run_001.drf: 25.00 deg -- inHg Humidity: -- % SAE: 1.02 Average Gear Ratio: 2.46");
  // A factor that lacks one of its inputs is not computed, and says which.
  run.CF = 1.0;
  run.CFLacks = TRunData::kFlagNoBarometer;
  EXPECT_EQ(ExportConditionsLine(run, *data, "SAE"),
            "run_001.drf: 25.00 deg -- inHg Humidity: -- % SAE: -- (no Pressure) Average Gear Ratio: 2.46");
}

TEST(ExportFile, AFailedWriteLeavesTheFileAsItWasAndNamesIt) {
  test::TempDir dir;
  const std::string text = "Quendal Research Inc.\t\r\nRun Name: a.drf\t\r\n\t2000.00\t112.40\t\r\n";
  test::WriteFaultWalk walk;
  walk.target = dir.File("table.txt");
  walk.setUp = [&] { test::WriteFile(walk.target, std::string("the table of yesterday\r\n")); };
  walk.operation = [&] {
    std::string error;
    const bool saved = SaveExportText(walk.target, text, error);
    if (!saved) {
      EXPECT_NE(error.find("Cannot create file " + walk.target + ": "), std::string::npos) << error;
    }
    return saved;
  };
  EXPECT_GT(walk.Run(), 5);
  // And where no file was before, a failure leaves none.
  walk.setUp = [&] { std::remove(walk.target.c_str()); };
  walk.Run();

  std::string error;
  EXPECT_FALSE(SaveExportText(dir.File("no such folder/table.txt"), text, error));
  EXPECT_NE(error.find("no such folder/table.txt"), std::string::npos);
}

}  // namespace
}  // namespace talmik7
