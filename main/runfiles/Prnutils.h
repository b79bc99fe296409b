// Run-file names: the name the next run is saved under, the process-wide run
// defaults (base name, altitude, redline), seeding the run set-up for the
// next run from the newest run of a folder or from those defaults, and the
// small path and number rules the screens share.
//
// A new run is named folder + base + number form + ".drf" ("RunFile_001.drf").
// The base is the file name before its last underscore (the whole name when
// it has none); the number is the text after it. Bases compare exactly.
// Nothing here writes or renames files.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace talmik7 {

class TMakeRun;
class TRunData;
struct FindData;

// ---- Process-wide run defaults (GUI thread) ----

inline constexpr const char* kInitialRunName = "RunFile";
inline constexpr std::int16_t kInitialRunAltitude = 4500;  // feet
inline constexpr std::int32_t kInitialRedline = 10000;     // RPM

// Takes the name when it is not empty and holds no invalid character;
// answers the base in force afterwards.
std::string SetDefaultRunName(const std::string& name);
std::string GetDefaultRunName();
void ResetDefaultRunName();
void SetDefaultAltitude(std::int16_t feet);
std::int16_t GetDefaultAltitude();
void ResetDefaultAltitude();
void SetDefaultRedline(std::int32_t rpm);
std::int32_t GetDefaultRedline();

// ---- Next run names ----

// Full path of the next run in the folder: after the newest run's series,
// else the default base's series, else the default base with "_001".
std::string GetNextRunName(const std::string& folder);
// The same with the default base given (any thread).
std::string GetNextRunNameWithBase(const std::string& folder, const std::string& defaultBase);
// Full path of the run that follows a run file (existing or not).
std::string GetNextRunNameAfter(const std::string& path);
// Whether the path is a run file this program reads (by its head).
bool IsRunFile(const std::string& path);
// The newest run file of the folder by modification time ("" when none).
// Of equal times the first by name wins, so every file system agrees.
std::string FindNewestRunFile(const std::string& folder);
// The same among the run files whose base equals the path's base.
std::string FindNewestRunFileOfBase(const std::string& path);
// The file (run file or not) of the path's folder with the path's base and
// the greatest number above 0; "" when none.
std::string FindHighestNumberedFile(const std::string& path);
// The path's folder and base with the number after the highest in use, ".drf".
std::string IncrementRunName(const std::string& path);
// The path's own name brought into the number form, ".drf".
std::string NormalizeRunName(const std::string& path);

// ---- Seeding the run set-up ----

// Title, notes, type, altitude, plug firing, tire speed rating (capped by
// the dyno's maximum speed) and redline from a run file's header, with the
// speed and RPM channels' limits and warnings. A file whose header cannot
// be read leaves the record as it was; a CRC mismatch alone does not.
void LoadMakeRunFromRunFile(TMakeRun* run, const std::string& path);
// The same fields from the run defaults, the run path in the default folder.
void InitMakeRunFromSettings(TMakeRun* run);

// What seeds the run set-up after a connection, read from the run folder:
// the newest run file, its header when it is a run file whose header reads,
// and the next run's name. Only files are read, so it runs on any thread
// (the folder may be slow); SeedMakeRun applies it on the record's thread.
struct TRunFolderSeed {
  std::string newest;                // "" when the folder holds no run file
  bool runFile = false;              // the newest passes the run-file check
  std::shared_ptr<TRunData> header;  // its header; null when it did not read
  std::string next;                  // the next run's full path
};
TRunFolderSeed ReadRunFolderSeed(const std::string& folder, const std::string& defaultBase);
// The record seeded as LoadMakeRunFromRunFile or InitMakeRunFromSettings
// would, and its run path set to the next run's name.
void SeedMakeRun(TMakeRun* run, const TRunFolderSeed& seed);

// ---- Name parts and number rules ----

struct RunPathParts {
  std::string folder;     // up to and including the last "/" ("" when none)
  std::string fileName;   // without folder and extension
  std::string extension;  // from the last "." of the name on ("" when none)
};
RunPathParts SplitRunPath(std::string_view path);
// The file name before its last underscore (all of it without one).
std::string RunBase(std::string_view fileName);
// The text after the last underscore (all of it without one) read as a
// number; any other text, and a number too large for 32 bits, reads 0.
std::int32_t RunNumber(std::string_view fileName);
// A signed 32-bit number as typed: leading blanks and a sign allowed,
// decimal, or hexadecimal after "$", "x" or "0x"; anything else gives `def`.
std::int32_t StrToIntDef(std::string_view text, std::int32_t def);
// "_00" n up to 9, "_0" n up to 99, "_" n from 100 on.
std::string NumberForm(std::int64_t n);

// ---- Path and number utilities ----

// "" for ""; the path as it is when it ends in "/"; else the path + "/".
std::string AddTrailingBackslash(std::string_view path);
// The folder new runs go to when none is chosen: the user's home folder,
// with a trailing "/".
std::string GetFirstFixedDrive();
// A folder entry other than "." and "..".
bool IsSubDirectory(const FindData& entry);
// True when the path names an existing folder; a path ending in "/" answers
// false (it names no entry of its own).
bool IsDirectoryPath(const std::string& path);
// The name holds one of  \ * ? / = " < > | : , ; + ^
bool HasInvalidFileNameChars(std::string_view name);
// Divides by 10 while the value is above 25000 (a redline stored in tenths
// or hundredths of RPM).
double NormalizeRedline(double rpm);
// The multiple of `step` nearest to x, halves toward zero; 0 for a value
// that is not finite or a step not above 0.
double RoundToStep(double x, double step);

}  // namespace talmik7
