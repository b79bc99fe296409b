// Finding run files: the name mask, the date range, the walk over a folder
// tree with a link loop, and stopping a walk.
#include <gtest/gtest.h>

#include <QDate>
#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "RunFileBuilder.h"
#include "Solmet32.h"
#include "TempDir.h"
#include "runfiles/RunSearch.h"

namespace talmik7::runfiles {
namespace {

namespace fs = std::filesystem;

// Checks the search for run files from its parts up: matching a name mask, splitting a typed
// folder from the mask, testing a file's date, then walking a real folder tree. Day turns a
// calendar date into the day count the date criteria use, counted from 30 December 1899 with the
// time of day as a fraction. The walk tests build their tree in a fixture and hand the walk a
// Collect sink, whose stop flag is also the one the walk is given. One test also starts, stops and
// joins the threaded search.
double Day(int y, int m, int d, double hours = 0.0) {
  return static_cast<double>(QDate(1899, 12, 30).daysTo(QDate(y, m, d))) + hours / 24.0;
}

TEST(RunSearchMask, MatchesNamesLikeTheShell) {
  // Letters match in either case, ? takes exactly one character and * may take none, as *.drf
  // matches .drf. The mask *.* does need a dot, so README fails it. An empty name fails even *.
  // With a*b*c, aXXbYY fails because nothing is left for the c.
  const struct {
    const char* mask;
    const char* name;
    bool match;
  } cases[] = {
      {"RUN?.drf", "run1.DRF", true},
      {"RUN?.drf", "run12.drf", false},
      {"*.*", "README", false},
      {"*.*", "a.drf", true},
      {"*", "README", true},
      {"*.drf", ".drf", true},
      {"a*b*c", "aXXbYYc", true},
      {"a*b*c", "aXXbYY", false},
      {"", "a", false},
      {"*", "", false},
      {"*1*", "run_001.drf", true},
      {"??", "a", false},
      {"é*", "é.drf", true},
  };
  for (const auto& c : cases) EXPECT_EQ(MatchesMask(c.mask, c.name), c.match) << c.mask << " / " << c.name;
}

TEST(RunSearchMask, FolderPartOfTheNameField) {
  // The list's folder is passed without a closing slash, and the folder returned has one. Blanks
  // round the text are dropped. With no mask typed, as in an empty field or after Mustang/, the
  // mask is *.*, and a relative folder is added to the list's.
  const struct {
    const char* typed;
    const char* folder;
    const char* mask;
  } cases[] = {
      {"", "/runs/", "*.*"},
      {"  *.drf ", "/runs/", "*.drf"},
      {"/mnt/stick/Runs/*.drf", "/mnt/stick/Runs/", "*.drf"},  // a full path ignores the list
      {"Mustang/", "/runs/Mustang/", "*.*"},
  };
  for (const auto& c : cases) {
    std::string folder, mask;
    SplitSearchMask(c.typed, "/runs", folder, mask);
    EXPECT_EQ(folder, c.folder) << c.typed;
    EXPECT_EQ(mask, c.mask) << c.typed;
  }
}

TEST(RunSearchDates, RangesAgainstAnInjectedNow) {
  TRunSearchCriteria c;
  c.SearchDates = true;
  // Months and days count from midnight, whatever the time in Now: with Now at 9:00 on 15
  // February, three months back begins at 0:00 on 15 November. Between takes in the whole of its
  // last day, so 23:00 passes a 9:00 limit, but a low of 9:00 loses all of the 10th, even noon,
  // while a low of midnight keeps it.
  const struct {
    TSearchDateRange range;
    int count;
    double now, low, high, file;
    bool passes;
  } cases[] = {
      // Three months back from February: November of the year before, from the same day on.
      {TSearchDateRange::LastMonths, 3, Day(2026, 2, 15, 9), 0, 0, Day(2025, 11, 15, 0.5), true},
      {TSearchDateRange::LastMonths, 3, Day(2026, 2, 15, 9), 0, 0, Day(2025, 11, 14, 23), false},
      // The 31st one month back is the last day of a shorter month.
      {TSearchDateRange::LastMonths, 1, Day(2026, 3, 31, 9), 0, 0, Day(2026, 2, 28, 1), true},
      {TSearchDateRange::LastMonths, 1, Day(2026, 3, 31, 9), 0, 0, Day(2026, 2, 27, 23), false},
      // One day: only today's files.
      {TSearchDateRange::LastDays, 1, Day(2026, 2, 15, 9), 0, 0, Day(2026, 2, 15, 0.1), true},
      {TSearchDateRange::LastDays, 1, Day(2026, 2, 15, 9), 0, 0, Day(2026, 2, 14, 23.9), false},
      // Between with the time of day the window opened: the low day itself fails.
      {TSearchDateRange::Between, 0, 0, Day(2026, 2, 10, 9), Day(2026, 2, 12, 9), Day(2026, 2, 10, 12), false},
      {TSearchDateRange::Between, 0, 0, Day(2026, 2, 10, 9), Day(2026, 2, 12, 9), Day(2026, 2, 12, 23), true},
      {TSearchDateRange::Between, 0, 0, Day(2026, 2, 10), Day(2026, 2, 12, 9), Day(2026, 2, 10, 12), true},
      {TSearchDateRange::None, 0, Day(2026, 2, 15), 0, 0, Day(2026, 2, 15), false},
  };
  int n = 0;
  for (const auto& k : cases) {
    c.Range = k.range;
    // Both counts get the value, as the range decides which one applies; Between reads Low and
    // High instead.
    c.Months = c.Days = k.count;
    c.Now = k.now;
    c.Low = k.low;
    c.High = k.high;
    EXPECT_EQ(PassesDateTest(c, k.file), k.passes) << "case " << n;
    ++n;
  }
}

TEST(RunSearchDates, ResultListDateText) {
  EXPECT_EQ(FoundRunDateText(Day(2026, 2, 5, 13.5)), "02/05/2026 - 13:30");
  EXPECT_EQ(FoundRunDateText(Day(1999, 12, 31, 23.99)), "12/31/1999 - 23:59");
}

// Collects what a walk reports; can stop it after the first run.
class Collect : public TRunSearchSink {
 public:
  void SearchingFolder(const std::string& folder) override { folders.push_back(folder); }
  void Found(const TFoundRun& run) override {
    found.push_back(run);
    // Set from inside the walk's own callback, so the walk has to look at the flag again after
    // reporting a run.
    if (stopAfterFirst) stop = true;
  }
  // Keeps repeats, so a folder entered twice would show in the count.
  std::vector<std::string> folders;
  std::vector<TFoundRun> found;
  bool stopAfterFirst = false;
  std::atomic<bool> stop{false};
};

class RunSearchWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    InitSolmet32();
    fs::create_directories(dir_.Path() + "/a/b");
    fs::create_directories(dir_.Path() + "/c");
    Run("a/Pull1.drf", "Mustang pull", "RO", "On the stock tune");
    Run("a/b/Pull2.DRF", "Camaro pull", "AG", "New plugs");
    Run("c/Other.drf", "Mustang again", "LC", "");
    test::WriteFile(dir_.File("c/notes.txt"), std::string("hi"));
    // Passes *.drf by name but holds no run, so the walk must read the contents to leave it out.
    test::WriteFile(dir_.File("c/Fake.drf"), std::string("no"));
    // A link back up the tree and one onto itself.
    fs::create_directory_symlink(dir_.Path(), dir_.Path() + "/a/b/loop");
    // A link to itself cannot be resolved at all: asking what it points to gives an error the walk
    // has to get past.
    fs::create_directory_symlink(dir_.Path() + "/c/self", dir_.Path() + "/c/self");
  }
  void Run(const std::string& name, const std::string& title, const std::string& code, const std::string& notes) {
    fixtures::RunFileBuilder b;
    b.title = title;
    b.code = code;
    b.notes = notes;
    b.WriteTo(dir_.File(name));
  }
  std::vector<std::string> Names(const Collect& c) {
    std::vector<std::string> names;
    for (const TFoundRun& r : c.found) names.push_back(r.Name);
    return names;
  }
  test::TempDir dir_;
};

