/*
 * Exercises a registry kept as one text file per hive. Values written through a Registry object
 * are first seen only inside the process; closing the key, flushing, committing a transaction or
 * destroying the object stores them. Registry::ResetCache drops what the process remembers, so the
 * tests call it to make the next read come from the file. WriteFaultShim counts the file calls of
 * a save or makes one of them fail, which shows whether the old contents survive. Reads through
 * ReadSettings are checked to fall back to defaults instead of throwing.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "Registry.h"
#include "SettingsWrite.h"
#include "TempDir.h"
#include "TimeBudget.h"
#include "UserPrompt.h"
#include "WriteFaults.h"

using namespace talmik7::platform;
using talmik7::test::Fault;
using talmik7::test::ReadText;
using talmik7::test::WriteFaultShim;
using talmik7::test::WriteFile;

namespace {
// Some tests compare the full list of names under this key, so they need a hive without leftovers
// from another test.
const std::string kKey = "\\Software\\Quendal Research Inc.\\Talmik7";
}

TEST(Registry, EveryValueTypeRoundTripsThroughTheFile) {
  {
    // Nothing closes the key here: the end of the scope destroys the object, and that has to store
    // the values before the cache is dropped below.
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
  // The return value is the number of bytes stored, 4, and the buffer has to hold them all; a
  // buffer of 2 makes the same read throw further down.
  EXPECT_EQ(r.ReadBinaryData("Blob", out, 4), 4);
  EXPECT_EQ(out[2], 0xFF);
  EXPECT_EQ(r.GetDataSize("Blob"), 4);
  EXPECT_EQ(r.ReadString("Empty"), "");
  EXPECT_TRUE(r.ValueExists("Empty"));

  EXPECT_EQ(r.GetDataType("Number"), RegDataType::String);
  // Without a default, a value of the wrong type throws; with one, as in the next line, the
  // default comes back and the text "12" is not converted.
  EXPECT_THROW(r.ReadInteger("Number"), RegistryError);
  EXPECT_EQ(r.ReadInteger("Number", 5), 5);
  EXPECT_THROW(r.ReadInteger("Nothing"), RegistryError);
  // A missing string reads as empty while a missing integer throws, so only ValueExists tells a
  // missing string from one stored empty.
  EXPECT_EQ(r.ReadString("Nothing"), "");
  EXPECT_THROW(r.ReadBinaryData("Blob", out, 2), RegistryError);
  // Size -1 marks a missing value, since 0 could be the size of an empty one.
  EXPECT_EQ(r.GetDataSize("Nothing"), -1);

  std::string text = ReadText(Registry::HiveFile(Hive::CurrentUser));
  EXPECT_NE(text.find("[\\Software\\Quendal Research Inc.\\Talmik7\\MakeRun]"), std::string::npos);
  // The file holds the 32-bit two's complement: 2^32 - 42 is ffffffd6.
  EXPECT_NE(text.find("\"Count\"=dword:ffffffd6"), std::string::npos);
  EXPECT_NE(text.find("\"Blob\"=hex:00,01,ff,7f"), std::string::npos);
}

TEST(Registry, KeysListDeleteAndRelativePaths) {
  Registry r;
  ASSERT_TRUE(r.OpenKey(kKey, true));
  ASSERT_TRUE(r.OpenKey("Graph", true));  // relative to the open key
  // The current path is reported without the leading backslash, although the key was opened with
  // one.
  EXPECT_EQ(r.CurrentPath(), "Software\\Quendal Research Inc.\\Talmik7\\Graph");
  r.WriteInteger("A", 1);
  r.WriteInteger("B", 2);
  EXPECT_EQ(r.GetValueNames(), (std::vector<std::string>{"A", "B"}));
  EXPECT_TRUE(r.DeleteValue("a"));
  EXPECT_FALSE(r.DeleteValue("a"));
  // Creates the missing level Deep on the way to Deeper. Neither shows up in the list below,
  // because GetKeyNames gives direct children only.
  r.CreateKey(kKey + "\\Graph\\Deep\\Deeper");
  r.OpenKey(kKey, false);
  r.CreateKey("Kavrin32");
  EXPECT_EQ(r.GetKeyNames(), (std::vector<std::string>{"Graph", "Kavrin32"}));

  // Deleting a key takes its whole subtree along but leaves its siblings; deleting it a second
  // time returns false.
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
      // Each child has its own Registry and leaves through _exit, which runs no destructor, so the
      // Flush after each value is what stores it.
      Registry r;
      r.OpenKey(kKey, true);
      for (int i = 0; i < kEach; ++i) {
        r.WriteInteger("P" + std::to_string(k) + "_" + std::to_string(i), i);
        r.Flush();  // each value a write of its own, to interleave with the other process
      }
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
  // 2 * 40 = 80 names. A process that wrote back its own remembered copy without taking in the
  // other's values would lose some of them.
  EXPECT_EQ(r.GetValueNames().size(), 2u * kEach);
  EXPECT_EQ(r.ReadInteger("P1_39"), 39);
}

TEST(Registry, DamagedFileIsKeptAsideAndTheReadablePartIsUsed) {
  const std::string file = Registry::HiveFile(Hive::CurrentUser);
  // Two lines cannot be parsed: a dword with non-hex digits and one that is no value at all. The
  // good value after them must still be read, so parsing has to go on past a bad line.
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
  // Reading alone has already made the .damaged copy, before the write below replaces the file and
  // drops the bad lines for good.
  EXPECT_EQ(ReadText(file + ".damaged").find("garbage line") != std::string::npos, true);
  r.WriteInteger("New", 1);
  r.CloseKey();  // the file is rewritten clean
  EXPECT_EQ(ReadText(file).find("garbage"), std::string::npos);
}

TEST(Registry, WritesOfAKeyReachTheFileOnceWhenItCloses) {
  Registry(Hive::CurrentUser).CreateKey(kKey + "\\Form");
  // Made without a fault, the shim only counts. A save shows up as one rename and one fsync, and
  // the counts add up over the whole test.
  WriteFaultShim count;
  Registry r;
  ASSERT_TRUE(r.OpenKey(kKey + "\\Form", false));
  for (int i = 0; i < 40; ++i) r.WriteInteger("Setting " + std::to_string(i), i);
  EXPECT_EQ(count.Calls(FileOp::Rename), 0);
  // The rest of the process sees the values before they are stored.
  Registry other;
  ASSERT_TRUE(other.OpenKey(kKey + "\\Form", false));
  EXPECT_EQ(other.ReadInteger("Setting 39"), 39);
  r.CloseKey();
  EXPECT_EQ(count.Calls(FileOp::Rename), 1);
  EXPECT_EQ(count.Calls(FileOp::Fsync), 1);
  // The other object keeps its key open across the reset and finds the 40 values again, now read
  // from the file.
  Registry::ResetCache();
  EXPECT_EQ(other.GetValueNames().size(), 40u);

  // A transaction spans keys: one sync for both; switching keys inside it
  // does not flush.
  {
    RegistryTransaction t(r);
    r.OpenKey(kKey + "\\Form", false);
    r.WriteString("A", "1");
    r.OpenKey(kKey + "\\Form\\Sub", true);
    r.WriteString("B", "2");
    // Still the one rename from before: opening the second key would otherwise have stored the
    // first. Commit then brings the count to 2 for both keys.
    EXPECT_EQ(count.Calls(FileOp::Rename), 1);
    t.Commit();
  }
  EXPECT_EQ(count.Calls(FileOp::Rename), 2);
  EXPECT_NE(ReadText(Registry::HiveFile(Hive::CurrentUser)).find("\"B\"=\"2\""), std::string::npos);
}

TEST(Registry, TransactionLeftByAnExceptionIsRolledBack) {
  Registry r;
  r.OpenKey(kKey, true);
  r.WriteInteger("Count", 1);
  r.CloseKey();
  try {
    // Declared inside the try block, so the exception destroys it without a Commit while r is
    // still alive. Both the changed Count and the new key have to go.
    RegistryTransaction t(r);
    r.OpenKey(kKey, false);
    r.WriteInteger("Count", 2);
    r.OpenKey(kKey + "\\New", true);
    throw std::runtime_error("save interrupted");
  } catch (const std::runtime_error&) {
  }
  // Forces the check below to read the file, so it proves that the rolled back values were not
  // stored either.
  Registry::ResetCache();
  Registry fresh;
  ASSERT_TRUE(fresh.OpenKey(kKey, false));
  EXPECT_EQ(fresh.ReadInteger("Count"), 1);
  EXPECT_FALSE(fresh.KeyExists(kKey + "\\New"));
}

TEST(Registry, KeyNamesWithControlCharactersAndPercentSurviveTheFile) {
  // The length 5 keeps the zero byte and the x after it, which a plain literal would cut off. "%41
  // not A" looks like an escape for the letter A and must come back unchanged.
  const std::vector<std::string> names = {"line\nfeed", "cr\rtab\t", "100%", "%41 not A", std::string("nul\0x", 5),
                                          "del\x7f",    "[bracket]"};
  {
    Registry r;
    for (const std::string& n : names) {
      ASSERT_TRUE(r.OpenKey(kKey + "\\" + n, true));
      r.WriteString("Name", n);
    }
  }
  Registry::ResetCache();
  EXPECT_EQ(::access((Registry::HiveFile(Hive::CurrentUser) + ".damaged").c_str(), F_OK), -1);
  Registry r;
  for (const std::string& n : names) {
    SCOPED_TRACE(n);
    ASSERT_TRUE(r.OpenKey(kKey + "\\" + n, false));
    EXPECT_EQ(r.ReadString("Name"), n);
  }
  r.OpenKey(kKey, false);
  EXPECT_EQ(r.GetKeyNames().size(), names.size());
}

TEST(Registry, ADeepKeyIsReadAndWrittenInOneLine) {
  // One key line of 40 KB: twenty thousand levels.
  std::string path = "a";
  while (path.size() < 40000) path += "\\a";
  const std::string file = Registry::HiveFile(Hive::CurrentUser);
  // The path grows by two characters a step and stops at 40001, which is 20001 levels. Only the
  // deepest one has a line in the file.
  WriteFile(file, "Windows Registry Editor Version 5.00\n\n[\\" + path + "]\n\"v\"=dword:00000001\n");
  const auto start = std::chrono::steady_clock::now();
  Registry r;
  ASSERT_TRUE(r.OpenKey("\\" + path, false));
  EXPECT_EQ(r.ReadInteger("v"), 1);
  // A level without a line of its own exists because a deeper path runs through it.
  EXPECT_TRUE(r.KeyExists("\\a\\a\\a"));
  r.WriteInteger("w", 2);
  r.CloseKey();
  // The one path takes 40001 characters, which leaves under 1000 for the rest. A line for each
  // level would add up to about 400 MB.
  EXPECT_LT(ReadText(file).size(), 41000u);  // not one line per level
  r.OpenKey("\\", false);
  EXPECT_EQ(r.GetKeyNames(), std::vector<std::string>{"a"});
  // Deleting a level keeps its parent, which existed only through it.
  EXPECT_TRUE(r.DeleteKey("\\a\\a\\a"));
  r.CloseKey();
  Registry::ResetCache();
  EXPECT_TRUE(r.KeyExists("\\a\\a"));
  EXPECT_FALSE(r.KeyExists("\\a\\a\\a"));
  // The quadratic reading took seconds.
  EXPECT_LT(std::chrono::steady_clock::now() - start, talmik7::test::Budget(std::chrono::seconds(2)));
}

TEST(Registry, AFailedWriteLeavesTheProcessSeeingTheFile) {
  Registry r;
  r.OpenKey(kKey, true);
  r.WriteInteger("Count", 1);
  r.CloseKey();
  // Lets each file call of a save fail in turn; wherever it breaks off, the close must throw and
  // the process must go back to what the file holds.
  for (FileOp op : {FileOp::Open, FileOp::Write, FileOp::Fsync, FileOp::Close, FileOp::Rename}) {
    SCOPED_TRACE(static_cast<int>(op));
    {
      WriteFaultShim fail(op, op == FileOp::Open ? 2 : 1, Fault::NoSpace);  // open 1 is the lock file
      r.OpenKey(kKey, false);
      r.WriteInteger("Count", 2);
      EXPECT_THROW(r.CloseKey(), RegistryError);
    }
    EXPECT_EQ(Registry().ReadInteger("Count", -1), -1);  // the root has no such value
    Registry look;
    look.OpenKey(kKey, false);
    // The 2 that could not be stored is forgotten, so the process does not go on showing a setting
    // that would be gone at the next start.
    EXPECT_EQ(look.ReadInteger("Count"), 1);
  }
  // The next successful write does not carry the lost value along.
  r.OpenKey(kKey, false);
  r.WriteInteger("Other", 3);
  r.CloseKey();
  EXPECT_NE(ReadText(Registry::HiveFile(Hive::CurrentUser)).find("\"Count\"=dword:00000001"), std::string::npos);
}

TEST(Registry, AHiveThatCannotBeReadIsNeverWrittenOver) {
  const std::string file = Registry::HiveFile(Hive::CurrentUser);
  const std::string old = "Windows Registry Editor Version 5.00\n\n[\\Keep]\n\"Me\"=dword:00000005\n";
  WriteFile(file, old);
  {
    WriteFaultShim eio(FileOp::Read, 1, Fault::IoError);
    Registry r;
    // An unreadable hive must not be taken for an empty one: a save would then replace the file
    // with the new key alone and lose Keep.
    EXPECT_THROW(r.OpenKey("\\New", true), RegistryError);
  }
  EXPECT_EQ(ReadText(file), old);
  // Cached before, unreadable at the write: the write fails and the file stays.
  Registry r;
  ASSERT_TRUE(r.OpenKey("\\Keep", false));
  r.WriteInteger("Other", 1);
  {
    // The key was opened while the file was readable. The save reads the file again before
    // writing, and that read is the one that fails here.
    WriteFaultShim eio(FileOp::Read, 1, Fault::IoError);
    EXPECT_THROW(r.CloseKey(), RegistryError);
  }
  EXPECT_EQ(ReadText(file), old);
}

TEST(Registry, SettingsReadsKeepTheirDefaultsWhenTheKeyOrTheHiveIsNotThere) {
  const std::string file = Registry::HiveFile(Hive::CurrentUser);
  WriteFile(file, "Windows Registry Editor Version 5.00\n\n[\\Keep]\n\"Me\"=dword:00000005\n");
  Registry::ResetCache();
  const auto readMe = [](const std::string& key, int& me) {
    // The variable's present value is passed as the default, so a missing value leaves it as it
    // was.
    return ReadSettings(key, [&me](const Registry& reg) { me = reg.ReadInteger("Me", me); });
  };
  int me = 1;
  EXPECT_TRUE(readMe("\\Keep", me));
  EXPECT_EQ(me, 5);
  // A group never stored is no fault: the reads do not run, the default stands.
  me = 1;
  EXPECT_TRUE(readMe("\\Missing", me));
  EXPECT_EQ(me, 1);
  // An unreadable hive is no exception to the reader: the default stands.
  const std::string away = file + ".away";
  ASSERT_EQ(std::rename(file.c_str(), away.c_str()), 0);
  // A folder in the file's place makes reading fail even for root, whom file permissions would not
  // stop.
  std::filesystem::create_directory(file);
  Registry::ResetCache();
  EXPECT_FALSE(readMe("\\Keep", me));
  EXPECT_EQ(me, 1);
  // Readable again, the stored value is read.
  std::filesystem::remove(file);
  ASSERT_EQ(std::rename(away.c_str(), file.c_str()), 0);
  Registry::ResetCache();
  EXPECT_TRUE(readMe("\\Keep", me));
  EXPECT_EQ(me, 5);
}

TEST(Registry, EveryFaultOfAWriteLeavesTheOldHiveOrTheNewOne) {
  const std::string file = Registry::HiveFile(Hive::CurrentUser);
  talmik7::test::WriteFaultWalk walk;
  walk.target = file;
  // The lock file may stay beside the hive after a save; it is not a leftover of a failed write.
  walk.allowedExtras = {"CurrentUser.reg.lock"};
  walk.setUp = [&] {
    WriteFile(file, "Windows Registry Editor Version 5.00\n\n[\\" + kKey.substr(1) + "]\n\"Count\"=dword:00000001\n");
    Registry::ResetCache();
  };
  // Returns whether the save went through. Only RegistryError counts as a failed save; any other
  // exception escapes.
  walk.operation = [&] {
    try {
      Registry r;
      r.OpenKey(kKey, false);
      r.WriteInteger("Count", 2);
      r.WriteString("Title", "new");
      r.CloseKey();
      return true;
    } catch (const RegistryError&) {
      return false;
    }
  };
  walk.afterwards = [&](bool isNew) {
    Registry r;
    ASSERT_TRUE(r.OpenKey(kKey, false));
    // Count and Title were written in one save, so they must change together: 2 with a title, or 1
    // without.
    EXPECT_EQ(r.ReadInteger("Count"), isNew ? 2 : 1);
    EXPECT_EQ(r.ValueExists("Title"), isNew);
  };
  EXPECT_GT(walk.Run(), 8);
}

TEST(Registry, AnUpdateInTheSameSecondOnACoarseClockIsNotLost) {
  // A file system keeping whole seconds: another process replaces the file
  // in place with one of the same size within the same second.
  const std::string file = Registry::HiveFile(Hive::CurrentUser);
  auto hive = [](const char* v) {
    return std::string("Windows Registry Editor Version 5.00\n\n[\\K]\n\"V\"=\"") + v + "\"\n";
  };
  WriteFile(file, hive("old"));
  struct timespec times[2];
  ::clock_gettime(CLOCK_REALTIME, &times[0]);
  // Drops the fraction of the second, as a coarse file system would. Setting the same time again
  // after the second write leaves the modification time no different.
  times[0].tv_nsec = 0;
  times[1] = times[0];
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  Registry r;
  ASSERT_TRUE(r.OpenKey("\\K", false));
  EXPECT_EQ(r.ReadString("V"), "old");

  WriteFile(file, hive("new"));  // same inode, same size
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  // Size, inode and modification time all match what was read before, so these alone cannot show
  // the change. The object must notice it without a reset.
  EXPECT_EQ(r.ReadString("V"), "new");
  r.WriteString("Mine", "1");
  r.CloseKey();
  // Saving Mine must merge with the other process's text; writing back the remembered "old" would
  // undo that update.
  EXPECT_NE(ReadText(file).find("\"V\"=\"new\""), std::string::npos);
}

TEST(Registry, AFlushThatFailsInTheDestructorIsShownToTheUser) {
  talmik7::platform::ScriptedPrompt prompt;
  // The optional lets the test run the destructor at a chosen point, while the shim is in place.
  std::optional<Registry> r(std::in_place);
  // Creates and stores the key beforehand, so that the value Lost is all the failing flush has to
  // save.
  r->OpenKey(kKey, true);
  r->CloseKey();
  r->OpenKey(kKey, false);
  r->WriteInteger("Lost", 2);
  {
    WriteFaultShim fail(FileOp::Write, 1, Fault::NoSpace);
    r.reset();  // the writer never committed: its end is the last flush
  }
  // A destructor has no caller to report to and must not throw, so the failure arrives as exactly
  // one error box.
  ASSERT_EQ(prompt.Prompts().size(), 1u);
  EXPECT_EQ(prompt.Prompts()[0].flags, MB_OK | MB_ICONERROR);
  EXPECT_NE(prompt.Prompts()[0].text.find("Settings were not saved"), std::string::npos);
}

TEST(Registry, SettingsOfAWrongFormReadAsTheirDefaultsAndAreNamed) {
  const std::string file = Registry::HiveFile(Hive::CurrentUser);
  // The FloatNaN bytes are a little-endian double, 7ff8000000000000, which is a NaN. FloatShort
  // has 4 of the 8 bytes a double needs, and FloatEmpty has none.
  WriteFile(file,
            "Windows Registry Editor Version 5.00\n\n[\\Screen]\n"
            "\"IntAsText\"=\"12\"\n\"TextAsInt\"=dword:00000007\n\"FloatShort\"=hex:01,02,03,04\n"
            "\"FloatNaN\"=hex:00,00,00,00,00,00,f8,7f\n\"FloatEmpty\"=hex:\n\"BoolAsText\"=\"yes\"\n"
            "\"Huge\"=dword:7fffffff\n\"Good\"=dword:00000003\n\"BinAsInt\"=dword:00000001\n");
  Registry::ResetCache();
  // Drops names noted by earlier reads, so that the count of 8 below covers this screen only.
  Registry::TakeUnusableSettings();
  struct Read {
    std::int32_t intAsText = 1, huge = 5, good = 0, missing = 9;
    std::string textAsInt = "fallback";
    double floatShort = 1.5, floatNaN = 2.5, floatEmpty = 3.5;
    bool boolAsText = true;
    std::vector<std::uint8_t> binAsInt{9};
  } r;
  ASSERT_TRUE(ReadSettings("\\Screen", [&](const Registry& reg) {
    r.intAsText = reg.ReadInteger("IntAsText", r.intAsText);
    r.textAsInt = reg.ReadString("TextAsInt", r.textAsInt);
    r.floatShort = reg.ReadFloat("FloatShort", r.floatShort);
    r.floatNaN = reg.ReadFloat("FloatNaN", r.floatNaN);
    r.floatEmpty = reg.ReadFloat("FloatEmpty", r.floatEmpty);
    r.boolAsText = reg.ReadBool("BoolAsText", r.boolAsText);
    // 7fffffff is 2147483647, above the limit of 1000, so the default 5 stands; it is not clamped
    // to 1000. Good is 3, within the range, and is taken.
    r.huge = reg.ReadIntegerIn("Huge", r.huge, 0, 1000);
    r.good = reg.ReadIntegerIn("Good", r.good, 0, 1000);
    r.missing = reg.ReadInteger("Missing", r.missing);
    r.binAsInt = reg.ReadBinary("BinAsInt", r.binAsInt);
  }));
  EXPECT_EQ(r.binAsInt, std::vector<std::uint8_t>{9});
  EXPECT_EQ(r.intAsText, 1);
  EXPECT_EQ(r.textAsInt, "fallback");
  EXPECT_EQ(r.floatShort, 1.5);
  EXPECT_EQ(r.floatNaN, 2.5);
  EXPECT_EQ(r.floatEmpty, 3.5);
  EXPECT_TRUE(r.boolAsText);
  EXPECT_EQ(r.huge, 5);
  EXPECT_EQ(r.good, 3);
  EXPECT_EQ(r.missing, 9);
  const std::vector<std::string> named = Registry::TakeUnusableSettings();
  for (const char* bad :
       {"IntAsText", "TextAsInt", "FloatShort", "FloatNaN", "FloatEmpty", "BoolAsText", "Huge", "BinAsInt"})
    EXPECT_NE(std::find(named.begin(), named.end(), std::string("Screen\\") + bad), named.end()) << bad;
  EXPECT_EQ(named.size(), 8u);  // neither the good nor the missing one

  // A missing key and a file that cannot be read run no reader and throw nothing.
  EXPECT_TRUE(ReadSettings("\\Nowhere", [](const Registry&) { ADD_FAILURE(); }));
  Registry::ResetCache();
  std::filesystem::remove(file);
  std::filesystem::create_directory(file);  // a settings file that cannot be read
  // Starts as true, so the check below proves that ReadSettings itself returned false.
  bool ran = true;
  EXPECT_NO_THROW(ran = ReadSettings("\\Screen", [](const Registry&) { ADD_FAILURE(); }));
  EXPECT_FALSE(ran);
  Registry look;
  EXPECT_FALSE(look.OpenKeyToRead("\\Screen"));
  EXPECT_FALSE(look.ValueExists("Good"));  // answered, not thrown
  std::filesystem::remove(file);
}

// A settings file an older version wrote readable to all is the user's alone
// again after the next save, whatever mode it had.
TEST(Registry, ASettingsFileWrittenReadableToAllIsPrivateAfterTheNextSave) {
  // Stores the key first, so that there is a file whose mode can be opened up.
  Registry(Hive::CurrentUser).CreateKey(kKey + "\\Form");
  const std::string file = Registry::HiveFile(Hive::CurrentUser);
  ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
  Registry r;
  ASSERT_TRUE(r.OpenKey(kKey + "\\Form", false));
  r.WriteString("VIN", "1HGCM82633A004352");
  r.CloseKey();
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // The mask also covers the setuid, setgid and sticky bits, so the mode must be exactly read and
  // write for the owner.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}
