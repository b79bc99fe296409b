// Where the program keeps its files, by one rule for the program and every
// library (the XDG base folders):
//   home         $HOME when set, else the user database's; empty when neither
//   data folder  $XDG_DATA_HOME/talmik7, else <home>/.local/share/talmik7
//   config       $XDG_CONFIG_HOME/talmik7, else <home>/.config/talmik7
// An XDG variable that is empty or holds a relative path is ignored, as the
// XDG rules say. Without a home, data and settings stay in the user's
// private runtime folder (RuntimeFolder.h), never in a folder others share.
#pragma once

#include <string>

namespace talmik7::platform {

// The name of the program's folder under the XDG base folders.
inline constexpr const char* kUserFolderName = "talmik7";

std::string UserHomeFolder();
// The XDG data base folder itself ($XDG_DATA_HOME, else <home>/.local/share),
// where the desktop keeps the home's trash; empty without a home.
std::string DataHomeFolder();
// The user's data folder: dyno configuration records, templates, palettes.
std::string UserDataFolder();
// The user's settings folder: the registry files, keys and credentials.
std::string UserConfigFolder();
// The first of UserDataFolder()/name and ShippedFile(name) that is a regular
// file; the shipped file's path when neither is.
std::string FindDataFile(const std::string& name);
bool DataFileExists(const std::string& name);

}  // namespace talmik7::platform