TEST_F(RunSearchWalk, FindsRunsByNameTitleAndNotesAndNeverFollowsFolderLinks) {
  // The names are in walk order: Pull2 in a/b comes before Pull1 in a, so sub-folders are searched
  // before the files beside them. Title and notes match in part and in either case: mustang finds
  // both Mustang titles, PLUGS finds New plugs.
  const struct {
    const char* mask;
    const char* title;
    const char* notes;  // null: notes not searched
    std::vector<std::string> names;
  } cases[] = {
      {"*.*", "", nullptr, {"Pull2.DRF", "Pull1.drf", "Other.drf"}},
      {"*.drf", "mustang", nullptr, {"Pull1.drf", "Other.drf"}},
      {"pull?.drf", "", nullptr, {"Pull2.DRF", "Pull1.drf"}},
      {"*.*", "", "PLUGS", {"Pull2.DRF"}},
      {"*.*", "nothing like it", nullptr, {}},
  };
  for (const auto& k : cases) {
    TRunSearchCriteria c;
    c.Folder = dir_.Path();
    c.NameMask = k.mask;
    c.Title = k.title;
    c.SearchNotes = k.notes != nullptr;
    c.Notes = k.notes ? k.notes : "";
    Collect sink;
    EXPECT_EQ(WalkForRuns(c, sink, sink.stop), static_cast<int>(k.names.size())) << k.mask;
    EXPECT_EQ(Names(sink), k.names) << k.mask << " " << k.title;
    // Every folder once: the links are not entered.
    EXPECT_EQ(sink.folders.size(), 4u);
  }
  TRunSearchCriteria c;
  c.Folder = dir_.Path();
  Collect sink;
  WalkForRuns(c, sink, sink.stop);
  ASSERT_FALSE(sink.found.empty());
  const TFoundRun& first = sink.found.front();
  EXPECT_EQ(first.Folder, dir_.Path() + "/a/b/");
  EXPECT_EQ(first.Title, "Camaro pull");
  EXPECT_EQ(first.Code, "AG");
  // Only the length can be compared, since the files carry the time at which the test ran.
  EXPECT_EQ(first.DateText.size(), std::string("02/05/2026 - 13:30").size());
}

