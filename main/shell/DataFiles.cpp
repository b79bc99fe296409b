/*
 * Turns a bare file name into a path by probing the disk on each call, so a user's copy hides the
 * shipped one.
 */
#include "DataFiles.h"

#include <cstdlib>
#include <filesystem>

#include "ProgramFolder.h"

namespace talmik7::shell {

std::string UserDataFolder() {
  // An empty or relative value fails the slash test and falls through to HOME.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg == '/') {
    return std::string(xdg) + "/talmik7";
  }
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr ? home : "") + "/.local/share/talmik7";
}

std::string FindDataFile(const std::string& name) {
  std::error_code ec;
  const std::string user = UserDataFolder() + "/" + name;
  if (std::filesystem::is_regular_file(user, ec)) return user;
  return platform::ProgramFile(name);
}

bool DataFileExists(const std::string& name) {
  std::error_code ec;
  return std::filesystem::is_regular_file(FindDataFile(name), ec);
}

}  // namespace talmik7::shell
