#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <limits>

#include "Registry.h"
#include "TempDir.h"

using namespace talmik7::platform;
using talmik7::test::ReadText;
using talmik7::test::WriteFile;

namespace {
const std::string kKey = "\\Software\\Quendal Research Inc.\\Talmik7";
}

TEST(Registry, EveryValueTypeRoundTripsThroughTheFile) {
  {
    Registry r;
    ASSERT_TRUE(r.OpenKey(kKey + "\\MakeRun", true));
    r.WriteInteger("Count", -42);
    r.WriteString("Title", "Run \"one\"\r\nline 2\\end");
    r.WriteBool("Flag", true);
    r.WriteFloat("Altitude", -std::numeric_limits<double>::infinity());
    const std::uint8_t bin[] = {0, 1, 0xFF, 0x7F};
    r.WriteBinaryData("Blob", bin, sizeof bin);
    r.WriteString("Empty", "");
    r.WriteString("Number", "12");  // a number stored as text stays text
  }
  Registry::ResetCache();  // as another process would see it
  Registry r;
  ASSERT_FALSE(r.OpenKey(kKey + "\\Missing", false));
  ASSERT_TRUE(r.OpenKey(kKey + "\\MakeRun", false));
  EXPECT_EQ(r.ReadInteger("count"), -42);  // names are case-insensitive
  EXPECT_EQ(r.ReadString("Title"), "Run \"one\"\r\nline 2\\end");
  EXPECT_TRUE(r.ReadBool("Flag"));
  EXPECT_EQ(r.ReadFloat("Altitude"), -std::numeric_limits<double>::infinity());
  std::uint8_t out[4] = {};
  EXPECT_EQ(r.ReadBinaryData("Blob", out, 4), 4);
  EXPECT_EQ(out[2], 0xFF);
  EXPECT_EQ(r.GetDataSize("Blob"), 4);
  EXPECT_EQ(r.ReadString("Empty"), "");
  EXPECT_TRUE(r.ValueExists("Empty"));

  EXPECT_EQ(r.GetDataType("Number"), RegDataType::String);
  EXPECT_THROW(r.ReadInteger("Number"), RegistryError);
  EXPECT_EQ(r.ReadInteger("Number", 5), 5);
  EXPECT_THROW(r.ReadInteger("Nothing"), RegistryError);
  EXPECT_EQ(r.ReadString("Nothing"), "");
  EXPECT_THROW(r.ReadBinaryData("Blob", out, 2), RegistryError);
  EXPECT_EQ(r.GetDataSize("Nothing"), -1);

  std::string text = ReadText(Registry::HiveFile(Hive::CurrentUser));
  EXPECT_NE(text.find("[\\Software\\Quendal Research Inc.\\Talmik7\\MakeRun]"), std::string::npos);
  EXPECT_NE(text.find("\"Count\"=dword:ffffffd6"), std::string::npos);
  EXPECT_NE(text.find("\"Blob\"=hex:00,01,ff,7f"), std::string::npos);
}

TEST(Registry, KeysListDeleteAndRelativePaths) {
  Registry r;
  ASSERT_TRUE(r.OpenKey(kKey, true));
  ASSERT_TRUE(r.OpenKey("Graph", true));  // relative to the open key
  EXPECT_EQ(r.CurrentPath(), "Software\\Quendal Research Inc.\\Talmik7\\Graph");
  r.WriteInteger("A", 1);
  r.WriteInteger("B", 2);
  EXPECT_EQ(r.GetValueNames(), (std::vector<std::string>{"A", "B"}));
  EXPECT_TRUE(r.DeleteValue("a"));
  EXPECT_FALSE(r.DeleteValue("a"));
  r.CreateKey(kKey + "\\Graph\\Deep\\Deeper");
  r.OpenKey(kKey, false);
  r.CreateKey("Kavrin32");
  EXPECT_EQ(r.GetKeyNames(), (std::vector<std::string>{"Graph", "Kavrin32"}));

  EXPECT_TRUE(r.DeleteKey(kKey + "\\Graph"));
  EXPECT_FALSE(r.KeyExists(kKey + "\\Graph\\Deep\\Deeper"));
  EXPECT_TRUE(r.KeyExists(kKey + "\\Kavrin32"));
  EXPECT_FALSE(r.DeleteKey(kKey + "\\Graph"));

  // The two hives are apart.
  Registry lm(Hive::LocalMachine);
  EXPECT_FALSE(lm.KeyExists(kKey));
}

TEST(Registry, TwoProcessesWritingOneHiveKeepEachOthersValues) {
  Registry(Hive::CurrentUser).CreateKey(kKey);
  constexpr int kEach = 40;
  pid_t kids[2];
  for (int k = 0; k < 2; ++k) {
    kids[k] = ::fork();
    if (kids[k] == 0) {
      Registry r;
      r.OpenKey(kKey, true);
      for (int i = 0; i < kEach; ++i) r.WriteInteger("P" + std::to_string(k) + "_" + std::to_string(i), i);
      ::_exit(0);
    }
  }
  for (pid_t p : kids) {
    int status = 0;
    ::waitpid(p, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  Registry r;
  r.OpenKey(kKey, false);
  EXPECT_EQ(r.GetValueNames().size(), 2u * kEach);
  EXPECT_EQ(r.ReadInteger("P1_39"), 39);
}

TEST(Registry, DamagedFileIsKeptAsideAndTheReadablePartIsUsed) {
  const std::string file = Registry::HiveFile(Hive::CurrentUser);
  WriteFile(file,
            "Windows Registry Editor Version 5.00\n\n"
            "[\\Software\\Quendal Research Inc.\\Talmik7]\n"
            "\"Good\"=dword:00000007\n"
            "\"Bad\"=dword:zz\n"
            "garbage line\n"
            "\"Text\"=\"ok\"\n");
  Registry r;
  ASSERT_TRUE(r.OpenKey(kKey, false));
  EXPECT_EQ(r.ReadInteger("Good"), 7);
  EXPECT_EQ(r.ReadString("Text"), "ok");
  EXPECT_FALSE(r.ValueExists("Bad"));
  EXPECT_EQ(ReadText(file + ".damaged").find("garbage line") != std::string::npos, true);
  r.WriteInteger("New", 1);  // the file is rewritten clean
  EXPECT_EQ(ReadText(file).find("garbage"), std::string::npos);
}
