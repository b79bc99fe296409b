#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "AcqSystem.h"
#include "framework/AcqSystemFactory.h"
#include "framework/AcqSystemList.h"
#include "FTFixture.h"
#include "ftadc/FTProtocol.h"

using namespace talmik7;
using test::FTFixture;

namespace {

using FTSystem = FTFixture;

}  // namespace

TEST(FTProtocol, ReadingsAreFourHexDigits) {
  struct Case {
    const char* chars;
    std::optional<std::uint16_t> value;
  };
  for (const Case& c : {Case{"01A2", 0x01A2}, Case{"FFFF", 0xFFFF}, Case{"0000", 0}, Case{"ab12", 0xAB12},
                        Case{"zz!?", {}}, Case{"01G2", {}}, Case{" 1A2", {}}, Case{"-001", {}},
                        Case{"0x12", {}}}) {
    EXPECT_EQ(ftadc::ParseReading(reinterpret_cast<const std::uint8_t*>(c.chars)), c.value) << c.chars;
  }
}

// A stray byte in the stream costs one gap; the readings after it are the
// converter's again. A reading cut by the end of the bytes is completed by
// the next ones.
TEST(FTProtocol, TheStreamResynchronisesAfterAStrayByte) {
  using R = std::vector<std::optional<std::uint16_t>>;
  struct Case {
    std::vector<std::string> chunks;
    R readings;
  };
  const std::optional<std::uint16_t> gap;
  const Case cases[] = {
      {{"01F401F401F4", "~01F401F4"}, {500, 500, 500, gap, 500, 500}},
      {{"01F4#", "01F401F4"}, {500, gap, 500, 500}},
      {{"01", "F4", "01F"}, {500}},
      {{"zz!?0010"}, {gap, 16}},
      {{"01F4\r\n01F4"}, {500, gap, 500}},
  };
  for (const Case& c : cases) {
    ftadc::ReadingStream stream;
    R got;
    for (const std::string& chunk : c.chunks) {
      const auto part = stream.Feed(reinterpret_cast<const std::uint8_t*>(chunk.data()), chunk.size());
      got.insert(got.end(), part.begin(), part.end());
    }
    EXPECT_EQ(got, c.readings) << c.chunks.front();
  }
}

TEST_F(FTSystem, MadeByTheFactoryAsType4) {
  AcqSystemEntry entry(kAcqFT, "com7");
  AcqSystem holder(MakeAcqSystem(&cpu, &entry));
  auto* ft = dynamic_cast<FTAcqSysType*>(holder.GetSystem());
  ASSERT_NE(ft, nullptr);
  EXPECT_EQ(ft->GetTypeCode(), 4);
  EXPECT_EQ(ft->Owner(), &cpu);
  EXPECT_EQ(ft->PortName(), "com7");
  EXPECT_EQ(holder.GetName(), "");
  EXPECT_FALSE(holder.HasSettings());
  EXPECT_EQ(holder.GetChannelCount(), 0u);
  EXPECT_EQ(ft->GetRegistryKey(), "");
  EXPECT_EQ(ft->Port(), nullptr);  // no port until the first connect
  EXPECT_FALSE(ft->IsRecording());

  // Only the first five characters of the port text are kept.
  FTAcqSysType longName(nullptr, "com123456");
  EXPECT_EQ(longName.PortName(), "com12");
}

TEST_F(FTSystem, WithoutAPortNothingIsRecorded) {
  FTAcqSysType ft(&cpu, port);
  EXPECT_EQ(ft.Update(), 2);
  ft.BeginRun();
  EXPECT_FALSE(ft.IsRecording());
  EXPECT_EQ(ft.GetSaveCount(), 0);
  OpenRunFile();
  EXPECT_TRUE(ft.SaveData());  // nothing to write
  EXPECT_TRUE(Written().empty());
  EXPECT_EQ(ft.UpdateFromRun(nullptr), 0);
  EXPECT_EQ(ft.Configure(nullptr), 0);
  EXPECT_EQ(ft.Shutdown(), 0);
}

TEST_F(FTSystem, ConnectOpensThePortAt115200) {
  FTAcqSysType missing(&cpu, "com9");
  EXPECT_EQ(missing.Connect(nullptr), 2);
  EXPECT_EQ(missing.Update(), 0);  // a closed port has nothing waiting
  missing.BeginRun();              // begun without an open port: records nothing
  EXPECT_EQ(missing.Update(), 0);
  EXPECT_TRUE(missing.Samples().empty());

  FTAcqSysType ft(&cpu, port);
  EXPECT_EQ(ft.Connect(nullptr), 0);
  ASSERT_NE(ft.Port(), nullptr);
  EXPECT_EQ(ft.Port()->DeviceName(), port);
  const auto f = conv.LineFormat();
  EXPECT_EQ(f.baud, 115200u);
  EXPECT_EQ(f.dataBits, 8);
  EXPECT_EQ(f.parity, 'N');
  EXPECT_EQ(f.stopBits, 1);
  // Connecting again replaces the port.
  EXPECT_EQ(ft.Connect(nullptr), 0);
  EXPECT_TRUE(ft.Port()->IsOpen());
}

