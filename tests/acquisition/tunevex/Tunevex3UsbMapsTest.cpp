// The III USB module's tables, maps, names, selection and output reset
// against the simulated module: what reaches the module's blocks and what
// comes back.
#include <gtest/gtest.h>

#include <algorithm>

#include "Tunevex3UsbFixture.h"
#include "tunevex/TunevexTable.h"

namespace talmik7::tunevex {
namespace {

using sim::SimTunevex3Usb;
using Module = SimTunevex3Usb::Module;

class Tunevex3UsbMaps : public Tunevex3UsbFixture {
 protected:
  static TunevexTable FuelTable(std::vector<int> breakPoints, int first, int last) {
    TunevexTable t(1);
    for (int x : breakPoints) t.InsertBreakPoint(x);
    for (int k = 0; k < t.RowCount(); ++k) {
      t.SetCell(k, 0, first);
      t.SetCell(k, t.BreakPointCount() - 1, last);
    }
    return t;
  }
};

TEST(TunevexStoredByte, ValuesAreStoredWithinOneTo254) {
  std::uint8_t conf[kConfigurationSize] = {};
  PutU16(conf, kConfGain, 20);
  PutU16(conf, kConfOffset, 100);
  const struct {
    double value;
    int stored;
  } cases[] = {{200.0, 254}, {-99.6, 1}, {-99.4, 1}, {-98.6, 1}, {-98.4, 2}, {153.4, 253}, {153.6, 254}, {0.0, 100}};
  for (const auto& c : cases) EXPECT_EQ(StoredByte(c.value, conf), c.stored) << c.value;
  EXPECT_DOUBLE_EQ(CellValue(130, conf), 30.0);
  PutU16(conf, kConfGain, 0);
  EXPECT_DOUBLE_EQ(CellValue(130, conf), 0.0);
}

TEST_F(Tunevex3UsbMaps, ATableWrittenAndReadBackKeepsItsBreakPointsAndCells) {
  module->Set([](Module& m) { m.blocks[{56, 0}][6] = 244, m.blocks[{56, 0}][7] = 1; });  // step 500
  Open();
  TunevexTable table = FuelTable({1000, 3000}, 10, 30);
  ASSERT_EQ(link.WriteTable(0, table), 0);
  const auto block = module->Block(16, 0);
  ASSERT_EQ(block.size(), 711u);
  // Rows of 500 rpm from 500: below and at 1000 the first cell's byte, at 2000
  // between both, from 3000 on the last.
  const struct {
    int row;
    int byte;
  } rows[] = {{0, 110}, {1, 110}, {2, 115}, {3, 120}, {5, 130}, {78, 130}};
  for (const auto& r : rows)
    for (int k = 0; k < 9; ++k) EXPECT_EQ(block[r.row * 9 + k], r.byte) << "row " << r.row;
  const auto conf = module->Block(52, 0);
  EXPECT_EQ(conf[1], 1);    // lowest -99 stored
  EXPECT_EQ(conf[2], 200);  // highest 100 stored
  // Rows 1 (1000) and 5 (3000) are marked: bit n of mask byte i is row 72 - 8i + n.
  EXPECT_EQ(conf[8 + 9], 0x22);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(conf[8 + i], 0) << i;

  TunevexTable back(1);
  ASSERT_EQ(link.ReadTable(0, back), 0);
  EXPECT_EQ(back.breakPoints, (std::vector<int>{1000, 3000}));
  EXPECT_EQ(back.Cell(0, 0), 10);
  EXPECT_EQ(back.Cell(8, 1), 30);
  EXPECT_FLOAT_EQ(back.gain, 1.0f);
  EXPECT_FLOAT_EQ(back.offset, 100.0f);
  EXPECT_EQ(back.rowLabels, (std::vector<int>{0, 2, 5, 10, 20, 40, 60, 80, 100}));
}

TEST_F(Tunevex3UsbMaps, CellsOutsideTheConfigurationsLimitsAreClamped) {
  Open();
  TunevexTable table = FuelTable({1000, 2000}, -150, 250);
  ASSERT_EQ(link.WriteTable(0, table), 0);
  const auto block = module->Block(16, 0);
  EXPECT_EQ(block[0], 1);
  EXPECT_EQ(block[78 * 9], 200);  // the stored highest value, not 254
}

TEST_F(Tunevex3UsbMaps, TheSecondOfTwoMapsUsesTheUpperConfigurationSlots) {
  module->Set([](Module& m) {
    m.blocks[{56, 0}][0] = 2;
    m.blocks[{52, 4}] = m.blocks[{52, 0}];
  });
  Open();
  TunevexTable table = FuelTable({1000, 2000}, 5, 5);
  ASSERT_EQ(link.WriteTable(1, table), 0);
  EXPECT_EQ(module->Block(16, 4)[0], 105);
  EXPECT_EQ(module->Block(16, 0)[0], 100);  // map 0's table untouched
  EXPECT_EQ(link.WriteTable(2, table), Result::kNoSuchMap);
  TunevexTable boost(5);
  EXPECT_EQ(link.ReadTable(0, boost), Result::kNoConfiguration);
  TunevexTable third(0x201);
  EXPECT_EQ(link.ReadTable(1, third), Result::kNoConfiguration);  // two fuel configurations per map
}

TEST_F(Tunevex3UsbMaps, MapNamesShareTheNameArea) {
  module->Set([](Module& m) {
    m.blocks[{56, 0}][0] = 2;
    const std::string street = "Street";
    std::copy(street.begin(), street.end(), m.blocks[{20, 0}].begin());
  });
  Open();
  ASSERT_EQ(link.WriteMapName(1, "Race"), 0);
  std::string name;
  ASSERT_EQ(link.ReadMapName(1, &name), 0);
  EXPECT_EQ(name, "Race");
  ASSERT_EQ(link.ReadMapName(0, &name), 0);
  EXPECT_EQ(name, "Street");
  EXPECT_EQ(module->Block(20, 0)[384], 'R');
  ASSERT_EQ(link.WriteMapName(0, std::string(500, 'x')), 0);  // cut to its part
  ASSERT_EQ(link.ReadMapName(1, &name), 0);
  EXPECT_EQ(name, "Race");
  EXPECT_EQ(link.ReadMapName(2, &name), Result::kNoSuchMap);
}

TEST_F(Tunevex3UsbMaps, AMapReadAndWrittenBackCarriesItsChangedCell) {
  Open();
  TunevexMap map;
  ASSERT_EQ(link.ReadMap(0, map), 0);
  EXPECT_EQ(map.TableCount(1), 2);
  EXPECT_EQ(map.TableCount(2), 1);
  EXPECT_EQ(map.Table(1, 1)->kind, 0x101);
  EXPECT_EQ(map.matchState, 1);  // two fuel tables for two fuel outputs
  EXPECT_EQ(map.outputCounts[1], 2);
  map.name = "Dyno day";
  map.Table(1, 0)->SetAll(12);
  ASSERT_EQ(link.WriteMap(0, map), 0);
  TunevexMap again;
  ASSERT_EQ(link.ReadMap(0, again), 0);
  EXPECT_EQ(again.name, "Dyno day");
  EXPECT_EQ(again.Table(1, 0)->Cell(4, 3), 12);
  EXPECT_EQ(again.Table(1, 1)->Cell(4, 3), 0);
}

TEST_F(Tunevex3UsbMaps, ResettingTheOutputsLeavesTheFactoryState) {
  // Outputs already pointing at the factory configurations (the fuel
  // outputs at slot 0, the ignition output at slot 1): a reset to one map.
  module->Set([](Module& m) {
    m.blocks[{54, 1}][1] = 0;
    m.blocks[{54, 2}][1] = 1;
    m.blocks[{52, 1}] = m.blocks[{52, 2}];
    m.blocks[{52, 5}][0] = 3;
    m.blocks[{16, 0}] = std::vector<std::uint8_t>(711, 77);
    m.blocks[{32, 0}][2] = 0;
  });
  Open();
  ASSERT_EQ(link.ResetOutputs(1), 0);
  const auto settings = module->Block(56, 0);
  EXPECT_EQ(settings[0], 1);
  EXPECT_EQ(U16(settings.data(), 2), 4000);  // a third of 12000
  EXPECT_EQ(U16(settings.data(), 4), 8000);
  EXPECT_EQ(U16(settings.data(), 6), 250);
  const struct {
    int slot, kind, low, high, setting;
  } slots[] = {{0, 1, 1, 200, 0}, {1, 2, 90, 110, 10}, {2, 0, 1, 254, 0}, {5, 0, 1, 254, 0}};
  for (const auto& s : slots) {
    const auto conf = module->Block(52, static_cast<std::uint8_t>(s.slot));
    EXPECT_EQ(conf[0], s.kind) << s.slot;
    EXPECT_EQ(conf[1], s.low) << s.slot;
    EXPECT_EQ(conf[2], s.high) << s.slot;
    EXPECT_EQ(conf[3], s.setting) << s.slot;
    EXPECT_EQ(U16(conf.data(), 4), 20);
    EXPECT_EQ(S16(conf.data(), 6), 100);
    EXPECT_EQ(conf[8], 0xFF);
  }
  EXPECT_EQ(module->Block(16, 0), std::vector<std::uint8_t>(711, 100));
  EXPECT_EQ(module->Block(32, 0)[2], 0);
  EXPECT_EQ(module->Block(32, 0)[3], 255);
}

TEST_F(Tunevex3UsbMaps, SelectionAdjustmentsSettingsAndBlocks) {
  module->Set([](Module& m) { m.blocks[{56, 0}][0] = 2; });
  Open();
  ASSERT_EQ(link.SelectMap(1), 0);
  EXPECT_EQ(module->Block(32, 0)[2], 1);
  EXPECT_EQ(link.SelectMap(2), Result::kNoSuchMap);
  ASSERT_EQ(link.SetAdjustments(-5, 0, 7), 0);
  int a = 0, b = 0, c = 0;
  ASSERT_EQ(link.GetAdjustments(&a, &b, &c), 0);
  EXPECT_EQ((std::vector<int>{a, b, c}), (std::vector<int>{-5, 0, 7}));
  EXPECT_EQ(module->Block(32, 0)[6], 95);
  ASSERT_EQ(link.SetPercentSetting(150.0, 3, -20), 0);
  double percent = 0;
  ASSERT_EQ(link.GetPercentSetting(&percent, &a, &b), 0);
  EXPECT_NEAR(percent, 100.0, 0.01);
  EXPECT_EQ(a, 3);
  EXPECT_EQ(b, -20);
  ASSERT_EQ(link.SetThrottleCalibration(1100, 100), 0);
  int open = 0, closed = 0;
  ASSERT_EQ(link.GetThrottleCalibration(&open, &closed), 0);
  EXPECT_EQ(open, 1100);
  EXPECT_EQ(U16(module->Block(50, 0).data(), 2), 120);  // 2 % of 1000 above 100
  std::uint8_t block[128] = {};
  EXPECT_EQ(link.ReadBlock88(block, 127), Result::kWrongLength);
  ASSERT_EQ(link.ReadBlock88(block, 128), 0);
  EXPECT_EQ(block[0], 0x5A);
}

// The flags' bit 1 goes to bank 0 and to each bank with an ignition output
// (its low byte made 0xA0 first), a bank's settings written only when they
// change; the setting pair goes to bank 0 and is copied to bank 1 with bank
// 0's bit 1.
TEST_F(Tunevex3UsbMaps, FlagBitAndSettingPairReachTheBanksThatKeepThem) {
  module->Set([](Module& m) {
    m.blocks[{48, 0}][kBankPresence + 8] = 1;  // bank 1 has output 0: ignition
    m.blocks[{48, 1}] = std::vector<std::uint8_t>(40, 0);
    m.blocks[{58, 1}] = m.blocks[{58, 0}];
    m.blocks[{60, 1}] = std::vector<std::uint8_t>(128, 0);
    for (std::uint8_t c = 8; c < 16; ++c) m.blocks[{52, c}] = std::vector<std::uint8_t>(38, 0);
    std::vector<std::uint8_t> ignition(16, 0);
    ignition[0] = kKindIgnition;
    ignition[2] = 128;
    m.blocks[{54, 8}] = ignition;
    std::vector<std::uint8_t> bank1(18, 0);
    PutU16(bank1.data(), kSettingsFlags, 0x1231);
    m.blocks[{56, 1}] = bank1;
  });
  Open();
  const auto writes = [&] {
    const auto c = module->Commands();
    return std::count(c.begin(), c.end(), Cmd::kWriteSettings.code);
  };
  const auto flags = [&](std::uint8_t bank) { return U16(module->Block(56, bank).data(), kSettingsFlags); };
  const auto before = writes();
  ASSERT_EQ(link.SetFlagBit1(true), 0);
  EXPECT_EQ(writes(), before + 2);
  EXPECT_EQ(flags(0), 0x0002);
  EXPECT_EQ(flags(1), 0x12A2);
  ASSERT_EQ(link.SetFlagBit1(true), 0);
  EXPECT_EQ(writes(), before + 2) << "nothing changed, nothing written";
  ASSERT_EQ(link.SetSettingPair(700, 300), 0);
  EXPECT_EQ(writes(), before + 4);
  for (std::uint8_t bank : {0, 1}) {
    const auto s = module->Block(56, bank);
    EXPECT_EQ(U16(s.data(), 10), 700) << int{bank};
    EXPECT_EQ(U16(s.data(), 8), 300) << int{bank};
  }
  EXPECT_EQ(flags(1), 0x12A2);
  ASSERT_EQ(link.SetFlagBit1(false), 0);
  EXPECT_EQ(flags(0), 0x0000);
  EXPECT_EQ(flags(1), 0x12A0);
}

TEST_F(Tunevex3UsbMaps, AnInformationBlockWithAWrongCheckWordLosesItsLimits) {
  module->Set([](Module& m) { m.blocks[{58, 0}][76] = 10; });
  Open();
  std::uint8_t block[kInfoBlockSize] = {};
  ASSERT_EQ(link.ReadInfoBlock(0, block), 0);
  EXPECT_EQ(U16(block, 76), 0);
  EXPECT_EQ(U16(block, 108), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(block), 6), "TVX3US");
  module->Set([](Module& m) {
    auto& info = m.blocks[{58, 0}];
    PutU16(info.data(), 108, InfoCheckWord(info.data()));
  });
  ASSERT_EQ(link.ReadInfoBlock(0, block), 0);
  EXPECT_EQ(U16(block, 76), 10);
}

// A table whose block read the module does not answer is read a row at a
// time, to the same table; a row it does not answer either fails the read.
TEST_F(Tunevex3UsbMaps, ATableIsReadRowByRowWhenTheBlockReadFails) {
  module->Set([](Module& m) { m.blocks[{56, 0}][6] = 244, m.blocks[{56, 0}][7] = 1; });  // step 500
  Open();
  TunevexTable table = FuelTable({1000, 3000}, 10, 30);
  ASSERT_EQ(link.WriteTable(0, table), 0);
  module->Set([](Module& m) { m.unknownCommands.insert(16); });
  const auto before = module->Commands().size();
  TunevexTable back(1);
  ASSERT_EQ(link.ReadTable(0, back), 0);
  const auto commands = module->Commands();
  EXPECT_EQ(std::count(commands.begin() + static_cast<std::ptrdiff_t>(before), commands.end(), 18), 79) << "every row";
  EXPECT_EQ(back.breakPoints, (std::vector<int>{1000, 3000}));
  EXPECT_EQ(back.Cell(0, 0), 10);
  EXPECT_EQ(back.Cell(8, 1), 30);
  module->Set([](Module& m) { m.unknownCommands.insert(18); });
  EXPECT_EQ(link.ReadTable(0, back), Result::kNoEcho);
}

// Three fuel outputs, two sharing one table: the map's two fuel tables match
// neither one table for all nor one per output. It reads with state 2, and a
// write of it is refused before anything is written.
TEST_F(Tunevex3UsbMaps, AMapWhoseFuelTablesFitNeitherRuleReadsWithStateTwoAndIsNotWritten) {
  module->Set([](Module& m) {
    m.blocks[{48, 0}][7] = 1;  // output 3 present
    m.blocks[{54, 3}] = std::vector<std::uint8_t>{1, 0, 128, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  });
  Open();
  TunevexMap map;
  ASSERT_EQ(link.ReadMap(0, map), 0);
  EXPECT_EQ(map.TableCount(kKindFuel), 2);
  EXPECT_EQ(map.outputCounts[kKindFuel], 3);
  EXPECT_EQ(map.matchState, 2);
  const std::size_t before = module->Commands().size();
  EXPECT_EQ(link.WriteMap(0, map), Result::kMapDoesNotFit);
  const auto after = module->Commands();
  for (std::size_t i = before; i < after.size(); ++i) EXPECT_EQ(after[i] % 2, 0) << int(after[i]);  // reads only
}

// 34: a module without an engine-speed step has no rows to put a table on;
// 31: a link that was never initialised has no adjustments to give or change.
TEST_F(Tunevex3UsbMaps, WithoutARowStepOrAnInitialisationTheOperationsSaySo) {
  module->Set([](Module& m) { m.blocks[{56, 0}][6] = 0, m.blocks[{56, 0}][7] = 0; });
  Open();
  TunevexTable table = FuelTable({1000, 3000}, 10, 30);
  TunevexMap map;
  EXPECT_EQ(link.ReadTable(0, table), Result::kNoRowStep);
  EXPECT_EQ(link.WriteTable(0, table), Result::kNoRowStep);
  EXPECT_EQ(link.ReadMap(0, map), Result::kNoRowStep);
  EXPECT_EQ(link.WriteMap(0, map), Result::kNoRowStep);
  EXPECT_EQ(module->Block(16, 0), std::vector<std::uint8_t>(711, 100)) << "no table written";

  Tunevex3Usb never;
  int a = 0, b = 0, c = 0;
  EXPECT_EQ(never.GetAdjustments(&a, &b, &c), Result::kNotInitialised);
  EXPECT_EQ(never.SetAdjustments(1, 2, 3), Result::kNotInitialised);
}

// Block 89 goes to the module whole (128 bytes), as the read of block 88 comes.
TEST_F(Tunevex3UsbMaps, Block89IsWrittenWhole) {
  Open();
  std::vector<std::uint8_t> block(128);
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i * 3 + 1);
  EXPECT_EQ(link.WriteBlock89(block.data(), 127), Result::kWrongLength);
  EXPECT_TRUE(module->Block(89, 0).empty() || module->Block(89, 0) != block) << "nothing sent";
  ASSERT_EQ(link.WriteBlock89(block.data(), block.size()), 0);
  EXPECT_EQ(module->Block(89, 0), block);
}

}  // namespace
}  // namespace talmik7::tunevex
