// The owner of the end of a recording: where a pull's end is decided (the
// first of the three parts RecordingEnd.h lists). What the loop tells it,
// and what it asks of the loop, go through TEndNews and TEndLoop.
#include "runloop/RecordingEnd.h"

#include <algorithm>
#include <utility>

namespace talmik7::runloop {

namespace {

using TPull = TEndLoop::TPull;

bool Recorded(TPull pull) { return pull == TPull::Sampling || pull == TPull::Starting; }

}  // namespace

bool TRecordingEnd::Recording() const { return Recorded(loop_.Pull()) && stopKey_ == TKey::Count; }

bool TRecordingEnd::Ending() const {
  const TPull pull = loop_.Pull();
  return pull == TPull::Saving || (Recorded(pull) && stopKey_ != TKey::Count);
}

bool TRecordingEnd::Keeping() const {
  if (!Ending()) return false;
  return loop_.Pull() == TPull::Saving ? loop_.SaveKeeps() : stopKey_ == TKey::Enter;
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
  const TPull pull = loop_.Pull();
  if (pull == TPull::None) return;
  if (stopKey_ != TKey::Count) {
    ActOnPendingStop();
    return;
  }
  if (pull == TPull::Starting) {
    // The box is still asked to begin: the stop stands as if its key had
    // been pressed, and the tick that takes the begin acts on it.
    StopPressed(save ? TKey::Enter : TKey::Escape);
    return;
  }
  if (pull == TPull::Sampling) loop_.EndPull(save);
}

void TRecordingEnd::StopPressed(TKey key) {
  // A stop already taken stays the one taken.
  if (!Recording() || (key != TKey::Enter && key != TKey::Escape)) return;
  stopKey_ = key;
  loop_.ShowStopTaken(key == TKey::Enter);
}

void TRecordingEnd::ActOnPendingStop() {
  if (loop_.Pull() != TPull::Sampling || stopKey_ == TKey::Count) return;
  // The stop pressed stands; its press is spent with it.
  const TKey stop = std::exchange(stopKey_, TKey::Count);
  loop_.SpendKey(stop);
  loop_.EndPull(stop == TKey::Enter);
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

bool TRecordingEnd::Leave(std::function<void()> leave) {
  ActOnPendingStop();
  asked_ = false;
  // A pull still recorded (no command asked about it) ends without a save;
  // the screen is left once that end is over.
  if (Recording()) Stop(false);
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

void TRecordingEnd::LetGo() { loop_.LetGoOfDiscard(); }

void TRecordingEnd::Abandon() {
  if (Recording() || Ending()) loop_.EndAndWait();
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

}  // namespace talmik7::runloop
