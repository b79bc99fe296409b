#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "AcqSystem.h"
#include "ByteIO.h"
#include "FTFixture.h"
#include "Graphinfo.h"
#include "RunFileBuilder.h"
#include "Solmet32.h"
#include "framework/AcqSystemFactory.h"
#include "framework/AcqSystemList.h"
#include "rundata/SolmetOptions.h"

using namespace talmik7;
using test::FTFixture;

namespace {

constexpr float kNone = -std::numeric_limits<float>::infinity();

std::vector<FTSample> SamplesOf(const std::vector<float>& values) {
  std::vector<FTSample> s;
  for (float v : values) s.push_back(FTSample{-1.0f, v});
  return s;
}

// Values 100 + 28 k: on the 10 ms grid point i reads 100 + 10 i.
std::vector<float> Ramp(std::size_t n) {
  std::vector<float> v;
  for (std::size_t k = 0; k < n; ++k) v.push_back(100.0f + 28.0f * static_cast<float>(k));
  return v;
}

class FTSave : public FTFixture {
 protected:
  void SetUp() override {
    SolmetOptions() = TSolmetOptions{};
    InitSolmet32();
  }
  void TearDown() override {
    FreeSolmet32();
    SolmetOptions() = TSolmetOptions{};
  }
  // Records the readings as a run would: connect, reset, begin, updates, end.
  void Record(FTAcqSysType& ft, const std::vector<std::uint16_t>& readings) {
    ASSERT_EQ(ft.Connect(nullptr), 0);
    ft.Reset();
    ft.BeginRun();
    if (readings.empty()) {
      ft.EndRun();
      return;
    }
    // Half of them, then a reading cut across two updates, then the rest.
    const std::size_t half = readings.size() / 2;
    conv.SendReadings({readings.begin(), readings.begin() + static_cast<std::ptrdiff_t>(half)});
    const std::string cut = sim::SimTorqueConverter::Reading(readings[half]);
    conv.SendRaw(cut.substr(0, 3));
    ASSERT_TRUE(conv.WaitSent());
    ASSERT_TRUE(WaitWaiting(ft, static_cast<int>(half * 4 + 3)));
    ft.Update();
    EXPECT_EQ(ft.Samples().size(), half);
    conv.SendRaw(cut.substr(3));
    conv.SendReadings({readings.begin() + static_cast<std::ptrdiff_t>(half) + 1, readings.end()});
    ASSERT_TRUE(conv.WaitSent());
    // The cut reading's first three characters were taken by the update before.
    ASSERT_TRUE(WaitWaiting(ft, static_cast<int>((readings.size() - half) * 4 - 3)));
    ft.Update();
    ft.EndRun();
    ASSERT_EQ(ft.Samples().size(), readings.size());
  }
};

}  // namespace

TEST(FTResample, PointsOnTheTenMillisecondGrid) {
  struct Case {
    const char* what;
    std::vector<float> samples;
    std::vector<float> points;
  };
  const Case cases[] = {
      {"one sample: two points, neither covered", {5}, {kNone, kNone}},
      {"two samples", {0, 28}, {0, 10, 20, kNone, kNone}},
      // 10 samples reach 252 ms: points 0..25 interpolated, 26 and 27 (260, 270 ms) not.
      {"ten samples", Ramp(10), {100, 110, 120, 130, 140, 150, 160, 170, 180, 190, 200, 210, 220,   230,
                                 240, 250, 260, 270, 280, 290, 300, 310, 320, 330, 340, 350, kNone, kNone}},
      {"a step between two samples", {0, 0, 56, 56}, {0, 0, 0, 4, 24, 44, 56, 56, 56, kNone, kNone}},
      // A point needs both samples around it.
      {"no value next to a sample",
       {0, kNone, 28, 28},
       {kNone, kNone, kNone, kNone, kNone, kNone, 28, 28, 28, kNone, kNone}},
  };
  for (const Case& c : cases) {
    std::vector<FTSample> s = SamplesOf(c.samples);
    EXPECT_EQ(ResampleFTSamples(s), c.points) << c.what;
    for (std::size_t k = 0; k < s.size(); ++k) EXPECT_EQ(s[k].time, 28.0f * static_cast<float>(k)) << c.what;
  }
  std::vector<FTSample> none;
  EXPECT_TRUE(ResampleFTSamples(none).empty());
}

