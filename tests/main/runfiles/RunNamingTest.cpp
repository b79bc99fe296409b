// Next run names in temporary folders of tiny run files, the number rules,
// and seeding the run set-up from a run file or the run defaults.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Hwchannel.h"
#include "Makeruninfo.h"
#include "RunFileBuilder.h"
#include "Solmet32.h"
#include "TempDir.h"
#include "runfiles/Prnutils.h"

namespace talmik7 {
namespace {

using test::TempDir;

// A file of a case: a run file (or plain text) with its modification time.
struct F {
  std::string name;
  // The shared default makes times equal unless a case says otherwise, which the tie between A_001
  // and B_001 relies on.
  long time = 1000;  // seconds since the epoch
  bool run = true;
  // Takes precedence over run: a folder gets no contents.
  bool folder = false;
};

void Touch(const std::string& path, long seconds) {
  // Access time first, then modification time; both get the same whole second.
  const struct timespec t[2] = {{seconds, 0}, {seconds, 0}};
  ::utimensat(AT_FDCWD, path.c_str(), t, 0);
}

void Make(const std::string& dir, const F& f) {
  const std::string path = dir + "/" + f.name;
  if (f.folder)
    std::filesystem::create_directory(path);
  else if (f.run)
    fixtures::RunFileBuilder().WriteTo(path);
  else
    test::WriteFile(path, std::string("not a run\n"));
  // Comes last, because writing the file sets its modification time to now.
  Touch(path, f.time);
}

class RunNaming : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitSolmet32(); }
  // The default name, altitude and redline outlive a test, since they are set through free
  // functions, so each test has to start by resetting them.
  void SetUp() override {
    ResetDefaultRunName();
    ResetDefaultAltitude();
    SetDefaultRedline(kInitialRedline);
  }
  // Resets once more, so that tests of other suites in the same process do not meet a changed
  // default.
  void TearDown() override { SetUp(); }
  // Ends in a slash so that a name can be appended; dir_.Path() comes without it, and
  // IsDirectoryPath tells the two apart.
  std::string Dir() const { return dir_.Path() + "/"; }
  TempDir dir_;
};

struct NextCase {
  const char* what;
  // Made in the order given, which need not be name order: B_001 before A_001 shows that the name
  // decides a tie, not creation.
  std::vector<F> files;
  std::string defaultName;  // "" keeps "RunFile"
  std::string after;        // "" asks GetNextRunName of the folder
  std::string expected;     // a name in the folder
};

