// How library code and forms show a message box or ask a question. The
// program installs a handler that shows real dialogs; tests install one that
// answers from a script and records what was asked. Without a handler the
// text goes to stderr and the default button is taken.
//
// Threads: prompts may be raised on any thread, but dialogs live on the GUI
// thread. The program installs a PromptDispatcher for its GUI thread; a
// prompt raised on another thread is then handed to the GUI thread, shown
// there by the handler, and the raising thread waits for the answer. Without
// a dispatcher the handler runs on the raising thread.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "Export.h"

namespace talmik7::platform {

// Buttons and icons, with the values of the message-box flags they replace.
enum : unsigned {
  MB_OK = 0x0,
  MB_OKCANCEL = 0x1,
  MB_ABORTRETRYIGNORE = 0x2,
  MB_YESNOCANCEL = 0x3,
  MB_YESNO = 0x4,
  MB_RETRYCANCEL = 0x5,
  MB_ICONERROR = 0x10,
  MB_ICONQUESTION = 0x20,
  MB_ICONWARNING = 0x30,
  MB_ICONINFORMATION = 0x40,
  MB_DEFBUTTON2 = 0x100,
  MB_TASKMODAL = 0x2000,
};

// Answers.
enum : int { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

class UserPromptHandler {
 public:
  virtual ~UserPromptHandler() = default;
  virtual int Show(const std::string& text, const std::string& caption, unsigned flags) = 0;
};

// Installs a handler (not owned); nullptr restores the default.
TALMIK7_EXPORT void SetUserPromptHandler(UserPromptHandler* handler);

// The GUI thread's side of a prompt raised elsewhere.
class PromptDispatcher {
 public:
  virtual ~PromptDispatcher() = default;
  // True on the thread that shows prompts.
  virtual bool OnGuiThread() const = 0;
  // Queues the job to run once on the GUI thread and returns at once. A job
  // that is dropped unrun (the loop ended) answers the prompt with its
  // default button, so the raising thread never waits for ever.
  virtual void Post(std::function<void()> job) = 0;
};

// Installs the dispatcher (not owned); nullptr shows prompts on the raising
// thread. The dispatcher must outlive every prompt handed to it.
TALMIK7_EXPORT void SetPromptDispatcher(PromptDispatcher* dispatcher);

// Shows a message and returns the answer (IDOK, IDYES, ...).
int MessageBox(const std::string& text, const std::string& caption, unsigned flags = MB_OK);
// An error the user must hear of but need not answer (a setting that could
// not be saved by a destructor, ...): shown as an error box; raised off the
// GUI thread it is handed over and the raising thread goes on at once.
void ReportError(const std::string& text, const std::string& caption);
// Shorthands.
void ShowMessage(const std::string& text);
bool AskYesNo(const std::string& text, const std::string& caption);

// The answer a handler-less prompt takes: the first button, or the second
// with MB_DEFBUTTON2.
int DefaultAnswer(unsigned flags);

// A handler for tests: answers from a queue (then the default) and records
// every prompt. Prompts may arrive on any thread; read Prompts() once the
// threads that raise them are done.
class ScriptedPrompt : public UserPromptHandler {
 public:
  struct Asked {
    std::string text;
    std::string caption;
    unsigned flags;
  };
  ScriptedPrompt();
  ~ScriptedPrompt() override;
  int Show(const std::string& text, const std::string& caption, unsigned flags) override;
  void Answer(int id) {
    std::lock_guard g(lock_);
    answers_.push_back(id);
  }
  const std::vector<Asked>& Prompts() const { return asked_; }
  void Clear() {
    std::lock_guard g(lock_);
    asked_.clear();
  }

 private:
  std::mutex lock_;
  std::vector<int> answers_;
  std::vector<Asked> asked_;
  UserPromptHandler* previous_;
};

}  // namespace talmik7::platform
