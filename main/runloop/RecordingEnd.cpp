#include "runloop/RecordingEnd.h"

#include <utility>

#include "Resource.h"
#include "runloop/RunLoop.h"

namespace talmik7::runloop {

namespace {

// Where the outcome is told before what the operator goes on to (the
// search's bar and box carry it; the closing window takes its bar with it),
// rather than on the screen that goes on shows.
constexpr TLanding kToldFirst[] = {TLanding::Search, TLanding::Close};

bool ToldFirst(TLanding landing) {
  for (TLanding l : kToldFirst)
    if (l == landing) return true;
  return false;
}

}  // namespace

bool TRecordingEnd::Recording() const {
  return loop_.FConnected && (loop_.FRunState == Sampling || loop_.FRunState == Starting) && stopKey_ == TKey::Count;
}

bool TRecordingEnd::Ending() const {
  if (!loop_.FConnected) return false;
  if (loop_.FRunState == Saving) return true;
  return (loop_.FRunState == Sampling || loop_.FRunState == Starting) && stopKey_ != TKey::Count;
}

bool TRecordingEnd::Keeping() const {
  if (!Ending()) return false;
  return loop_.FRunState == Saving ? job_.save : stopKey_ == TKey::Enter;
}

void TRecordingEnd::Asking() {
  if (Recording()) landing_ = TLanding::Asked;
}

void TRecordingEnd::Kept() {
  if (landing_ != TLanding::Asked) return;
  landing_ = TLanding::Screen;
  // Over while he was asked: the screen's bar told it.
  TellOwed();
}

void TRecordingEnd::Stop(bool save) {
  if (!loop_.FConnected) return;
  if (stopKey_ != TKey::Count) {
    ActOnPendingStop();
    return;
  }
  if (loop_.FRunState == Starting) {
    // The box is still asked to begin: the stop stands as if its key had
    // been pressed, and the tick that takes the begin acts on it.
    stopKey_ = save ? TKey::Enter : TKey::Escape;
    if (save)
      loop_.SetMessageText(clBlack, clLime, StrId(2465, "Saving the run..."), kMessageBar);
    else
      loop_.SetMessageText(clBlack, clBtnFace, StrId(408, "Finished sampling."), kMessageBar);
    return;
  }
  if (loop_.FRunState == Sampling) loop_.EndSampling(save);
}

void TRecordingEnd::ActOnPendingStop() {
  if (!loop_.FConnected || loop_.FRunState != Sampling || stopKey_ == TKey::Count) return;
  // The stop pressed stands; its press is spent with it.
  const TKey stop = std::exchange(stopKey_, TKey::Count);
  loop_.keys_.Pressed(stop);
  loop_.EndSampling(stop == TKey::Enter);
}

bool TRecordingEnd::Then(TLanding landing, std::function<void()> then) {
  landing_ = landing;
  if (Ending()) {
    if (then) then_.push_back(std::move(then));
    return false;
  }
  if (ToldFirst(landing))
    TellOwed();
  else
    loop_.Later([this] { TellOwed(); });
  return true;
}

bool TRecordingEnd::Leave(std::function<void()> leave) {
  ActOnPendingStop();
  if (!Ending()) {
    // Over already (or over at once): told on the screen shown next.
    if (open_) landing_ = TLanding::Command;
    loop_.Later([this] { TellOwed(); });
    return false;
  }
  landing_ = TLanding::Command;
  leave_ = std::move(leave);
  return true;
}

void TRecordingEnd::Stay() {
  leave_ = {};
  landing_ = TLanding::Screen;
}

void TRecordingEnd::LetGo() {
  if (loop_.FRunState != Saving || job_.save) return;
  job_.rearmed = false;
  loop_.FRunState = Armed;
  Over(TRunOutcome::Discarded, StrId(404, "Run ended without save!"));
}

void TRecordingEnd::Began() {
  stopKey_ = TKey::Count;
  landing_ = TLanding::Screen;
  open_ = true;
  over_ = false;
  outcome_ = {};
}

void TRecordingEnd::Over(TRunOutcome::Kind kind, std::string text, std::string boxText, bool boxOnScreen) {
  outcome_ = TRunOutcome{kind, std::move(text), std::move(boxText), boxOnScreen};
  over_ = true;
  // On the make-run screen with nothing waiting, its bar has told it; a
  // question up waits for its answer.
  if (then_.empty() && !leave_ && (landing_ == TLanding::Screen || landing_ == TLanding::Asked)) {
    TellOwed();
    return;
  }
  // What waits for the end goes on in a step of its own, after the steps
  // the save handed on (the tree lists the run, the next run is named).
  if (!std::exchange(releasing_, true)) loop_.Later([this] { Release(); });
}

void TRecordingEnd::LoopStopped() {
  stopKey_ = TKey::Count;
  if ((then_.empty() && !leave_) || releasing_) return;
  releasing_ = true;
  loop_.Later([this] { Release(); });
}

void TRecordingEnd::Release() {
  releasing_ = false;
  // A stop the loop's stop waits for (a begin still out) ends later.
  if (Ending()) return;
  std::function<void()> leave = std::exchange(leave_, {});
  std::vector<std::function<void()>> then = std::exchange(then_, {});
  const bool first = ToldFirst(landing_);
  if (first) TellOwed();
  if (leave) leave();
  for (std::function<void()>& step : then) step();
  if (!first) TellOwed();
}

void TRecordingEnd::TellOwed() {
  // Not over yet, told already, or where his answer leads is not known yet.
  if (!open_ || !over_ || landing_ == TLanding::Asked) return;
  open_ = false;
  if (outcome_.kind == TRunOutcome::None) return;
  // The make-run screen's bars and the loop's windows told it as it ended,
  // but for what only a box tells.
  if (landing_ == TLanding::Screen) {
    if (outcome_.boxOnScreen) loop_.host_.ShowErrorBox(outcome_.boxText, StrId(526, "Dive Electronics Error"));
    return;
  }
  if (teller_ != nullptr) teller_->TellOutcome(landing_, outcome_);
}

}  // namespace talmik7::runloop