TEST_F(RunNaming, NextNames) {
  // Base and number are found separately. Dive_007.dsf is newer than Dive_012.drf and gives the
  // base, but the highest number, 12, leads to Dive_013. A typed name keeps its number when its
  // base is new (Mustang_5 becomes 005) and gives it up when the base is in use (Run_1 beside
  // Run_003 becomes 004). A number above 2147483647 reads as 0, so beside Run_2147483648 the
  // highest is still 2147483647, and the first free name above it is 2147483649.
  const std::vector<NextCase> cases = {
      {"empty folder", {}, "", "", "RunFile_001.drf"},
      {"empty folder, the operator's base", {}, "Pull", "", "Pull_001.drf"},
      {"newest run picks the base, its highest number the number",
       {{"Dive_007.dsf", 2000}, {"Dive_012.drf", 1000}},
       "",
       "",
       "Dive_013.drf"},
      {"newest run's base wins over the default base", {{"Other_004.drf"}}, "Pull", "", "Other_005.drf"},
      {"a non-run file with the default base counts", {{"RunFile_004.txt", 1000, false}}, "", "", "RunFile_005.drf"},
      {"a non-run file of another base does not", {{"Dive_004.txt", 1000, false}}, "", "", "RunFile_001.drf"},
      {"a newer non-run file is no run", {{"A_002.drf", 1000}, {"B_009.drf", 2000, false}}, "", "", "A_003.drf"},
      {"equal times: the first name wins", {{"B_001.drf"}, {"A_001.drf"}}, "", "", "A_002.drf"},
      {"typed new base with a number", {}, "", "Mustang_5.drf", "Mustang_005.drf"},
      {"typed new base without a number", {}, "", "Mustang.drf", "Mustang_001.drf"},
      {"typed name whose number is no number", {}, "", "Run_A.drf", "Run_A_001.drf"},
      {"typed base in use continues", {{"Run_003.drf"}}, "", "Run_1.drf", "Run_004.drf"},
      {"only non-run files of the base: after the highest",
       {{"Run_007.txt", 1000, false}},
       "",
       "Run.drf",
       "Run_008.drf"},
      {"bases differ in letter case", {{"run_005.drf"}}, "", "Run_001.drf", "Run_001.drf"},
      {"after a load-test run comes a plain .drf", {{"Run_004.dsf"}}, "", "Run_004.dsf", "Run_005.drf"},
      {"one digit", {}, "", "Run_9.drf", "Run_009.drf"},
      {"two digits", {}, "", "Run_99.drf", "Run_099.drf"},
      {"four digits stay", {}, "", "Run_1234.drf", "Run_1234.drf"},
      {"after 9 comes 010", {{"Run_9.drf"}}, "", "Run_9.drf", "Run_010.drf"},
      {"after 999 comes 1000", {{"Run_999.drf"}}, "", "Run_999.drf", "Run_1000.drf"},
      {"past the highest 32-bit number the number widens",
       {{"Run_2147483647.drf"}},
       "",
       "Run_1.drf",
       "Run_2147483648.drf"},
      {"a wide name in use is passed over",
       {{"Run_2147483647.drf"}, {"Run_2147483648.drf"}, {"Run_2147483650.txt", 1000, false}},
       "",
       "Run_2147483647.drf",
       "Run_2147483649.drf"},
      {"the next name is free even when the highest is the newest folder's run",
       {{"Run_2147483647.drf", 1000}},
       "",
       "",
       "Run_2147483648.drf"},
      {"a folder is no file", {{"Run_001.drf"}, {"Run_009", 1000, false, true}}, "", "Run_001.drf", "Run_002.drf"},
  };
  for (const NextCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    for (const F& f : c.files) Make(dir.Path(), f);
    // The folder is new for each case but the default name is not: an earlier case may have set
    // its own base.
    ResetDefaultRunName();
    if (!c.defaultName.empty()) SetDefaultRunName(c.defaultName);
    // The path built from after need not exist; it only gives the folder and the base to continue.
    const std::string got =
        c.after.empty() ? GetNextRunName(dir.Path()) : GetNextRunNameAfter(dir.Path() + "/" + c.after);
    EXPECT_EQ(got, dir.Path() + "/" + c.expected);
  }
}

TEST_F(RunNaming, AFolderThatCannotBeListedIsEmpty) {
  // With or without the closing slash, the answer is the same path with one slash.
  EXPECT_EQ(GetNextRunName(Dir() + "missing"), Dir() + "missing/RunFile_001.drf");
  EXPECT_EQ(GetNextRunName(Dir() + "missing/"), Dir() + "missing/RunFile_001.drf");
  // An empty string means that no run was found, here because there is no folder to look in.
  EXPECT_EQ(FindNewestRunFile(Dir() + "missing"), "");
  EXPECT_EQ(GetNextRunNameAfter(Dir() + "missing/Dive_3.drf"), Dir() + "missing/Dive_003.drf");
}

