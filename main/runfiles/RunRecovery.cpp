#include "runfiles/RunRecovery.h"

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <span>

#include "FileOps.h"
#include "RunFileFormat.h"
#include "runfiles/Prnutils.h"

namespace talmik7 {

namespace {

// A run file of the kinds the program saves, whole: its stamp and its CRC.
bool HoldsWholeRun(const std::string& path) {
  std::string bytes;
  if (platform::ReadWholeFile(path, bytes) != 0) return false;
  const std::span<const std::uint8_t> image(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  const runfile::TagLine tag = runfile::ReadTagLine(image, runfile::kStampSize);
  return runfile::IsMH70x(runfile::RecognizeTagLine(tag.text)) && runfile::CrcMatches(image);
}

// The run's own name when free, else the next free run name after it; the
// rename never replaces a file.
std::string NameRun(const std::string& temp, const std::string& target) {
  std::string name = target;
  // The next free name is looked for anew each time a name is taken meanwhile.
  for (int tries = 0; tries < 100; ++tries) {
    if (platform::fileops::RenameNoReplace(temp.c_str(), name.c_str()) == 0) return name;
    if (errno != EEXIST) return {};
    // The next name keeps the extension of the run's kind.
    std::string next = GetNextRunNameAfter(name);
    const std::filesystem::path kind = std::filesystem::path(target).extension();
    if (!kind.empty()) next = std::filesystem::path(next).replace_extension(kind).string();
    if (next == name) return {};
    name = next;
  }
  return {};
}

}  // namespace

std::vector<RecoveredRun> RecoverInterruptedRuns(const std::string& folder) {
  std::vector<RecoveredRun> recovered;
  for (const platform::StaleTemporary& t : platform::FindStaleTemporaries(folder)) {
    if (!HoldsWholeRun(t.path)) continue;
    const std::string name = NameRun(t.path, t.target);
    if (!name.empty()) recovered.push_back(RecoveredRun{t.path, name});
  }
  return recovered;
}

}  // namespace talmik7
