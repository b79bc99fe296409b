// The III USB module's maintenance against the simulated module: maps that
// point the output descriptors at their tables, the reset to the factory
// layout read back, the output trims, the information-block write and the
// words a model 118 module is given at initialisation. Nothing of this is
// on a menu: the tests call the module class as its callers would.
#include <gtest/gtest.h>

#include <algorithm>

#include "Tunevex3UsbFixture.h"
#include "tunevex/TunevexTable.h"

namespace talmik7::tunevex {
namespace {

using sim::SimTunevex3Usb;
using Module = SimTunevex3Usb::Module;

class Tunevex3UsbMaintenance : public Tunevex3UsbFixture {
 protected:
  std::uint8_t DescriptorByte(int output, int at) const {
    return module->Block(54, static_cast<std::uint8_t>(output))[at];
  }
  std::uint8_t ConfigurationKind(int slot) const { return module->Block(52, static_cast<std::uint8_t>(slot))[0]; }
  std::size_t Count(std::uint8_t code) const {
    const auto c = module->Commands();
    return static_cast<std::size_t>(std::count(c.begin(), c.end(), code));
  }
  // A map of one fuel table (every cell 12) and one ignition table.
  static TunevexMap OneFuelTableMap() {
    TunevexMap map;
    TunevexTable* fuel = map.AddTable(kKindFuel);
    fuel->InsertBreakPoint(1000);
    fuel->InsertBreakPoint(3000);
    fuel->SetAll(12);
    map.AddTable(kKindIgnition)->Setup(*fuel);
    map.matchState = 0;
    map.name = "One table";
    return map;
  }
};

TEST_F(Tunevex3UsbMaintenance, OneFuelTablePointsEveryFuelOutputAtIt) {
  Open();
  TunevexMap map = OneFuelTableMap();
  ASSERT_EQ(link.WriteMap(0, map), 0);
  // The fuel table in slot 0 for both fuel outputs, the ignition table in
  // slot 1; the third slot of the standard module is cleared.
  EXPECT_EQ(DescriptorByte(0, 1), 0);
  EXPECT_EQ(DescriptorByte(1, 1), 0);
  EXPECT_EQ(DescriptorByte(2, 1), 1);
  EXPECT_EQ(DescriptorByte(0, 0), kKindFuel);  // kinds and trims unchanged
  EXPECT_EQ(DescriptorByte(1, 2), 128);
  EXPECT_EQ(ConfigurationKind(0), kKindFuel);
  EXPECT_EQ(ConfigurationKind(1), kKindIgnition);
  EXPECT_EQ(ConfigurationKind(2), 0);
  EXPECT_EQ(module->Block(16, 0)[5 * 9], 112);  // 12 through gain 1, offset 100
  EXPECT_EQ(link.KeptDescriptor(1)[1], 0);
  EXPECT_EQ(link.ConfigurationMode(), 0);  // one configuration per kind

  TunevexMap back;
  ASSERT_EQ(link.ReadMap(0, back), 0);
  EXPECT_EQ(back.TableCount(kKindFuel), 1);
  EXPECT_EQ(back.matchState, 0);
  EXPECT_EQ(back.name, "One table");
  EXPECT_EQ(back.Table(kKindFuel, 0)->Cell(4, 0), 12);
}

TEST_F(Tunevex3UsbMaintenance, MapOneOfTwoTakesTheUpperSlotsAndDescriptorsCountWithinTheMap) {
  module->Set([](Module& m) { m.blocks[{56, 0}][0] = 2; });
  Open();
  TunevexMap map = OneFuelTableMap();
  ASSERT_EQ(link.WriteMap(1, map), 0);
  EXPECT_EQ(ConfigurationKind(4), kKindFuel);
  EXPECT_EQ(ConfigurationKind(5), kKindIgnition);
  EXPECT_EQ(ConfigurationKind(6), 0);
  EXPECT_EQ(ConfigurationKind(7), 0);
  EXPECT_EQ(module->Block(16, 4)[0], 112);
  EXPECT_EQ(module->Block(16, 0), std::vector<std::uint8_t>(711, 100));  // map 0's table untouched
  EXPECT_EQ(ConfigurationKind(2), kKindIgnition);                        // and its slots
  // Configuration index within the map: the active map adds its offset.
  EXPECT_EQ(DescriptorByte(0, 1), 0);
  EXPECT_EQ(DescriptorByte(2, 1), 1);
}

// Models 108 and 125 have bit 6 of the flags set while a map is written and
// cleared after, when the write set it; a bit already set is left alone.
// (Model 108's map also re-initialises the link, which clears it as well.)
TEST_F(Tunevex3UsbMaintenance, AMapWriteSetsTheModelsFlagBitSixOnlyForItsOwnTime) {
  const struct {
    std::uint16_t model, flags;
    std::size_t settingsWrites;
    std::uint16_t flagsAfter;
  } cases[] = {{Tunevex3Usb::kModel108, 0x0001, 3, 0x0001},
               {Tunevex3Usb::kModel125, 0x0041, 0, 0x0041},
               {100, 0x0001, 0, 0x0001}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    module->Set([&c](Module& m) {
      m = SimTunevex3Usb::StandardModule();
      PutU16(m.blocks[{58, 0}].data(), kInfoModelCode, c.model);
      PutU16(m.blocks[{56, 0}].data(), kSettingsFlags, c.flags);
    });
    Open();
    const std::size_t before = Count(Cmd::kWriteSettings.code);
    TunevexMap map = OneFuelTableMap();
    ASSERT_EQ(link.WriteMap(0, map), 0);
    EXPECT_EQ(Count(Cmd::kWriteSettings.code) - before, c.settingsWrites);
    EXPECT_EQ(U16(module->Block(56, 0).data(), kSettingsFlags), c.flagsAfter);
    link.Close();
  }
}

TEST_F(Tunevex3UsbMaintenance, AMapThatNeedsMoreSlotsThanItsShareIsRefusedBeforeAnyWrite) {
  // Four maps leave two slots each: fuel, ignition and a third kind need three.
  module->Set([](Module& m) {
    m.blocks[{56, 0}][0] = 4;
    m.blocks[{48, 0}][7] = 1;
    m.blocks[{54, 3}] = std::vector<std::uint8_t>{5, 3, 128, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  });
  Open();
  TunevexMap map = OneFuelTableMap();
  map.AddTable(5)->Setup(*map.Table(kKindFuel, 0));
  const std::size_t before = module->Commands().size();
  EXPECT_EQ(link.WriteMap(0, map), Result::kMapDoesNotFit);
  const auto after = module->Commands();
  for (std::size_t i = before; i < after.size(); ++i) EXPECT_EQ(after[i] % 2, 0) << int(after[i]);  // reads only
}

TEST_F(Tunevex3UsbMaintenance, ADescriptorWriteCarriesTheGuardOfItsAddress) {
  Open();
  // The module takes command 55 only with a2 = address XOR the guard.
  EXPECT_EQ(link.Command(55, 1, 0), Result::kNoEcho);
  EXPECT_EQ(link.Command(59, 0, 0), Result::kNoEcho);
  EXPECT_EQ(DescriptorByte(1, 1), 1);
}

TEST_F(Tunevex3UsbMaintenance, AResetLeavesTheFactoryLayoutForTwoMapsAndReadsBack) {
  module->Set([](Module& m) {
    m.blocks[{54, 1}][2] = 140;  // a trim
    m.blocks[{54, 1}][9] = 7;    // a further setting
    m.blocks[{16, 1}] = std::vector<std::uint8_t>(711, 77);
    m.blocks[{32, 0}][2] = 0;
  });
  Open();
  ASSERT_EQ(link.ResetOutputs(2), 0);
  const auto settings = module->Block(56, 0);
  EXPECT_EQ(settings[0], 2);
  EXPECT_EQ(U16(settings.data(), 2), 4000);  // a third of the highest speed, 12000
  EXPECT_EQ(U16(settings.data(), 4), 8000);
  EXPECT_EQ(U16(settings.data(), 6), 250);
  // Each map: fuel, then ignition (the bank's kinds in output order), then empty.
  const struct {
    int slot, kind, low, high, setting;
  } slotRows[] = {{0, 1, 1, 200, 0}, {1, 2, 90, 110, 10}, {2, 0, 1, 254, 0}, {3, 0, 1, 254, 0},
                  {4, 1, 1, 200, 0}, {5, 2, 90, 110, 10}, {6, 0, 1, 254, 0}, {7, 0, 1, 254, 0}};
  for (const auto& s : slotRows) {
    const auto conf = module->Block(52, static_cast<std::uint8_t>(s.slot));
    EXPECT_EQ(conf[0], s.kind) << s.slot;
    EXPECT_EQ(conf[1], s.low) << s.slot;
    EXPECT_EQ(conf[2], s.high) << s.slot;
    EXPECT_EQ(conf[3], s.setting) << s.slot;
    EXPECT_EQ(U16(conf.data(), 4), 20) << s.slot;
    EXPECT_EQ(S16(conf.data(), 6), 100) << s.slot;
    EXPECT_TRUE(std::all_of(conf.begin() + 8, conf.begin() + 18, [](std::uint8_t b) { return b == 0xFF; })) << s.slot;
  }
  const struct { int output, kind, configuration; } outputs[] = {{0, 1, 0}, {1, 1, 0}, {2, 2, 1}};
  for (const auto& o : outputs) {
    const auto d = module->Block(54, static_cast<std::uint8_t>(o.output));
    EXPECT_EQ(d[0], o.kind) << o.output;
    EXPECT_EQ(d[1], o.configuration) << o.output;
    EXPECT_EQ(d[2], 128) << o.output;
    EXPECT_TRUE(std::all_of(d.begin() + 3, d.end(), [](std::uint8_t b) { return b == 0; })) << o.output;
  }
  for (std::uint8_t slot : {0, 1, 4, 5})
    EXPECT_EQ(module->Block(16, slot), std::vector<std::uint8_t>(711, 100)) << int(slot);
  EXPECT_EQ(module->Block(16, 2), std::vector<std::uint8_t>(711, 100));  // a kind-0 slot is not written
  const auto block172 = module->Block(64, 0);
  EXPECT_EQ(block172[140] & 1, 1);
  EXPECT_EQ(block172[0], 128);  // the module's damaged block was replaced by the default
  std::uint32_t sum = 0;
  for (int i = 0; i < 170; ++i) sum += block172[i];
  EXPECT_EQ(U16(block172.data(), 170), static_cast<std::uint16_t>(~sum));
  EXPECT_EQ(module->Block(32, 0)[3], 255);

  // Read back: the link initialises again and sees two maps of one fuel and
  // one ignition table each.
  EXPECT_FALSE(link.IsInitialised());
  ASSERT_EQ(link.Update(), 0);
  EXPECT_TRUE(link.IsInitialised());
  EXPECT_EQ(link.MapCount(), 2);
  EXPECT_EQ(link.RowStep(), 250);
  bool mapChannel = false;
  for (const auto& c : link.Channels()) mapChannel = mapChannel || c.type == 6;
  EXPECT_TRUE(mapChannel);
  TunevexMap map;
  ASSERT_EQ(link.ReadMap(1, map), 0);
  EXPECT_EQ(map.TableCount(kKindFuel), 1);
  EXPECT_EQ(map.TableCount(kKindIgnition), 1);
  EXPECT_EQ(map.Table(kKindFuel, 0)->Cell(0, 0), 0);
  EXPECT_EQ(map.Table(kKindFuel, 0)->breakPoints.front(), 500);
}

TEST_F(Tunevex3UsbMaintenance, TrimsAreWrittenIntoTheirOutputsDescriptors) {
  Open();
  // Fuel trims come from the descriptors; other kinds get one when set.
  ASSERT_EQ(link.OutputList(kKindFuel).size(), 2u);
  EXPECT_TRUE(link.OutputList(kKindFuel)[0].hasTrim);
  EXPECT_FALSE(link.OutputList(kKindIgnition)[0].hasTrim);
  EXPECT_EQ(link.SetOutputTrim(kKindFuel, 2, 1.0f), Result::kNoConfiguration);
  const struct {
    int kind, index;
    float trim;
    int output, stored;
  } trims[] = {{kKindFuel, 0, 3.25f, 0, 135}, {kKindFuel, 1, -2.5f, 1, 123}, {kKindIgnition, 0, 100.0f, 2, 255}};
  for (const auto& t : trims) ASSERT_EQ(link.SetOutputTrim(t.kind, t.index, t.trim), 0);
  const std::size_t before = Count(55);
  ASSERT_EQ(link.ApplyOutputTrims(), 0);
  EXPECT_EQ(Count(55) - before, 3u);
  for (const auto& t : trims) {
    EXPECT_EQ(DescriptorByte(t.output, 2), t.stored) << t.output;
    EXPECT_EQ(DescriptorByte(t.output, 1), t.output) << t.output;  // the configuration stays
  }
}

TEST_F(Tunevex3UsbMaintenance, AnInformationBlockWrittenIsKeptAndReadBack) {
  Open();
  std::uint8_t block[kInfoBlockSize] = {};
  ASSERT_EQ(link.ReadInfoBlock(0, block), 0);
  std::copy_n("NEWTXT", 6, block);
  PutU16(block, 6, 4321);
  ASSERT_EQ(link.WriteInfoBlock(0, block), 0);
  EXPECT_EQ(module->Block(58, 0), std::vector<std::uint8_t>(block, block + kInfoBlockSize));
  EXPECT_EQ(link.GetIdentityText(0), "NEWTXT304321");
  EXPECT_EQ(link.WriteInfoBlock(4, block), Result::kNoConfiguration);
}

TEST_F(Tunevex3UsbMaintenance, AModel118ModuleIsGivenItsInformationWordsOnce) {
  module->Set([](Module& m) {
    auto& info = m.blocks[{58, 0}];
    PutU16(info.data(), 14, 118);
    PutU16(info.data(), 52, 40);
  });
  const auto before = module->Block(58, 0);
  Open();
  EXPECT_TRUE(link.IsConnected());
  const auto after = module->Block(58, 0);
  const struct {
    std::size_t at;
    std::uint16_t word;
  } words[] = {{36, 1}, {38, 1}, {52, 41}, {54, 41}};
  auto rest = after;
  for (const auto& w : words) {
    EXPECT_EQ(U16(after.data(), w.at), w.word) << w.at;
    PutU16(rest.data(), w.at, U16(before.data(), w.at));
  }
  EXPECT_EQ(rest, before);  // nothing else changed
  EXPECT_EQ(Count(59), 1u);
  // The module's settings get flag bit 7 as well.
  EXPECT_TRUE(U16(module->Block(56, 0).data(), 16) & 0x80);
  // Once the words are right they are not written again.
  ASSERT_EQ(link.Initialize(), 0);
  EXPECT_EQ(Count(59), 1u);
}

}  // namespace
}  // namespace talmik7::tunevex
