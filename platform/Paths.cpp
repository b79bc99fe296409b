#include "Paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "ProgramFolder.h"
#include "RuntimeFolder.h"

namespace talmik7::platform {

namespace {

// A passwd record of a user with a long home path or many fields.
constexpr std::size_t kPasswdBufferBytes = 16 * 1024;

// `variable` when it holds an absolute path, else `underHome` under the
// home; empty without a home.
std::string XdgBase(const char* variable, const char* underHome) {
  if (const char* x = std::getenv(variable); x && *x == '/') return x;
  const std::string home = UserHomeFolder();
  if (home.empty()) return {};
  return home + "/" + underHome;
}

// The folder of the program's files inside that base.
std::string XdgFolder(const char* variable, const char* underHome) {
  const std::string base = XdgBase(variable, underHome);
  if (base.empty()) return RuntimeFolderPath();
  return base + "/" + kUserFolderName;
}

}  // namespace

std::string UserHomeFolder() {
  if (const char* h = std::getenv("HOME"); h && *h) return h;
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> buffer(kPasswdBufferBytes);
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
      *found->pw_dir)
    return found->pw_dir;
  return {};
}

std::string DataHomeFolder() { return XdgBase("XDG_DATA_HOME", ".local/share"); }

std::string UserDataFolder() { return XdgFolder("XDG_DATA_HOME", ".local/share"); }

std::string UserConfigFolder() { return XdgFolder("XDG_CONFIG_HOME", ".config"); }

std::string FindDataFile(const std::string& name) {
  std::error_code ec;
  const std::string user = UserDataFolder() + "/" + name;
  if (std::filesystem::is_regular_file(user, ec)) return user;
  return ShippedFile(name);
}

bool DataFileExists(const std::string& name) {
  std::error_code ec;
  return std::filesystem::is_regular_file(FindDataFile(name), ec);
}

}  // namespace talmik7::platform