TEST_F(RunNaming, NewestAndHighest) {
  // Times and numbers run against each other: Dyno_001 is the newest run, Run_002 the newest of
  // its base, Run_010 the highest run, and the text file beats them all in number and time.
  Make(dir_.Path(), {"Run_002.drf", 3000});
  Make(dir_.Path(), {"Run_010.drf", 1000});
  Make(dir_.Path(), {"Dyno_001.drf", 4000});
  Make(dir_.Path(), {"Run_011.txt", 5000, false});
  EXPECT_EQ(FindNewestRunFile(dir_.Path()), Dir() + "Dyno_001.drf");
  // Only the base is taken from the path: Run_x.drf does not exist, and x is no number.
  EXPECT_EQ(FindNewestRunFileOfBase(Dir() + "Run_x.drf"), Dir() + "Run_002.drf");
  EXPECT_EQ(FindNewestRunFileOfBase(Dir() + "None_1.drf"), "");
  // The number search does not look at the content.
  EXPECT_EQ(FindHighestNumberedFile(Dir() + "Run_1.drf"), Dir() + "Run_011.txt");
  EXPECT_EQ(FindHighestNumberedFile(Dir() + "Dive.drf"), "");
  // Counts on from the highest number of the base, 11 in the text file, not from the 5 given, and
  // the answer is a .drf whatever came in.
  EXPECT_EQ(IncrementRunName(Dir() + "Run_5.dsf"), Dir() + "Run_012.drf");
  EXPECT_EQ(IncrementRunName(Dir() + "Solo.dsf"), Dir() + "Solo_001.drf");
  // A negative number is not counted on from, as -4 would lead to -3; the series starts at 001.
  EXPECT_EQ(IncrementRunName(Dir() + "Neg_-4.drf"), Dir() + "Neg_001.drf");
  EXPECT_EQ(NormalizeRunName(Dir() + "Run_0.drf"), Dir() + "Run_0_001.drf");
  EXPECT_EQ(NormalizeRunName(Dir() + "Run_12.dlf"), Dir() + "Run_012.drf");
}

TEST_F(RunNaming, NumberFormAndParsing) {
  const std::vector<std::pair<std::int64_t, std::string>> forms = {{1, "_001"},
                                                                   {9, "_009"},
                                                                   {10, "_010"},
                                                                   {99, "_099"},
                                                                   {100, "_100"},
                                                                   {1000, "_1000"},
                                                                   {2147483647, "_2147483647"}};
  for (const auto& [n, text] : forms) EXPECT_EQ(NumberForm(n), text) << n;

  // A number may be decimal, with a sign or leading blanks, or hexadecimal after $, x or 0x: $1F
  // is 1 * 16 + 15 = 31. Text that does not parse to its end (1A) or does not fit 32 bits gives 0,
  // so 0 cannot be told from no number. The lowest value is written as a subtraction because
  // 2147483648 does not fit an int literal.
  const std::vector<std::pair<std::string, std::int32_t>> numbers = {{"Run_12", 12},
                                                                     {"Run_012", 12},
                                                                     {"Run_$1F", 31},
                                                                     {"Run_0x1F", 31},
                                                                     {"Run_x1f", 31},
                                                                     {"Run_  7", 7},
                                                                     {"Run_-3", -3},
                                                                     {"Run_+4", 4},
                                                                     {"Run_1A", 0},
                                                                     {"Run_99999999999", 0},
                                                                     {"Run_2147483647", 2147483647},
                                                                     {"Run_2147483648", 0},
                                                                     {"Run_-2147483648", -2147483647 - 1},
                                                                     {"Run", 0},
                                                                     {"42", 42},
                                                                     {"Run_", 0},
                                                                     {"Run_$", 0},
                                                                     {"a_b_3", 3}};
  for (const auto& [name, n] : numbers) EXPECT_EQ(RunNumber(name), n) << name;
  // The cut is at the last underscore. Without one the whole name is the base, though RunNumber
  // still reads a bare 42 as a number.
  EXPECT_EQ(RunBase("a_b_3"), "a_b");
  EXPECT_EQ(RunBase("Solo"), "Solo");

  // The dot in x.y belongs to a folder and must not start the extension. The folder keeps its
  // closing slash and the extension its dot, so the three parts joined give the path again.
  const RunPathParts p = SplitRunPath("/runs/x.y/Run_003.drf");
  EXPECT_EQ(p.folder, "/runs/x.y/");
  EXPECT_EQ(p.fileName, "Run_003");
  EXPECT_EQ(p.extension, ".drf");
  EXPECT_EQ(SplitRunPath("Run").extension, "");
}

