/*
 * Walks a folder tree, tests each file by name, title, notes and date, and reports those that
 * pass. WalkForRuns works on the calling thread and tells a sink what it meets; TRunSearch is such
 * a sink, which runs the walk on a worker and gathers the results under mutex_ until Take moves
 * them out. The stop flag is looked at between entries, so the file in hand is finished first. One
 * TRunSearch holds one walk at a time: Start ends the old walk before it resets the record both
 * would write to.
 */
#include "runfiles/RunSearch.h"

#include <sys/stat.h>

#include <QDate>
#include <QPromise>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <utility>

#include "Graphinfo.h"
#include "Solmet32.h"
#include "runfiles/FolderListing.h"

namespace talmik7::runfiles {

namespace {

namespace fs = std::filesystem;

// Day 0 of the local date-times the run data library gives.
const QDate kDayZero(1899, 12, 30);

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool Match(std::string_view mask, std::string_view name) {
  // Iterative with one back-track point per star: no deep recursion on long masks.
  std::size_t m = 0, n = 0, starM = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (m < mask.size() && mask[m] == '*') {
      starM = m++;
      starN = n;
    } else if (m < mask.size() && (mask[m] == '?' || Upper(mask[m]) == Upper(name[n]))) {
      ++m;
      ++n;
    } else if (starM != std::string_view::npos) {
      // The last star takes one character more and the mask behind it is tried again: "*ab" on
      // "aab" fails at the second character, starts over at n = 1 and matches. Earlier stars need
      // no retry, since the last one can take up whatever they would.
      m = starM + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

std::string UpperText(const std::string& s) {
  std::string u(s);
  std::transform(u.begin(), u.end(), u.begin(), Upper);
  return u;
}

bool Contains(const std::string& text, const std::string& part) {
  return part.empty() || UpperText(text).find(UpperText(part)) != std::string::npos;
}

// Floor rather than the cast alone keeps times before day 0 on their own day: -0.25 falls on 29
// December 1899, not on the 30th.
QDate DateOf(double dateTime) { return kDayZero.addDays(static_cast<qint64>(std::floor(dateTime))); }

double TimeOfFile(const TRunData& run, TSearchDateKind kind, bool& known) {
  known = true;
  switch (kind) {
    case TSearchDateKind::Created:
      return run.CreateTime;
    case TSearchDateKind::Accessed:
      return run.AccessTime;
    case TSearchDateKind::Modified:
      return run.WriteTime;
    case TSearchDateKind::Unknown:
      break;
  }
  known = false;
  return 0.0;
}

// The tests of one run file; fills `found` when it passes.
bool Examine(const TRunSearchCriteria& c, const std::string& folder, const std::string& name, TFoundRun& found) {
  const std::string path = folder + name;
  // The name comes first because it needs no look at the file itself.
  if (!MatchesMask(c.NameMask, name)) return false;
  if (CheckForRunFile(path.c_str()) != 0) return false;
  TRunData run;
  if (LoadFileInfo(path.c_str(), &run) != 0) return false;
  if (!Contains(run.Title, c.Title)) return false;
  if (c.SearchNotes && !Contains(run.Notes, c.Notes)) return false;
  if (c.SearchDates) {
    bool known = false;
    const double t = TimeOfFile(run, c.DateKind, known);
    // With the date test on, a date kind that is not known passes no file at all.
    if (!known || !PassesDateTest(c, t)) return false;
  }
  found.Path = path;
  found.Name = name;
  found.Folder = folder;
  found.Title = run.Title;
  found.Code = run.Code;
  // The list shows the creation time even when the test used another of the file's times.
  found.DateText = FoundRunDateText(run.CreateTime);
  return true;
}

// Inode numbers repeat between file systems, so only the pair of device and inode tells folders
// apart.
struct FolderId {
  dev_t dev;
  ino_t ino;
  bool operator<(const FolderId& o) const { return dev != o.dev ? dev < o.dev : ino < o.ino; }
};

// Needs `folder` to end in "/", as names are joined to it directly. `seen` and `count` are shared
// by the whole recursion.
void Walk(const TRunSearchCriteria& c, const std::string& folder, TRunSearchSink& sink, const std::atomic<bool>& stop,
          std::set<FolderId>& seen, int& count) {
  struct stat st {};
  // The trailing "/" makes lstat resolve a link in last place, so a start folder that is itself a
  // link is still searched.
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  // A folder reached twice (a bind mount of a folder above it) is walked once.
  if (!seen.insert({st.st_dev, st.st_ino}).second) return;
  sink.SearchingFolder(folder);
  std::error_code ec;
  fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  if (ec) return;
  std::vector<std::string> files, folders;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    // After a read error the names gathered so far are still searched; after a stop the loops
    // below return at once.
    if (ec || stop) break;
    const fs::directory_entry& e = *it;
    const std::string name = e.path().filename().string();
    std::error_code kindError;
    // A link to a folder is never followed, so a link loop cannot trap the walk.
    if (e.is_symlink(kindError)) {
      // A link to a file, or one that leads nowhere, is left to the tests in Examine.
      if (!fs::is_directory(e.path(), kindError)) files.push_back(name);
    } else if (e.is_directory(kindError)) {
      folders.push_back(name);
    } else {
      files.push_back(name);
    }
  }
  // The system lists entries in no set order; sorting makes the order of the results repeatable.
  // Runs in subfolders are reported before those of the folder itself.
  std::sort(files.begin(), files.end());
  std::sort(folders.begin(), folders.end());
  for (const std::string& name : folders) {
    if (stop) return;
    Walk(c, folder + name + "/", sink, stop, seen, count);
  }
  for (const std::string& name : files) {
    if (stop) return;
    TFoundRun found;
    if (Examine(c, folder, name, found)) {
      ++count;
      sink.Found(found);
    }
  }
}

}  // namespace

bool MatchesMask(std::string_view mask, std::string_view name) {
  if (mask.empty() || name.empty()) return false;
  return Match(mask, name);
}

bool PassesDateTest(const TRunSearchCriteria& c, double fileTime) {
  // Without this an infinite time would pass as newer than any limit.
  if (!std::isfinite(fileTime)) return false;
  const double day = std::floor(fileTime);
  switch (c.Range) {
    case TSearchDateRange::LastMonths: {
      const QDate today = DateOf(c.Now);
      // QDate keeps the day of the month, or the month's last day.
      const QDate threshold = today.addMonths(-std::max(0, c.Months));
      // The threshold day itself passes: from 31 March 2023, one month back, a file of 28 February
      // is still in.
      return day >= static_cast<double>(kDayZero.daysTo(threshold));
    }
    case TSearchDateRange::LastDays:
      // With Now = 45000.5 and Days = 2 the limit is 44998.5, so days 44999 and 45000 pass and
      // 44998 does not.
      return day > c.Now - std::max(0, c.Days);
    case TSearchDateRange::Between:
      return c.Low <= day && c.High >= day;
    case TSearchDateRange::None:
      break;
  }
  return false;
}

void SplitSearchMask(const std::string& typed, const std::string& startFolder, std::string& folder,
                     std::string& nameMask) {
  std::string mask(typed);
  const auto notBlank = [](char ch) { return ch != ' ' && ch != '\t'; };
  mask.erase(mask.begin(), std::find_if(mask.begin(), mask.end(), notBlank));
  mask.erase(std::find_if(mask.rbegin(), mask.rend(), notBlank).base(), mask.end());
  if (mask.empty()) mask = "*.*";
  const std::size_t slash = mask.find_last_of('/');
  const std::string folderPart = slash == std::string::npos ? std::string() : mask.substr(0, slash + 1);
  nameMask = slash == std::string::npos ? mask : mask.substr(slash + 1);
  if (nameMask.empty()) nameMask = "*.*";
  if (!folderPart.empty() && folderPart.front() == '/') {
    folder = folderPart;  // a full path ignores the place chosen in the list
  } else {
    folder = startFolder;
    if (folder.empty() || folder.back() != '/') folder += '/';
    folder += folderPart;
  }
}

std::string FoundRunDateText(double dateTime) {
  // Values out of range are shown as day 0 at 00:00, which also keeps the cast in DateOf within
  // bounds.
  if (!std::isfinite(dateTime) || std::fabs(dateTime) > 3e6) dateTime = 0.0;
  const QDate date = DateOf(dateTime);
  // The part above the floor is not negative even before day 0: -0.25 leaves 0.75, which is 1080
  // minutes or 18:00.
  const auto minutes = static_cast<long long>(std::llround((dateTime - std::floor(dateTime)) * 24 * 60));
  const int hour = static_cast<int>(std::min<long long>(minutes / 60, 23));
  const int minute = static_cast<int>(minutes % 60);
  char text[64];
  std::snprintf(text, sizeof text, "%.2d/%.2d/%.4d - %.2d:%.2d", date.month(), date.day(), date.year(), hour, minute);
  return text;
}

int WalkForRuns(const TRunSearchCriteria& criteria, TRunSearchSink& sink, const std::atomic<bool>& stop) {
  std::string folder = criteria.Folder;
  if (folder.empty() || folder.back() != '/') folder += '/';
  std::set<FolderId> seen;
  int count = 0;
  Walk(criteria, folder, sink, stop, seen, count);
  return count;
}

// ---------------------------------------------------------------------------

TRunSearch::~TRunSearch() {
  // The worker uses this object, so it must have ended before the members go.
  Stop();
  Join();
}

void TRunSearch::Start(const TRunSearchCriteria& criteria) {
  Stop();
  Join();
  // Cleared only after Join; earlier, the old walk could miss its stop and run on.
  stop_ = false;
  {
    const std::lock_guard lock(mutex_);
    found_.clear();
    folder_.clear();
    // Set before the worker starts, so that a Take right after Start does not read as a finished
    // walk.
    running_ = true;
  }
  auto done = std::make_shared<QPromise<void>>();
  walk_ = done->future();
  done->start();
  StartOnFolderThread([this, criteria, done] {
    WalkForRuns(criteria, *this, stop_);
    {
      const std::lock_guard lock(mutex_);
      running_ = false;
    }
    // This releases Join, after which the object may be destroyed, so the worker touches no member
    // past this point.
    done->finish();
  });
}

void TRunSearch::Join() { walk_.waitForFinished(); }

// Runs and state are taken under one lock. As running_ drops only after the walk has returned, a
// result with Running false carries the last of the runs.
TRunSearch::TProgress TRunSearch::Take() {
  const std::lock_guard lock(mutex_);
  TProgress p;
  p.NewRuns = std::move(found_);
  found_.clear();
  p.Folder = folder_;
  p.Running = running_;
  return p;
}

void TRunSearch::SearchingFolder(const std::string& folder) {
  const std::lock_guard lock(mutex_);
  folder_ = folder;
}

void TRunSearch::Found(const TFoundRun& run) {
  const std::lock_guard lock(mutex_);
  found_.push_back(run);
}

}  // namespace talmik7::runfiles
