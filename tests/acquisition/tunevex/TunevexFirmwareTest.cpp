// Firmware for the tuning modules: S-record lines, the ".dfu" cipher and its
// encoder, and whole loads into the simulated III USB and BMW modules'
// loaders, every line acknowledged or one refused. The loaders are on no
// menu: the tests call the module classes as their callers would.
#include <gtest/gtest.h>

#include <algorithm>

#include "DfuEncoder.h"
#include "SimTunevex3Usb.h"
#include "SimTunevexBMW.h"
#include "TempDir.h"
#include "WriteFaults.h"
#include "acquisition/hid/HidFixture.h"
#include "tunevex/Tunevex3Usb.h"
#include "tunevex/TunevexBMW.h"
#include "tunevex/TunevexFirmware.h"

namespace talmik7::tunevex {
namespace {

using Contents = TunevexIIIUsbEncoder::Contents;
using Progress = std::vector<std::pair<int, int>>;

// A small firmware: a header, three data lines and the end record.
std::vector<std::string> Firmware() {
  // MakeSRecord takes address and data bytes together and adds the count and checksum itself. The
  // progress totals of 5 in the loader tests come from the length of this list.
  std::vector<std::string> lines{MakeSRecord(0, {0, 0, 'T', 'V', 'X'})};
  for (std::uint8_t i = 0; i < 3; ++i)
    lines.push_back(MakeSRecord(3, {0, 0, 0x10, static_cast<std::uint8_t>(i * 16), 0xDE, 0xAD, i, 0xEF}));
  lines.push_back(MakeSRecord(7, {0, 0, 0x10, 0}));
  return lines;
}

// Checksum example, for the header line, in hex: 06 + 00 + 00 + 48 + 44 + 52 = E4, and its
// complement is 1B, the last byte. The count 06 covers two address bytes, three data bytes and the
// checksum itself.
TEST(TunevexFirmwareLines, SRecordsAreCheckedByCountAndChecksum) {
  const struct {
    const char* line;
    bool good;
  } cases[] = {
      {"S00600004844521B", true},  // header "HDR"
      {"S1130000285F245F2212226A000424290008237C2A", true},
      {"s1130000285F245F2212226A000424290008237C2A", false},  // lower-case S
      {"S1130000285F245F2212226A000424290008237C2B", false},  // checksum
      {"S1120000285F245F2212226A000424290008237C2A", false},  // count
      {"S1130000285F245F2212226A000424290008237C2", false},   // odd length
      {"S40300FC", false},                                    // reserved type
      {"S1130000285F245F2212226A00042429000823XC2A", false},  // not hex
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseSRecord(c.line).has_value(), c.good) << c.line;
  EXPECT_EQ(MakeSRecord(0, {0, 0, 'H', 'D', 'R'}), "S00600004844521B");
  const auto record = BmwFirmwareRecord("S00600004844521B");
  ASSERT_TRUE(record);
  EXPECT_EQ(*record, (std::vector<std::uint8_t>{0, 6, 0, 0, 'H', 'D', 'R', 0x1B}));
  // The guard of the BMW loader is CRC-16/CCITT-FALSE (its check value).
  const std::uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  // The digits are listed one by one so that sizeof is 9; a string literal would add its
  // terminating zero to the guarded bytes and give another value.
  EXPECT_EQ(BmwLoaderGuard(check, sizeof check), 0x29B1);
}

TEST(TunevexDfu, AnEncodedFileDecodesToItsNotesAndData) {
  const Contents contents{{"Release 2.07", "Faster idle"}, Firmware()};
  const auto file = TunevexIIIUsbEncoder(0x5EED1234).Encode(contents);
  ASSERT_TRUE(file);
  // The seed leads the file in clear, as eight upper-case hex digits. Decode() is given no seed,
  // so it has to take it from this line.
  EXPECT_EQ((*file)[0], "5EED1234");
  // No plain line shows: the data lines' common start is enciphered differently each line.
  for (std::size_t i = 1; i < file->size(); ++i) EXPECT_EQ((*file)[i].find("S3"), std::string::npos) << (*file)[i];
  const auto back = TunevexIIIUsbEncoder::Decode(*file);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->notes, contents.notes);
  EXPECT_EQ(back->data, contents.data);
  EXPECT_NE(*TunevexIIIUsbEncoder(0x5EED1235).Encode(contents), *file);
  // Notes are optional.
  EXPECT_TRUE(TunevexIIIUsbEncoder::Decode(*TunevexIIIUsbEncoder(7).Encode({{}, Firmware()})));
  // What cannot be enciphered is refused.
  EXPECT_FALSE(TunevexIIIUsbEncoder(7).Encode({{}, {"not a record"}}));
  // The firmware is the one accepted above, so the note alone causes the refusal, here and for the
  // tab below.
  EXPECT_FALSE(TunevexIIIUsbEncoder(7).Encode({{"<DATA>"}, Firmware()}));
  EXPECT_FALSE(TunevexIIIUsbEncoder(7).Encode({{"tab\there"}, Firmware()}));
  // Unlike the notes, the data may not be empty.
  EXPECT_FALSE(TunevexIIIUsbEncoder(7).Encode({{}, {}}));
}

TEST(TunevexDfu, AFileThatDoesNotDecipherIsRefused) {
  // The seed line of this file is 00C0FFEE. The seven-digit case drops only a leading zero and is
  // refused for its length, while 00C0FFEF is a well-formed seed that fails because the lines no
  // longer decipher with it.
  const auto good = *TunevexIIIUsbEncoder(0xC0FFEE).Encode({{"notes"}, Firmware()});
  const struct {
    const char* what;
    // Changes the lines in place. The changed-character case writes 'b' where an 'a' already
    // stands, so the line differs whatever the cipher produced.
    std::function<void(std::vector<std::string>&)> damage;
  } cases[] = {
      {"no seed line", [](auto& f) { f.erase(f.begin()); }},
      {"a seed of seven digits", [](auto& f) { f[0] = "0C0FFEE"; }},
      {"a seed that is not hex", [](auto& f) { f[0] = "00C0FFEG"; }},
      {"another seed", [](auto& f) { f[0] = "00C0FFEF"; }},
      {"a data line changed", [](auto& f) { f[5][6] = f[5][6] == 'a' ? 'b' : 'a'; }},
      {"a character outside the tables", [](auto& f) { f[5][3] = '\t'; }},
      {"the end marker lost", [](auto& f) { f.pop_back(); }},
      {"a line after the end", [](auto& f) { f.push_back(f[5]); }},
      {"an empty file", [](auto& f) { f.clear(); }},
  };
  for (const auto& c : cases) {
    auto file = good;
    c.damage(file);
    EXPECT_FALSE(TunevexIIIUsbEncoder::Decode(file)) << c.what;
  }
  auto trailing = good;
  trailing.push_back("");
  EXPECT_TRUE(TunevexIIIUsbEncoder::Decode(trailing));
}

TEST(TunevexDfu, TheEncoderWritesTheWholeFileOrNothing) {
  test::TempDir dir;
  const Contents contents{{"notes"}, Firmware()};
  std::string error;
  const std::string path = dir.File("new.dfu");
  // The fourth argument says whether an existing file may be replaced. It makes no difference to
  // this first write, but the second, with seed 43, has to fail and name the path.
  ASSERT_EQ(sim::WriteDfuFile(path, 42, contents, false, &error), 0) << error;
  EXPECT_NE(sim::WriteDfuFile(path, 43, contents, false, &error), 0);
  EXPECT_NE(error.find(path), std::string::npos);
  std::vector<std::string> lines;
  ASSERT_TRUE(ReadFirmwareLines(path, &lines));
  EXPECT_EQ(lines[0], "0000002A");  // the first file stays

  test::WriteFaultWalk walk;
  walk.target = dir.File("walk.dfu");
  walk.setUp = [&] { test::WriteFile(walk.target, std::string("old\n")); };
  // Returns true on success. Replacing has to be allowed because setUp has put an old file at the
  // target, and otherwise the call would fail for that reason alone.
  walk.operation = [&] {
    std::string message;
    return sim::WriteDfuFile(walk.target, 42, contents, true, &message) == 0;
  };
  walk.Run();
}

// ---- the III USB loader ----

class Tunevex3UsbLoader : public test::HidFixture {
 protected:
  Tunevex3UsbLoader() : module(std::make_shared<sim::SimTunevex3Usb>()) { backend.Add(module); }
  // A failed ASSERT returns from Open() only; the test body carries on after it.
  void Open() { ASSERT_EQ(link.Open(module->Path()), 0); }
  std::string Dfu(const std::vector<std::string>& data) {
    const std::string path = dir.File("firmware.dfu");
    std::string error;
    // EXPECT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(sim::WriteDfuFile(path, 0xA11CE, {{"Release notes"}, data}, true, &error), 0) << error;
    return path;
  }
  FlashProgress Record() {
    return [this](int lines, int line) { progress.emplace_back(lines, line); };
  }
  test::TempDir dir;
  std::shared_ptr<sim::SimTunevex3Usb> module;
  Tunevex3Usb link;
  Progress progress;
};

TEST_F(Tunevex3UsbLoader, AWholeDfuLoadIsAcknowledgedLineByLineAndTheModuleRunsAgain) {
  Open();
  ASSERT_TRUE(link.IsConnected());
  const auto firmware = Firmware();
  ASSERT_EQ(link.LoadFirmwareFile(Dfu(firmware), Record()), 0);
  const auto m = module->Get();
  EXPECT_EQ(m.flashed, firmware);  // every line, the notes not
  EXPECT_EQ(m.programStarts, 1);
  // (5, 0) comes before any line is sent and each later pair follows an acknowledgement. The total
  // counts the firmware lines only, not the notes.
  EXPECT_EQ(progress, (Progress{{5, 0}, {5, 1}, {5, 2}, {5, 3}, {5, 4}, {5, 5}}));
  // The link reads the module afresh.
  EXPECT_FALSE(link.IsInitialised());
  ASSERT_EQ(link.Update(), 0);
  EXPECT_TRUE(link.IsInitialised());
}

TEST_F(Tunevex3UsbLoader, AModuleWithoutItsProgramIsWokenInItsLoader) {
  // Set before Open(), so the link finds the loader already running: it opens but is not
  // connected, and the load still goes through. The same flag set after Open() ends in kNoLoader,
  // as a later test shows.
  module->Set([](sim::SimTunevex3Usb::Module& m) { m.inLoader = true; });
  Open();
  EXPECT_FALSE(link.IsConnected());
  const std::string plain = dir.File("firmware.s19");
  std::string text;
  // The CR LF ends must not reach the module, since the flashed lines are compared with Firmware()
  // as they stand.
  for (const auto& line : Firmware()) text += line + "\r\n";
  test::WriteFile(plain, text);
  ASSERT_EQ(link.LoadFirmwareFile(plain, Record()), 0);
  EXPECT_EQ(module->Get().flashed, Firmware());
}

TEST_F(Tunevex3UsbLoader, ARefusedLineStopsTheLoad) {
  // Counted from 0 over the data lines, so the line for 0x1010 is refused. The simulated module
  // keeps that line in flashed as well, which makes three with the header, while progress stops at
  // 2, the last line acknowledged.
  module->Set([](sim::SimTunevex3Usb::Module& m) { m.refuseDataLine = 1; });
  Open();
  EXPECT_EQ(link.FlashFirmware(Firmware(), Record()), Result::kLineRefused);
  const auto flashed = module->Get().flashed;
  ASSERT_EQ(flashed.size(), 3u);  // the header and two data lines; nothing after the refused one
  EXPECT_EQ(progress.back(), (std::pair<int, int>{5, 2}));
}

TEST_F(Tunevex3UsbLoader, ALoaderThatDoesNotIdentifyItselfGetsNoLine) {
  Open();
  // The loader already runs and takes no entry sequence: no answer.
  module->Set([](sim::SimTunevex3Usb::Module& m) { m.inLoader = true; });
  EXPECT_EQ(link.FlashFirmware(Firmware(), Record()), Result::kNoLoader);
  EXPECT_TRUE(module->Get().flashed.empty());
  // The start is reported before the loader has answered, so a caller sees (5, 0) even when no
  // line could be sent.
  EXPECT_EQ(progress, (Progress{{5, 0}}));
}

TEST_F(Tunevex3UsbLoader, ADfuThatFailsToDecipherSendsNothing) {
  Open();
  const std::string path = Dfu(Firmware());
  std::vector<std::string> lines;
  ASSERT_TRUE(ReadFirmwareLines(path, &lines));
  lines[0] = "00000000";  // the wrong seed
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  const std::string damaged = dir.File("damaged.DFU");
  test::WriteFile(damaged, text);
  // Opening may already have sent reports, so the count is taken here and must not grow: the file
  // is deciphered before anything goes to the module or to progress.
  const std::size_t reports = module->OutputReports().size();
  EXPECT_EQ(link.LoadFirmwareFile(damaged, Record()), Result::kFirmwareUnreadable);
  EXPECT_EQ(module->OutputReports().size(), reports);
  EXPECT_TRUE(progress.empty());
  EXPECT_EQ(link.LoadFirmwareFile(dir.File("missing.dfu"), Record()), Result::kFileMissing);
  EXPECT_TRUE(link.IsConnected());
}

// ---- the BMW loader ----

class TunevexBMWLoader : public test::HidFixture {
 protected:
  TunevexBMWLoader() : module(std::make_shared<sim::SimTunevexBMW>()) { backend.Add(module); }
  void Open() { ASSERT_EQ(link.Open(module->Path()), 0); }
  FlashProgress Record() {
    return [this](int lines, int line) { progress.emplace_back(lines, line); };
  }
  std::shared_ptr<sim::SimTunevexBMW> module;
  TunevexBMW link;
  Progress progress;
};

TEST_F(TunevexBMWLoader, AWholeLoadSendsEveryLineAfterTheHeaderAsARecord) {
  Open();
  // One record goes unanswered once: the link sends it again.
  module->Set([](sim::SimTunevexBMW::Module& m) { m.silentRecords = 1; });
  const auto firmware = Firmware();
  ASSERT_EQ(link.FlashFirmware(firmware, Record()), 0);
  const auto m = module->Get();
  // Five lines less the header, which is not sent; hence also the i + 1 below. The record that had
  // to be repeated is listed once.
  ASSERT_EQ(m.records.size(), 4u);
  for (std::size_t i = 0; i < m.records.size(); ++i) EXPECT_EQ(m.records[i], *BmwFirmwareRecord(firmware[i + 1])) << i;
  EXPECT_EQ(m.programStarts, 1);
  const auto commands = module->Commands();
  for (std::uint8_t code : {170, 173, 171})
    EXPECT_NE(std::find(commands.begin(), commands.end(), code), commands.end()) << int(code);
  EXPECT_EQ(progress, (Progress{{5, 0}, {5, 2}, {5, 3}, {5, 4}, {5, 5}}));
  ASSERT_EQ(link.Update(), 0);  // the module runs its program again
  EXPECT_TRUE(link.IsInitialised());
}

TEST_F(TunevexBMWLoader, ARefusedRecordStopsTheLoadAndABadFileSendsNothing) {
  Open();
  // Counted from 0 over the records: the second is refused but still kept in records, which gives
  // 2. Progress also ends at 2, for the skipped header and the one record acknowledged.
  module->Set([](sim::SimTunevexBMW::Module& m) { m.refuseRecord = 1; });
  EXPECT_EQ(link.FlashFirmware(Firmware(), Record()), Result::kLineRefused);
  EXPECT_EQ(module->Get().records.size(), 2u);
  EXPECT_EQ(progress.back(), (std::pair<int, int>{5, 2}));

  TunevexBMW fresh;
  const auto other = std::make_shared<sim::SimTunevexBMW>("/dev/hidraw-sim-tunevexbmw-2");
  backend.Add(other);
  ASSERT_EQ(fresh.Open(other->Path()), 0);
  auto firmware = Firmware();
  // The number of digits stays even, but the count no longer fits. The two lines before this one
  // are good, so the whole list has to be checked before the first command goes out.
  firmware[2] += "00";  // no longer an S-record
  const std::size_t commands = other->Commands().size();
  EXPECT_EQ(fresh.FlashFirmware(firmware, nullptr), Result::kFirmwareUnreadable);
  EXPECT_EQ(other->Commands().size(), commands);
}

}  // namespace
}  // namespace talmik7::tunevex