TEST_F(RunNaming, RoundingAndRedlines) {
  struct R {
    double x, step, expected;
  };
  // The halves 2.5 and -2.5 go to 2 and -2, not away from zero. A zero or negative step, an
  // infinity and NaN all give 0, so no caller gets a result that is not finite.
  for (const R& r : std::vector<R>{{2.5, 1, 2},
                                   {-2.6, 1, -3},
                                   {-2.5, 1, -2},
                                   {2.51, 1, 3},
                                   {1.2341, 0.001, 1.234},
                                   {7, 0, 0},
                                   {7, -1, 0},
                                   {INFINITY, 1, 0},
                                   {NAN, 1, 0},
                                   {0, 1, 0}}) {
    EXPECT_NEAR(RoundToStep(r.x, r.step), r.expected, 1e-12) << r.x << " step " << r.step;
  }
  // Only values above 25000 are divided by ten: 25000 stays, 25001 becomes 2500.1. The middle
  // member is not used here.
  for (const R& r :
       std::vector<R>{{90000, 0, 9000}, {250000, 0, 25000}, {25000, 0, 25000}, {25001, 0, 2500.1}, {6500, 0, 6500}}) {
    EXPECT_NEAR(NormalizeRedline(r.x), r.expected, 1e-9) << r.x;
  }
}

TEST_F(RunNaming, DefaultsAndForbiddenCharacters) {
  // Each character alone must be enough to refuse a name; the call then answers with the name
  // still in force, RunFile.
  for (char c : std::string("\\*?/=\"<>|:,;+^")) {
    EXPECT_TRUE(HasInvalidFileNameChars(std::string("Run") + c)) << c;
    EXPECT_EQ(SetDefaultRunName(std::string("Bad") + c), "RunFile") << c;
  }
  EXPECT_FALSE(HasInvalidFileNameChars("Run 1-A.b_(x)"));
  EXPECT_EQ(SetDefaultRunName(""), "RunFile");
  EXPECT_EQ(SetDefaultRunName("Pull"), "Pull");
  EXPECT_EQ(SetDefaultRunName("C:Pull"), "Pull");
  EXPECT_EQ(GetDefaultRunName(), "Pull");
  ResetDefaultRunName();
  EXPECT_EQ(GetDefaultRunName(), "RunFile");
  // A negative altitude is kept as given, neither refused nor cut to zero.
  SetDefaultAltitude(-120);
  EXPECT_EQ(GetDefaultAltitude(), -120);
  ResetDefaultAltitude();
  EXPECT_EQ(GetDefaultAltitude(), 4500);
  // Nothing in this test sets the redline; the value is the kInitialRedline that SetUp put in
  // place.
  EXPECT_EQ(GetDefaultRedline(), 10000);

  // The empty path stays empty; a slash added to it would name the root folder.
  EXPECT_EQ(AddTrailingBackslash(""), "");
  EXPECT_EQ(AddTrailingBackslash("/a"), "/a/");
  EXPECT_EQ(AddTrailingBackslash("/a/"), "/a/");
  EXPECT_TRUE(IsDirectoryPath(dir_.Path()));
  // The same existing folder, but with a closing slash it is not taken as a directory path.
  EXPECT_FALSE(IsDirectoryPath(Dir()));
  EXPECT_FALSE(IsDirectoryPath(Dir() + "none"));
  Make(dir_.Path(), {"Run_001.drf"});
  EXPECT_FALSE(IsDirectoryPath(Dir() + "Run_001.drf"));
  const std::string drive = GetFirstFixedDrive();
  // Has to hold before the next line, as back() on an empty string is undefined.
  ASSERT_FALSE(drive.empty());
  EXPECT_EQ(drive.back(), '/');
  EXPECT_TRUE(std::filesystem::is_directory(drive));
}

