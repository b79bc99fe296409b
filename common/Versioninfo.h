// The version record compiled into each deliverable (the program and its four
// libraries) and the text shown for it: "major.minor.release", followed by
// " (TEST BUILD n)" when the build number is not 0.
//
// Each deliverable exports the plain function named kVersionExport, which
// returns its record; VersionTextOfFile finds a deliverable's record through
// that export.
#pragma once

#include <cstdint>
#include <string>

#ifndef TALMIK7_VERSION_MAJOR
#define TALMIK7_VERSION_MAJOR 0
#endif
#ifndef TALMIK7_VERSION_MINOR
#define TALMIK7_VERSION_MINOR 0
#endif
#ifndef TALMIK7_VERSION_RELEASE
#define TALMIK7_VERSION_RELEASE 0
#endif
#ifndef TALMIK7_VERSION_BUILD
#define TALMIK7_VERSION_BUILD 0
#endif

namespace talmik7 {

struct TVersionRecord {
  std::uint16_t major = 0;
  std::uint16_t minor = 0;
  std::uint16_t release = 0;
  std::uint16_t build = 0;  // 0 for a release; a test build's number otherwise
};

// The record of this build, set by the build system.
inline constexpr TVersionRecord kBuildVersion{TALMIK7_VERSION_MAJOR, TALMIK7_VERSION_MINOR, TALMIK7_VERSION_RELEASE,
                                              TALMIK7_VERSION_BUILD};

// The name of each deliverable's export: const TVersionRecord* (void).
inline constexpr const char* kVersionExport = "TalmikFileVersion";
using TVersionExport = const TVersionRecord* (*)();

// "7.5.2" for 7.5.2.0, "7.1.14 (TEST BUILD 3)" for 7.1.14.3.
std::string VersionText(const TVersionRecord& record);

// The version text of a deliverable's file: a bare file name is looked for
// beside the program, the running program's own path stands for the
// program. Empty for a null or empty path, a file that cannot be loaded and
// a file without the export.
std::string VersionTextOfFile(const char* path);

}  // namespace talmik7
