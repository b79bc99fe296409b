// Where the running program lies, and where its libraries and shipped files
// are found from there; its file name (without extension) names registry keys.
//
// Installed (cmake --install, the Debian package) the program lies in
// <prefix>/bin, its libraries in <prefix>/lib/talmik7 (found through the
// program's run path) and the read-only files shipped with it in
// <prefix>/share/talmik7. In the build tree all of them lie in build/bin.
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

// The folder of the program's libraries and of the drivers loaded beside
// them: <prefix>/lib/talmik7 when the program is installed, else the
// program's folder.
std::string LibraryFolder();
std::string LibraryFile(const std::string& name);
// The folder of the read-only files shipped with the program (sample runs,
// documents, the default template, the vehicle database's source):
// <prefix>/share/talmik7 when the program is installed, else the program's
// folder.
std::string ShippedDataFolder();
std::string ShippedFile(const std::string& name);

// Makes the functions above answer for another program path (tests, and
// libraries whose host is not the program). Empty restores the real one.
TALMIK7_EXPORT void SetProgramPathOverride(const std::string& path);

}  // namespace talmik7::platform