// A run set-up with speed channels on both drums and engine speed.
struct Channels {
  Channels() {
    // Later tests look limits up by these ids: 0x2 and 0x10002 follow the tire speed, 0x3 the
    // redline.
    for (std::int32_t id : {0x2, 0x10002, 0x3}) {
      THWChannel ch;
      ch.id = ChannelId(static_cast<std::uint32_t>(id));
      // Well above the limits seeded here, the largest being the high warning for a redline of
      // 25000: 1.05 * 25000 = 26250.
      ch.SetRangeMax(100000.0);
      group->AddChannel(&ch);
    }
    // The run takes the group over and leaves the pointer null, so channels have to be added
    // before this.
    run.hardwareList.push_back(std::move(group));
    // Comes once the group is in the run, as Ch() finds channels through this index.
    run.BuildChannelIndex();
  }
  THWChannel& Ch(std::int32_t id) {
    // The position found is used unchecked, so id must be one of those added in the constructor.
    return *run.channelIndex[static_cast<std::size_t>(run.FindChannel(ChannelId(id)))];
  }
  std::unique_ptr<THardware> group = std::make_unique<THardware>();
  TMakeRun run;
};

// The limits lie in two blocks: plug firing and redline go into the engine block, the tire speed
// into the drum block, so seeding has to gather from both.
std::string SeedFile(const std::string& path, double tireSpeed, double redline, std::uint16_t plug,
                     bool badCrc = false) {
  fixtures::RunFileBuilder b;
  b.title = "Saturday pull";
  b.notes = "Mains richer\r\nTiming +2";
  b.code = "AGX";
  b.altitude = 1234;
  b.AddBlock(fixtures::RPMBlockFor(plug, 1, 1e-6, {1000, 1000, 1000}, redline));
  const runfile::DrumRecord rec = fixtures::TypicalDrumRecord();
  b.AddBlock(fixtures::DrumBlockFor(rec, 1, 1e-6, {1000, 1000, 1000}, tireSpeed));
  // Replaces the checksum that goes with the file and leaves the data as it was.
  if (badCrc) b.crcOverride = 0x12345678u;
  return b.WriteTo(path);
}

TEST_F(RunNaming, SeedingFromARunFile) {
  struct S {
    double tire, redline;
    std::int16_t maxSpeed;
    double seededTire, seededRedline;
  };
  // The tire speed is the lower of the recorded one and maxSpeed: 200 under a cap of 180 gives
  // 180, while 150 stays. A maxSpeed of 0 is no cap, so 200 is kept. The redline follows the rule
  // of NormalizeRedline: 90000 becomes 9000 and 250000 becomes 25000.
  for (const S& s :
       std::vector<S>{{200, 90000, 180, 180, 9000}, {200, 250000, 0, 200, 25000}, {150, 25000, 180, 150, 25000}}) {
    SCOPED_TRACE(s.tire);
    const std::string path = SeedFile(Dir() + "Seed_001.drf", s.tire, s.redline, 360);
    Channels c;
    c.run.maxSpeed = s.maxSpeed;
    LoadMakeRunFromRunFile(&c.run, path);
    // Seeding stores the path of the file itself, not the next free name.
    EXPECT_EQ(c.run.RunPath(), path);
    EXPECT_EQ(c.run.title, "Saturday pull");
    EXPECT_EQ(c.run.notes, "Mains richer\r\nTiming +2");
    EXPECT_EQ(c.run.RunType(), "AGX");
    EXPECT_EQ(c.run.altitude, 1234);
    EXPECT_EQ(c.run.plugFiring, 360);
    EXPECT_DOUBLE_EQ(c.run.tireSpeedRating, s.seededTire);
    EXPECT_NEAR(c.run.redline, s.seededRedline, 1e-9);
    // Both drums get the one tire speed. The warnings lie 5 percent to each side of it: 171 and
    // 189 around 180.
    for (std::int32_t id : {0x2, 0x10002}) {
      EXPECT_DOUBLE_EQ(c.Ch(id).Limit(), s.seededTire);
      EXPECT_DOUBLE_EQ(c.Ch(id).LowWarning(), 0.95 * s.seededTire);
      EXPECT_DOUBLE_EQ(c.Ch(id).HighWarning(), 1.05 * s.seededTire);
    }
    EXPECT_NEAR(c.Ch(0x3).Limit(), s.seededRedline, 1e-9);
    EXPECT_NEAR(c.Ch(0x3).HighWarning(), 1.05 * s.seededRedline, 1e-6);
  }
}

