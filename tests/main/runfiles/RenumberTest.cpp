// Renumbering folders of tiny run files: the two schemes, files in the way,
// recursion, and renames that fail without losing a file.
#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "TempDir.h"
#include "WriteFaults.h"
#include "runfiles/Renumber.h"

namespace talmik7 {
namespace {

using test::TempDir;

// Builds temporary folders of small files, has them renumbered, and compares what each new name
// holds with what is expected. Each file carries its first name in its contents, so a map from
// current name to contents shows where it went and whether it was lost or overwritten. Recorder
// gathers the names the renumbering passes to it when a rename fails. The table and single-file
// tests expect none; the last two tests make renames fail, through an injected fault and a
// read-only folder, and check that the files survive.
struct Recorder final : TRenumberReport {
  void RenameFailed(const std::string& shown) override { failed.push_back(shown); }
  std::vector<std::string> failed;
};

// A run file's first line makes it one; the rest tells the files apart.
void RunFile(const std::string& path) { test::WriteFile(path, "MH704\r\n" + path.substr(path.rfind('/') + 1) + "\n"); }
// Without the MH704 line the file is not a run, whatever its extension, so it can occupy a name
// without belonging to a series.
void Text(const std::string& path) { test::WriteFile(path, "text " + path.substr(path.rfind('/') + 1) + "\n"); }

// Path relative to the folder -> the file's contents (its first name, or the
// line Text() wrote), for the folder and its sub-folders.
std::map<std::string, std::string> Contents(const std::string& root) {
  std::map<std::string, std::string> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    std::string text = test::ReadText(e.path().string());
    // The seven characters are MH704 with its CR and LF. Once the last newline is dropped too, a
    // run file gives just its first name, such as Run_003.drf, while a text file keeps its "text "
    // prefix and cannot be mistaken for a run.
    if (text.rfind("MH704\r\n", 0) == 0) text = text.substr(7);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    out[std::filesystem::relative(e.path(), root).string()] = text;
  }
  return out;
}

// The map in after must list every file, moved or not: it is compared with the whole folder, so a
// lost or an extra file fails the case too.
struct Case {
  const char* what;
  std::vector<std::string> runs, texts;  // relative paths
  bool recursive;
  std::map<std::string, std::string> after;  // new name -> original name ("text x" for texts)
};

TEST(Renumber, FolderTable) {
  // Members are taken in name order, so Run_10 comes before Run_9, as '1' sorts before '9'. A
  // number held by an outsider is passed over: with Run_002.drf a text file, Run_005 becomes 001
  // and Run_009 becomes 003. Where Run_0 needs the name Run_001.drf of the next member, that one
  // goes to 002. The two schemes count apart: RUN.003 becomes RUN.001 while RUN.drf becomes
  // RUN_001.drf.
  const std::vector<Case> cases = {
      {"suffix scheme keeps each extension",
       {"Run_003.drf", "Run_007.dsf", "Run_010.drf"},
       {},
       false,
       {{"Run_001.drf", "Run_003.drf"}, {"Run_002.dsf", "Run_007.dsf"}, {"Run_003.drf", "Run_010.drf"}}},
      {"a series in order stays",
       {"Run_001.drf", "Run_002.dlf", "Run_003.drf"},
       {},
       false,
       {{"Run_001.drf", "Run_001.drf"}, {"Run_002.dlf", "Run_002.dlf"}, {"Run_003.drf", "Run_003.drf"}}},
      {"order by name, not by number",
       {"Run_10.drf", "Run_9.drf"},
       {},
       false,
       {{"Run_001.drf", "Run_10.drf"}, {"Run_002.drf", "Run_9.drf"}}},
      {"a member in the way moves on first",
       {"Run_0.drf", "Run_001.drf"},
       {},
       false,
       {{"Run_001.drf", "Run_0.drf"}, {"Run_002.drf", "Run_001.drf"}}},
      {"a non-run file in the way is kept",
       {"Run_005.drf", "Run_009.drf"},
       {"Run_002.drf"},
       false,
       {{"Run_001.drf", "Run_005.drf"}, {"Run_002.drf", "text Run_002.drf"}, {"Run_003.drf", "Run_009.drf"}}},
      {"a name differing in case is in the way too",
       {"Run_003.drf"},
       {"RUN_001.DRF"},
       false,
       {{"RUN_001.DRF", "text RUN_001.DRF"}, {"Run_002.drf", "Run_003.drf"}}},
      {"numbered extensions", {"RUN.003", "RUN.010"}, {}, false, {{"RUN.001", "RUN.003"}, {"RUN.002", "RUN.010"}}},
      {"a .drf run beside numbered extensions keeps its extension",
       {"RUN.003", "RUN.drf", "RUN_4.dsf"},
       {},
       false,
       {{"RUN.001", "RUN.003"}, {"RUN_001.drf", "RUN.drf"}, {"RUN_002.dsf", "RUN_4.dsf"}}},
      {"a .000 run is numbered by its name", {"Run_002.000"}, {}, false, {{"Run_001.000", "Run_002.000"}}},
      {"bases differing in case: the first group met",
       {"Run_005.drf", "run_007.drf"},
       {},
       false,
       {{"Run_001.drf", "Run_005.drf"}, {"run_007.drf", "run_007.drf"}}},
      {"non-run files are no group",
       {},
       {"Note_005.drf", "Other.007"},
       false,
       {{"Note_005.drf", "text Note_005.drf"}, {"Other.007", "text Other.007"}}},
      {"recursion off leaves sub-folders",
       {"A_004.drf", "sub/B_003.drf"},
       {},
       false,
       {{"A_001.drf", "A_004.drf"}, {"sub/B_003.drf", "B_003.drf"}}},
      {"recursion on",
       {"A_004.drf", "sub/B_003.drf", "sub/deeper/C.005"},
       {},
       true,
       {{"A_001.drf", "A_004.drf"}, {"sub/B_001.drf", "B_003.drf"}, {"sub/deeper/C.001", "C.005"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new folder for each case, so no file of an earlier one can stand in the way.
    TempDir dir;
    for (const auto& r : c.runs) {
      std::filesystem::create_directories(std::filesystem::path(dir.File(r)).parent_path());
      RunFile(dir.File(r));
    }
    for (const auto& t : c.texts) Text(dir.File(t));
    Recorder report;
    RenumberFolderTree(dir.Path(), c.recursive, report);
    // A name already taken is no failure: it is stepped around without a report.
    EXPECT_TRUE(report.failed.empty());
    EXPECT_EQ(Contents(dir.Path()), c.after);
  }
}

TEST(Renumber, NumberForms) {
  // Three digits are the least, not the most: 42 is padded to 042, 1000 stays whole.
  EXPECT_EQ(ExtensionDigits(1), "001");
  EXPECT_EQ(ExtensionDigits(42), "042");
  EXPECT_EQ(ExtensionDigits(999), "999");
  EXPECT_EQ(ExtensionDigits(1000), "1000");
  // Zero is the answer for whatever is not a number above zero: letters, an empty extension, a
  // number too large for int. It is also the answer for .000, which matches the table case where a
  // .000 run is numbered by its name.
  for (const auto& [ext, n] : std::vector<std::pair<std::string, int>>{
           {".007", 7}, {".1", 1}, {".000", 0}, {".drf", 0}, {".1a", 0}, {"", 0}, {".", 0}, {".99999999999", 0}}) {
    EXPECT_EQ(ExtensionNumber(ext), n) << ext;
  }
}

// The names from RUN.001 to RUN.999 are all taken by files that are not runs, so the first free
// number is 1000.
TEST(Renumber, FromOneThousandOnAnExtensionHasFourDigits) {
  TempDir dir;
  RunFile(dir.File("RUN.2000"));
  for (int n = 1; n <= 999; ++n) test::WriteFile(dir.File("RUN." + ExtensionDigits(n)), "x");  // not runs
  Recorder report;
  RenumberRunFile(dir.File("RUN.2000"), report);
  EXPECT_TRUE(report.failed.empty());
  // The contents still give the first name, so this is the old file moved and not one newly
  // written.
  EXPECT_EQ(test::ReadText(dir.File("RUN.1000")), "MH704\r\nRUN.2000\n");
  EXPECT_FALSE(std::filesystem::exists(dir.File("RUN.2000")));
}

TEST(Renumber, OneFileToTheFirstFreeNumber) {
  TempDir dir;
  for (const char* n : {"Run_001.drf", "Run_002.dsf", "Run_005.drf", "Q.001", "Q.009"}) RunFile(dir.File(n));
  Recorder report;
  // Number 2 is taken by Run_002.dsf although the extension differs, so the file goes to 003 and
  // not to Run_002.drf.
  RenumberRunFile(dir.File("Run_005.drf"), report);
  // A file that already has the lowest number keeps it: its own name does not count as taken.
  RenumberRunFile(dir.File("Run_001.drf"), report);
  RenumberRunFile(dir.File("Q.009"), report);
  // The file is moved whatever it holds.
  Text(dir.File("Note_7.txt"));
  RenumberRunFile(dir.File("Note_7.txt"), report);
  EXPECT_TRUE(report.failed.empty());
  EXPECT_EQ(Contents(dir.Path()), (std::map<std::string, std::string>{{"Run_001.drf", "Run_001.drf"},
                                                                      {"Run_002.dsf", "Run_002.dsf"},
                                                                      {"Run_003.drf", "Run_005.drf"},
                                                                      {"Q.001", "Q.001"},
                                                                      {"Q.002", "Q.009"},
                                                                      {"Note_001.txt", "text Note_7.txt"}}));
}

// Every rename of a renumbering fails in turn: whatever point it stops at,
// no file is lost or overwritten, and each failure is reported.
TEST(Renumber, AFailedRenameLosesNoFile) {
  // With Run_003.drf a text file, Run_001 makes room at 002, Run_0 takes 001, Run_004 stays and
  // Run_010 goes to 005. X.002 and X.004 become X.001 and X.002. That is five moves, the least the
  // count below must reach.
  const std::vector<std::string> runs = {"Run_0.drf", "Run_001.drf", "Run_004.dsf", "Run_010.drf", "X.004", "X.002"};
  int renames = 0;
  {
    TempDir dir;
    for (const auto& r : runs) RunFile(dir.File(r));
    Text(dir.File("Run_003.drf"));
    // Given no fault to inject, this shim serves to count the calls, and the count is read while
    // it is still alive.
    test::WriteFaultShim counter;
    Recorder report;
    RenumberFolderTree(dir.Path(), false, report);
    renames = counter.Calls(platform::FileOp::Rename);
  }
  // Guards the loop below, which would pass without a single turn if the count were zero.
  ASSERT_GE(renames, 5);
  for (int n = 1; n <= renames; ++n) {
    SCOPED_TRACE(n);
    TempDir dir;
    for (const auto& r : runs) RunFile(dir.File(r));
    Text(dir.File("Run_003.drf"));
    Recorder report;
    {
      // The fault ends with this block, so the checks below read the folder undisturbed.
      test::WriteFaultShim shim(platform::FileOp::Rename, n, test::Fault::IoError);
      RenumberFolderTree(dir.Path(), false, report);
    }
    EXPECT_GE(report.failed.size(), 1u);
    std::vector<std::string> held;
    // Only contents are compared, since the names depend on which rename failed. Sorting both
    // lists makes a lost, overwritten or doubled file show as a difference.
    for (const auto& [name, text] : Contents(dir.Path())) held.push_back(text);
    std::vector<std::string> expected = runs;
    expected.push_back("text Run_003.drf");
    std::sort(held.begin(), held.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(held, expected);
    // The sorted lists say nothing of names, so the text file is checked separately to have stayed
    // where it was.
    EXPECT_EQ(test::ReadText(dir.File("Run_003.drf")), "text Run_003.drf\n");
  }
}

// The superuser renames inside read-only folders: where the tests run as
// root, this thread's file accesses are checked as another user's instead
// (the file-system user id is per thread; leaving 0 drops the right to
// override permissions, coming back restores it).
class FileAccessOfAnotherUser {
 public:
  static constexpr uid_t kNobody = 65534;
  // Does nothing for an ordinary user, whom the folder's mode already stops.
  FileAccessOfAnotherUser() : asRoot_(::geteuid() == 0) {
    if (!asRoot_) return;
    ::setfsgid(kNobody);
    ::setfsuid(kNobody);
  }
  // Must run before the folder's mode is changed back: under root the folder belongs to root, and
  // the other user may not chmod it.
  ~FileAccessOfAnotherUser() {
    if (!asRoot_) return;
    ::setfsuid(0);
    ::setfsgid(0);
  }
  // setfsuid reports no failure; it returns the id in force before the call. An id of -1 is
  // invalid and changes nothing, so the call serves to read the current one.
  bool Taken() const { return !asRoot_ || static_cast<uid_t>(::setfsuid(static_cast<uid_t>(-1))) == kNobody; }

 private:
  bool asRoot_;
};

TEST(Renumber, AReadOnlyFolderLosesNoFile) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("ro"));
  for (const char* n : {"Run_003.drf", "Run_007.drf", "Y.005"}) RunFile(dir.File(std::string("ro/") + n));
  // Readable and searchable by everyone, writable by no one.
  ::chmod(dir.Path().c_str(), 0755);
  ::chmod(dir.File("ro").c_str(), 0555);
  Recorder report;
  {
    FileAccessOfAnotherUser user;
    ASSERT_TRUE(user.Taken());
    RenumberFolderTree(dir.File("ro"), false, report);
    RenumberRunFile(dir.File("ro/Run_007.drf"), report);
  }
  ::chmod(dir.File("ro").c_str(), 0755);
  // The folder call reports each file under its present name, the single-file call the name it was
  // moving to, without extension: Run_007.drf was bound for Run_001, the first free number.
  EXPECT_EQ(report.failed, (std::vector<std::string>{dir.File("ro/Run_003.drf"), dir.File("ro/Run_007.drf"),
                                                     dir.File("ro/Y.005"), dir.File("ro/Run_001")}));
  EXPECT_EQ(Contents(dir.File("ro")),
            (std::map<std::string, std::string>{
                {"Run_003.drf", "Run_003.drf"}, {"Run_007.drf", "Run_007.drf"}, {"Y.005", "Y.005"}}));
}

}  // namespace
}  // namespace talmik7
