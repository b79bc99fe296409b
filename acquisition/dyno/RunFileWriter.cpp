#include "dyno/RunFileWriter.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "ByteIO.h"
#include "Crc32.h"

namespace talmik7 {

// ---- sections ----

std::int32_t RunFileSections::TitleLength() const {
  return static_cast<std::int32_t>(GetU32(&header[kTitleLengthOffset]));
}
std::int32_t RunFileSections::NotesLength() const {
  return static_cast<std::int32_t>(GetU32(&header[kNotesLengthOffset]));
}
std::uint16_t RunFileSections::LoadTestCount() const { return GetU16(&runBlock[kLoadTestCountOffset]); }

void RunFileSections::SetLoadTestTargets(std::uint16_t count, const float* values) {
  loadTestTargets = values;
  PutU16(&loadTestHeader[kTargetCountOffset], count);
}

void RunFileSections::SetLoadTestDurations(std::uint16_t count, const float* values) {
  loadTestDurations = values;
  PutU16(&loadTestHeader[kDurationCountOffset], count);
}

// ---- the run file ----

void RunFileWriter::Begin(const std::string& path, const std::uint8_t* infoBlock, std::size_t infoSize) {
  const RunFileSections& s = sections_;
  path_ = path;
  bytes_.clear();
  open_ = true;

  // The header as held, with the lengths of the buffers held, so the file
  // always holds exactly what its header announces.
  ByteReader heldHeader(s.header.data(), s.header.size());
  runfile::Header header = runfile::Header::Read(heldHeader);
  auto held = [](std::int32_t announced, const std::vector<std::uint8_t>& bytes) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(announced, 0, static_cast<std::int64_t>(bytes.size())));
  };
  header.titleLength = held(header.titleLength, s.title);
  header.notesLength = held(header.notesLength, s.notes);

  ByteWriter w(s.header.size() + s.title.size() + s.notes.size() + s.runBlock.size() + infoSize);
  header.Write(w);
  w.Bytes(s.title.data(), static_cast<std::size_t>(header.titleLength));
  w.Bytes(s.notes.data(), static_cast<std::size_t>(header.notesLength));
  // The run block is the configuration's, carried byte for byte.
  w.Bytes(s.runBlock.data(), s.runBlock.size());
  if (s.LoadTestCount() > 0) {
    // The load-test header as held; an array that was never set is written
    // with a count of 0.
    ByteWriter stepHead;
    stepHead.Bytes(s.loadTestHeader.data(), s.loadTestHeader.size());
    stepHead.U16At(RunFileSections::kTargetCountOffset, 0);
    stepHead.U16At(RunFileSections::kDurationCountOffset, 0);
    ByteReader stepReader(stepHead.Buffer());
    runfile::StepBlock step = runfile::StepBlock::Read(stepReader);
    const std::uint16_t targets = GetU16(&s.loadTestHeader[RunFileSections::kTargetCountOffset]);
    const std::uint16_t durations = GetU16(&s.loadTestHeader[RunFileSections::kDurationCountOffset]);
    if (s.loadTestTargets) step.targets.assign(s.loadTestTargets, s.loadTestTargets + targets);
    if (s.loadTestDurations) step.durations.assign(s.loadTestDurations, s.loadTestDurations + durations);
    step.Write(w);
  }
  w.Bytes(infoBlock, infoSize);
  Write(w.Buffer().data(), w.Size());
}

bool RunFileWriter::Write(const void* bytes, std::size_t count) {
  if (!open_) return false;
  const auto* p = static_cast<const std::uint8_t*>(bytes);
  bytes_.insert(bytes_.end(), p, p + count);
  return true;
}

bool RunFileWriter::Write16(std::uint16_t value) {
  std::uint8_t b[2];
  PutU16(b, value);
  return Write(b, sizeof b);
}

void RunFileWriter::Patch16(std::size_t at, std::uint16_t value) {
  if (at + 2 <= bytes_.size()) PutU16(&bytes_[at], value);
}

void RunFileWriter::Truncate(std::size_t size) {
  if (size < bytes_.size()) bytes_.resize(size);
}

void RunFileWriter::SealCrc() {
  if (bytes_.size() < runfile::kCrcOffset + 4) return;
  PutU32(&bytes_[runfile::kCrcOffset], 0);
  PutU32(&bytes_[runfile::kCrcOffset], CCrc32Dynamic::Compute(bytes_.data(), bytes_.size()));
}

int RunFileWriter::Store(Existing existing, platform::FileOp* failedAt) {
  if (!open_) return EBADF;
  // The run file takes the user's umask like any file the user makes (the
  // file layer's open applies it; asking umask() would change it for every
  // thread for a moment).
  constexpr mode_t mode = 0666;
  const int err = existing == Existing::Keep
                      ? platform::StoreNewFile(path_, bytes_.data(), bytes_.size(), mode, failedAt)
                      : platform::ReplaceFile(path_, bytes_.data(), bytes_.size(), mode, failedAt);
  return err;
}

void RunFileWriter::Discard() {
  open_ = false;
  bytes_.clear();
  bytes_.shrink_to_fit();
}

// ---- the run configuration ----

bool RunFileWriter::ReadConfigHead(const std::string& path) {
  CloseConfig();
  std::string file;
  if (platform::ReadWholeFile(path, file) != 0) return false;
  config_ = std::move(file);
  configOpen_ = true;
  RunFileSections& s = sections_;

  std::array<std::uint8_t, RunFileSections::kHeaderSize> header{};
  ReadConfig(header.data(), header.size());
  // The configuration's own stamp gives way to the run file's.
  const auto stamp = runfile::Stamp(runfile::RunFileVersion::MH703);
  std::copy(stamp.begin(), stamp.end(), header.begin());
  s.header = header;

  s.title.clear();
  s.notes.clear();
  auto readText = [&](std::size_t lengthOffset, std::vector<std::uint8_t>& into) {
    const auto length = static_cast<std::int32_t>(GetU32(&s.header[lengthOffset]));
    if (length <= 0) return;
    // What is left of the file bounds the length it announces.
    const std::size_t room = std::min(config_.size() - configAt_, static_cast<std::size_t>(length));
    into.resize(room);
    ReadConfig(into.data(), room);
    // A file that ends inside the text: the header announces what was read.
    if (room < static_cast<std::size_t>(length)) PutU32(&s.header[lengthOffset], static_cast<std::uint32_t>(room));
  };
  readText(RunFileSections::kTitleLengthOffset, s.title);
  readText(RunFileSections::kNotesLengthOffset, s.notes);

  std::array<std::uint8_t, RunFileSections::kRunBlockSize> block{};
  // A short file leaves the rest of the block empty; the readers after this
  // one see the short file for themselves.
  ReadConfig(block.data(), block.size());
  s.runBlock = block;
  return true;
}

bool RunFileWriter::ReadConfig(void* buffer, std::size_t count) {
  if (!configOpen_) return false;
  const std::size_t n = std::min(count, config_.size() - configAt_);
  if (n > 0) std::memcpy(buffer, config_.data() + configAt_, n);
  configAt_ += n;
  return n == count;
}

void RunFileWriter::CloseConfig() {
  configOpen_ = false;
  config_.clear();
  configAt_ = 0;
}

}  // namespace talmik7
