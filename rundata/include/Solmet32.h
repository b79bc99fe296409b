// The exported interface of the run data library (libSolmet32.so).
//
// The main program calls InitSolmet32 once at start, before any other
// function, and FreeSolmet32 at the end. Every function returns a result
// code and never lets an exception out.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "Export.h"
#include "Graphinfo.h"

namespace talmik7 {

// A list of names, each with an id from 0x8000 up, handed out in the order
// names are first met during the life of the process. Float channels of run
// files are numbered by it; the ids are not stored anywhere.
//
// Threads: every member takes the list's lock, so loads on several threads
// may number their channels at once; a name gets one id whichever thread
// meets it first.
class TGenericIDList {
 public:
  static constexpr std::uint32_t kFirstId = 0x8000;
  // Ids stay 16-bit: once 0xFFFF is handed out, further new names get
  // 0xFFFF too and are not kept.
  static constexpr std::uint32_t kLastId = 0xFFFF;

  TGenericIDList() = default;
  virtual ~TGenericIDList() = default;

  // The id of the name (compared byte for byte); a new id when it is not in the list.
  std::uint32_t FindOrAdd(const std::string& name);
  // Appends the name and returns its new id.
  std::uint32_t Add(const std::string& name);
  std::size_t Count() const;

 private:
  std::uint32_t AddLocked(const std::string& name);

  struct Node {
    std::string name;
    std::uint16_t id;
  };
  std::vector<Node> nodes_;
  std::uint32_t next_ = kFirstId;
  mutable std::mutex lock_;
};

// The drag-race figures of CalcDragRaceData.

// One distance mark of a lane.
struct TDragRaceItem {
  float Time = 0.0f;      // elapsed time, seconds (out)
  float Speed = 0.0f;     // trap speed, mph (out); negative infinity when the drum had no speed there
  float Distance = 0.0f;  // feet (in)

  void Set(float time, float speed) {
    Time = time;
    Speed = speed;
  }
};

// One lane; the caller owns it with its marks. Header-only, so that a caller
// in another deliverable needs nothing of the library but the calculation.
class TDragRaceData {
 public:
  // The mark at `index`; null when the index is negative or not below Count.
  TDragRaceItem* Item(std::int32_t index) {
    if (index < 0 || index >= Count || static_cast<std::size_t>(index) >= Items.size()) return nullptr;
    return &Items[static_cast<std::size_t>(index)];
  }
  // Makes room for n marks (Count = n).
  void Resize(std::int32_t n) {
    Count = n > 0 ? n : 0;
    Items.resize(static_cast<std::size_t>(Count));
  }

  std::int32_t Count = 0;
  std::vector<TDragRaceItem> Items;
  float Spare = 0.0f;  // set to positive infinity by each calculation; nothing reads it
  std::array<std::uint8_t, 12> Reserved1{};
  double RunTime = 0.0;  // the run file's write time
  std::array<std::uint8_t, 4> Reserved2{};
  std::string Name;
  std::string Description;
};

// Result codes and bits of the run data library.
namespace SolmetResult {
inline constexpr std::uint16_t Ok = 0;
inline constexpr std::uint16_t CannotOpen = 0x0001;
inline constexpr std::uint16_t NotRunFile = 0x0002;
inline constexpr std::uint16_t EndsInside = 0x0004;  // the file ends inside a block
inline constexpr std::uint16_t BadBlock = 0x0010;    // a block kind outside 1..4, or an RPM block without plug degrees
inline constexpr std::uint16_t CannotRewrite = 0x0400;
inline constexpr std::uint16_t CrcMismatch = 0x0800;  // reported, never stops a load
}  // namespace SolmetResult

// The options of the run data library, read from the current user's
// registry when the library starts and kept for the life of the process.
struct TSolmetOptions {
  // The values the options keep when a key cannot be opened.
  double MaxDriftRate = 1.0 * 0.01;  // the stored value times 0.01
  double MinGearTime = 0.5;          // seconds
  double MaxRPMFillTime = 0.25;      // seconds
  bool ShowCompleteList = false;     // per-drum power, torque and force channels
  bool ClutchPower = false;
  bool ShowInternalChannels = false;  // Force, Drum Force, Distance, Measured Torque
};

// What a load reads from the settings, taken once for a batch of loads on
// the thread that starts them (ReadLoadSettings) and handed to each
// (LoadFileDataWith): loads on several threads then need not each reach the
// registry.
struct TLoadSettings {
  TSolmetOptions Options;
  std::int32_t DrumTabWindow = 0;  // "Drum Tab Window", 0 when missing or negative
};

}  // namespace talmik7