TEST_F(RunSearchWalk, StopEndsTheWalkAtTheNextEntry) {
  TRunSearchCriteria c;
  c.Folder = dir_.Path();
  Collect sink;
  sink.stopAfterFirst = true;
  // Pull2 is reported and sets the flag; the two runs after it are not.
  EXPECT_EQ(WalkForRuns(c, sink, sink.stop), 1);
  EXPECT_EQ(sink.found.size(), 1u);

  // The threaded walk, stopped before it starts its first folder, ends and says so.
  TRunSearch search;
  search.Start(c);
  search.Stop();
  // Comes before Take, because only when the thread has ended is Running sure to be false. The
  // stop request is still readable after it.
  search.Join();
  EXPECT_TRUE(search.StopRequested());
  EXPECT_FALSE(search.Take().Running);
}

TEST_F(RunSearchWalk, DateKindsReadTheirOwnFileTime) {
  TRunSearchCriteria c;
  c.Folder = dir_.Path();
  c.SearchDates = true;
  c.Range = TSearchDateRange::LastDays;
  c.Days = 1;
  const QDateTime now = QDateTime::currentDateTime();
  // The same day count as Day gives, here from the local clock; 86400000 is the number of
  // milliseconds in a day.
  c.Now = static_cast<double>(QDate(1899, 12, 30).daysTo(now.date())) + now.time().msecsSinceStartOfDay() / 86400000.0;
  // Pull1 was last written a year ago: only the kinds reading another time find it.
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24 * 365);
  fs::last_write_time(dir_.File("a/Pull1.drf"), old);
  // Modified misses Pull1 and finds the other two. Accessed finds all three, as setting the write
  // time leaves today's access time alone. An unknown kind finds nothing rather than everything.
  const struct {
    TSearchDateKind kind;
    std::size_t count;
  } cases[] = {{TSearchDateKind::Modified, 2}, {TSearchDateKind::Accessed, 3}, {TSearchDateKind::Unknown, 0}};
  for (const auto& k : cases) {
    c.DateKind = k.kind;
    Collect sink;
    WalkForRuns(c, sink, sink.stop);
    EXPECT_EQ(sink.found.size(), k.count) << static_cast<int>(k.kind);
  }
}

}  // namespace
}  // namespace talmik7::runfiles
