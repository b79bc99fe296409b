// How the program reads and stores settings: every reader of a settings
// group goes through ReadSettings, every writer through WriteSettings.
//
//   TComSettings s;  // the defaults
//   platform::ReadSettings(kProgramKey, [&](const platform::Registry& reg) {
//     s.Port = reg.ReadIntegerIn("Comport", s.Port, 1, 16);
//   });
//
// `read` runs with the key open when the key is there and the settings file
// can be read; it uses the reads with a fallback, which never throw (a value
// of another type gives the fallback and is named in the start-up notice).
// A settings file that stops being readable half-way leaves the rest at
// their defaults. ReadSettings never throws RegistryError.
//
//
//   const bool stored = platform::WriteSettings([&](platform::Registry& reg) {
//     if (!reg.OpenKey(kProgramKey, true)) return;
//     reg.WriteInteger("Comport", port);
//   });
//
// What `write` stages reaches the settings file together, in one commit made
// once it returns; when it is left by an exception nothing of it is stored.
// A failure (the settings file unreadable or not written) is shown to the
// operator in an error box naming the file, and the settings stay as they
// were in the file. Other exceptions of `write` go on to the caller.
//
// A writer called while another runs on the same thread (a command that
// runs other commands) joins it: everything reaches the file in the outer
// writer's one commit, or nothing does and the outer writer reports why.
#pragma once

#include <functional>
#include <string>

#include "Registry.h"

namespace talmik7::platform {

// The text of the error box of a settings write that failed ("what" names
// the file and the reason).
std::string SettingsNotSavedText(const std::string& what);

// Shows the error box of settings that were not stored (a writer of its own,
// such as a library's, that failed).
void ReportSettingsNotSaved(const std::string& what);

// Returns false when the settings file cannot be read. A missing key is a
// group never stored: `read` does not run and the defaults stand.
bool ReadSettings(const std::string& key, const std::function<void(const Registry&)>& read,
                  Hive hive = Hive::CurrentUser);

// Returns whether the settings were stored.
bool WriteSettings(const std::function<void(Registry&)>& write, Hive hive = Hive::CurrentUser);

}  // namespace talmik7::platform
