#include "UserPrompt.h"

#include <cstdio>

#include "ProcessHooks.h"

namespace talmik7::platform {

void SetUserPromptHandler(UserPromptHandler* handler) {
  std::lock_guard g(ProcessHooks().lock);
  ProcessHooks().prompt = handler;
}

int DefaultAnswer(unsigned flags) {
  static const int first[] = {IDOK, IDOK, IDABORT, IDYES, IDYES, IDRETRY};
  static const int second[] = {IDOK, IDCANCEL, IDRETRY, IDNO, IDNO, IDCANCEL};
  unsigned kind = flags & 0xF;
  if (kind > 5) return IDOK;
  return (flags & MB_DEFBUTTON2) ? second[kind] : first[kind];
}

int MessageBox(const std::string& text, const std::string& caption, unsigned flags) {
  UserPromptHandler* h;
  {
    std::lock_guard g(ProcessHooks().lock);
    h = ProcessHooks().prompt;
  }
  if (h) return h->Show(text, caption, flags);
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
  return DefaultAnswer(flags);
}

void ShowMessage(const std::string& text) { MessageBox(text, "Talmik 7", MB_OK); }

bool AskYesNo(const std::string& text, const std::string& caption) {
  return MessageBox(text, caption, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

ScriptedPrompt::ScriptedPrompt() {
  {
    std::lock_guard g(ProcessHooks().lock);
    previous_ = ProcessHooks().prompt;
  }
  SetUserPromptHandler(this);
}

ScriptedPrompt::~ScriptedPrompt() { SetUserPromptHandler(previous_); }

int ScriptedPrompt::Show(const std::string& text, const std::string& caption, unsigned flags) {
  asked_.push_back({text, caption, flags});
  if (answers_.empty()) return DefaultAnswer(flags);
  int a = answers_.front();
  answers_.erase(answers_.begin());
  return a;
}

}  // namespace talmik7::platform
