// The run-setup record that the main program and the acquisition library
// share: the run settings the program fills, the channels, module
// information and status the library fills, and the active-channel index
// that gauges and dialogs read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Hwchannel.h"

namespace talmik7 {

class AcqSystem;

// Copies text into a fixed zero-terminated field, cutting it to fit.
// Returns false when the text was cut.
template <std::size_t N>
bool SetFixedText(char (&field)[N], std::string_view text) {
  static_assert(N > 0);
  const std::size_t n = text.size() < N - 1 ? text.size() : N - 1;
  std::memset(field, 0, N);
  if (n > 0) std::memcpy(field, text.data(), n);
  return n == text.size();
}

// The text of a fixed field, up to its first zero (or the whole field).
template <std::size_t N>
std::string FixedText(const char (&field)[N]) {
  std::size_t n = 0;
  while (n < N && field[n] != '\0') ++n;
  return std::string(field, n);
}

// A group of channels of the dyno electronics; owns its channels.
class THardware {
 public:
  THardware() = default;
  // A deep copy of the source group; null gives an empty group.
  explicit THardware(const THardware* source);
  THardware(const THardware& source) : THardware(&source) {}
  THardware& operator=(const THardware&) = delete;
  ~THardware() { Clear(); }

  void Clear();
  // Appends a copy of the channel; the copy's id gets the repeat number of
  // its kind in the high 16 bits (the second "Speed" is 0x10002). Returns the
  // new channel's index, or count - 1 for a null channel.
  std::int32_t AddChannel(const THWChannel* channel);

  std::uint32_t count() const { return static_cast<std::uint32_t>(channels.size()); }

  std::vector<std::unique_ptr<THWChannel>> channels;
};

// Name and version of one part of the dyno electronics.
class THardwareInfo {
 public:
  static constexpr std::size_t kNameSize = 10;  // at most 9 characters

  THardwareInfo() = default;
  THardwareInfo(std::string_view name, std::int16_t version) : version(version) { SetName(name); }
  THardwareInfo(const THardwareInfo&) = default;
  THardwareInfo& operator=(const THardwareInfo&) = default;

  bool SetName(std::string_view text) { return SetFixedText(name, text); }
  std::string Name() const { return FixedText(name); }

  char name[kNameSize] = {};  // "CPU", "I/O" or the module's class name
  std::int16_t version = 0;
};

class TMakeRun {
 public:
  // status bits (set by the acquisition library).
  static constexpr std::uint16_t kStatusOverSpeed = 0x0001;
  static constexpr std::uint16_t kStatusEBrakeDeclared = 0x0002;
  static constexpr std::uint16_t kStatusLowAir = 0x0004;
  static constexpr std::uint16_t kStatusTooCold = 0x0020;
  static constexpr std::uint16_t kStatusEBrakeEngaged = 0x0040;
  static constexpr std::uint16_t kStatusCpuFailed = 0x0080;
  static constexpr std::uint16_t kStatusMaxBrakeTemp = 0x0100;
  static constexpr std::uint16_t kStatusRpmOverLimit = 0x0800;
  static constexpr std::uint16_t kStatusMaxSpeedDiff = 0x1000;
  // The breakout board did not take the last brake outputs sent to it.
  static constexpr std::uint16_t kStatusBrakeOutputsFailed = 0x2000;
  // The CPU box did not answer right after the last BeginRun: it records
  // nothing of a run. Cleared by the next BeginRun the box takes.
  static constexpr std::uint16_t kStatusNotBegun = 0x4000;
  // The box did not give every count of the pull at the last EndRun: its
  // result counts only what the box gave (the save fetches what it holds).
  static constexpr std::uint16_t kStatusCountsUnknown = 0x0400;
  // The CPU box went silent at the last EndRun past the link's bound:
  // nothing of the pull can be fetched now, and the box may still hold it.
  static constexpr std::uint16_t kStatusLostAtStop = 0x8000;
  // flags bits.
  static constexpr std::uint16_t kFlagEBrakeRequest = 0x0004;
  static constexpr std::uint16_t kFlagLoadControlOn = 0x0008;
  static constexpr std::uint16_t kFlagLoadToggle = 0x0010;
  static constexpr std::uint16_t kFlagLoadControlAvailable = 0x0020;
  static constexpr std::uint16_t kFlagLoadTest = 0x0080;
  static constexpr std::uint16_t kFlagNewLoad = 0x0100;
  static constexpr std::uint16_t kFlagLoadApplied = 0x0200;

  static constexpr std::size_t kComPortSize = 8;
  static constexpr std::size_t kBornOnSize = 32;
  static constexpr std::size_t kRunPathSize = 256;
  static constexpr std::size_t kRunTypeSize = 4;

  // A new record with the run defaults (SetDefaults).
  TMakeRun();
  // A copy: independent hardware groups, channels, module information, title,
  // notes and load-test arrays; the acquisition list stays shared. A null
  // source gives the zeroed record without the run defaults.
  explicit TMakeRun(const TMakeRun* source);
  TMakeRun(const TMakeRun& source) : TMakeRun(&source) {}
  TMakeRun& operator=(const TMakeRun&) = delete;
  ~TMakeRun();

