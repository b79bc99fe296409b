/*
 * Keeps the log lines in memory and, when a path is set, writes them all out again after every
 * added line.
 */
#include "obd/DebugLog.h"

#include <cstring>
#include <filesystem>

#include "FileOps.h"
#include "Paths.h"

namespace talmik7::obd {

std::string DebugLog::DefaultPath() { return platform::UserDataFolder() + "/" + kDebugLogName; }

bool DebugLog::Add(const std::string& line) {
  lines_.push_back(line);
  error_.clear();
  if (path_.empty()) return true;
  std::string text;
  for (const std::string& l : lines_) text += l + "\n";
  // With ec given, create_directories does not throw; a folder that is missing shows up as the
  // write's error.
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), ec);
  constexpr mode_t kLogMode = 0600;  // it holds the vehicle's VIN: the user's alone
  if (int e = platform::ReplaceFile(path_, text.data(), text.size(), kLogMode)) {
    error_ = path_ + ": " + std::strerror(e);
    return false;
  }
  return true;
}

}  // namespace talmik7::obd