TEST_F(RunNaming, SeedingTakesACrcMismatchButNotAnUnreadableFile) {
  Channels c;
  // The wrong checksum does not stop the load; title and redline are taken as read.
  LoadMakeRunFromRunFile(&c.run, SeedFile(Dir() + "Bad_001.drf", 120, 7000, 720, true));
  EXPECT_EQ(c.run.title, "Saturday pull");
  EXPECT_DOUBLE_EQ(c.run.redline, 7000);

  // Kept to show that the four calls below leave the set-up as the first load made it.
  const std::string before = c.run.RunPath();
  test::WriteFile(Dir() + "Text_001.drf", std::string("not a run\n"));
  LoadMakeRunFromRunFile(&c.run, Dir() + "Text_001.drf");
  LoadMakeRunFromRunFile(&c.run, Dir() + "Missing_001.drf");
  LoadMakeRunFromRunFile(&c.run, "");
  // The file itself can be loaded, as shown above, so only the null set-up is at stake: the call
  // must return without following it.
  LoadMakeRunFromRunFile(nullptr, Dir() + "Bad_001.drf");
  EXPECT_EQ(c.run.RunPath(), before);
  EXPECT_EQ(c.run.title, "Saturday pull");
}

// A run without engine or drum blocks records no limits: the set-up keeps
// its own instead of a zero tire speed or redline.
TEST_F(RunNaming, SeedingKeepsLimitsARunDoesNotRecord) {
  Channels c;
  c.run.tireSpeedRating = 200;
  // Redline and plug firing differ from zero and from the run defaults, 10000 and 720, so a reset
  // would show as well.
  c.run.redline = 8000;
  c.run.plugFiring = 360;
  fixtures::RunFileBuilder b;
  b.title = "No blocks";
  LoadMakeRunFromRunFile(&c.run, b.WriteTo(Dir() + "Bare_001.drf"));
  // The new title shows that the file was read, so the limits below were not kept merely because
  // the load was refused.
  EXPECT_EQ(c.run.title, "No blocks");
  EXPECT_DOUBLE_EQ(c.run.tireSpeedRating, 200);
  EXPECT_DOUBLE_EQ(c.run.redline, 8000);
  EXPECT_EQ(c.run.plugFiring, 360);
}

TEST_F(RunNaming, SeedingFromTheDefaults) {
  Channels c;
  c.run.title = "Old";
  c.run.notes = "Old notes";
  c.run.SetRunType("AG");
  c.run.plugFiring = 180;
  // Unlike the old values above, this one is not replaced: the tire speed of 180 expected below
  // comes from it.
  c.run.maxSpeed = 180;
  SetDefaultRunName("Pull");
  SetDefaultAltitude(800);
  SetDefaultRedline(7500);
  InitMakeRunFromSettings(&c.run);
  InitMakeRunFromSettings(nullptr);
  EXPECT_EQ(c.run.title, "");
  EXPECT_EQ(c.run.notes, "");
  // Run type and plug firing go back to fixed values, while the three defaults set above show up
  // in the altitude, the redline and the run path.
  EXPECT_EQ(c.run.RunType(), "RO");
  EXPECT_EQ(c.run.plugFiring, 720);
  EXPECT_EQ(c.run.altitude, 800);
  EXPECT_DOUBLE_EQ(c.run.redline, 7500);
  EXPECT_DOUBLE_EQ(c.run.tireSpeedRating, 180);
  EXPECT_DOUBLE_EQ(c.Ch(0x3).Limit(), 7500);
  EXPECT_DOUBLE_EQ(c.Ch(0x10002).Limit(), 180);
  // Unlike seeding from a file, this gives a new name: the first fixed drive, then the default
  // base with its first number.
  EXPECT_EQ(c.run.RunPath(), GetFirstFixedDrive() + "Pull_001.drf");
}

}  // namespace
}  // namespace talmik7
