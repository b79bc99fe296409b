#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "AcqSystem.h"
#include "FTFixture.h"
#include "framework/AcqSystemFactory.h"
#include "framework/AcqSystemList.h"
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
                        Case{"zz!?", {}}, Case{"01G2", {}}, Case{" 1A2", {}}, Case{"-001", {}}, Case{"0x12", {}}}) {
    EXPECT_EQ(ftadc::ParseReading(reinterpret_cast<const std::uint8_t*>(c.chars)), c.value) << c.chars;
  }
}

// The readings a series of reads gives, as the recording keeps them: an
// unsure reading the stream later withdraws becomes a gap.
std::vector<std::optional<std::uint16_t>> Readings(const std::vector<std::string>& reads) {
  ftadc::ReadingStream stream;
  ftadc::HeldReadings held;
  std::vector<std::optional<std::uint16_t>> got;
  for (const std::string& read : reads) {
    const auto fed = stream.Feed(reinterpret_cast<const std::uint8_t*>(read.data()), read.size());
    const std::size_t withdrawn = held.Take(fed.step, fed.readings.size());
    for (std::size_t i = got.size() - withdrawn; i < got.size(); ++i) got[i].reset();
    got.insert(got.end(), fed.readings.begin(), fed.readings.end());
  }
  return got;
}

// A stray byte that is no digit costs one gap; the readings after it are
// the converter's again. A reading cut by the end of a read is completed by
// the next ones.
TEST(FTProtocol, TheStreamResynchronisesAfterAStrayByte) {
  const std::optional<std::uint16_t> gap;
  const struct {
    std::vector<std::string> reads;
    std::vector<std::optional<std::uint16_t>> readings;
  } cases[] = {
      {{"01F401F401F4", "~01F401F4"}, {500, 500, 500, gap, 500, 500}},
      {{"01F4#", "01F401F4"}, {500, gap, 500, 500}},
      {{"01", "F4", "01F"}, {500}},
      {{"01F401", "F4", "01F4"}, {500, 500, 500}},
      {{"zz!?0010"}, {gap, 16}},
      {{"01F4\r\n01F4"}, {500, gap, 500}},
  };
  for (const auto& c : cases) EXPECT_EQ(Readings(c.reads), c.readings) << ::testing::PrintToString(c.reads);
}

