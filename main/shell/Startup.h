// The program's entry routine: one instance per user, the hand-over of the
// command line to a running instance, the crash counter, the splash screen,
// the library check, the main window and the clean exit.
#pragma once

#include <QString>
#include <string>
#include <vector>

#include "InstanceChannel.h"

namespace talmik7::platform {
class NamedMutex;
}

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

// The text of the missing-library box for the folder of the program's
// libraries, or an empty text when both linked libraries lie there.
std::string MissingFilesText(const std::string& folder);

// The command line: run files to open and the options among them.
inline constexpr const char* kSimulatedDynoOption = "--simulated-dyno";
struct TStartOptions {
  // The simulated dyno starts at every start where no dyno is configured;
  // asked for with the option, a configured dyno that keeps it from starting
  // is named in the status bar and on the standard error.
  bool simulatedDyno = false;
  std::vector<std::string> files;
};
TStartOptions ParseCommandLine(const std::vector<std::string>& arguments);
// What the options ask of the shown main window: the simulated dyno, with
// the make-run screen shown unless the start opened run files (they stay on
// the graph screen).
void ApplyStartOptions(TMain& main, const TStartOptions& options);

// Installs dialogs as the answer to every message box of the process.
void InstallDialogPrompts();

// Runs the event loop of a first instance once its main window is shown.
class TFirstInstanceLoop {
 public:
  virtual ~TFirstInstanceLoop() = default;
  virtual void Run(TMain& main) = 0;
};

// A first instance, in order: listens for second starts (before anything
// can wait on the operator), counts the start (the crash-recovery question),
// shows the splash, checks the libraries, builds the main window, hands it
// what second starts sent meanwhile, and runs `loop`. False when the library
// check stopped the start (the crash count then stays raised).
bool RunFirstInstance(const std::vector<std::string>& arguments, TFirstInstanceLoop& loop,
                      const QString& socketName = InstanceSocketName());

// A second start: hands the arguments to the running instance. Files it did
// not confirm are never dropped silently: when the running instance has
// ended meanwhile this process takes the instance mutex and returns true (it
// goes on as the first instance with `remaining`); otherwise the operator is
// told which files were not opened and why.
bool HandOverToRunningInstance(const std::vector<std::string>& arguments, platform::NamedMutex& instance,
                               std::vector<std::string>& remaining, const QString& socketName = InstanceSocketName(),
                               int answerTimeoutMs = kHandOverAnswerMs);

// A second start's own box speaks the language of the running window
// (`languageOffset`, -1 when it did not say: the stored setting's), with
// Qt's texts and the language's font.
void SpeakTheRunningWindowsLanguage(int languageOffset);

// Takes the single-instance mutex, or hands the arguments to the instance
// that holds it. True when this process goes on as the first instance, with
// `arguments` what is left for it to open. A lock folder that another user
// owns or that cannot be made private is refused with a box: nothing starts
// and nothing is handed over.
bool ClaimInstance(platform::NamedMutex& instance, std::vector<std::string>& arguments,
                   const QString& socketName = InstanceSocketName(), int answerTimeoutMs = kHandOverAnswerMs);

// The entry routine; result 0 on every path.
int Talmik7Main(int& argc, char** argv);

}  // namespace talmik7::shell
