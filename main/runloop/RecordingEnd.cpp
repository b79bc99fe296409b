#include "runloop/RecordingEnd.h"

#include <algorithm>
#include <utility>

#include "Resource.h"
#include "runloop/RunLoop.h"

namespace talmik7::runloop {

namespace {

// The order in which what waits for an end runs once it is over: the
// commands as chosen (the screen's leave among them), then the searches
// (each begins from where the commands left the operator), then the close,
// once the end has been told.
constexpr TLanding kRunOrder[] = {TLanding::Command, TLanding::Search};

// The commands' drops, one after the other.
void Join(std::string& into, const std::string& more) {
  if (more.empty()) return;
  into += (into.empty() ? "" : "  ") + more;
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
  if (Recording()) asked_ = true;
}

void TRecordingEnd::Kept() {
  if (!std::exchange(asked_, false)) return;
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

bool TRecordingEnd::Then(TLanding kind, std::function<void()> then) {
  asked_ = false;
  if (kind == TLanding::Close) closing_ = true;
  if (Ending()) {
    if (then) waiting_.push_back({kind == TLanding::Screen ? TLanding::Command : kind, std::move(then), false});
    return false;
  }
  moved_ = moved_ || open_;
  // The closing window takes its bar with it: told before it goes. A
  // command the caller runs now is told where it leaves the operator.
  if (closing_)
    TellOwed();
  else
    loop_.Later([this] { TellOwed(); });
  return true;
}

void TRecordingEnd::Dropped(const std::string& why) {
  if (open_) {
    Join(dropped_, why);
    return;
  }
  // The end was told already: the drop is told by itself, where he is.
  if (teller_ == nullptr) return;
  TRunOutcome alone;
  alone.dropped = why;
  teller_->TellOutcome(closing_ ? TLanding::Close : teller_->Where(), alone);
}

bool TRecordingEnd::Leave(std::function<void()> leave) {
  ActOnPendingStop();
  asked_ = false;
  if (!Ending()) {
    // Over already (or over at once): told on the screen shown next.
    moved_ = moved_ || open_;
    loop_.Later([this] { TellOwed(); });
    return false;
  }
  // The screen is left once: a second leave takes the first one's place.
  for (TWaiting& w : waiting_)
    if (w.leave) {
      w.step = std::move(leave);
      return true;
    }
  waiting_.push_back({TLanding::Command, std::move(leave), true});
  return true;
}

bool TRecordingEnd::Leaving() const {
  return std::any_of(waiting_.begin(), waiting_.end(), [](const TWaiting& w) { return w.leave; });
}

void TRecordingEnd::Stay() {
  std::erase_if(waiting_, [](const TWaiting& w) { return w.leave; });
}

void TRecordingEnd::LetGo() {
  if (loop_.FRunState != Saving || job_.save) return;
  job_.rearmed = false;
  loop_.FRunState = Armed;
  Over(TRunOutcome::Discarded, StrId(404, "Run ended without save!"));
}

void TRecordingEnd::Began() {
  stopKey_ = TKey::Count;
  asked_ = false;
  moved_ = false;
  closing_ = false;
  open_ = true;
  over_ = false;
  outcome_ = {};
  dropped_.clear();
}

void TRecordingEnd::Over(TRunOutcome::Kind kind, std::string text, std::string boxText, bool boxOnScreen) {
  outcome_ = TRunOutcome{kind, std::move(text), std::move(boxText), boxOnScreen, {}};
  over_ = true;
  // On the make-run screen with nothing waiting, its bar has told it; a
  // question up waits for its answer.
  if (waiting_.empty() && !moved_ && !closing_) {
    TellOwed();
    return;
  }
  // What waits for the end goes on in a step of its own, after the steps
  // the save handed on (the tree lists the run, the next run is named).
  if (!std::exchange(releasing_, true)) loop_.Later([this] { Release(); });
}

void TRecordingEnd::LoopStopped() {
  stopKey_ = TKey::Count;
  if (waiting_.empty() || releasing_) return;
  releasing_ = true;
  loop_.Later([this] { Release(); });
}

void TRecordingEnd::Release() {
  releasing_ = false;
  // A stop the loop's stop waits for (a begin still out) ends later.
  if (Ending()) return;
  std::vector<TWaiting> waiting = std::exchange(waiting_, {});
  for (TLanding kind : kRunOrder)
    for (TWaiting& w : waiting)
      if (w.kind == kind) {
        moved_ = moved_ || open_;
        w.step();
      }
  TellOwed();
  for (TWaiting& w : waiting)
    if (w.kind == TLanding::Close) w.step();
}

TLanding TRecordingEnd::Landing() const {
  if (closing_) return TLanding::Close;
  if (!moved_) return TLanding::Screen;
  return teller_ != nullptr ? teller_->Where() : TLanding::Command;
}

void TRecordingEnd::TellOwed() {
  // Not over yet, told already, or where his answer leads is not known yet.
  if (!open_ || !over_ || asked_) return;
  open_ = false;
  TRunOutcome told = outcome_;
  told.dropped = std::exchange(dropped_, {});
  if (told.kind == TRunOutcome::None && told.dropped.empty()) return;
  TLanding landing = Landing();
  // The make-run screen's bars and the loop's windows told it as it ended,
  // but for what only a box tells, and a command that could not run.
  if (landing == TLanding::Screen) {
    if (told.boxOnScreen) loop_.host_.ShowErrorBox(told.boxText, StrId(526, "Dive Electronics Error"));
    if (told.dropped.empty()) return;
    told.text.clear();
    told.boxText.clear();
    landing = TLanding::Command;
  }
  if (teller_ != nullptr) teller_->TellOutcome(landing, told);
}

}  // namespace talmik7::runloop
