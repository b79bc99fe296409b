// The run file of a recorded run and the run configuration it starts from.
//
// The head of the file (header, title, notes, run block, load-test block and
// the box's information block) is built from the sections held here; the
// channel blocks follow as the box streams them. The file grows in memory
// and reaches the disk in one step through the platform file layer: a new
// file beside the target, written whole and synced, then given the target's
// name. A failed call of that step leaves the folder as it was and is
// reported with its error, so a run file is either whole or not there.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FileOps.h"
#include "RunFileFormat.h"

namespace talmik7 {

// The fixed sections of a run file, as raw bytes.
struct RunFileSections {
  static constexpr std::size_t kHeaderSize = runfile::kHeaderSize;
  static constexpr std::size_t kRunBlockSize = runfile::kRunBlockSize;
  static constexpr std::size_t kLoadTestHeaderSize = runfile::kStepHeaderSize;
  static constexpr std::size_t kTitleLengthOffset = runfile::kStampSize;      // signed 32-bit
  static constexpr std::size_t kNotesLengthOffset = runfile::kStampSize + 4;  // signed 32-bit
  static constexpr std::size_t kLoadTestCountOffset = 4;                      // 16-bit, in the run block
  static constexpr std::size_t kTargetCountOffset = 2;                        // 16-bit, in the load-test header
  static constexpr std::size_t kDurationCountOffset = 4;                      // 16-bit, in the load-test header

  std::array<std::uint8_t, kHeaderSize> header{};
  std::vector<std::uint8_t> title;  // the header's title length of bytes, no terminator added
  std::vector<std::uint8_t> notes;
  std::array<std::uint8_t, kRunBlockSize> runBlock{};
  std::array<std::uint8_t, kLoadTestHeaderSize> loadTestHeader{};
  // Borrowed; they must live until the head is written.
  const float* loadTestTargets = nullptr;
  const float* loadTestDurations = nullptr;

  std::int32_t TitleLength() const;
  std::int32_t NotesLength() const;
  std::uint16_t LoadTestCount() const;
  void SetLoadTestTargets(std::uint16_t count, const float* values);
  void SetLoadTestDurations(std::uint16_t count, const float* values);
};

class RunFileWriter {
 public:
  // How a stored file meets one already under its name.
  enum class Existing { Keep, Replace };

  RunFileSections& Sections() { return sections_; }
  const RunFileSections& Sections() const { return sections_; }

  // Starts a new run file for `path` with its head: the held sections, the
  // header announcing exactly the title and notes held, and `infoBlock`.
  void Begin(const std::string& path, const std::uint8_t* infoBlock, std::size_t infoSize);
  bool IsOpen() const { return open_; }
  // Appends to the open file; false when none is open.
  bool Write(const void* bytes, std::size_t count);
  bool Write16(std::uint16_t value);
  // Bytes written so far.
  std::size_t Position() const { return bytes_.size(); }
  // Overwrites a 16-bit value already written (a block's count).
  void Patch16(std::size_t at, std::uint16_t value);
  // Drops what was written past `size` (a block to be written again).
  void Truncate(std::size_t size);
  // Stores the run's CRC-32 (taken with its field zero) in its field.
  void SealCrc();
  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

  // Puts the file on disk under the path given to Begin: 0, or the errno
  // of the file call that failed (`failedAt` names it); EEXIST when the
  // name is taken and `existing` is Keep. The file stays open (a failed
  // store can be tried again) until Discard or the next Begin.
  int Store(Existing existing, platform::FileOp* failedAt = nullptr);
  // Closes the file without storing it.
  void Discard();

  // Reads a run configuration file: its header (restamped as a run file),
  // title, notes and run block become the held sections; what follows is
  // read with ReadConfig. False when the file cannot be read; a short file
  // still gives true (the sections keep what it held).
  bool ReadConfigHead(const std::string& path);
  // The next bytes of the configuration; false when fewer are left.
  bool ReadConfig(void* buffer, std::size_t count);
  bool ConfigOpen() const { return configOpen_; }
  void CloseConfig();

 private:
  RunFileSections sections_;
  std::string path_;
  std::vector<std::uint8_t> bytes_;
  bool open_ = false;
  std::string config_;
  std::size_t configAt_ = 0;
  bool configOpen_ = false;
};

}  // namespace talmik7
