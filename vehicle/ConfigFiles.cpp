/*
 * Names the library's files in the user's config and data folders and reads one-line secrets,
 * checking a file's permissions before its content.
 */
#include "vehicle/ConfigFiles.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "FileOps.h"
#include "Paths.h"

namespace arvil {

std::string ConfigFolder() { return talmik7::platform::UserConfigFolder(); }

std::string DataFolder() { return talmik7::platform::UserDataFolder(); }

std::string VehicleDbKeyFile() { return ConfigFolder() + "/arvildb.key"; }

std::string DeviceCredentialFile() { return ConfigFolder() + "/linqor-credential"; }

bool ReadSecretFile(const std::string& path, std::string& secret, std::string& problem) {
  secret.clear();
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    problem = path + ": " + std::strerror(errno);
    return false;
  }
  // Any group or other permission bit refuses the file: mode 0640 fails, 0600 passes.
  if (st.st_mode & (S_IRWXG | S_IRWXO)) {
    problem = path + " may be read by other users; make it readable only by its owner (chmod 600)";
    return false;
  }
  std::string text;
  if (int e = talmik7::platform::ReadWholeFile(path, text)) {
    problem = path + ": " + std::strerror(e);
    return false;
  }
  // Without a line break, the whole text is taken. A leading line break leaves an empty secret,
  // which is refused.
  secret = text.substr(0, text.find_first_of("\r\n"));
  if (secret.empty()) {
    problem = path + " is empty";
    return false;
  }
  return true;
}

}  // namespace arvil
