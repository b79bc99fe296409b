// The motorcycle engine module's parameter table, its selection file, the
// trouble-code store and the packet checks, without a device.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "TempDir.h"
#include "WriteFaults.h"
#include "harley/DiagTroubleCodes.h"
#include "harley/HarleyPacket.h"
#include "harley/HarleyPids.h"

namespace talmik7::harley {
namespace {

using test::ReadText;
using test::TempDir;
using test::WriteFile;

TEST(HarleyParameterTable, HoldsTheFixedEntriesInOrder) {
  const HarleyPIDS table;
  ASSERT_EQ(table.GetCount(), 38);
  // Positions follow the order of display, not the ids: position 3 holds id 35, and id 3 comes
  // after it at position 4. The selection file and the channels keep this order too.
  const std::int32_t order[] = {0, 1, 2, 35, 3, 4, 5, 6, 7, 8, 9, 10, 11, 36, 37, 12, 13, 14, 34};
  for (int i = 0; i < static_cast<int>(std::size(order)); ++i) EXPECT_EQ(table.GetId(i), order[i]) << i;
  // The remaining 19 positions hold the unnamed ids in sequence: id 15 is at position 19 and id 33
  // at position 37, the last of the 38.
  for (int id = 15; id <= 33; ++id) {
    EXPECT_EQ(table.GetId(19 + id - 15), id);
    EXPECT_EQ(table.GetAbbreviation(id), "Unk" + std::to_string(id));
    EXPECT_EQ(table.GetName(id), "Unknown" + std::to_string(id));
    EXPECT_FALSE(table.IsAvailable(id));
  }
  // A position outside the table gives -1, on either side.
  EXPECT_EQ(table.GetId(38), -1);
  EXPECT_EQ(table.GetId(-1), -1);
  // The float constants whose decimals are not exact.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(table.Entry(kPidMap)->scale), 0x3DDC5F98u);
  // Compared as bits, since a constant retyped from a rounded decimal could differ in its last bit
  // and still pass a float comparison.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(table.Entry(kPidMap)->offset), 0x4050AA03u);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(table.Entry(3)->scale), 0x3EE8BA2Fu);
  EXPECT_EQ(table.GetAbbreviation(35), "MRP");
  EXPECT_EQ(table.GetName(34), "Base Manifold/Atmospheric Pressure");
  EXPECT_EQ(table.GetUnitType(0), UnitType::Temperature);
  EXPECT_EQ(table.GetUnitType(kPidAfr), UnitType::AirFuel);
  EXPECT_EQ(table.GetUnitType(kPidRpm), UnitType::EngineSpeed);
  EXPECT_EQ(table.GetUnitType(kPidMap), UnitType::Pressure);
  // An id that is not in the table has no entry, and the lookups say so with -1 or an empty text
  // instead of failing.
  EXPECT_EQ(table.GetUnitType(99), -1);
  EXPECT_EQ(table.GetName(99), "");
  EXPECT_EQ(table.IndexOf(99), -1);
  EXPECT_FLOAT_EQ(table.Entry(kPidAfr)->rangeMin, 10.0f);
  EXPECT_FLOAT_EQ(table.Entry(kPidMrp)->rangeMin, -30.0f);
  // Fresh, every available entry is chosen: 13 of them.
  EXPECT_EQ(table.LoggedCount(), 13);
}

TEST(HarleyParameterTable, SetValueConvertsWholeRawValues) {
  HarleyPIDS table;
  // The raw value is cut to a whole number before it is converted: 100.7 is stored as 100, and
  // this entry's conversion takes off 15, which gives 85.
  table.SetValue(100.7f, 0, true);
  EXPECT_EQ(table.Entry(0)->raw.load(), 100);
  EXPECT_FLOAT_EQ(table.GetValue(0), 85.0f);
  table.SetValue(100.0f, kPidMap, true);
  EXPECT_FLOAT_EQ(table.GetValue(kPidMap),
                  100.0f * std::bit_cast<float>(0x3DDC5F98u) + std::bit_cast<float>(0x4050AA03u));
  // Cutting and rounding differ here: 3000.75 becomes 3000 and reads 3.0, while rounding up would
  // give 3.001.
  table.SetValue(3000.75f, kPidRpm, true);
  EXPECT_FLOAT_EQ(table.GetValue(kPidRpm), 3.0f);
  // Without conversion the value is taken as it is and raw stays.
  table.SetValue(-4.5f, 0, false);
  EXPECT_FLOAT_EQ(table.GetValue(0), -4.5f);
  EXPECT_EQ(table.Entry(0)->raw.load(), 100);
  table.SetValue(1.0f, 99, true);  // not in the table: nothing
  // An unknown id reads -1, which a known parameter can also have as a real value. Callers that
  // need to tell them apart have to use IndexOf.
  EXPECT_FLOAT_EQ(table.GetValue(99), -1.0f);
}

TEST(HarleySelectionFile, ChoosesTheListedParameters) {
  TempDir dir;
  const std::string file = dir.File(kSelectionFileName);
  struct Case {
    const char* what;
    const char* text;
    std::vector<std::int32_t> logged;
    bool speedSelected;
  };
  // Id 36 is the speed: it can be chosen but is unavailable, so it is selected without being
  // logged. Blanks around a number are ignored, but 10x is refused as a whole and not read as 10.
  // The third case lists 10 first and still gives 0, 10.
  const Case cases[] = {
      {"a number, an unavailable one and words", "11\r\n36\r\nabc\r\n", {11}, true},
      {"ids not in the table and blanks", "99\r\n\r\n 2 \r\n-1\r\n10x\r\n", {2}, false},
      {"LF line ends, table order kept", "10\n0\n", {0, 10}, false},
      {"an empty file", "", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(file, std::string(c.text));
    // A fresh table has its 13 available entries chosen, so the cases also prove that loading
    // replaces the choice and does not add to it. The empty file, for one, has to leave nothing
    // logged.
    HarleyPIDS table;
    table.LoadSelection(file);
    EXPECT_EQ(table.LoggedIds(), c.logged);
    EXPECT_EQ(table.IsSelected(kPidSpeed), c.speedSelected);
    EXPECT_FALSE(table.IsLogged(kPidSpeed));
  }
}

TEST(HarleySelectionFile, AMissingFileChoosesNothingAndIsMadeOnlyWhenSaved) {
  TempDir dir;
  const std::string file = dir.File(kSelectionFileName);
  HarleyPIDS table;
  // A missing file acts like an empty one: it takes away the 13 entries chosen by default, reports
  // no error and is not created by the attempt to read it.
  table.LoadSelection(file);
  EXPECT_EQ(table.LoggedCount(), 0);
  EXPECT_FALSE(std::filesystem::exists(file));
  table.SetAllSelected(true);
  ASSERT_EQ(table.SaveSelection(file), 0);
  // Choosing everything still saves just the 13 available parameters; 36 and 37 are left out.
  EXPECT_EQ(ReadText(file), "0\r\n1\r\n2\r\n35\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10\r\n11\r\n");
  HarleyPIDS again;
  // The saved text has to load back into the same number of logged parameters.
  again.LoadSelection(file);
  EXPECT_EQ(again.LoggedCount(), 13);
}

TEST(HarleySelectionFile, ASaveThatFailsLeavesTheOldChoice) {
  TempDir dir;
  HarleyPIDS table;
  // The new choice is parameter 11 alone and the old file holds 0, so the old contents and the new
  // ones cannot be mistaken for each other.
  table.SetAllSelected(false);
  table.SetSelected(kPidRpm, true);
  test::WriteFaultWalk walk;
  walk.target = dir.File(kSelectionFileName);
  // Puts the old choice back, so that an attempt does not start from what an earlier one left
  // behind.
  walk.setUp = [&] { WriteFile(walk.target, std::string("0\r\n")); };
  // The walk needs to know whether the save claimed success, and SaveSelection says that with 0.
  walk.operation = [&] { return table.SaveSelection(walk.target) == 0; };
  EXPECT_GT(walk.Run(), 1);
}

// Writes a description file with one code for each of the four letters before every test. P0301 is
// left out on purpose, for the case of a code without a description.
class TroubleCodeStore : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(dir.File(kDescriptionFileName),
              std::string("P0112=Intake Air Temperature Sensor Low\r\nC0123=Wheel speed sensor\r\n"
                          "B1234=Body fault\r\nU0100=Lost communication with ECM\r\n"));
  }
  TempDir dir;
};

TEST_F(TroubleCodeStore, CodesGetTheirLetterAndDescription) {
  DiagTroubleCode store(dir.File(kDescriptionFileName));
  struct Case {
    std::uint8_t bytes[2];
    const char* entry;
  };
  // The top two bits of the first byte choose the letter: 00 is P, 01 is C, 10 is B and 11 is U.
  // The other 14 bits are the four digits. Take 0x92 0x34: 0x92 starts with 10, so the letter is
  // B, and the remaining bits give 12, then 34, hence B1234.
  const Case cases[] = {
      {{0x01, 0x12}, "P0112 - Intake Air Temperature Sensor Low"},
      {{0x41, 0x23}, "C0123 - Wheel speed sensor"},
      {{0x92, 0x34}, "B1234 - Body fault"},
      {{0xC1, 0x00}, "U0100 - Lost communication with ECM"},
      {{0x03, 0x01}, "P0301 - Unknown Trouble Code"},
  };
  for (const Case& c : cases) {
    // Empties the lists before each case, so that entry 0 is the code just added.
    store.ClearLists(kListCount);
    EXPECT_TRUE(store.AddCode(c.bytes, 2, kCurrentEcm));
    EXPECT_EQ(store.GetList(kCurrentEcm)->at(0), c.entry);
  }
  // The same code twice stays one entry; a list above 3 takes nothing.
  const std::uint8_t code[2] = {0x01, 0x12};
  store.AddCode(code, 2, kHistoricEcm);
  store.AddCode(code, 2, kHistoricEcm);
  EXPECT_EQ(store.GetList(kHistoricEcm)->size(), 1u);
  // Lists are numbered 0 to 3. Adding to list 4 returns false, and asking for it gives no list at
  // all, which is different from an empty one.
  EXPECT_FALSE(store.AddCode(code, 2, 4));
  EXPECT_FALSE(store.GetList(4).has_value());
  // Text without a letter is a powertrain code.
  EXPECT_TRUE(store.AddCodeText("0112", kHistoricTssm));
  EXPECT_EQ(store.GetList(kHistoricTssm)->at(0), "P0112 - Intake Air Temperature Sensor Low");
  // Given the number of lists instead of a list's number, ClearLists empties all four.
  store.ClearLists(4);
  for (int l = 0; l < kListCount; ++l) EXPECT_TRUE(store.GetList(l)->empty());
}

TEST_F(TroubleCodeStore, OneLineFileAndMissingFile) {
  // No line end after the single entry: the last line of a file counts without one.
  WriteFile(dir.File("one.txt"), std::string("P0500=Vehicle speed sensor"));
  DiagTroubleCode one(dir.File("one.txt"));
  EXPECT_EQ(one.Describe("P0500"), "Vehicle speed sensor");
  // A missing description file is not an error. The store works with no descriptions and answers
  // with the fallback text, which can be replaced, for instance by a translated one.
  DiagTroubleCode none(dir.File("missing.txt"));
  EXPECT_EQ(none.DescriptionCount(), 0u);
  EXPECT_EQ(none.Describe("P0500"), kUnknownCode);
  none.SetUnknownText("Code inconnu");
  EXPECT_EQ(none.Describe("P0500"), "Code inconnu");
}

TEST_F(TroubleCodeStore, InfoBlocksJoinTrimmedWithZerosAsSpaces) {
  DiagTroubleCode store(dir.File(kDescriptionFileName));
  // Zeros become spaces and the ends are trimmed, so this block reads 12, two spaces, 34: the
  // inner zeros stay as spaces. The second block is reduced to AB.
  const std::uint8_t first[] = {0x31, 0x32, 0, 0, 0x33, 0x34};
  const std::uint8_t second[] = {0, 0x41, 0x42, 0, 0, 0};
  store.SetInfoBlock(first, 6, 0, false);
  EXPECT_EQ(store.GetInfo(0), "12  34");
  // The last argument chooses the side on which a block joins the text already there: true puts it
  // behind, false in front.
  store.SetInfoBlock(second, 6, 0, true);
  EXPECT_EQ(store.GetInfo(0), "12  34AB");
  store.SetInfoBlock(second, 6, 0, false);
  EXPECT_EQ(store.GetInfo(0), "AB12  34AB");
  store.SetInfoBlock(first, 6, 2, false);  // no such identification
  EXPECT_EQ(store.GetInfo(2), "");
  // There is no identification 2, but clearing with that number empties them all, as the check of
  // number 0 shows.
  store.ClearInfo(2);
  EXPECT_EQ(store.GetInfo(0), "");
}

// Takes the characters without the terminating zero, which would otherwise go into the CRC.
std::vector<std::uint8_t> Bytes(const char* text) { return {text, text + std::strlen(text)}; }

TEST(HarleyPackets, J1850CrcAndChecksum) {
  // 0x4B is the well-known check value of the J1850 CRC for these nine digits.
  EXPECT_EQ(HarleyPacket::Crc8(Bytes("123456789")), 0x4B);
  // The end frame of an engine computer's code list carries 0x41.
  const std::uint8_t end[] = {0xAC, 0xF1, 0x10, 0x59, 0x00, 0x00, 0x13};
  EXPECT_EQ(HarleyPacket::Crc8(end), 0x41);
  // The checksum is the inverted sum of the bytes: 1 + 2 = 3, inverted 0xFC. In the start packet
  // below, 0x02 + 0x10 = 0x12 gives 0xED as the last byte.
  EXPECT_EQ(HarleyPacket::CheckSum(std::vector<std::uint8_t>{0x01, 0x02}), 0xFC);
  EXPECT_EQ(HarleyPacket::Build(kCmdStart, {}), (std::vector<std::uint8_t>{0x02, 0x10, 0, 0, 0xED}));
}

TEST(HarleyPackets, OnlyWholeReceivedFramesPassTheCheck) {
  // With its CRC this frame is 59 bytes long, the longest that passes. The one built from 59 bytes
  // comes to 60 and is refused although its CRC and checksum are right.
  std::vector<std::uint8_t> frame58(58, 0x33);
  const std::vector<std::uint8_t> good59 = HarleyPacket::Received(HarleyPacket::Frame(frame58));
  std::vector<std::uint8_t> frame59(59, 0x33);
  const std::vector<std::uint8_t> long60 = HarleyPacket::Received(HarleyPacket::Frame(frame59));
  const std::vector<std::uint8_t> ok =
      HarleyPacket::Received(HarleyPacket::Frame(std::vector<std::uint8_t>{0x28, 0x1B, 0x10, 0x02, 0x2E, 0xE0}));
  std::vector<std::uint8_t> badCrc = ok;
  // Four bytes come before the frame, and the frame has six bytes, so its CRC is at index 10. The
  // packet's checksum is then made right again, so that the CRC alone can be the reason for the
  // refusal.
  badCrc[4 + 6] ^= 1;                                                                  // the frame's CRC byte
  badCrc.back() = HarleyPacket::CheckSum(std::span(badCrc).first(badCrc.size() - 1));  // checksum still right
  std::vector<std::uint8_t> badSum = ok;
  ++badSum.back();
  std::vector<std::uint8_t> cut = ok;
  cut.resize(cut.size() - 1);
  std::vector<std::uint8_t> zero = HarleyPacket::Received(std::vector<std::uint8_t>{});
  struct Case {
    const char* what;
    std::vector<std::uint8_t> packet;
    int result;
  };
  // A result of 0 means valid and 1 means refused. The last two cases return 0 although they hold
  // no received frame, so a 0 alone does not prove that there is a frame to decode.
  const Case cases[] = {
      {"a frame of 59 bytes", good59, 0},
      {"a frame of 60 bytes", long60, 1},
      {"a broadcast", ok, 0},
      {"bad CRC, right checksum", badCrc, 1},
      {"bad checksum", badSum, 1},
      {"cut short by the report", cut, 1},
      {"no frame", zero, 1},
      {"another command counts as valid", HarleyPacket::Build(kCmdStatus, std::vector<std::uint8_t>{0, 0, 0xFC}), 0},
      {"too short for a command", {0x05}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(HarleyPacket::VerifiedCheckSum(c.packet), c.result) << c.what;
  // The third status byte decides: 0xFC means busy and 0x00 does not.
  EXPECT_TRUE(HarleyPacket::IsBusy(HarleyPacket::Build(kCmdStatus, std::vector<std::uint8_t>{0, 0, 0xFC})));
  EXPECT_FALSE(HarleyPacket::IsBusy(HarleyPacket::Build(kCmdStatus, std::vector<std::uint8_t>{0, 0, 0x00})));
}

}  // namespace
}  // namespace talmik7::harley
