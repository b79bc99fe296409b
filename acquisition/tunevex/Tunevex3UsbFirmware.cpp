// Loading firmware into the III USB module: the file (plain S-record lines,
// or the enciphered ".dfu" form), the loader's entry and identity, and the
// lines in pieces with their acknowledgements.
#include <algorithm>
#include <cctype>
#include <filesystem>

#include "Clock.h"
#include "tunevex/Tunevex3Usb.h"
#include "tunevex/TunevexFirmware.h"
#include "tunevex/TunevexProtocolValues.h"

namespace talmik7::tunevex {

namespace {

constexpr std::uint32_t kLoaderAnswerMs = 100;
// The loader's answer must hold at least this many bytes before it is read.
constexpr int kLoaderAnswerLeast = 11;
constexpr std::size_t kLinePiece = 8;
constexpr int kAcknowledgementReads = 10;

bool IsDfu(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".dfu";
}

}  // namespace

std::uint16_t Tunevex3Usb::LoadFirmwareFile(const std::string& path, const FlashProgress& progress) {
  std::vector<std::string> lines;
  if (!ReadFirmwareLines(path, &lines)) return Result::kFileMissing;
  if (IsDfu(path)) {
    const auto contents = TunevexIIIUsbEncoder::Decode(lines);
    if (!contents) return Result::kFirmwareUnreadable;
    lines = contents->data;
  }
  return FlashFirmware(lines, progress);
}

std::uint16_t Tunevex3Usb::FlashFirmware(const std::vector<std::string>& lines, const FlashProgress& progress) {
  const int count = static_cast<int>(lines.size());
  if (progress) progress(count, 0);
  // The whole load is one exchange: a poll waits until it is over.
  std::lock_guard device(deviceMutex_);
  if (!hid_.IsOpen()) return Result::kLinkClosed;

  // A module running its program is asked into its loader; a module
  // without one is in its loader already and is only woken.
  hid_.Purge();
  std::uint16_t r = 0;
  if (connected_.load()) {
    for (std::size_t i = 0; r == 0 && i < protocol::kLoaderEntry.size(); ++i)
      r = hid_.WriteByte(protocol::kLoaderEntry[i]);
  } else {
    r = hid_.WriteByte(protocol::kLoaderWake);
  }
  if (r != 0) return r;
  platform::Sleep(kLoaderAnswerMs);
  const int waiting = hid_.BytesWaiting();
  if (waiting < kLoaderAnswerLeast) return Result::kNoLoader;
  std::string answer(static_cast<std::size_t>(waiting), '\0');
  if (hid_.Read(answer.data(), answer.size()) != 0) return Result::kNoLoader;
  std::replace(answer.begin(), answer.end(), '\0', ' ');
  if (answer.find(protocol::kLoaderIdentity) == std::string::npos) return Result::kNoLoader;

  // From here the module runs its loader: what the link knew of it is
  // read again once its program runs.
  initialised_ = false;
  connected_.store(false);
  for (int i = 0; i < count; ++i) {
    const std::string& line = lines[i];
    hid_.Purge();
    for (std::size_t at = 0; r == 0 && at < line.size(); at += kLinePiece)
      r = hid_.Write(line.data() + at, std::min(kLinePiece, line.size() - at));
    if (r != 0) return r;
    if (line.rfind("S3", 0) == 0) {
      std::uint8_t acknowledgement = 0;
      bool answered = false;
      for (int read = 0; !answered && read < kAcknowledgementReads; ++read)
        answered = hid_.ReadByte(&acknowledgement) == 0;
      if (!answered || acknowledgement != protocol::kLineAccepted) return Result::kLineRefused;
    }
    // Lines done so far: the last report is (count, count).
    if (progress) progress(count, i + 1);
  }
  return Result::kOk;
}

}  // namespace talmik7::tunevex
