// Finding run files below a folder by name mask, title, notes and file date.
// The walk runs on a worker thread of its own; the window takes what it found
// and where it is from a shared record and stops it through a flag.
#pragma once

#include <QFuture>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace talmik7::runfiles {

// "*" any run of characters (none included), "?" one character, every other
// character itself in either case (ASCII). False when either is empty; "*.*"
// needs a dot in the name.
bool MatchesMask(std::string_view mask, std::string_view name);

// Which file time the date test reads.
enum class TSearchDateKind { Created, Accessed, Modified, Unknown };
// How the date test bounds it.
enum class TSearchDateRange { None, LastMonths, LastDays, Between };

struct TRunSearchCriteria {
  std::string Folder;  // where the walk starts
  std::string NameMask = "*.*";
  std::string Title;  // contained in the title (any case); empty: any title
  bool SearchNotes = false;
  std::string Notes;  // contained in the notes when SearchNotes
  bool SearchDates = false;
  TSearchDateKind DateKind = TSearchDateKind::Created;
  TSearchDateRange Range = TSearchDateRange::LastMonths;
  int Months = 1;
  int Days = 1;
  // Local date-times: days since 30 December 1899, the time of day as fraction.
  double Low = 0.0;
  double High = 0.0;
  double Now = 0.0;
};

// The date test of one file time: its calendar day against the range.
// Months back keeps the day of the month (the month's last day when it has
// fewer days); days back counts from now with its time of day, so one day
// passes today's files only; between compares with both bounds' times of day.
bool PassesDateTest(const TRunSearchCriteria& criteria, double fileTime);

// Splits what the operator typed in the name field: a folder part (absolute,
// or relative to `startFolder`) and the name mask ("*.*" when none).
void SplitSearchMask(const std::string& typed, const std::string& startFolder, std::string& folder,
                     std::string& nameMask);

// One run file found.
struct TFoundRun {
  std::string Path;
  std::string Name;    // file name
  std::string Folder;  // folder with its trailing "/"
  std::string Title;
  std::string Code;      // run type
  std::string DateText;  // creation time, "MM/DD/YYYY - hh:mm"
};

// The creation time as the result list shows it.
std::string FoundRunDateText(double dateTime);

// What the walk tells while it runs; called on the walking thread.
class TRunSearchSink {
 public:
  virtual ~TRunSearchSink() = default;
  virtual void SearchingFolder(const std::string& folder) = 0;
  virtual void Found(const TFoundRun& run) = 0;
};

// Walks the folder and every folder below it (symbolic links to folders are
// not followed, and no folder is entered twice), testing each file; ends at
// the next entry once `stop` is set. Returns the number of runs found.
int WalkForRuns(const TRunSearchCriteria& criteria, TRunSearchSink& sink, const std::atomic<bool>& stop);

// A walk on a worker thread. The window polls Take() for what arrived.
class TRunSearch : private TRunSearchSink {
 public:
  TRunSearch() = default;
  ~TRunSearch();
  TRunSearch(const TRunSearch&) = delete;
  TRunSearch& operator=(const TRunSearch&) = delete;

  void Start(const TRunSearchCriteria& criteria);
  void Stop() { stop_ = true; }
  bool StopRequested() const { return stop_; }
  // Waits for the walk to end.
  void Join();

  struct TProgress {
    std::vector<TFoundRun> NewRuns;  // found since the last Take
    std::string Folder;              // being searched
    bool Running = false;
  };
  TProgress Take();

 private:
  void SearchingFolder(const std::string& folder) override;
  void Found(const TFoundRun& run) override;

  QFuture<void> walk_;  // finished when no walk runs
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<TFoundRun> found_;
  std::string folder_;
  bool running_ = false;
};

}  // namespace talmik7::runfiles
