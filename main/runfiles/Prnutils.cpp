/*
 * Works out the path the next run is saved under and fills a TMakeRun from an earlier run's header
 * or from process-wide defaults. Naming works on a folder snapshot: the newest run file picks the
 * series, the highest number found in that series is raised, and numbers already taken on disk are
 * skipped. Seeding comes in two halves, ReadRunFolderSeed reading the files and SeedMakeRun
 * applying what was read to the record. The defaults sit in one static object without a lock; the
 * functions that take the base as an argument do not touch it.
 */
#include "runfiles/Prnutils.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>

#include "Graphinfo.h"
#include "Hwchannel.h"
#include "Makeruninfo.h"
#include "Paths.h"
#include "Solmet32.h"
#include "runfiles/FolderEntries.h"
#include "runfiles/FolderListing.h"

namespace talmik7 {

namespace {

// The run defaults of this process.
struct RunDefaults {
  std::string name = kInitialRunName;
  std::int16_t altitude = kInitialRunAltitude;
  std::int32_t redline = kInitialRedline;
};
// Built at the first call and handed out by reference, so the setters below change the one shared
// object in place.
RunDefaults& Defaults() {
  static RunDefaults defaults;
  return defaults;
}

// Both kinds of slash are in the set, so an accepted default name cannot lead into another folder.
constexpr std::string_view kInvalidNameChars = "\\*?/=\"<>|:,;+^";
constexpr const char* kNewRunExtension = ".drf";
constexpr std::int32_t kHighestNumber = std::numeric_limits<std::int32_t>::max();
// A redline above this is taken to be stored in tenths (or hundredths) of RPM.
constexpr double kHighestRedline = 25000.0;
// Plug firing of a four-stroke single-plug engine, crank degrees.
constexpr std::int16_t kDefaultPlugFiring = 720;
// Warnings sit 5 % either side of a limit.
constexpr double kLowWarningShare = 0.95;
constexpr double kHighWarningShare = 1.05;

// Anything under the name, a dangling link included, takes it.
bool FileExists(const std::string& path) {
  struct stat st {};
  // A failure of any kind, a folder that may not be searched included, counts as a free name; this
  // also lets the search in IncrementRunName come to an end there.
  return ::lstat(path.c_str(), &st) == 0;
}

// Keeps one byte less than kRunPathSize. The cut falls at the end, so an overlong path loses its
// extension first.
std::string Cut(std::string text) {
  if (text.size() > TMakeRun::kRunPathSize - 1) text.resize(TMakeRun::kRunPathSize - 1);
  return text;
}

// Sets the limit and both warnings together: a limit of 10000 gives warnings at 9500 and 10500.
void SetChannelLimits(TMakeRun& run, ChannelId id, double limit) {
  const std::int32_t i = run.FindChannel(id);
  // A run without this channel is no error; the value kept in the run itself still stands.
  if (i < 0) return;
  THWChannel* ch = run.channelIndex[static_cast<std::size_t>(i)];
  ch->SetLimit(limit);
  ch->SetLowWarning(kLowWarningShare * limit);
  ch->SetHighWarning(kHighWarningShare * limit);
}

// The rating and the limits of the drum speed channels must change together, so both seeding ways
// go through here.
void SetTireSpeed(TMakeRun& run, double speed) {
  run.tireSpeedRating = speed;
  for (ChannelId id : ChannelType::DrumSpeeds) SetChannelLimits(run, id, speed);
}

void SetRedline(TMakeRun& run, double rpm) {
  run.redline = rpm;
  SetChannelLimits(run, ChannelType::RPM, rpm);
}

// The newest run file of a folder among those `take` accepts.
template <typename Take>
std::string NewestRunFileWhere(const std::string& folder, Take take) {
  const std::string dir = AddTrailingBackslash(folder);
  std::string best;
  // Starts below any real time stamp, so the first run file found is taken even when its time lies
  // before the epoch.
  std::int64_t bestTime = std::numeric_limits<std::int64_t>::min();
  for (const FolderEntry& e : SnapshotFolder(dir)) {
    if (e.isFolder || !take(e.name)) continue;
    const std::string path = dir + e.name;
    // The time is compared first, so a file's content is checked only when it could win. The
    // strict comparison keeps the first of several files with equal times.
    if (e.lastWrite > bestTime && IsRunFile(path)) {
      best = path;
      bestTime = e.lastWrite;
    }
  }
  return best;
}

}  // namespace

bool IsRunFile(const std::string& path) { return CheckForRunFile(path.c_str()) == 0; }

// ---------------------------------------------------------------------------
// Run defaults.

std::string SetDefaultRunName(const std::string& name) {
  // A rejected name leaves the base as it was; the caller learns this from the returned name.
  if (!name.empty() && !HasInvalidFileNameChars(name)) Defaults().name = name;
  return Defaults().name;
}
std::string GetDefaultRunName() { return Defaults().name; }
void ResetDefaultRunName() { Defaults().name = kInitialRunName; }
void SetDefaultAltitude(std::int16_t feet) { Defaults().altitude = feet; }
std::int16_t GetDefaultAltitude() { return Defaults().altitude; }
void ResetDefaultAltitude() { Defaults().altitude = kInitialRunAltitude; }
void SetDefaultRedline(std::int32_t rpm) { Defaults().redline = rpm; }
std::int32_t GetDefaultRedline() { return Defaults().redline; }

// ---------------------------------------------------------------------------
// Name parts and numbers.

RunPathParts SplitRunPath(std::string_view path) {
  // "/runs/Dyno.a_012.drf" splits into "/runs/", "Dyno.a_012" and ".drf". The three parts joined
  // in this order give the path again.
  RunPathParts parts;
  const std::size_t slash = path.rfind('/');
  const std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
  parts.folder = std::string(path.substr(0, nameStart));
  const std::string_view name = path.substr(nameStart);
  // Searched in the name alone, so the dot in "/a.b/run" does not start an extension.
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) {
    parts.fileName = std::string(name);
  } else {
    parts.fileName = std::string(name.substr(0, dot));
    parts.extension = std::string(name.substr(dot));
  }
  return parts;
}