  // Deletes the hardware groups, forgets the acquisition list (without
  // freeing it) and empties the channel index.
  void ClearHardware();
  void ClearHardwareInfo();
  // Lists every active channel: the hardware groups' first, then those of
  // every acquisition system that is both enabled and checked. The systems
  // are the acquisition library's: only the thread that calls the library
  // builds this index (the screen holds copies, see SnapshotSystems).
  void BuildChannelIndex();
  // Makes the record hold its own copies of the systems' channels that the
  // index lists (taken on the library's thread after a call) and lists
  // those: a record handed to another thread then reaches nothing of the
  // library's.
  void SnapshotSystems();
  // The index over the record's own channels: the hardware groups', then
  // the copies of the systems' channels (no system is looked at).
  void IndexOwnChannels();
  // The channels the index lists that are not of the record's own groups.
  std::vector<const THWChannel*> SystemPartOfIndex() const;
  // Position in the channel index of the first channel with this id (all 32
  // bits); -1 when there is none.
  std::int32_t FindChannel(ChannelId id) const;
  // Run path, title, notes, run type, altitude, plug firing, tire speed
  // rating, redline and heater back to their defaults; status, set-point
  // channel and load-test block cleared.
  void SetDefaults();

  // "DYNORUN_001.drf" in the user's home folder.
  static std::string DefaultRunPath();

  // Counts of the lists below.
  std::uint32_t hardwareCount() const { return static_cast<std::uint32_t>(hardwareList.size()); }
  std::uint32_t acqSystemCount() const { return static_cast<std::uint32_t>(acqSystems.size()); }
  std::uint32_t channelCount() const { return static_cast<std::uint32_t>(channelIndex.size()); }
  std::int16_t hardwareInfoCount() const { return static_cast<std::int16_t>(hardwareInfo.size()); }
  // Sizes of title and notes in bytes with their terminating zero.
  std::int32_t titleSize() const { return static_cast<std::int32_t>(title.size()) + 1; }
  std::int32_t notesSize() const { return static_cast<std::int32_t>(notes.size()) + 1; }
  // Points of the load test: entries present in both arrays.
  std::uint16_t loadTestPoints() const;

  // Fixed text fields: the setters cut a long text and return false when they did.
  bool SetComPort(std::string_view text) { return SetFixedText(comPort, text); }
  bool SetBornOn(std::string_view text) { return SetFixedText(bornOn, text); }
  bool SetRunPath(std::string_view text) { return SetFixedText(runPath, text); }
  bool SetRunType(std::string_view text) { return SetFixedText(runType, text); }
  std::string ComPort() const { return FixedText(comPort); }
  std::string BornOn() const { return FixedText(bornOn); }
  std::string RunPath() const { return FixedText(runPath); }
  std::string RunType() const { return FixedText(runType); }
  // Clears the load-test block: both arrays, tolerance, setting and value.
  void ClearLoadTest();

  // Hardware side, filled by the acquisition library.
  std::vector<std::unique_ptr<THardware>> hardwareList;      // owned channel groups
  std::span<AcqSystem* const> acqSystems;                    // the library's list, borrowed
  std::vector<THWChannel*> channelIndex;                     // active channels, borrowed
  std::vector<std::unique_ptr<THWChannel>> systemChannels;   // copies of the systems' (SnapshotSystems)
  std::vector<std::string> silentSources;                    // systems in use not answering (SnapshotSystems)
  ChannelId setPointChannelId;                               // None, or Braking
  char comPort[kComPortSize] = {};                           // "com%d"
  std::vector<std::unique_ptr<THardwareInfo>> hardwareInfo;  // CPU, I/O, one per bus module
  char bornOn[kBornOnSize] = {};
  std::int16_t maxSpeed = 0;  // maximum design speed of the dyno
  std::uint16_t status = 0;
  std::int16_t brakeConfig = 0;  // 0 eddy + digital air, 1 eddy, 2 digital air, 3 proportional air
  std::uint16_t flags = 0;
  std::int16_t serialNumber = 0;
  std::uint16_t hardwareVersion = 0;  // high byte . low byte
  double hardwareClock = 0.0;         // days since 30 December 1899; 0 when unreadable
  std::uint32_t ledButtons = 0;

  // Run settings, filled by the main program.
  char runPath[kRunPathSize] = {};  // the library rewrites the extension when it saves
  char runType[kRunTypeSize] = {};  // "RO", "AG", "FA", "NG" or "LC"
  std::string title;
  std::string notes;
  std::int16_t altitude = 0;     // feet
  std::int16_t plugFiring = 0;   // crank degrees between plug fires; below 1 counts as 720
  double tireSpeedRating = 0.0;  // internal speed unit
  double redline = 0.0;          // RPM
  std::int16_t afHeater = 0;

  // What the last SaveData could not do, for the operator: the errno of the
  // file call that kept the run from its folder (0: none), and what a run
  // kept in part lacks (the names of its missing data, "; " between them).
  std::int32_t saveError = 0;
  std::string saveLacks;

  // Load-test block, filled by the make-run screen after sampling.
  std::vector<float> loadTestTargets;
  std::vector<float> loadTestDurations;  // the last is 0
  float loadTestTolerance = 0.0f;
  float loadTestSetting = 0.0f;
  std::int16_t loadTestValue = 0;
  std::array<std::uint32_t, 2> drumReserved = {0, 0};
};

}  // namespace talmik7
