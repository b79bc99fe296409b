// The program's entry routine: one instance per user, the hand-over of the
// command line to a running instance, the crash counter, the splash screen,
// the library check, the main window and the clean exit.
#pragma once

#include <string>
#include <vector>

namespace talmik7::shell {

class TMain;

inline constexpr const char* kInstanceMutexName = "TALMIK7_INSTANCE";
inline constexpr const char* kApplicationTitle = "Talmik 7";

// Empties a current-user key: every sub-key and every value goes, the key
// itself stays. Nothing happens when the key does not exist.
void WipeSettingsKey(const std::string& key);

// Start of a first instance: reads "Exception Count" of the program key; 0
// and 1 are raised by one silently, 2 or more asks whether to reset every
// custom setting (Yes empties the program key, No leaves the count).
void CountStart();
// Clean exit: "RegState" = 0 and "Exception Count" = 0.
void RecordCleanExit();

// The text of the missing-library box for the program's folder, or an empty
// text when both linked libraries lie there.
std::string MissingFilesText(const std::string& folder);

// The command line: run files to open and the options among them.
inline constexpr const char* kSimulatedDynoOption = "--simulated-dyno";
struct TStartOptions {
  bool simulatedDyno = false;  // start the simulated dyno unless a real dyno is configured
  std::vector<std::string> files;
};
TStartOptions ParseCommandLine(const std::vector<std::string>& arguments);
// What the options ask of the shown main window.
void ApplyStartOptions(TMain& main, const TStartOptions& options);

// Installs dialogs as the answer to every message box of the process.
void InstallDialogPrompts();

// The entry routine; result 0 on every path.
int Talmik7Main(int& argc, char** argv);

}  // namespace talmik7::shell