// "Dyno_a_012" gives "Dyno_a", and "Dyno" gives itself.
std::string RunBase(std::string_view fileName) {
  const std::size_t u = fileName.rfind('_');
  return std::string(u == std::string_view::npos ? fileName : fileName.substr(0, u));
}

// "Dyno_012" gives 12 and "Dyno_a" gives 0. The text follows StrToIntDef's rules, so "Run_x10"
// reads as 16 and "Run_-5" as -5; callers therefore test for a number above 0.
std::int32_t RunNumber(std::string_view fileName) {
  const std::size_t u = fileName.rfind('_');
  return StrToIntDef(u == std::string_view::npos ? fileName : fileName.substr(u + 1), 0);
}

std::int32_t StrToIntDef(std::string_view text, std::int32_t def) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  int base = 10;
  if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
    base = 16;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  // Nothing left after the blanks, sign and prefix: "", "-", "$" and "0x" all end here.
  if (i >= text.size()) return def;
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    // std::isdigit and its kin are undefined for negative values, which a plain char above 127 can
    // be.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    int digit;
    if (std::isdigit(c))
      digit = c - '0';
    else if (base == 16 && std::isxdigit(c))
      digit = std::tolower(c) - 'a' + 10;
    else
      return def;
    // Cannot overflow 64 bits: the check below keeps the value at 2147483648 or less before each
    // new digit.
    value = value * base + digit;
    // One past the largest magnitude: -2147483648 still fits.
    if (value > static_cast<std::int64_t>(kHighestNumber) + 1) return def;
  }
  if (negative) value = -value;
  // Only now is the sign known to count: "2147483648" passed the loop but is refused here, while
  // "-2147483648" is kept.
  if (value > kHighestNumber || value < std::numeric_limits<std::int32_t>::min()) return def;
  return static_cast<std::int32_t>(value);
}

// Pads to three digits: 7 gives "_007", 42 "_042" and 1000 "_1000". Expects n of 0 or more, since
// a minus sign would land after the zeros.
std::string NumberForm(std::int64_t n) {
  if (n <= 9) return "_00" + std::to_string(n);
  if (n <= 99) return "_0" + std::to_string(n);
  return "_" + std::to_string(n);
}

// ---------------------------------------------------------------------------
// Next run names.

std::string FindNewestRunFile(const std::string& folder) {
  return NewestRunFileWhere(folder, [](const std::string&) { return true; });
}

std::string FindNewestRunFileOfBase(const std::string& path) {
  const RunPathParts parts = SplitRunPath(path);
  const std::string base = RunBase(parts.fileName);
  // A bare file name means the current folder, and the path found then begins with "./".
  return NewestRunFileWhere(parts.folder.empty() ? std::string("./") : parts.folder,
                            [&base](const std::string& name) { return RunBase(SplitRunPath(name).fileName) == base; });
}

