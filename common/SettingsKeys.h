// The registry keys the program and its libraries keep their settings under,
// in one place. The program, the acquisition library and the run-data library
// read and write several of the same keys (Kavrin32, Solmet32, QKTreeView), so
// the names are part of the stored settings: never rename one.
#pragma once

namespace talmik7::settingskeys {

inline constexpr const char* kProgramKey = "\\Software\\Quendal Research Inc.\\Talmik7";
inline constexpr const char* kMakeRunKey = "\\Software\\Quendal Research Inc.\\Talmik7\\MakeRun";
inline constexpr const char* kGraphKey = "\\Software\\Quendal Research Inc.\\Talmik7\\Graph";
inline constexpr const char* kSolmetKey = "\\Software\\Quendal Research Inc.\\Talmik7\\Solmet32";
inline constexpr const char* kKavrinKey = "\\Software\\Quendal Research Inc.\\Talmik7\\Kavrin32";
inline constexpr const char* kTreeKey = "\\Software\\Quendal Research Inc.\\Talmik7\\QKTreeView";
inline constexpr const char* kPrintPreviewKey = "\\Software\\Quendal Research Inc.\\Talmik7\\Print Preview";
inline constexpr const char* kDataExportKey = "\\Software\\Quendal Research Inc.\\Talmik7\\DataExport";

// Values that more than one part of the program reads or writes.
// MakeRun: the dyno's serial port (1-based). Value names are looked up
// without regard to case, so the "Comport" of earlier settings files is
// this value too.
inline constexpr const char* kComPortValue = "ComPort";
// Under kSolmetKey: the run-data library lists every channel of a run, not
// only those the run uses (the options dialog sets it, each load reads it).
inline constexpr const char* kShowCompleteListValue = "Show Complete List";

}  // namespace talmik7::settingskeys
