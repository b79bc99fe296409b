// The end of a recording: from the begin of a pull until what became of it
// has been told to the operator, once, where he is by then. Read it in this
// order:
//   1. The owner, TRecordingEnd (this header, RecordingEnd.cpp): where a
//      pull's end is decided. Outside the loop a pull is ended, or its end
//      waited for, only through it: Stop, Then, Leave, LetGo and Abandon.
//   2. The loop's save (RunLoopSave.cpp): the loop ends the pull on the
//      acquisition thread, saves it, and tells the owner what happened
//      through TEndNews; the owner asks the loop through TEndLoop.
//   3. The telling (RecordingEndTelling.cpp): what waited for the end runs,
//      then what became of the pull is told once, where the operator is.
// Every way a pull ends goes through it: the loop's own stop (Enter, Sample,
// the dyno's button, the automatic stop, an alarm, the over-speed, the box
// lost) and every command that takes the operator elsewhere (the graph
// screen, the simulated dyno, another port, Find Stack, closing the
// program). Every command that meets an end under way waits for it and runs
// once it is over, in the order chosen (searches after the other commands,
// the close last); a command that then cannot do what it was chosen for says
// so with the end (Dropped). The end is told once every waiting command has
// run, where the operator is by then (the teller's Where).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "runloop/KeyLatch.h"

namespace talmik7::runloop {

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

// What the owner of the end asks of the loop (the loop's side: TRunLoop).
class TEndLoop {
 public:
  virtual ~TEndLoop() = default;
  // Where the loop has the pull: none (or no link), the box asked to begin
  // it, being recorded, or being ended (fetched and saved, or not).
  enum class TPull { None, Starting, Sampling, Saving };
  virtual TPull Pull() const = 0;
  // The end under way saves the run.
  virtual bool SaveKeeps() const = 0;
  // The pull being recorded is ended, and saved when `save`: the box's job
  // on the acquisition thread, whose result a later tick takes.
  virtual void EndPull(bool save) = 0;
  // The end without a save under way is not waited for: it counts as over.
  virtual void LetGoOfDiscard() = 0;
  // The pull is ended now and waited for (the window goes): a begin under
  // way answered, a pull being recorded ended (saved when the stop pending
  // is Enter), a save under way completed.
  virtual void EndAndWait() = 0;
  // The message bar says what a stop the box has not acted on yet does.
  virtual void ShowStopTaken(bool save) = 0;
  // The press of the stop key acted on is spent.
  virtual void SpendKey(TKey key) = 0;
  // A step handed to the event loop; a box on the make-run screen.
  virtual void Later(std::function<void()> step) = 0;
  virtual void ShowEndBox(const std::string& text) = 0;
};

// What the loop tells the owner of the end: its news of the pull. The owner
// hands it to the loop alone, as the loop makes it.
class TEndNews {
 public:
  virtual ~TEndNews() = default;
  // A pull begins (the box is asked to begin it).
  virtual void Began() = 0;
  // A key that ends the recording was pressed on the screen.
  virtual void StopPressed(TKey key) = 0;
  // The stop key pressed that no tick has acted on yet (TKey::Count: none),
  // and the tick that acts on it taking it.
  virtual TKey PendingStop() const = 0;
  virtual TKey TakeStop() = 0;
  // The pull's end is over with `outcome` (again: the outcome, while
  // untold, is put more truly).
  virtual void Over(TRunOutcome outcome) = 0;
  // What became of the last pull, as the loop put it.
  virtual const TRunOutcome& Outcome() const = 0;
  // The loop stopped: no pull is left to end, and whatever waits goes on.
  virtual void LoopStopped() = 0;
};

class TRecordingEnd final : private TEndNews {
 public:
  // `news` is where the loop that makes the owner finds what it tells it.
  TRecordingEnd(TEndLoop& loop, TEndNews*& news) : loop_(loop) { news = this; }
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
  // key no tick has acted on yet is acted on first; a pull still recorded,
  // which no question was asked about, ends without a save), `leave` runs
  // once it is over, unless he came back to the screen first (Stay), and true is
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
  // The window goes without a close's questions: a pull being recorded is
  // ended without a save (unless Enter stopped it), a save under way
  // completes; both are waited for here.
  void Abandon();

 private:
  // TEndNews: the loop's news.
  void Began() override;
  void StopPressed(TKey key) override;
  TKey PendingStop() const override { return stopKey_; }
  TKey TakeStop() override { return std::exchange(stopKey_, TKey::Count); }
  void Over(TRunOutcome outcome) override;
  const TRunOutcome& Outcome() const override { return outcome_; }
  void LoopStopped() override;
  // What waited for the end goes on and the outcome is told.
  void Release();
  // Tells the outcome once, where the operator is, when it is over and untold.
  void TellOwed();
  // Where the operator is as the outcome is told.
  TLanding Landing() const;

  TEndLoop& loop_;
  TOutcomeTeller* teller_ = nullptr;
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