std::string FindHighestNumberedFile(const std::string& path) {
  const RunPathParts parts = SplitRunPath(path);
  const std::string base = RunBase(parts.fileName);
  const std::string dir = parts.folder.empty() ? std::string("./") : parts.folder;
  std::string best;
  // Starting at 0 leaves out names whose number reads as 0 or less, such as "Run" or "Run_000".
  std::int32_t highest = 0;
  for (const FolderEntry& e : SnapshotFolder(dir)) {
    if (e.isFolder) continue;
    const std::string fileName = SplitRunPath(e.name).fileName;
    if (RunBase(fileName) != base) continue;
    // The extension plays no part, so "Run_012.txt" takes the number 12 just as "Run_012.drf"
    // does.
    const std::int32_t n = RunNumber(fileName);
    if (n > highest) {
      highest = n;
      best = dir + e.name;
    }
  }
  return best;
}

// With "Run_007.drf" and "Run_009.txt" in the folder, "Run_007.drf" leads to "Run_010.drf": the
// highest number counts, not the one passed in.
std::string IncrementRunName(const std::string& path) {
  std::string h = FindHighestNumberedFile(path);
  if (h.empty()) h = path;
  const RunPathParts parts = SplitRunPath(h);
  std::string name;
  // A name without an underscore has no series yet and starts one.
  if (parts.fileName.find('_') == std::string::npos) {
    name = parts.fileName + "_001";
  } else {
    // Past the highest 32-bit number the number widens; names that far out
    // do not count as numbered, so the first free one is looked for.
    const std::string base = RunBase(parts.fileName);
    // Added in 64 bits, as 2147483647 + 1 does not fit in 32. Text that is no number counts as 0,
    // so "Dyno_a" goes on as "Dyno_001".
    std::int64_t n = std::int64_t{std::max<std::int32_t>(RunNumber(parts.fileName), 0)} + 1;
    while (FileExists(parts.folder + base + NumberForm(n) + kNewRunExtension)) ++n;
    name = base + NumberForm(n);
  }
  return parts.folder + name + kNewRunExtension;
}

// Works on the text alone, without looking at the disk. "Run_7.txt" becomes "Run_007.drf"; in
// "Run_a" the tail is no number and stays part of the name, giving "Run_a_001.drf".
std::string NormalizeRunName(const std::string& path) {
  const RunPathParts parts = SplitRunPath(path);
  std::string name;
  const std::int32_t n = RunNumber(parts.fileName);
  if (parts.fileName.find('_') != std::string::npos && n > 0) {
    name = RunBase(parts.fileName) + NumberForm(n);
  } else {
    name = parts.fileName + "_001";
  }
  return parts.folder + name + kNewRunExtension;
}

std::string GetNextRunName(const std::string& folder) { return GetNextRunNameWithBase(folder, GetDefaultRunName()); }

std::string GetNextRunNameWithBase(const std::string& folder, const std::string& defaultBase) {
  const std::string first = AddTrailingBackslash(folder) + defaultBase + "_001" + kNewRunExtension;
  const std::string newest = FindNewestRunFile(folder);
  // The series of the newest run wins over the default base, whatever its name.
  if (!newest.empty()) return IncrementRunName(newest);
  // No run file here, but other files may hold numbers of the base: with "RunFile_003.txt"
  // present, the base "RunFile" goes on at "RunFile_004.drf".
  const std::string h = FindHighestNumberedFile(first);
  return h.empty() ? first : IncrementRunName(h);
}

std::string GetNextRunNameAfter(const std::string& path) {
  const std::string t = FindNewestRunFileOfBase(path);
  if (!t.empty()) return IncrementRunName(t);
  const std::string h = FindHighestNumberedFile(path);
  return h.empty() ? NormalizeRunName(path) : IncrementRunName(h);
}

// ---------------------------------------------------------------------------
// Seeding the run set-up.

namespace {

// A run file's header, or null when it cannot be read. The low byte of the
// result tells whether the header could be read; the CRC-mismatch flag
// above it does not stop the seeding.
std::shared_ptr<TRunData> ReadRunHeader(const std::string& path) {
  auto data = std::make_shared<TRunData>();
  if ((LoadFileInfo(path.c_str(), data.get()) & 0xFF) != 0) return nullptr;
  return data;
}

void SeedFromHeader(TMakeRun* run, const TRunData* data) {
  // This is the path of the old run. SeedMakeRun replaces it afterwards; LoadMakeRunFromRunFile
  // leaves it in place.
  run->SetRunPath(Cut(data->Path));
  run->title = data->Title;
  run->notes = data->Notes;
  run->SetRunType(std::string_view(data->Code).substr(0, TMakeRun::kRunTypeSize - 1));
  run->altitude = static_cast<std::int16_t>(data->Altitude);
  // A run without engine or drum data records no plug firing, redline or
  // tire speed: the set-up keeps its own rather than taking a zero limit.
  if (data->PlugDegrees > 0) run->plugFiring = static_cast<std::int16_t>(data->PlugDegrees);
  if (data->TireSpeedRating > 0) {
    double tireSpeed = data->TireSpeedRating;
    // A maximum speed of 0 sets no cap. With a maximum of 150, a recorded rating of 200 becomes
    // 150.
    if (run->maxSpeed > 0 && run->maxSpeed < tireSpeed) tireSpeed = run->maxSpeed;
    SetTireSpeed(*run, tireSpeed);
  }
  if (data->Redline > 0) SetRedline(*run, NormalizeRedline(data->Redline));
}

}  // namespace