TEST_F(FTSystem, WholeReadingsBecomeSamplesWhileRecording) {
  FTAcqSysType ft(&cpu, port);
  ASSERT_EQ(ft.Connect(nullptr), 0);
  ft.Reset();
  ft.BeginRun();
  EXPECT_TRUE(ft.IsRecording());

  SendAndUpdate(ft, "01A2FFFF");
  EXPECT_EQ(Values(ft), (std::vector<float>{418, 65535}));

  // A partial reading waits for the rest in the next update.
  SendAndUpdate(ft, "01A2F");
  EXPECT_EQ(Values(ft), (std::vector<float>{418, 65535, 418}));
  SendAndUpdate(ft, "F0");
  EXPECT_EQ(Values(ft).size(), 3u);
  SendAndUpdate(ft, "0");
  EXPECT_EQ(ft.Port()->BytesWaiting(), 0);
  // Garbage is a gap (no value), never a reading of full scale.
  constexpr float kGap = -std::numeric_limits<float>::infinity();
  SendAndUpdate(ft, "zz!?0010");
  EXPECT_EQ(Values(ft), (std::vector<float>{418, 65535, 418, 0xFF00, kGap, 16}));
  EXPECT_EQ(ft.GetSaveCount(), 1);

  // After the run, readings are read and dropped.
  ft.EndRun();
  EXPECT_FALSE(ft.IsRecording());
  SendAndUpdate(ft, "1234");
  EXPECT_EQ(ft.Port()->BytesWaiting(), 0);
  EXPECT_EQ(ft.Samples().size(), 6u);

  // Reset empties the samples and opens the port again.
  ft.Reset();
  EXPECT_TRUE(ft.Samples().empty());
  EXPECT_EQ(ft.GetSaveCount(), 0);
  EXPECT_TRUE(ft.Port()->IsOpen());
}

TEST_F(FTSystem, BeginRunDropsWhatCameBefore) {
  FTAcqSysType ft(&cpu, port);
  ft.Reset();  // opens the port as well
  ASSERT_TRUE(ft.Port()->IsOpen());
  conv.SendReadings({1, 2, 3});
  ASSERT_TRUE(conv.WaitSent());
  ASSERT_TRUE(WaitWaiting(ft, 12));
  ft.BeginRun();
  EXPECT_EQ(ft.Port()->BytesWaiting(), 0);
  SendAndUpdate(ft, "0004");
  EXPECT_EQ(Values(ft), (std::vector<float>{4}));
}

TEST_F(FTSystem, StreamedTorqueIsRecorded) {
  FTAcqSysType ft(&cpu, port);
  ft.Reset();
  ft.BeginRun();
  conv.SetTorque(0x0BB8);
  conv.StartStreaming(5);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (ft.Samples().size() < 5 && std::chrono::steady_clock::now() < until) {
    ft.Update();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  conv.StopStreaming();
  ASSERT_GE(ft.Samples().size(), 5u);
  for (const FTSample& s : ft.Samples()) EXPECT_EQ(s.value, 3000.0f);
}

TEST_F(FTSystem, SamplesPastOneHourAreDroppedAndCounted) {
  FTAcqSysType ft(&cpu, port);
  ft.Reset();
  ft.BeginRun();
  const std::size_t extra = 5;
  const std::size_t total = FTAcqSysType::kMaxSamples + extra;
  std::vector<std::uint16_t> readings(total);
  for (std::size_t i = 0; i < total; ++i) readings[i] = static_cast<std::uint16_t>(i);
  conv.SendReadings(readings);
  // Update until every reading was sent and taken.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (ft.Samples().size() + ft.DroppedSamples() < total && std::chrono::steady_clock::now() < until) {
    if (ft.Update() != 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(ft.Samples().size(), FTAcqSysType::kMaxSamples);
  EXPECT_EQ(ft.DroppedSamples(), extra);
  EXPECT_EQ(ft.Samples().back().value, static_cast<float>((FTAcqSysType::kMaxSamples - 1) & 0xFFFF));

  // The run is saved with what was kept; the block's 16-bit count holds at
  // most 65535 points (655.35 s).
  OpenRunFile();
  EXPECT_TRUE(ft.SaveData());
  const std::vector<std::uint8_t> bytes = Written();
  ASSERT_EQ(bytes.size(), 1 + 92 + 4 * FTAcqSysType::kMaxPoints);
  EXPECT_EQ(bytes[91] | bytes[92] << 8, 0xFFFF);

  ft.Reset();
  EXPECT_EQ(ft.DroppedSamples(), 0u);
}
