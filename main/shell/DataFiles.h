// Where the program finds its data files. Files it only reads ("data7.cfg",
// "readme.txt", help files) are looked for in the user's data folder first,
// then beside the program.
#pragma once

#include <string>

namespace talmik7::shell {

// $XDG_DATA_HOME/talmik7, else ~/.local/share/talmik7.
std::string UserDataFolder();
// The first existing of UserDataFolder()/name and ProgramFolder()/name; the
// latter when neither exists.
std::string FindDataFile(const std::string& name);
bool DataFileExists(const std::string& name);

}  // namespace talmik7::shell
