/*
 * Checks the 132-byte dyno configuration record from plain fields to scrambled file and back. A
 * sample record is laid out as plain bytes, given a check value and scrambled; ReadConfigRecord
 * undoes this and reports whether the record is valid, after which FromPlain recovers the fields.
 * The tests damage the file in several ways, read a pair of files where the second depends on the
 * first, and try the values derived from the fields. The last test runs the separate data7cfg
 * program and reads its output with the same functions.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <numeric>

#include "ByteIO.h"
#include "Crc32.h"
#include "CryptData.h"
#include "DiveConfigWriter.h"
#include "TempDir.h"

using namespace talmik7;

TEST(CryptData, EncodeIsTheInverseOfDecodeAndMovesEveryByte) {
  ConfigRecordBytes plain;
  // The values 0 to 131 are distinct and in order, so a byte left in its place shows up at its
  // index, and sorting the encoded record must restore the plain one exactly.
  std::iota(plain.begin(), plain.end(), std::uint8_t{0});
  ConfigRecordBytes r = plain;
  CryptData crypt;
  crypt.Encode(r);
  for (std::size_t i = 0; i < r.size(); ++i) EXPECT_NE(r[i], plain[i]) << i;
  ConfigRecordBytes sorted = r;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, plain);  // a permutation: nothing lost, nothing doubled
  crypt.Decode(r);
  EXPECT_EQ(r, plain);
}

TEST(CryptData, RecordMadeByTheToolIsValidAndReadsBack) {
  test::TempDir dir;
  DiveConfigRecord d = test::SampleDiveConfig();
  d.designSpeed = 290.0f;
  d.drumFactors = {1.5f, 2.5f, 3.5f, 4.5f};
  d.drumDoubles = {0.25, 0.5, 0.75};
  ASSERT_TRUE(test::WriteDiveConfigFile(dir.File("data7.cfg"), d));
  ASSERT_EQ(test::ReadFile(dir.File("data7.cfg")).size(), 132u);

  ConfigRecordBytes rec{};
  ASSERT_TRUE(ReadConfigRecord(dir.File("data7.cfg"), rec));
  const DiveConfigRecord back = DiveConfigRecord::FromPlain(rec);
  EXPECT_EQ(back.serialNumber, 7001);
  EXPECT_EQ(back.options, 0x03);
  EXPECT_EQ(back.drumMass, 2300.0f);
  EXPECT_EQ(back.drumCircumference, 10.0f);
  EXPECT_EQ(back.designSpeed, 290.0f);  // read as it stands
  EXPECT_EQ(back.drumFactors[3], 4.5f);
  EXPECT_EQ(back.tabs, 4);
  EXPECT_EQ(back.drumDoubles[2], 0.75);
  EXPECT_EQ(back.model, "248C");
  // Field offsets of the plain record.
  EXPECT_EQ(GetU32(&rec[0]), 7001u);
  EXPECT_EQ(rec[4], 0x03);
  EXPECT_EQ(GetU16(&rec[44]), 4);
  EXPECT_EQ(rec[70], '2');
}

TEST(CryptData, DamagedOrForeignRecordsAreInvalid) {
  test::TempDir dir;
  const ConfigRecordBytes good = test::SealConfigRecord(test::SampleDiveConfig());
  ConfigRecordBytes rec{};

  // Every single changed byte breaks the record.
  for (std::size_t i = 0; i < good.size(); ++i) {
    ConfigRecordBytes bad = good;
    // Flipping a bit changes the byte whatever it holds; i also passes over the four check bytes,
    // so damage there counts as well.
    bad[i] ^= 0x01;
    test::WriteFile(dir.File("data7.cfg"), std::vector<std::uint8_t>(bad.begin(), bad.end()));
    EXPECT_FALSE(ReadConfigRecord(dir.File("data7.cfg"), rec)) << "byte " << i;
  }

  // A check value computed over the plain bytes instead of the scrambled ones.
  ConfigRecordBytes plain = test::SampleDiveConfig().ToPlain();
  // The argument is computed before PutU32 stores it, so the sum covers the check field as ToPlain
  // left it. Encoding comes afterwards, which makes the file well formed except for the stage at
  // which the sum was taken.
  PutU32(&plain[128], CCrc32Dynamic::Compute(plain.data(), 132));
  CryptData().Encode(plain);
  test::WriteFile(dir.File("plain.cfg"), std::vector<std::uint8_t>(plain.begin(), plain.end()));
  EXPECT_FALSE(ReadConfigRecord(dir.File("plain.cfg"), rec));

  // Too short, or missing (the buffer then keeps what it held).
  test::WriteFile(dir.File("short.cfg"), std::vector<std::uint8_t>(good.begin(), good.end() - 1));
  EXPECT_FALSE(ReadConfigRecord(dir.File("short.cfg"), rec));
  // A marker value shows whether a failed open touches the caller's buffer.
  rec.fill(0xEE);
  EXPECT_FALSE(ReadConfigRecord(dir.File("missing.cfg"), rec));
  EXPECT_EQ(rec[0], 0xEE);
}

TEST(CryptData, SecondDynoIsReadOnlyAfterAValidFirst) {
  test::TempDir dir;
  DiveConfigRecord second = test::SampleDiveConfig();
  second.serialNumber = 7002;
  ASSERT_TRUE(test::WriteDiveConfigFile(dir.File("data7-2.cfg"), second));

  DiveConfigPair pair = ReadDiveConfigPair(dir.Path());
  EXPECT_FALSE(pair.firstValid);
  EXPECT_FALSE(pair.secondValid);
  // The second file exists and is valid at this point, so the zero bytes come from the invalid
  // first record and not from a missing file.
  EXPECT_EQ(pair.second, ConfigRecordBytes{});  // not read at all

  // The right length with wrong content: the first file must be valid, not merely present.
  test::WriteFile(dir.File("data7.cfg"), std::string(132, 'x'));
  pair = ReadDiveConfigPair(dir.Path());
  EXPECT_FALSE(pair.firstValid);
  EXPECT_EQ(pair.second, ConfigRecordBytes{});

  ASSERT_TRUE(test::WriteDiveConfigFile(dir.File("data7.cfg"), test::SampleDiveConfig()));
  pair = ReadDiveConfigPair(dir.Path());
  EXPECT_TRUE(pair.firstValid);
  EXPECT_TRUE(pair.secondValid);
  EXPECT_EQ(DiveConfigRecord::FromPlain(pair.second).serialNumber, 7002);
  EXPECT_EQ(DiveConfigFileName(4), "data7-4.cfg");
}

TEST(CryptData, DerivedValues) {
  DiveConfigRecord d = test::SampleDiveConfig();
  EXPECT_EQ(d.TooColdThreshold(), 1.0);
  d.model = "3000";
  EXPECT_EQ(d.TooColdThreshold(), -17.0);
  d.model = "";
  EXPECT_EQ(d.TooColdThreshold(), 1.0);

  // The divisor is three times the tabs, so 2 tabs divide by 6. Zero or negative tabs give the
  // fallback 64, and so does a result too large for the byte: 1000 / pi * 96 / 3 is about 10186.
  struct Case {
    float circumference;
    std::int16_t tabs;
    std::uint8_t expected;
  };
  // 10 / pi * 96 / 12 = 25.46 -> 25; 14.14 ft and 2 tabs -> 72.02 -> 72.
  for (const Case& c :
       {Case{10.0f, 4, 25}, Case{14.14f, 2, 72}, Case{10.0f, 0, 64}, Case{10.0f, -3, 64}, Case{1000.0f, 1, 64}}) {
    d.drumCircumference = c.circumference;
    d.tabs = c.tabs;
    EXPECT_EQ(d.BreakoutDrumSetting(), c.expected) << c.circumference << " " << c.tabs;
  }
}

TEST(CryptData, CommandLineToolWritesAValidFile) {
  test::TempDir dir;
  // The program must already be built in this directory, since the test starts it through the
  // shell.
  const std::string tool = std::string(TALMIK7_TEST_BIN_DIR) + "/data7cfg";
  const std::string out = dir.File("data7.cfg");
  const std::string cmd = tool + " --out '" + out +
                          "' --serial 4242 --options 0x05 --circumference 12.5 --tabs 6 --design-speed 180"
                          " --model 3100X --factors 1,2,3,4 > /dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  ConfigRecordBytes rec{};
  ASSERT_TRUE(ReadConfigRecord(out, rec));
  const DiveConfigRecord d = DiveConfigRecord::FromPlain(rec);
  EXPECT_EQ(d.serialNumber, 4242);
  EXPECT_EQ(d.options, 0x05);
  EXPECT_EQ(d.drumCircumference, 12.5f);
  EXPECT_EQ(d.tabs, 6);
  EXPECT_EQ(d.designSpeed, 180.0f);
  EXPECT_EQ(d.model, "3100X");
  EXPECT_EQ(d.drumFactors[1], 2.0f);
  EXPECT_EQ(d.drumMass, 2300.0f);  // not given: the sample value
  EXPECT_EQ(std::system((tool + " --show '" + out + "' > /dev/null").c_str()), 0);
  // A number that does not parse has to show in the exit status, because scripts see nothing else;
  // the message is discarded here.
  EXPECT_NE(std::system((tool + " --out '" + out + "' --tabs many 2> /dev/null").c_str()), 0);
}