// Any four digits are a reading, so a lost character, or a noise byte that
// is itself a digit, would shift every later group into a wrong value (500
// read as 8000). The converter sends whole readings: a read that starts
// inside a group, completes one and ends inside one again is out of step.
// Its readings, the unsure ones of the read cut before it and those of the
// read before that when it ended on a boundary (the shift may lie inside
// it) become gaps, and the next read is in step with the converter again.
// A fault inside a read that ends one or three characters into the next
// group leaves that read on a boundary of the shifted groups: its wrong
// readings are withdrawn with the rest, never kept.
TEST(FTProtocol, AShiftedGroupIsRefusedAndTheNextReadIsInStep) {
  const std::optional<std::uint16_t> gap;
  const struct {
    const char* what;
    std::vector<std::string> reads;
    std::vector<std::optional<std::uint16_t>> readings;
  } cases[] = {
      {"a lost character", {"01F4", "01F", "01F401F4", "01F4"}, {gap, gap, gap, 500}},
      {"a lost character among readings", {"01F401F", "01F4", "01F401F4"}, {gap, gap, 500, 500}},
      {"a short reading twice", {"073", "073", "0733", "0733"}, {gap, 0x0733, 0x0733}},
      {"a noise digit", {"01F4", "701F4", "01F4", "01F4"}, {gap, gap, gap, 500}},
      {"a noise digit at the end of a read", {"01F47", "01F4", "01F4"}, {gap, gap, 500}},
      {"a reading cut across three reads", {"01F401", "F", "4", "01F4"}, {500, 500, 500}},
      // The read ends one character into the converter's next group: 500,
      // then the shifted groups "1F40" twice.
      {"a lost character, the read ending in the next group's first character",
       {"01F401F4", "01F41F401F40", "1F401F4", "01F4", "01F401F4"},
       {500, 500, gap, gap, gap, gap, gap, 500, 500}},
      // The read ends three characters into the next group: "301F" and
      // "401F" are the shifted groups.
      {"a noise digit, the read ending in the next group's third character",
       {"01F4", "01F4301F401F", "401F4", "01F4", "01F4"},
       {500, gap, gap, gap, gap, gap, 500}},
      // A read cut in the middle of a group after a whole one is no shift:
      // the read after it completes the group and confirms both.
      {"a cut after a whole read", {"01F401F4", "01F401", "F401F4", "01F4"}, {500, 500, 500, 500, 500, 500}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Readings(c.reads), c.readings);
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

// A character lost on the line: the readings the stream can no longer
// vouch for are gaps in the recording, never a shifted value, and the
// readings after it are the converter's again; the save keeps no reading
// the stream has not confirmed.
TEST_F(FTSystem, AShiftedReadingIsAGapAndTheRecordingComesBackInStep) {
  FTAcqSysType ft(&cpu, port);
  ft.Reset();
  ft.BeginRun();
  constexpr float kGap = -std::numeric_limits<float>::infinity();
  SendAndUpdate(ft, "01F401F4");
  SendAndUpdate(ft, "01F401F");  // a character lost in this read or the one before
  EXPECT_EQ(Values(ft), (std::vector<float>{500, 500, 500}));
  SendAndUpdate(ft, "01F401F4");
  EXPECT_EQ(Values(ft), (std::vector<float>{kGap, kGap, kGap, kGap, kGap}));
  SendAndUpdate(ft, "01F401F4");
  EXPECT_EQ(Values(ft), (std::vector<float>{kGap, kGap, kGap, kGap, kGap, 500, 500}));

  // A character lost inside a read that ends one character into the next
  // group: its shifted readings (8000) look whole until the reads after
  // it, which withdraw them.
  SendAndUpdate(ft, "01F41F40");
  SendAndUpdate(ft, "1F401F4");
  SendAndUpdate(ft, "01F401F4");
  EXPECT_EQ(Values(ft), (std::vector<float>{kGap, kGap, kGap, kGap, kGap, 500, 500, kGap, kGap, kGap, kGap, kGap}));
  SendAndUpdate(ft, "01F401F4");

  // A noise digit in the last update of the run: its readings, and those
  // of the read before it, are unsure.
  SendAndUpdate(ft, "01F4701F4");
  ft.EndRun();
  OpenRunFile();
  EXPECT_TRUE(ft.SaveData());
  EXPECT_EQ(Values(ft), (std::vector<float>{kGap, kGap, kGap, kGap, kGap, 500, 500, kGap, kGap, kGap, kGap, kGap, kGap,
                                            kGap, kGap, kGap}));
  for (float v : Values(ft)) EXPECT_TRUE(v == 500 || v == kGap) << v;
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
  // Sent as the converter sends, whole readings between two updates (a
  // stream read at any point of a group is taken for a shifted one), many at
  // a time.
  constexpr std::size_t kBatch = 1000;  // 4,000 characters: what the port holds unread
  for (std::size_t at = 0; at < total; at += kBatch) {
    const std::size_t n = std::min(kBatch, total - at);
    conv.SendReadings(
        {readings.begin() + static_cast<std::ptrdiff_t>(at), readings.begin() + static_cast<std::ptrdiff_t>(at + n)});
    ASSERT_TRUE(conv.WaitSent());
    ASSERT_TRUE(WaitWaiting(ft, static_cast<int>(n * 4)));
    ASSERT_EQ(ft.Update(), 0);
  }
  ASSERT_EQ(ft.Samples().size() + ft.DroppedSamples(), total);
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