TEST_F(FTSave, BlockBytesAndSavedSamples) {
  FTAcqSysType ft(&cpu, port);
  std::vector<std::uint16_t> readings;
  for (float v : Ramp(10)) readings.push_back(static_cast<std::uint16_t>(v));
  Record(ft, readings);
  EXPECT_EQ(ft.GetSaveCount(), 1);
  OpenRunFile();
  EXPECT_TRUE(ft.SaveData());
  const std::vector<std::uint8_t> bytes = Written();
  ASSERT_EQ(bytes.size(), 1u + 92u + 4u * 28u);

  ByteReader r(bytes);
  EXPECT_EQ(r.U8(), 4);
  for (std::size_t off = 0; off < 72; ++off) EXPECT_EQ(bytes[1 + off], 0) << "header byte " << off;
  EXPECT_EQ(r.F64At(1 + 72), 100.0);
  EXPECT_EQ(r.TextAt(1 + 80, 10), "FTADC 28.0");
  EXPECT_EQ(r.U16At(1 + 90), 28);
  std::vector<float> points;
  for (std::size_t i = 0; i < 28; ++i) points.push_back(r.F32At(93 + 4 * i));
  EXPECT_EQ(points[0], 100.0f);
  EXPECT_EQ(points[25], 350.0f);
  EXPECT_EQ(points[26], kNone);
  EXPECT_EQ(points[27], kNone);

  // The samples stay for another save until the next reset.
  EXPECT_EQ(ft.GetSaveCount(), 1);
  OpenRunFile();
  EXPECT_TRUE(ft.SaveData());
  EXPECT_EQ(Written(), bytes);
}

TEST_F(FTSave, FailedWritesMakeTheSaveFail) {
  {
    FTAcqSysType orphan(nullptr, port);
    Record(orphan, {1, 2, 3});
    EXPECT_FALSE(orphan.SaveData());
  }

  // An owner without an open run file.
  FTAcqSysType ft(&cpu, port);
  Record(ft, {1, 2, 3});
  EXPECT_FALSE(ft.SaveData());
}

TEST_F(FTSave, NoSamplesNoBlock) {
  FTAcqSysType ft(&cpu, port);
  Record(ft, {});
  EXPECT_EQ(ft.GetSaveCount(), 0);
  OpenRunFile();
  EXPECT_TRUE(ft.SaveData());
  EXPECT_TRUE(Written().empty());
}

// A run file holding the converter's block, as the dyno object's save puts
// it after the measures' blocks, loads as a float channel with the values
// the converter sent.
TEST_F(FTSave, RunFileLoadsTheFloatChannel) {
  AcqSystemEntry entry(kAcqFT, port);
  AcqSystem holder(MakeAcqSystem(&cpu, &entry));
  auto* ft = dynamic_cast<FTAcqSysType*>(holder.GetSystem());
  ASSERT_NE(ft, nullptr);
  Record(*ft, {1000, 1000, 1280, 1280, 1000});

  OpenRunFile();
  ASSERT_EQ(ft->GetSaveCount(), 1);
  ASSERT_TRUE(ft->SaveData());
  fixtures::RunFileBuilder b = fixtures::TypicalRun(1.0, 1, false, 0);
  b.AddRawBlock(Written());
  OpenRunFile();
  ASSERT_TRUE(ft->WriteState());
  b.systems = 1;
  b.trailer = Written();
  EXPECT_EQ(b.trailer, (std::vector<std::uint8_t>{0, 4, 0}));
  const std::string path = b.WriteTo(dir.File("ft.drf"));

  TRunData run;
  ASSERT_EQ(LoadFileData(path.c_str(), &run, nullptr), 0);
  ASSERT_EQ(run.FloatCount(), 1u);
  const TFloatData& f = *run.Floats[0];
  EXPECT_EQ(f.Name, "*FTADC 28.0");
  // Five readings 28 ms apart reach 112 ms; 14 points of 10 ms, the last two after the last reading.
  EXPECT_EQ(f.Values,
            (std::vector<float>{1000, 1000, 1000, 1020, 1120, 1220, 1280, 1280, 1280, 1220, 1120, 1020, kNone, kNone}));
  ASSERT_EQ(f.Times.size(), 14u);
  EXPECT_DOUBLE_EQ(f.Times[13], 0.13);
  bool listed = false;
  for (const auto& c : run.Channels) listed = listed || c->Name == "*FTADC 28.0";
  EXPECT_TRUE(listed);
}
