// The correction-factor table and what its constants give in the formula
//   CF = (Pref / P)^pe * k * ((T + 273) / Tref)^te - m + add
// as the run-data library computes it for a run's weather.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "Resource.h"
#include "rundata/WeatherChannels.h"

namespace talmik7 {
namespace {

// The factor the calculations give a run with this air pressure (inHg, no
// vapour) and temperature (degrees Celsius).
double Apply(const TCorrectionFactor& cf, double pressure, double celsius) {
  TDllData set;
  set.CFs.push_back(std::make_unique<TCorrectionFactor>(cf));
  set.SelectedCF = 0;
  TRunData run;
  run.Barometer = pressure;
  run.VaporPressure = 0.0;
  run.AirTemp = celsius;
  return CalcCorrectionFactor(set, run);
}

TEST(CorrectionFactorsTest, SixFactorsWithTheirConstants) {
  TCFList cfs;
  LoadCFs(cfs);
  ASSERT_EQ(cfs.size(), 6u);
  struct Row {
    const char* name;
    double p, t, k, m, te, pe, add;
    int dry;
  };
  const Row rows[] = {
      {"Uncorrected", 1.0, 1.0, 1.0, 0, 0, 0, 0, 1},   {"SAE", 29.235, 298.0, 1.18, 0.18, 0.5, 1.0, 0, 1},
      {"DIN", 29.9139, 293.0, 1.0, 0, 0.5, 1.0, 0, 0}, {"EEC", 29.235, 298.0, 1.0, 0, 0.6, 1.2, 0, 1},
      {"STD", 29.92, 298.0, 1.0, 0, 0.5, 1.0, 0, 1},   {"JIS", 29.31, 298.0, 1.0, 0, 0.6, 1.2, 0, 1},
  };
  for (int i = 0; i < 6; ++i) {
    const TCorrectionFactor& cf = *cfs[i];
    EXPECT_EQ(cf.id, i);
    EXPECT_EQ(cf.name, rows[i].name);
    EXPECT_EQ(cf.refPressure, rows[i].p) << cf.name;
    EXPECT_EQ(cf.refTemperature, rows[i].t) << cf.name;
    EXPECT_EQ(cf.k, rows[i].k) << cf.name;
    EXPECT_EQ(cf.m, rows[i].m) << cf.name;
    EXPECT_EQ(cf.tempExponent, rows[i].te) << cf.name;
    EXPECT_EQ(cf.pressureExponent, rows[i].pe) << cf.name;
    EXPECT_EQ(cf.add, rows[i].add) << cf.name;
    EXPECT_EQ(cf.dry, rows[i].dry) << cf.name;
  }
}

TEST(CorrectionFactorsTest, FormulaValuesAtReferenceAndOtherWeather) {
  TCFList cfs;
  LoadCFs(cfs);
  EXPECT_NEAR(Apply(*cfs[1], 29.235, 25.0), 1.0, 1e-12);  // SAE
  EXPECT_NEAR(Apply(*cfs[3], 29.235, 25.0), 1.0, 1e-12);  // EEC
  EXPECT_NEAR(Apply(*cfs[3], 28.0, 25.0), std::pow(29.235 / 28.0, 1.2), 1e-12);
  for (double p : {20.0, 25.5, 29.92, 31.0}) {
    for (double t : {-10.0, 0.0, 25.0, 45.0}) EXPECT_EQ(Apply(*cfs[0], p, t), 1.0);
  }
  // SAE away from its reference: 1.18 * (29.235 / P) * ((T + 273) / 298)^0.5 - 0.18.
  EXPECT_NEAR(Apply(*cfs[1], 27.5, 35.0), 1.18 * (29.235 / 27.5) * std::sqrt(308.0 / 298.0) - 0.18, 1e-12);
  // At 19 inHg or below nothing is corrected.
  EXPECT_EQ(Apply(*cfs[1], 19.0, 25.0), 1.0);
}

TEST(CorrectionFactorsTest, LoadingAgainReplacesTheRecords) {
  TCFList cfs;
  LoadCFs(cfs);
  cfs[1]->k = 99.0;
  LoadCFs(cfs);
  ASSERT_EQ(cfs.size(), 6u);
  EXPECT_EQ(cfs[1]->k, 1.18);
  EXPECT_EQ(cfs[5]->name, "JIS");
}

}  // namespace
}  // namespace talmik7