extern "C" {

// Reads the options and prepares the name list. Returns 0.
TALMIK7_EXPORT std::int32_t InitSolmet32();
// Releases the name list. Returns 0.
TALMIK7_EXPORT std::int32_t FreeSolmet32();

// Destroys every run of the set and empties its distinct-channel table. Returns 0.
TALMIK7_EXPORT std::int32_t ClearDllData(talmik7::TDllData* data);
// Clears the run (the path is not used). Returns 0.
TALMIK7_EXPORT std::int32_t ClearRunData(const char* path, talmik7::TRunData* run);

// 0 a run file; 1 no path, no such file or it cannot be opened; 2 not a run file.
TALMIK7_EXPORT std::uint16_t CheckForRunFile(const char* path);
// Reads the file times, the tag line, title, code, notes and header values.
// 0 ok; 1 cannot open; 2 not a run file; 4 ends inside a block; bit 0x800 CRC mismatch.
TALMIK7_EXPORT std::uint16_t LoadFileInfo(const char* path, talmik7::TRunData* run);
// Reads the data blocks, lays out the common time base and builds the
// channel list. 0 ok; 1, 2, 4 as LoadFileInfo; 0x10 a bad block. The unit
// table is handed to the readers of older versions and may be null.
TALMIK7_EXPORT std::uint16_t LoadFileData(const char* path, talmik7::TRunData* run, talmik7::TUnitList* units);
// Reads what LoadFileData reads from the settings at each load ("Show
// Complete List" again, as each load does, and "Drum Tab Window"). Returns 0;
// 1 with no settings object.
TALMIK7_EXPORT std::int32_t ReadLoadSettings(talmik7::TLoadSettings* settings);
// LoadFileData with the settings read once for a batch of loads (null: read
// now, as LoadFileData does). The same results and codes.
TALMIK7_EXPORT std::uint16_t LoadFileDataWith(const char* path, talmik7::TRunData* run, talmik7::TUnitList* units,
                                              const talmik7::TLoadSettings* settings);

// Makes ready on the calling thread what its first load would otherwise pay
// for in a fresh process: the time zone and the thread's time locale made,
// its kept file buffer, `heapBytes` of heap grown and in memory (freed
// again, kept by the allocator as the program tunes it). Returns 0; 1 when
// memory ran out.
TALMIK7_EXPORT std::int32_t WarmLoadingThread(std::size_t heapBytes);

// Writes the run's title, code, notes and altitude back into its file (Path),
// in the version its tag line names, keeping the file's times; the CRC is
// renewed unless it was already wrong. 0 done; 1 the file cannot be opened
// for writing; 2 no known version; 0x400 it cannot be rewritten (unchanged).
TALMIK7_EXPORT std::uint16_t SaveFileInfo(talmik7::TRunData* run);
// Writes the reaction time of each of the run's drums into its drum block of
// an MH70x file. 0 done; 1 cannot open; 2 not an MH70x file; 4 the file ends
// inside a block; 0x400 it cannot be rewritten (unchanged).
TALMIK7_EXPORT std::uint16_t SaveDragReactionTimes(talmik7::TRunData* run);
// Rebuilds the distinct-channel table and the graphable flags from the
// channels of all loaded runs; call after CalculateData. Returns 0.
TALMIK7_EXPORT std::int32_t UpdateGraphable(talmik7::TDllData* data);
// Computes the X and selected channels of every run of the set. Returns the
// OR of the channel results: 0x0001 a source block missing, 0x0100 no unit
// applied, 0x1000 a stretch too long to smooth.
TALMIK7_EXPORT std::uint16_t CalculateData(talmik7::TDllData* data);
// Computes one channel of a run. The set may be null: then nothing is cached
// and the values stay in internal units (0x0100).
TALMIK7_EXPORT std::uint16_t CalcChannel(talmik7::TDllData* data, talmik7::TRunData* run, talmik7::TChannel* channel);
// Does nothing. Returns 0.
TALMIK7_EXPORT std::uint16_t ReloadDrumData(talmik7::TRunData* run, std::uint32_t drum);
// Corrects the drum's tick counts for road load (weight in pounds, two drag
// factors). 0 done; 1 no such drum, or the force could not be computed.
TALMIK7_EXPORT std::uint16_t AdjustDrumTimes(talmik7::TRunData* run, std::uint32_t drum, float weight, float f2,
                                             float f3);

// Fills the two lanes (an array of two pointers; a lane whose drum the run
// lacks, or a null pointer, is left alone). The data set is not used. Returns 0.
TALMIK7_EXPORT std::uint16_t CalcDragRaceData(talmik7::TDllData* data, talmik7::TRunData* run,
                                              talmik7::TDragRaceData** lanes);

// The library's name list, which numbers float channels by name.
TALMIK7_EXPORT extern talmik7::TGenericIDList* IDList;

}  // extern "C"
