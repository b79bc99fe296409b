// The BMW link against the simulated module: its checked framing, the live
// block as channel values, table transfers with their slots, clamps and
// read-back, the map and the calibration.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>

#include "NoValue.h"
#include "SimTunevexBMW.h"
#include "acquisition/hid/HidFixture.h"
#include "tunevex/TunevexBMW.h"
#include "tunevex/TunevexTable.h"

namespace talmik7::tunevex {
namespace {

using sim::SimTunevexBMW;

// The simulated module is registered before a test body runs, but the link is opened by each test.
// A test can therefore change the module's stored records first and have the link start from them.
class TunevexBMWLink : public test::HidFixture {
 protected:
  TunevexBMWLink() : module(std::make_shared<SimTunevexBMW>()) { backend.Add(module); }
  void Open() {
    ASSERT_EQ(link.Open(module->Path()), 0);
    ASSERT_TRUE(link.IsInitialised());
  }
  // Polls once and then reads, so the value reflects the module's present state. EXPECT is used
  // because a fatal check cannot stand in a function that returns a value.
  double Value(std::int16_t type) {
    EXPECT_EQ(link.Update(), 0);
    return link.GetValue(type);
  }
  std::shared_ptr<SimTunevexBMW> module;
  TunevexBMW link;
};

TEST_F(TunevexBMWLink, FramingAnswersWithTheComplementAndChecksBlocks) {
  const std::uint8_t three[3] = {1, 2, 3};
  // The checksum is the complement of the byte sum: 1 + 2 + 3 = 6, and 0xFF - 6 = 0xF9.
  EXPECT_EQ(TunevexBMW::Checksum(three, 3), 0xF9);
  Open();
  std::uint8_t identity[10] = {};
  ASSERT_EQ(link.ReadIdentity(identity), 0);
  EXPECT_EQ(identity[9], 10);
  // The module answers 82 with its live block, whose first byte is no complement.
  EXPECT_EQ(link.SendCommand(82, 0, 0), Result::kNoEcho);
  // A live block with a wrong checksum drops the connection, so this step has to come last.
  module->Set([](SimTunevexBMW::Module& m) { m.badLiveChecksum = true; });
  EXPECT_EQ(link.Update(), Result::kNotConnected);
  EXPECT_FALSE(link.IsConnected());
}

TEST_F(TunevexBMWLink, TheLiveBlockBecomesTheChannelValues) {
  Open();
  const auto channels = link.Channels();
  std::vector<std::int16_t> types;
  for (const auto& c : channels) types.push_back(c.type);
  EXPECT_EQ(types, (std::vector<std::int16_t>{1, 2, 32, 3, 4, 34, 33}));
  EXPECT_EQ(link.ModelCode(), 7);
  EXPECT_EQ(link.HighestRpm(), 7000);
  EXPECT_EQ(link.GetIdentityText(0), "BMWTVX51300000");
  const struct {
    std::int16_t type;
    double value;
  } values[] = {{1, 54.0}, {2, 6000.0}, {32, 13.1}, {3, 12.0}, {4, 25.0}, {34, 1.0}, {33, 1.0}};
  ASSERT_EQ(link.Update(), 0);
  for (const auto& v : values) EXPECT_NEAR(link.GetValue(v.type), v.value, 1e-4) << v.type;

  // The rows separate the flag bits. From 0x00 to 0x04 only channel 33 changes, from -1 to 1. From
  // 0x00 to 0x03 channel 32 gains its value and channel 34 goes from 0 to -1.
  const struct {
    std::uint8_t flags;
    double afr, loop, o2;
  } flags[] = {{0x00, kInf, -1.0, 0.0}, {0x03, 13.1, -1.0, -1.0}, {0x04, kInf, 1.0, 0.0}};
  for (const auto& f : flags) {
    module->Set([&](SimTunevexBMW::Module& m) { m.live.flags = f.flags; });
    const double afr = Value(32);
    // A missing value is compared exactly, since the difference of two infinities is not a number
    // and suits no tolerance.
    if (std::isinf(f.afr)) {
      EXPECT_EQ(afr, f.afr) << int(f.flags);
    } else {
      EXPECT_NEAR(afr, f.afr, 1e-4) << int(f.flags);
    }
    // Value(32) has already polled, so these two come from the same live block.
    EXPECT_EQ(link.GetValue(33), f.loop) << int(f.flags);
    EXPECT_EQ(link.GetValue(34), f.o2) << int(f.flags);
  }
}

TEST_F(TunevexBMWLink, EngineSpeedFromPeriodBWhenTheConfigurationSaysSo) {
  module->Set([](SimTunevexBMW::Module& m) {
    m.config[3] = 0x02;
    // Byte 15 is the checksum of the 15 bytes before it and must be renewed after any change to
    // them.
    m.config[15] = SimTunevexBMW::Checksum(m.config.data(), 15);
  });
  Open();
  EXPECT_DOUBLE_EQ(Value(2), 3000.0);  // 2000 / 80 x 120
  // A period of 0 allows no division, and the speed becomes minus infinity, not the plus infinity
  // of a missing air-fuel value.
  module->Set([](SimTunevexBMW::Module& m) { m.live.periodB = 0; });
  EXPECT_EQ(Value(2), -kInf);
}

TEST_F(TunevexBMWLink, TablesGoToTheirSlotsAndComeBackClamped) {
  Open();
  TunevexTable fuel(1);
  fuel.InsertBreakPoint(1000);
  fuel.InsertBreakPoint(3000);
  // Row 0 goes beyond what a stored byte can hold, to show the clamping; the other eight rows stay
  // inside it.
  for (int k = 0; k < 9; ++k) {
    fuel.SetCell(k, 0, k == 0 ? -200 : 10);
    fuel.SetCell(k, 1, k == 0 ? 200 : 30);
  }
  ASSERT_EQ(link.WriteTable(0, fuel), 0);
  // The slot holds 9 rows of 32 bytes, and each byte is the cell plus 128, kept within 1 to 254:
  // 10 is stored as 138, while -200 would be -72 and becomes 1.
  const auto table = module->Get().tables[0];
  // Column c is 16000 - 500 c: column 31 (500) and 30 (1000) take the first
  // cell, 26 (3000) and below the last, 28 (2000) between them.
  EXPECT_EQ(table[1 * 32 + 31], 138);
  // 2000 lies halfway between the break points, so the cell is 20 and the byte 148.
  EXPECT_EQ(table[1 * 32 + 28], 148);
  EXPECT_EQ(table[1 * 32 + 0], 158);
  EXPECT_EQ(table[0 * 32 + 31], 1);   // -200 stored as 1
  EXPECT_EQ(table[0 * 32 + 0], 254);  // 200 stored as 254

  // Reading keeps the break points the table already has and fills their cells. 1000, 2000 and
  // 3000 fall on columns 30, 28 and 26.
  TunevexTable back(1);
  back.InsertBreakPoint(1000);
  back.InsertBreakPoint(2000);
  back.InsertBreakPoint(3000);
  ASSERT_EQ(link.ReadTable(0, back), 0);
  EXPECT_EQ(back.Cell(1, 0), 10);
  EXPECT_EQ(back.Cell(1, 1), 20);
  EXPECT_EQ(back.Cell(1, 2), 30);
  // The clamped bytes come back as 1 - 128 = -127 and 254 - 128 = 126, not as the -200 and 200
  // first written.
  EXPECT_EQ(back.Cell(0, 0), -127);
  EXPECT_EQ(back.Cell(0, 2), 126);
  EXPECT_FLOAT_EQ(back.lowest, -127.0f);
  EXPECT_FLOAT_EQ(back.highest, 100.0f);

  // The write is compared with what the module then holds, so a changed table is reported as not
  // done.
  module->Set([](SimTunevexBMW::Module& m) { m.garbleTableWrites = true; });
  EXPECT_EQ(link.WriteTable(0, fuel), Result::kNoDone);

  // Type 0x101 is a second fuel table and type 2 an ignition table; this module has a slot for
  // neither. Map 1 is refused with a different result, since only map 0 exists.
  TunevexTable second(0x101), ignition(2);
  EXPECT_EQ(link.ReadTable(0, second), Result::kNoConfiguration);
  EXPECT_EQ(link.WriteTable(0, ignition), Result::kNoConfiguration);
  EXPECT_EQ(link.ReadTable(1, fuel), Result::kNoSuchMap);
}

TEST_F(TunevexBMWLink, TheMapHoldsBothTablesAndItsParameters) {
  module->Set([](SimTunevexBMW::Module& m) {
    m.block24[9] = 9;
    m.block24[18] = 18;
    // Byte 23 is the checksum of the 23 bytes before it, so it is worked out after both parameters
    // are set.
    m.block24[23] = SimTunevexBMW::Checksum(m.block24.data(), 23);
    // 288 is 9 rows of 32 columns, and 138 is a cell of 10.
    m.tables[1].assign(288, 138);
  });
  Open();
  TunevexMap map;
  ASSERT_EQ(link.ReadMap(0, map), 0);
  ASSERT_EQ(map.TableCount(1), 1);
  ASSERT_EQ(map.TableCount(3), 1);
  // A table that the map read creates itself has one break point for each of the module's 32
  // columns.
  EXPECT_EQ(map.Table(1, 0)->BreakPointCount(), 32);
  EXPECT_EQ(map.Table(3, 0)->Cell(4, 7), 10);
  EXPECT_EQ(map.Table(3, 0)->parameters[0], 9);
  EXPECT_EQ(map.Table(3, 0)->parameters[7], 18);
  // Parameter 0 came from byte 9 of the block, and writing the map has to put it back there.
  map.Table(3, 0)->parameters[0] = 99;
  ASSERT_EQ(link.WriteMap(0, map), 0);
  EXPECT_EQ(module->Get().block24[9], 99);
  // A map is written only while its match state is 0; any other state refuses the whole write.
  map.matchState = 1;
  EXPECT_EQ(link.WriteMap(0, map), Result::kMapStateNotZero);
  EXPECT_EQ(link.SelectMap(0), Result::kNotSupported);
}

TEST_F(TunevexBMWLink, ThrottleCalibrationIsWrittenAndKept) {
  Open();
  // The fully open reading comes first and the closed one second, both here and when reading back.
  ASSERT_EQ(link.SetThrottleCalibration(230, 30), 0);
  const auto block = module->Get().block24;
  EXPECT_EQ(block[0], 30);
  EXPECT_EQ(block[1], 34);  // 2 % of 200 above 30
  EXPECT_EQ(block[8], 230);
  int open = 0, closed = 0;
  ASSERT_EQ(link.GetThrottleCalibration(&open, &closed), 0);
  EXPECT_EQ(open, 230);
  EXPECT_EQ(closed, 30);
}

// The information block's text and its two words go into the module's
// information record (the words swapped, as the record keeps them), checked;
// the configuration follows with the module's highest engine speed.
TEST_F(TunevexBMWLink, AnInformationBlockWrittenReachesTheRecordAndReadsBack) {
  Open();
  std::array<std::uint8_t, kInfoBlockSize> block{};
  std::memcpy(block.data(), "QRSTUV", 6);
  // 4660 is 0x1234, so its two bytes differ and a wrong byte order would show in the record.
  PutU16(block.data(), 6, 4660);
  PutU16(block.data(), 8, 2);
  ASSERT_EQ(link.WriteInfoBlock(0, block.data()), 0);
  const auto record = module->Get().infoRecord;
  EXPECT_EQ(std::string(record.begin(), record.begin() + 6), "QRSTUV");
  EXPECT_EQ((std::vector<int>{record[6], record[7], record[8], record[9]}), (std::vector<int>{2, 0, 0x34, 0x12}));
  EXPECT_EQ(record[11], SimTunevexBMW::Checksum(record.data(), 11));
  const auto config = module->Get().config;
  // The configuration keeps this word high byte first, whereas the information record keeps its
  // words low byte first.
  EXPECT_EQ(config[8] << 8 | config[9], 7000);
  // The text is followed by the second word, 2, and then the first, 4660, filled to five digits as
  // 04660.
  EXPECT_EQ(link.GetIdentityText(0), "QRSTUV204660");
  std::array<std::uint8_t, kInfoBlockSize> back{};
  ASSERT_EQ(link.ReadInfoBlock(0, back.data()), 0);
  // Only the first ten bytes were given a meaning above, six of text and two words, so only these
  // are compared.
  EXPECT_TRUE(std::equal(block.begin(), block.begin() + 10, back.begin()));
  EXPECT_EQ(link.WriteInfoBlock(1, block.data()), Result::kNoConfiguration) << "the module has one block";
}

}  // namespace
}  // namespace talmik7::tunevex
