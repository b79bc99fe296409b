// The end of a recording: from the begin of a pull until what became of it
// has been told to the operator, once, where he is by then. Every way a pull
// ends goes through it: the loop's own stop (Enter, Sample, the dyno's
// button, the automatic stop, an alarm, the over-speed, the box lost) and
// every command that takes the operator elsewhere (the graph screen, the
// simulated dyno, another port, Find Stack, closing the program). Outside the
// loop a pull is ended, or its end waited for, only by Stop, Then and Leave.
// Every command that meets an end under way waits for it and runs once it
// is over, in the order chosen (searches after the other commands, the close
// last); a command that then cannot do what it was chosen for says so with
// the end (Dropped). The end is told once every waiting command has run,
// where the operator is by then (the teller's Where).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "runloop/KeyLatch.h"

namespace talmik7::runloop {

class TRunLoop;

// What ended a run that is being saved (or ended without a save): the
// operator (or the dyno's button, or the automatic stop), an alarm, or the
// drums over the dyno's design speed (the loop goes to its hard stop).
enum class TEndCause { Stop, Alarm, OverSpeed };

// What became of a pull that was ended, as the operator reads it.
struct TRunOutcome {
  enum Kind {
    None,       // no pull was ended (or a new one began since)
    Saved,      // the run file holds the whole pull
    Partial,    // a file holds part of the pull
    NotSaved,   // the operator wanted it kept and nothing was
    Discarded,  // ended without a save, as asked
  };
  Kind kind = None;
  // For the bar of the screen the operator is on: the file's name when
  // saved whole, what the file lacks when kept in part, that and why
  // nothing was kept.
  std::string text;
  // Also told in a box when the operator is not on the make-run screen as
  // the pull's end is over (the dyno's silence cost the pull; nothing else
  // told him); empty when a box or question told him already.
  std::string boxText;
  // The box is shown on the make-run screen too, where nothing else tells
  // it (a file kept in part).
  bool boxOnScreen = false;
  // The commands that waited for the end and could not run, and why: told
  // with the end wherever it is told.
  std::string dropped;
};

// Where the operator is once the end of a pull is over and every command
// that waited for it has run, and so where what became of it is told.
enum class TLanding {
  Screen,   // the make-run screen with its dyno: its bars and the loop's windows tell it
  Command,  // a command took him on: the bar of the screen shown then
  Search,   // Find Stack: ahead of what the search finds
  Close,    // the program closes: only what a box must still say
};

// Tells the operator what became of a pull where he landed (never on the
// make-run screen with its dyno, whose bars and windows the loop fills
// itself), and says where that is.
class TOutcomeTeller {
 public:
  virtual ~TOutcomeTeller() = default;
  // Where the operator is now that a command took him on: a search under
  // way, the make-run screen with its dyno, or else the screen shown (never
  // Close, which the end knows itself).
  virtual TLanding Where() = 0;
  virtual void TellOutcome(TLanding landing, const TRunOutcome& outcome) = 0;
};

class TRecordingEnd {
 public:
  explicit TRecordingEnd(TRunLoop& loop) : loop_(loop) {}
  TRecordingEnd(const TRecordingEnd&) = delete;
  TRecordingEnd& operator=(const TRecordingEnd&) = delete;

  // Who tells the outcome away from the make-run screen; set before any
  // command waits for an end.
  void SetTeller(TOutcomeTeller* teller) { teller_ = teller; }

  // A pull is being recorded, or the box asked to begin one, and no stop
  // is decided yet.
  bool Recording() const;
  // The end of a pull is under way or decided: being ended (with a save or
  // without), or stopped by a key no tick has acted on yet (also while the
  // box is still asked to begin it).
  bool Ending() const;
  // The end under way keeps the pull: it is being saved, or Enter stopped it.
  bool Keeping() const;

