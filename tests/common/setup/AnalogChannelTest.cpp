/*
 * Checks how AnalogChannel turns a voltage into a value by interpolating a table of points, and
 * how that table survives storage. A saved file is a 40-byte header followed by 8 bytes a point,
 * and the tests look at the raw bytes as well as at what is read back. The registry form puts the
 * header in one value and the two columns in two more under a common prefix. Unusable content
 * loads as an empty table, while a file that cannot be opened throws std::system_error. The last
 * test walks saves through write faults.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <system_error>

#include "AnalogChannel.h"
#include "ByteIO.h"
#include "Registry.h"
#include "TempDir.h"
#include "WriteFaults.h"

using namespace talmik7;

namespace {

// The count comes from volts alone and SetTable gets bare pointers, so values must hold at least
// as many entries.
AnalogChannel Table(std::vector<float> volts, std::vector<float> values, const std::string& name = "Oil Pressure") {
  AnalogChannel t;
  t.name = name;
  t.logging = 3;
  t.SetTable(static_cast<std::uint16_t>(volts.size()), volts.data(), values.data());
  return t;
}

// An ".ana" file built byte by byte: header and the given point bytes.
std::vector<std::uint8_t> AnaFile(std::uint16_t magic, std::uint16_t count, std::size_t pointBytes) {
  // Offsets: magic 0, a constant 1 at 2, logging 4, name 5 to 36, a zero at 37, count 38, points
  // from 40. count and pointBytes are independent, so a header can promise more points than
  // follow.
  ByteWriter w;
  w.U16(magic);
  w.U16(1);
  w.U8(3);
  w.Text("Boost", 32);
  w.U8(0);
  w.U16(count);
  for (std::size_t i = 0; i < pointBytes / 4; ++i) w.F32(static_cast<float>(i));
  return w.Take();
}

}  // namespace

TEST(AnalogChannel, FileRoundTrip) {
  test::TempDir dir;
  const std::string longName(40, 'n');
  AnalogChannel t = Table({0.0f, 2.5f, 5.0f}, {-14.7f, 0.0f, 30.0f}, longName);
  ASSERT_TRUE(t.SaveToFile(dir.File("a.ana")));
  const auto bytes = test::ReadFile(dir.File("a.ana"));
  ASSERT_EQ(bytes.size(), 40u + 8 * 3);
  EXPECT_EQ(bytes[0], 0x88);
  EXPECT_EQ(bytes[1], 0xAA);
  EXPECT_EQ(bytes[2], 1);
  EXPECT_EQ(bytes[4], 3);
  EXPECT_EQ(bytes[36], 0);  // the name keeps its terminating zero
  EXPECT_EQ(GetU16(&bytes[38]), 3);

  AnalogChannel back;
  ASSERT_TRUE(back.LoadFromFile(dir.File("a.ana")));
  EXPECT_EQ(back.name, longName.substr(0, 31));
  EXPECT_EQ(back.logging, 3);
  EXPECT_EQ(back.Volts(), t.Volts());
  EXPECT_EQ(back.Values(), t.Values());

  // No points: the header alone, read back empty.
  AnalogChannel empty;
  ASSERT_TRUE(empty.SaveToFile(dir.File("e.ana")));
  EXPECT_EQ(test::ReadFile(dir.File("e.ana")).size(), 40u);
  ASSERT_TRUE(back.LoadFromFile(dir.File("e.ana")));
  EXPECT_EQ(back.GetCount(), 0);
}

TEST(AnalogChannel, DamagedFiles) {
  test::TempDir dir;
  // A foreign magic is no error but a table without points, hence true; bytes that run out give
  // false. Three points need 24 bytes and get 20, and 0xFFFF points would need 524280 and get 8.
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    bool result;
  };
  std::vector<std::uint8_t> cut = AnaFile(0xAA88, 0, 0);
  cut.resize(39);
  const Case cases[] = {
      {"another magic", AnaFile(0x1234, 2, 16), true},
      {"shorter than the header", cut, false},
      {"empty", {}, false},
      {"points cut short", AnaFile(0xAA88, 3, 20), false},
      {"count far beyond the file", AnaFile(0xAA88, 0xFFFF, 8), false},
  };
  for (const auto& tc : cases) {
    test::WriteFile(dir.File("d.ana"), tc.bytes);
    // Starting from a filled table shows that the load itself empties it, whatever it returns.
    AnalogChannel t = Table({0.0f, 5.0f}, {0.0f, 100.0f});
    EXPECT_EQ(t.LoadFromFile(dir.File("d.ana")), tc.result) << tc.what;
    EXPECT_EQ(t.GetCount(), 0) << tc.what;
    EXPECT_TRUE(t.Volts().empty() && t.Values().empty()) << tc.what;
  }
  // A name without its terminating zero is cut to 31 characters.
  auto bytes = AnaFile(0xAA88, 0, 0);
  // Fills the whole name field, its last byte included. The 'y' behind it would turn up in the
  // name if the reader ran on past 32 bytes.
  for (int i = 5; i < 37; ++i) bytes[i] = 'x';
  bytes[37] = 'y';
  test::WriteFile(dir.File("n.ana"), bytes);
  AnalogChannel t;
  ASSERT_TRUE(t.LoadFromFile(dir.File("n.ana")));
  EXPECT_EQ(t.name, std::string(31, 'x'));
}

TEST(AnalogChannel, FileErrorsThrowAndKeepTheOldFile) {
  test::TempDir dir;
  AnalogChannel t = Table({0.0f, 5.0f}, {0.0f, 100.0f});
  EXPECT_THROW(t.LoadFromFile(dir.File("missing.ana")), std::system_error);
  EXPECT_THROW(t.SaveToFile(dir.File("no/such/folder.ana")), std::system_error);

  ASSERT_TRUE(t.SaveToFile(dir.File("keep.ana")));
  const auto before = test::ReadFile(dir.File("keep.ana"));
  AnalogChannel other = Table({1.0f}, {2.0f});
  ASSERT_TRUE(other.SaveToFile(dir.File("keep.ana")));  // replaces a whole file
  // One point makes 40 + 8 = 48 bytes, against 56 for the two points before; writing over the old
  // bytes without truncating would leave 56.
  EXPECT_EQ(test::ReadFile(dir.File("keep.ana")).size(), 48u);
  EXPECT_NE(before.size(), 48u);
}

TEST(AnalogChannel, Convert) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    std::vector<float> volts, values;
    float x, expected;
  };
  // Inputs beyond either end take the end point's value, and volts may fall as well as rise.
  // Between points the result is linear: at 3 the segment from 1 to 5 gives 50 + (3 - 1) / (5 - 1)
  // * 40 = 70. Two points at one voltage must not lead to a division by zero and give the first
  // value; an empty table gives infinity.
  const Case cases[] = {
      {{0, 5}, {0, 100}, 2.5f, 50},
      {{0, 5}, {0, 100}, -1, 0},
      {{0, 5}, {0, 100}, 6, 100},
      {{0, 5}, {0, 100}, 0, 0},
      {{0, 5}, {0, 100}, 5, 100},
      {{5, 0}, {0, 100}, 2.5f, 50},
      {{5, 0}, {0, 100}, 6, 0},
      {{5, 0}, {0, 100}, -1, 100},
      {{0, 1, 5}, {0, 50, 90}, 3, 70},
      {{2, 2}, {7, 9}, 10, 7},
      {{}, {}, 1, inf},
      {{3}, {4}, 0, 4},
  };
  for (const auto& tc : cases) {
    AnalogChannel t = Table(tc.volts, tc.values);
    EXPECT_FLOAT_EQ(t.Convert(tc.x), tc.expected) << "x " << tc.x << " points " << tc.volts.size();
  }
}

TEST(AnalogChannel, TableAccess) {
  const float volts[] = {0, 1, 2};
  const float values[] = {5, 6, 7};
  AnalogChannel t;
  t.SetTable(3, volts, nullptr);
  EXPECT_EQ(t.GetCount(), 0);
  t.SetTable(3, volts, values);
  float v[5] = {}, x[5] = {};
  std::uint16_t n = 5;
  // n goes in as the room in the arrays and comes out as the number of points copied, so 5 becomes
  // 3 and 2 stays 2.
  t.GetTable(n, v, x);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(x[2], 7);
  n = 2;
  t.GetTable(n, nullptr, x);
  EXPECT_EQ(n, 2);
}

TEST(AnalogChannel, RegistryForm) {
  const std::string key = AnalogChannel::kAuxiliaryKey;
  EXPECT_EQ(AnalogChannel::AuxiliaryPrefix(0), "33");
  // Index times 65536 plus 33: 3 * 65536 + 33 = 196641.
  EXPECT_EQ(AnalogChannel::AuxiliaryPrefix(3), "196641");
  const std::string prefix = AnalogChannel::AuxiliaryPrefix(1);

  AnalogChannel t = Table({0.5f, 4.5f}, {0.0f, 150.0f}, "Fuel Pressure");
  ASSERT_TRUE(t.SaveToRegistry(key, prefix));
  platform::Registry reg;
  ASSERT_TRUE(reg.OpenKey(key, false));
  EXPECT_EQ(reg.GetDataSize("65569Header"), 40);
  EXPECT_EQ(reg.GetDataSize("65569Data1"), 8);
  EXPECT_EQ(reg.GetDataSize("65569Data2"), 8);

  AnalogChannel back;
  ASSERT_TRUE(back.LoadFromRegistry(key, prefix));
  EXPECT_EQ(back.name, "Fuel Pressure");
  EXPECT_EQ(back.logging, 3);
  EXPECT_EQ(back.Values(), t.Values());

  // Data that does not match the count: false and empty.
  const std::uint8_t three[12] = {};
  // Twelve bytes are three floats, while the stored header still counts two points.
  reg.WriteBinaryData("65569Data1", three, sizeof three);
  EXPECT_FALSE(back.LoadFromRegistry(key, prefix));
  EXPECT_EQ(back.GetCount(), 0);
  reg.DeleteValue("65569Data1");
  EXPECT_FALSE(back.LoadFromRegistry(key, prefix));
  EXPECT_EQ(back.GetCount(), 0);

  // Missing or short header: false. No points: the header value alone.
  EXPECT_FALSE(back.LoadFromRegistry(key, "33"));
  reg.WriteBinaryData("33Header", three, sizeof three);
  EXPECT_FALSE(back.LoadFromRegistry(key, "33"));
  AnalogChannel empty;
  ASSERT_TRUE(empty.SaveToRegistry(key, "131105"));
  EXPECT_FALSE(reg.ValueExists("131105Data1"));
  EXPECT_TRUE(back.LoadFromRegistry(key, "131105"));
  EXPECT_EQ(back.GetCount(), 0);
}

TEST(AnalogChannel, LoadingFromTheRegistryNeverWritesIt) {
  AnalogChannel t;
  EXPECT_FALSE(t.LoadFromRegistry(AnalogChannel::kAuxiliaryKey, "33"));
  // Needs a start without a hive file; one left by another test would fail this although the load
  // wrote nothing.
  EXPECT_FALSE(std::filesystem::exists(platform::Registry::HiveFile(platform::Hive::CurrentUser)));
  EXPECT_FALSE(platform::Registry().KeyExists(AnalogChannel::kAuxiliaryKey));
}

TEST(AnalogChannel, EveryFaultOfASaveLeavesTheOldTableOrTheNewOne) {
  const std::string key = AnalogChannel::kAuxiliaryKey;
  // Point counts differ too, so a new header beside old columns (3 points, 8 bytes) would not load
  // at all.
  const AnalogChannel oldTable = Table({0.0f, 5.0f}, {0.0f, 100.0f}, "Old");
  const AnalogChannel newTable = Table({0.0f, 1.0f, 5.0f}, {10.0f, 20.0f, 30.0f}, "New");
  // ASSERT_TRUE returns without a value and would not compile in a lambda that returns a channel,
  // hence EXPECT_TRUE.
  auto loaded = [] {
    AnalogChannel t;
    EXPECT_TRUE(t.LoadFromRegistry(AnalogChannel::kAuxiliaryKey, "33"));
    return t;
  };

  // Registry form: header, volts and values are stored together.
  test::WriteFaultWalk reg;
  reg.target = platform::Registry::HiveFile(platform::Hive::CurrentUser);
  reg.allowedExtras = {"CurrentUser.reg.lock"};
  // The lambdas hold reg by reference, so it must stay in place until Run returns.
  reg.setUp = [&] {
    std::filesystem::remove(reg.target);
    platform::Registry::ResetCache();
    ASSERT_TRUE(oldTable.SaveToRegistry(key, "33"));
  };
  reg.operation = [&] { return newTable.SaveToRegistry(key, "33"); };
  reg.afterwards = [&](bool isNew) {
    const AnalogChannel t = loaded();
    EXPECT_EQ(t.name, isNew ? "New" : "Old");
    EXPECT_EQ(t.Values(), isNew ? newTable.Values() : oldTable.Values());
  };
  EXPECT_GT(reg.Run(), 8);

  // File form.
  test::TempDir dir;
  test::WriteFaultWalk file;
  file.target = dir.File("table.ana");
  file.setUp = [&] { ASSERT_TRUE(oldTable.SaveToFile(file.target)); };
  file.operation = [&] {
    try {
      return newTable.SaveToFile(file.target);
    } catch (const std::system_error&) {
      return false;
    }
  };
  EXPECT_GT(file.Run(), 5);
}
