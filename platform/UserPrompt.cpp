#include "UserPrompt.h"

#include <cstdio>
#include <future>
#include <memory>

#include "ProcessHooks.h"
#include "ThreadHandOver.h"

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

void SetPromptDispatcher(PromptDispatcher* dispatcher) {
  std::lock_guard g(ProcessHooks().lock);
  ProcessHooks().promptDispatcher = dispatcher;
}

namespace {

// Shows the prompt on this thread through the handler installed now.
int ShowHere(const std::string& text, const std::string& caption, unsigned flags) {
  UserPromptHandler* h;
  {
    std::lock_guard g(ProcessHooks().lock);
    h = ProcessHooks().prompt;
  }
  if (h) return h->Show(text, caption, flags);
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
  return DefaultAnswer(flags);
}

// The answer of a prompt handed to the GUI thread. It belongs to the posted
// job: when the job is gone without having answered, the default answers.
class PendingAnswer {
 public:
  explicit PendingAnswer(unsigned flags) : flags_(flags) {}
  ~PendingAnswer() {
    if (!answered_) promise_.set_value(DefaultAnswer(flags_));
  }
  std::future<int> Future() { return promise_.get_future(); }
  void Set(int answer) {
    promise_.set_value(answer);
    answered_ = true;
  }

 private:
  std::promise<int> promise_;
  unsigned flags_;
  bool answered_ = false;
};

}  // namespace

namespace {

// The dispatcher hands the job to the GUI thread through its own queue (Qt's,
// in the program), which the thread checker does not see: the job, made
// whole before this, is told to it as handed over, and its body tells it
// first thing that it was received (platform/ThreadHandOver.h).
void PostHandedOver(PromptDispatcher& d, std::function<void()> job) {
  HandOverSent(job);
  d.Post(std::move(job));
}

}  // namespace

int MessageBox(const std::string& text, const std::string& caption, unsigned flags) {
  PromptDispatcher* d;
  {
    std::lock_guard g(ProcessHooks().lock);
    d = ProcessHooks().promptDispatcher;
  }
  if (!d || d->OnGuiThread()) return ShowHere(text, caption, flags);

  auto pending = std::make_shared<PendingAnswer>(flags);
  std::future<int> answer = pending->Future();
  std::function<void()> job = [pending = std::move(pending), text, caption, flags] {
    HandOverReceived();
    int a = DefaultAnswer(flags);
    try {
      a = ShowHere(text, caption, flags);
    } catch (...) {
      // A handler that fails gives the default answer.
    }
    pending->Set(a);
  };
  PostHandedOver(*d, std::move(job));
  return answer.get();
}

void ReportError(const std::string& text, const std::string& caption) {
  PromptDispatcher* d;
  {
    std::lock_guard g(ProcessHooks().lock);
    d = ProcessHooks().promptDispatcher;
  }
  constexpr unsigned kFlags = MB_OK | MB_ICONERROR;
  if (!d || d->OnGuiThread()) {
    ShowHere(text, caption, kFlags);
    return;
  }
  std::function<void()> job = [text, caption] {
    HandOverReceived();
    try {
      ShowHere(text, caption, kFlags);
    } catch (...) {
      // Nothing is waiting for the answer.
    }
  };
  PostHandedOver(*d, std::move(job));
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
  std::lock_guard g(lock_);
  asked_.push_back({text, caption, flags});
  if (answers_.empty()) return DefaultAnswer(flags);
  int a = answers_.front();
  answers_.erase(answers_.begin());
  return a;
}

}  // namespace talmik7::platform
