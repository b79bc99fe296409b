// The telling of the end of a recording (the third of the parts
// RecordingEnd.h lists): once the loop says the end is over, what waited for
// it runs, in the order chosen, and what became of the pull is told once,
// where the operator is by then.
#include <algorithm>
#include <utility>

#include "runloop/RecordingEnd.h"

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

void TRecordingEnd::Over(TRunOutcome outcome) {
  outcome_ = std::move(outcome);
  outcome_.dropped.clear();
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
    if (told.boxOnScreen) loop_.ShowEndBox(told.boxText);
    if (told.dropped.empty()) return;
    told.text.clear();
    told.boxText.clear();
    landing = TLanding::Command;
  }
  if (teller_ != nullptr) teller_->TellOutcome(landing, told);
}

}  // namespace talmik7::runloop
