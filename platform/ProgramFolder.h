// Where the running program lies: its folder holds the libraries and data
// files, and its file name (without extension) names registry keys.
#pragma once

#include <string>

#include "Export.h"

namespace talmik7::platform {

// The folder of the executable, without a trailing slash.
std::string ProgramFolder();
// The executable's file name without its extension ("Talmik7").
std::string ProgramName();
// Full path of a file beside the program.
std::string ProgramFile(const std::string& name);

// Makes the functions above answer for another program path (tests, and
// libraries whose host is not the program). Empty restores the real one.
TALMIK7_EXPORT void SetProgramPathOverride(const std::string& path);

}  // namespace talmik7::platform
