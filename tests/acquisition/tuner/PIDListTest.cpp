// The handheld tuner's PID definitions: the lines of its text file read and
// written back, the decoding of raw values and the taking of a value out of
// a received frame.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "NoValue.h"
#include "TempDir.h"
#include "tuner/PIDList.h"

namespace talmik7 {
namespace {

TEST(PIDList, LinesOfTwentyTwoSixteenAndFourteenFieldsAndTheLinesDropped) {
  const std::string text =
      "RPM,000C,65535,a,b,c,d,e,\"0,W,U\",\"Engine speed\",f,g,h,i,100,7000,,,,,1,1\r\n"
      "MAP,000B,,,,,,,\"2,B,U\",\"Manifold pressure, kPa\",,,,,12.4,x\r\n"
      "Flags,0003,3,,,,,,,\"Fuel system status\",,,,\r\n"
      "NoPid,zz,,,,,,,,broken PID\r\n"
      ",0005,,,,,,,,no name\r\n"
      "\"Air Temp\",0x0F,,,,,,,\"0,B,S\",Intake air\r\n";
  TPIDList list;
  list.LoadFromText(text);
  ASSERT_EQ(list.Count(), 3u);  // bad PID, no name and "0x0F" (read as 0x0x0F) dropped
  const TPIDControl& rpm = *list.Item(0);
  EXPECT_EQ(rpm.name, "RPM");
  EXPECT_EQ(rpm.pid, 0x000C);
  EXPECT_EQ(rpm.bit, 0xFFFF);
  EXPECT_TRUE(rpm.hasFormat);
  EXPECT_EQ(rpm.sizeCode, 2);
  EXPECT_EQ(rpm.exponent, 0);
  EXPECT_FALSE(rpm.isSigned);
  EXPECT_EQ(rpm.texts4to8[0], "a");
  EXPECT_EQ(rpm.texts11to14[3], "i");
  EXPECT_FLOAT_EQ(rpm.number15, 100.0f);
  EXPECT_FLOAT_EQ(rpm.number16, 7000.0f);
  EXPECT_TRUE(rpm.supported);
  EXPECT_TRUE(rpm.selected);

  const TPIDControl& map = *list.Item(1);  // 16 fields: the numbers, no marks
  EXPECT_EQ(map.description, "Manifold pressure, kPa");
  EXPECT_FLOAT_EQ(map.number15, 12.4f);
  EXPECT_EQ(map.number16, kInf);  // not a number: unset
  EXPECT_FALSE(map.supported);
  EXPECT_FALSE(map.selected);

  const TPIDControl& flags = *list.Item(2);  // 14 fields, no format
  EXPECT_FALSE(flags.hasFormat);
  EXPECT_EQ(flags.bit, 3);
  EXPECT_EQ(flags.number15, kInf);
  EXPECT_FALSE(flags.selected);

  // Written: 22 fields, the PID in four upper-case digits, the format quoted,
  // numbers to the nearest whole one, the marks as 1 or 0.
  EXPECT_EQ(rpm.ToText(), "RPM,000C,65535,a,b,c,d,e,\"0,W,U\",\"Engine speed\",f,g,h,i,100,7000,,,,,1,1");
  EXPECT_EQ(map.ToText(), "MAP,000B,65535,,,,,,\"2,B,U\",\"Manifold pressure, kPa\",,,,,12,,,,,,0,0");
  EXPECT_EQ(flags.ToText(), "Flags,0003,3,,,,,,,\"Fuel system status\",,,,,,,,,,,0,0");
  // And read back to the same definitions.
  TPIDList again;
  again.LoadFromText(list.ToText());
  ASSERT_EQ(again.Count(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(again.Item(i)->ToText(), list.Item(i)->ToText());
}

TEST(PIDList, QuotingOfTheCommaText) {
  struct Case {
    std::vector<std::string> fields;
    std::string text;
  };
  const Case cases[] = {
      {{"a", "b c", "say \"hi\"", ""}, "a,\"b c\",\"say \"\"hi\"\"\","},
      {{"x,y", "tab\there"}, "\"x,y\",\"tab\there\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JoinCommaText(c.fields), c.text);
    EXPECT_EQ(SplitCommaText(c.text), c.fields) << c.text;
  }
  // Unquoted blanks end a field; blanks around commas are skipped.
  EXPECT_EQ(SplitCommaText("a b , c"), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(PIDList, SavedFileReadsBackAndAMissingFileGivesAnEmptyList) {
  test::TempDir dir;
  TPIDList list;
  list.LoadFromText("Boost,1234,,,,,,,\"4,W,S\",Boost pressure,,,,,,,,,,,1,0\r\n");
  ASSERT_TRUE(list.SaveToFile(dir.File("pids.txt")));
  TPIDList back;
  back.LoadFromFile(dir.File("pids.txt"));
  ASSERT_EQ(back.Count(), 1u);
  EXPECT_EQ(back.Item(0)->ToText(), list.Item(0)->ToText());
  back.LoadFromFile(dir.File("none.txt"));
  EXPECT_EQ(back.Count(), 0u);
  EXPECT_FALSE(list.SaveToFile(dir.File("no/such/folder/pids.txt")));
}

TEST(PIDList, RawValuesDecodeByTheirFormat) {
  struct Case {
    const char* line;
    std::uint8_t byteSize;
    std::uint32_t raw;
    float value;
  };
  const Case cases[] = {
      {"P,1,,,,,,,\"4,W,S\"", 2, 0xFFF0, -1.0f},
      {"P,1,,,,,,,\"0,D,U\"", 4, 0x00010000, 65536.0f},
      {"P,1,,,,,,,\",B,S\"", 1, 0xFF, -1.0f},  // no exponent: not divided
      {"P,1,,,,,,,\"1,B,U\"", 1, 0xFF, 127.5f},
      {"P,1,,,,,,,\"0,D,S\"", 4, 0xFFFFFFFE, -2.0f},
      {"P,1,,,,,,,\"2\"", 1, 0x40, 0.0f},  // a format without a size letter
      {"P,1,3", 1, 0x08, 1.0f},            // a flag PID: bit 3
      {"P,1,3", 1, 0x07, 0.0f},
      {"P,1,9", 1, 0xFF, 0.0f},  // the bit lies beyond the value's bytes
  };
  for (const Case& c : cases) {
    TPIDControl pid(c.line);
    pid.byteSize = c.byteSize;
    EXPECT_FLOAT_EQ(pid.DecodeValue(c.raw), c.value) << c.line << " raw " << c.raw;
  }
}

TEST(PIDList, AValueIsTakenFromItsStreamFrameOrItsSingleFrame) {
  TPIDControl pid("RPM,000C,,,,,,,\"2,W,U\"");
  pid.byteSize = 2;
  pid.frameNumber = 2;
  pid.frameOffset = 1;
  // Stream frame 2: id, then the value at data byte 1 + offset.
  EXPECT_TRUE(pid.TakeFrame({500, {0x55, 0x04, 0x02, 0xAA, 0x01, 0x00, 0xB1}}));
  EXPECT_EQ(pid.stamp, 500u);
  EXPECT_EQ(pid.rawValue, 0x0100u);
  EXPECT_FLOAT_EQ(pid.value, 64.0f);
  // Another frame number, a frame too short for the value, a wrong start.
  EXPECT_FALSE(pid.TakeFrame({600, {0x55, 0x04, 0x01, 0xAA, 0x02, 0x00, 0xB1}}));
  EXPECT_FALSE(pid.TakeFrame({600, {0x55, 0x02, 0x02, 0xAA, 0xAE}}));
  EXPECT_FALSE(pid.TakeFrame({600, {0x54, 0x04, 0x02, 0xAA, 0x02, 0x00, 0xB1}}));
  EXPECT_EQ(pid.stamp, 500u);
  // A single-PID frame carries the PID and then the value.
  EXPECT_TRUE(pid.TakeFrame({700, {0x55, 0x05, 0x62, 0x00, 0x0C, 0x00, 0x08, 0x7B}}));
  EXPECT_FLOAT_EQ(pid.value, 2.0f);
  EXPECT_FALSE(pid.TakeFrame({800, {0x55, 0x05, 0x62, 0x00, 0x0D, 0x00, 0x08, 0x7C}}));
}

}  // namespace
}  // namespace talmik7

namespace talmik7 {
namespace {

// The list shipped beside the program reads whole and writes back as it is.
TEST(PIDList, TheShippedListReadsWholeAndWritesBackUnchanged) {
  std::ifstream in(std::string(TALMIK7_BIN_DIR) + "/PredatorPIDs.txt", std::ios::binary);
  ASSERT_TRUE(in);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  TPIDList list;
  list.LoadFromText(text);
  EXPECT_EQ(list.Count(), 18u);
  for (std::size_t i = 0; i < list.Count(); ++i) {
    EXPECT_FALSE(list.Item(i)->description.empty()) << list.Item(i)->name;
    EXPECT_FALSE(list.Item(i)->selected);
  }
  EXPECT_EQ(list.ToText(), text);
}

}  // namespace
}  // namespace talmik7