void LoadMakeRunFromRunFile(TMakeRun* run, const std::string& path) {
  if (run == nullptr || path.empty()) return;
  if (const std::shared_ptr<TRunData> data = ReadRunHeader(path)) SeedFromHeader(run, data.get());
}

TRunFolderSeed ReadRunFolderSeed(const std::string& folder, const std::string& defaultBase) {
  TRunFolderSeed seed;
  seed.newest = FindNewestRunFile(folder);
  seed.runFile = !seed.newest.empty() && IsRunFile(seed.newest);
  if (seed.runFile) seed.header = ReadRunHeader(seed.newest);
  seed.next = Cut(seed.newest.empty() ? GetNextRunNameWithBase(folder, defaultBase) : GetNextRunNameAfter(seed.newest));
  return seed;
}

void SeedMakeRun(TMakeRun* run, const TRunFolderSeed& seed) {
  if (run == nullptr) return;
  // A run file whose header does not read leaves the record as it was.
  if (!seed.runFile)
    InitMakeRunFromSettings(run);
  else if (seed.header)
    SeedFromHeader(run, seed.header.get());
  // Has to come last, as both ways of seeding above set a run path of their own.
  run->SetRunPath(seed.next);
}

void InitMakeRunFromSettings(TMakeRun* run) {
  if (run == nullptr) return;
  run->title.clear();
  SetRedline(*run, static_cast<double>(GetDefaultRedline()));
  SetTireSpeed(*run, static_cast<double>(run->maxSpeed));
  run->altitude = GetDefaultAltitude();
  run->SetRunType("RO");
  run->notes.clear();
  run->plugFiring = kDefaultPlugFiring;
  // This name is not looked up on disk, so a file may already bear it; SeedMakeRun puts the
  // searched name in its place.
  run->SetRunPath(Cut(GetFirstFixedDrive() + GetDefaultRunName() + "_001" + kNewRunExtension));
}

// ---------------------------------------------------------------------------
// Path and number utilities.

std::string AddTrailingBackslash(std::string_view path) {
  // An empty path must stay empty: with a slash added it would name the root of the file system.
  if (path.empty()) return {};
  std::string out(path);
  if (out.back() != '/') out += '/';
  return out;
}

std::string GetFirstFixedDrive() {
  std::string home = platform::UserHomeFolder();
  // A missing or relative home folder falls back to the root, so the result is an absolute path.
  if (home.empty() || home.front() != '/') home = "/";
  return AddTrailingBackslash(home);
}

bool IsSubDirectory(const FindData& entry) { return IsDirectory(entry); }

bool IsDirectoryPath(const std::string& path) {
  if (path.empty() || path.back() == '/') return false;
  struct stat st {};
  // stat follows links, so a link to a folder counts as one, unlike in FileExists.
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool HasInvalidFileNameChars(std::string_view name) {
  return name.find_first_of(kInvalidNameChars) != std::string_view::npos;
}

// 100000 comes down to 10000 in one step, and 60000 to 6000. Needs a finite value, as infinity
// times 0.1 stays infinite.
double NormalizeRedline(double rpm) {
  while (rpm > kHighestRedline) rpm *= 0.1;
  return rpm;
}

double RoundToStep(double x, double step) {
  // Written as a negation so that a step that is not a number is refused as well.
  if (!std::isfinite(x) || !(step > 0.0)) return 0.0;
  // Rounds the magnitude and puts the sign back at the end. With a step of 5, -7.6 gives q = 1.52
  // and so -10, while 7.5 gives exactly 1.5 and stays at 5.
  const double q = std::fabs(x) / step;
  double r = std::floor(q) * step;
  if (q - std::floor(q) > 0.5) r += step;
  return x < 0.0 ? -r : r;
}

}  // namespace talmik7
