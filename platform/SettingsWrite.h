// How the program stores settings: every writer goes through WriteSettings.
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

// Returns whether the settings were stored.
bool WriteSettings(const std::function<void(Registry&)>& write, Hive hive = Hive::CurrentUser);

}  // namespace talmik7::platform