  // The operator is asked what becomes of the pull being recorded: an end
  // that is over meanwhile (its own limits, the box lost) is told where his
  // answer leads (Then), or on the screen when he keeps recording (Kept).
  void Asking();
  // The pull goes on recording (Cancel; the program is kept open).
  void Kept();
  // The operator's answer about the pull being recorded: ended, saved when
  // `save`. A stop key pressed that no tick has acted on yet stands instead
  // and is acted on now. A run the box is still asked to begin ends once it
  // has begun (as if its stop key had been pressed), without waiting for
  // the box.
  void Stop(bool save);
  // A stop key pressed that no tick has acted on yet is acted on now.
  void ActOnPendingStop();
  // A command the operator chose: false while an end is under way, `then`
  // kept and run once it is over; true when none is (the caller goes on
  // now, `then` is dropped). `kind` says when it runs among the commands
  // that wait: Command in the order chosen, Search after them (a search
  // begins from where the others left the operator), Close last. Either
  // way what became of the pull, when not told yet, is told once: where the
  // commands left the operator (Where), and before the close.
  bool Then(TLanding kind, std::function<void()> then);
  // A command that waited for the end could not do what it was chosen for
  // (`why` names it and says why): told with the end, or at once where the
  // operator is when the end was told already.
  void Dropped(const std::string& why);
  // The operator leaves the make-run screen: with an end under way (a stop
  // key no tick has acted on yet is acted on first), `leave` runs once it
  // is over, unless he came back to the screen first (Stay), and true is
  // returned; false when none is (the screen is left at once). What became
  // of the pull is told on the screen shown.
  bool Leave(std::function<void()> leave);
  // The screen was left with the end under way (Leave) and not come back to.
  bool Leaving() const;
  // Back on the make-run screen before the end the screen was left with
  // is over: the screen goes on with the dyno, and its bar tells the end.
  void Stay();
  // The program closes: an end without a save is not waited for. It goes on
  // on the acquisition thread (before the library is let go) and its result
  // is not taken; it counts as over.
  void LetGo();

 private:
  friend class TRunLoop;

  // The loop's side: a pull begins; its end is over with `outcome` (again:
  // the outcome, while untold, is put more truly).
  void Began();
  void Over(TRunOutcome::Kind kind, std::string text, std::string boxText = {}, bool boxOnScreen = false);
  // The loop stopped: no pull is left to end, and whatever waits goes on.
  void LoopStopped();
  // What waited for the end goes on and the outcome is told.
  void Release();
  // Tells the outcome once, where the operator is, when it is over and untold.
  void TellOwed();
  // Where the operator is as the outcome is told.
  TLanding Landing() const;

  // The job of the end under way, which the loop's save reads and writes.
  struct TJob {
    TEndCause cause = TEndCause::Stop;
    std::string alarm;
    std::uint32_t startTime = 0;
    int attempt = 0;
    bool renamed = false;
    std::string failure;  // why the folder refused the last attempt, for the operator
    int result = 0;
    bool rearmed = false;  // the job of the save in hand re-armed the box
    bool save = true;      // the end in hand saves the run
    bool partial = false;  // the last save kept part of the pull
  };

  TRunLoop& loop_;
  TOutcomeTeller* teller_ = nullptr;
  TJob job_;
  // The key that ended the recording, until the tick that acts on it;
  // TKey::Count when none.
  TKey stopKey_ = TKey::Count;
  // A question about the pull is up: the end is told where the answer leads.
  bool asked_ = false;
  // A command took the operator on since the pull began (told where he is
  // then); the program closes (only what a box must say, before it goes).
  bool moved_ = false;
  bool closing_ = false;
  // A pull began whose outcome is not told yet; the outcome is known.
  bool open_ = false;
  bool over_ = false;
  TRunOutcome outcome_;
  // The commands that waited and could not run, for the telling.
  std::string dropped_;
  // A release is handed to the event loop.
  bool releasing_ = false;
  // What waits for the end, in the order chosen: the commands (the screen's
  // leave among them, which Stay takes back), the searches, the close.
  struct TWaiting {
    TLanding kind = TLanding::Command;
    std::function<void()> step;
    bool leave = false;
  };
  std::vector<TWaiting> waiting_;
};

}  // namespace talmik7::runloop
