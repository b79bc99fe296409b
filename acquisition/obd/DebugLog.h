// The OBD-II debug log: every line the vehicle link logged since the binding
// was made, mirrored whole into "DebugLog.txt" in the user's data folder
// after each line (the file always holds exactly the lines of this binding's
// life). A line that cannot be stored stays in memory; the next line tries
// again.
#pragma once

#include <string>
#include <vector>

namespace talmik7::obd {

inline constexpr const char* kDebugLogName = "DebugLog.txt";

class DebugLog {
 public:
  // path: the log file (empty: lines kept in memory only).
  explicit DebugLog(std::string path) : path_(std::move(path)) {}

  // Adds the line; false when the file could not be written (error() says why).
  bool Add(const std::string& line);
  const std::vector<std::string>& Lines() const { return lines_; }
  const std::string& Path() const { return path_; }
  const std::string& error() const { return error_; }

  // The default file: the user's data folder + "DebugLog.txt".
  static std::string DefaultPath();

 private:
  std::string path_;
  std::vector<std::string> lines_;
  std::string error_;
};

}  // namespace talmik7::obd
