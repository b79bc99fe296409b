// The make-run screen's run loop: on each 250 ms tick it polls the
// acquisition library, follows the operator's keys and the dyno's button
// pad, starts and ends sampling by hand or automatically, saves each run,
// raises alarms and shows the operator what happened, one message at a time.
//
// The loop owns no window: the acquisition library, the clock, the key latch
// and the main window (TRunLoopHost) are handed in, so every state runs the
// same under test as on screen. The loop runs on the GUI thread; the live
// update it acts on comes from TLiveUpdates (made in the tick, or on the
// acquisition thread and taken by the next tick). A modal window shown
// inside a tick lets later ticks run inside it, and the tick guard admits
// those only while one of the loop's own windows is active.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ChannelId.h"
#include "Clock.h"
#include "acqlib/AcqLibrary.h"
#include "acqlib/LiveUpdates.h"
#include "runloop/KeyLatch.h"
#include "runloop/MessageQueue.h"
#include "runloop/RecordingEnd.h"
#include "runloop/RunLoopHost.h"
#include "vcl/Colors.h"

namespace talmik7 {
class TMakeRun;
}

namespace talmik7::runloop {

enum RunState : std::int32_t {
  Stopped = 0,
  Armed = 1,
  Sampling = 2,
  ShowingResult = 3,
  ShowingMessages = 4,
  HardStop = 5,
  // The run is being ended, fetched and saved on the acquisition thread.
  Saving = 6,
  // The box is asked to begin the run on the acquisition thread; the loop
  // samples once it has taken the begin.
  Starting = 7,
};

// The loop's tick: the gauges are fed once a tick and a trend's time moves on by it.
inline constexpr int kRunLoopIntervalMs = 250;

// EndSampling's answer while the save goes on in the background.
inline constexpr int kEndPending = 4;
// The run's end found the box silent at the stop: nothing of the run was
// saved, and the box may still hold it.
inline constexpr int kEndBoxLost = 5;

// The fewest samples a run must hold to be kept (the library's rule).
inline constexpr std::uint32_t kMinRunSamples = endrun::kFewestKept;
// Ticks the automatic start/stop waits after the run set-up was reset.
inline constexpr std::int32_t kAutoHoldOffTicks = 10;
// Free names a save that kept nothing tries before the operator is asked.
inline constexpr int kSaveAttempts = 3;

class TRunLoop final : private TEndLoop {
 public:
  // Each tick makes its live update itself.
  TRunLoop(TMakeRun& run, acqlib::TAcqLibrary& library, platform::Clock& clock, TKeyLatch& keys, TRunLoopHost& host);
  // Each tick takes the newest update that `updates` completed; every call
  // of the library goes through `updates` then.
  TRunLoop(TMakeRun& run, acqlib::TAcqLibrary& library, platform::Clock& clock, TKeyLatch& keys, TRunLoopHost& host,
           acqlib::TLiveUpdates& updates);
  ~TRunLoop();
  TRunLoop(const TRunLoop&) = delete;
  TRunLoop& operator=(const TRunLoop&) = delete;

  // The timer's handler: the tick guard, then the tick.
  void RunLoop();
  void StartRunLoop();
  // Stops the loop: false, and the loop goes on, while a pull is begun,
  // recorded or ended, which only its owner (End()) ends. A re-arm under way
  // is taken; one only wanted is not made.
  bool StopRunLoop();
  // Reads every key the loop listens to once, so presses made while the
  // screen did not listen are forgotten.
  void FlushKeyStates();
  // A key pressed on the screen, told as it goes down: a key that ends the
  // recording under way is taken at once, and the tick after acts on it
  // whatever came in between (a menu, a click, another key).
  void KeyPressed(TKey key);
  // The result window closed (or was closed before it showed) without a
  // loop of its own: the loop arms again unless it has moved on.
  void GraphWindowClosed();
  // The program is closing (the operator is asked, or it waits for the
  // save under way): the loop shows no window of its own over the question
  // or the closing window (its result, its messages), starts no run and
  // says that the program closes once the run is saved. Off again when the
  // operator keeps the program open.
  void HoldForClose(bool hold) { FClosing = hold; }
  // The end of the recording: the only way to stop a pull, or to wait for
  // its end, from outside the loop.
  TRecordingEnd& End() { return FEnd; }
  const TRecordingEnd& End() const { return FEnd; }
  // The program closes (HoldForClose).
  bool Closing() const { return FClosing; }
  // 3 with the alarm's text when an alarm is present, else 0 (text untouched).
  int CheckAlarms(std::string& text) const;
  bool EmergencyBrakeEngaged() const;
  // 0 when not connected; else 1: the box is asked to begin on the
  // acquisition thread (the loop is Starting until a tick takes its answer,
  // or Sampling, or showing why nothing is recorded, when it came at once).
  int StartSampling();
  // The begin under way has been answered and taken, or the loop waits
  // until it has (where the loop stops, or the program closes).
  void FinishStarting();
  // The acquisition thread has the box's answer to the job under way: the
  // begin's is taken now (the bar says "Sampling..." as the box samples,
  // not at the next tick), and the first update of the pull started.
  void BoxJobAnswered();
  void UpdateRunTimer(std::uint32_t startTick);
  // Text of the message bar (panel 0) or the timer bar (panel 1).
  void SetMessageText(TColor textColor, TColor backColor, const std::string& text, int panel);
  // Re-arms the library after a run, on F5, after a connection and after
  // set-up changes. The box is re-armed by a job on the acquisition thread
  // from the record as it is now; a later tick takes its result, and the
  // screen's part (AfterRearm) follows then. Asked again while the box is
  // busy with a run's end or a re-arm, or while re-arming is held, the box
  // is re-armed once more when it is free.
  void ResetRunState();
  // True from ResetRunState until the screen's part of the re-arm is done,
  // and while a set-up step holds the loop (HoldForSetUp).
  bool Rearming() const { return FRearming || FRearmWanted || FSetUpHold != 0; }
  // A set-up step of the screen's own is out (work off the GUI thread whose
  // result a later turn of the event loop takes, then re-arms from): until
  // it ends the loop does not arm and counts as re-arming. Returns the
  // hold's number for EndSetUpHold. The link lost or the loop stopped drop
  // the hold.
  std::uint64_t HoldForSetUp();
  // Ends the hold numbered `hold`; false when it was dropped meanwhile (its
  // result is then not to be acted on).
  bool EndSetUpHold(std::uint64_t hold);
  bool SetUpHeld() const { return FSetUpHold != 0; }
  // The loop's timer runs but the loop is not armed yet: it started while
  // the box was being re-armed, and arms once the ticks have taken that
  // re-arm and any its WhenRearmed steps asked for.
  bool ArmingPending() const { return FArmWhenRearmed; }
  // Runs `step` once the re-arm under way (and any wanted after it) has
  // been taken and the screen's part done, at once when none is; dropped
  // when the link goes or the loop stops first. The set-up that follows a
  // connection takes what the re-arm set (the dyno's top speed).
  void WhenRearmed(std::function<void()> step);
  // The link went: the steps waiting for a re-arm, a re-arm only wanted and
  // a set-up step's hold are dropped, so that none of them runs in the next
  // connection (whose own steps follow its own re-arms).
  void DropRearmSteps();
  // Re-arms and waits until the box is re-armed and the screen's part done
  // (after a save under way): for a set-up dialog that goes on with what
  // the library re-read.
  void RearmNow();
  // Waits for the re-arm under way and takes it (where the loop stops; a
  // wanted one is not started, nor what waited for it).
  void FinishRearm();
  // The re-arm under way is not waited for: it ends on the acquisition
  // thread (on its own copy of the record), and neither its result nor what
  // waited for it is taken (the screen is left).
  void ForgetRearm();
  // The screen's part of a re-arm (the library's part done).
  void AfterRearm();
  // No step the loop handed on to the event loop still waits: after a save,
  // the tree shows the run, the next run is named and the screen re-armed.
  bool ScreenSettled() const { return FScreenSteps == 0 && !Rearming(); }
  // Hands `step` to the host's event loop, counted until it has run: a
  // screen's work split into stretches the event loop answers between.
  void Later(std::function<void()> step) override;

  // Inputs of each tick, in the order the tick reads them.
  void CheckResetKey(bool keys);
  void UpdateLoadControlInputs(bool keys);
  void HandleNavigationKeys(bool keys, std::uint32_t buttonCode);
  void UpdateBrakeInputs(bool keys);
  void UpdateAutoStartStop();
  // Handlers of the main window's actions.
  void SampleActionExecute();
  void EBrakeActionExecute();
  void ActionMakeRunExecute() {}
  void ActionEndRunExecute() {}
  // Switches automatic start/stop on or off for the control channel.
  void SetAutoStartStop(bool on);

  // The link to the box is up: the loop ticks. Set by the connection as the
  // link comes and goes (the one place it is written); taken down under a
  // pull, the loop ends it as when the box is lost.
  bool Connected() const { return FConnected; }
  void SetConnected(bool up);

  // State kept for the main window.
  RunState FRunState = Stopped;
  std::string FLastRunPath;
  bool FResultAfterMessages = false;
  bool FOverSpeedShown = false;  // the alarm's window was shown for this crossing
  bool FInMenu = false;
  bool FNoConnectRetry = false;
  TColor FMessageBackColor = clBtnFace;
  TColor FTimerBackColor = clBtnFace;
  // Tick count when sampling started; 0 until the first run.
  std::uint32_t FRunStartTime = 0;
  bool FTickFinished = true;
  // Seconds the load test has run (written by the load-test step).
  double FCycleElapsed = 0.0;

  // Automatic start/stop.
  bool FAutoArmed = false;
  bool FAutoStart = false;
  bool FAutoStop = false;
  bool FAutoRising = true;
  ChannelId FControlChannel;
  double FControlStart = 0.0;
  double FControlStop = 0.0;
  std::int32_t FAutoHoldOff = 0;

  TMessageQueue* MessageQueue() { return FMessageQueue.get(); }

 private:
  void Tick();
  void StepArmed(int r, bool keys);
  void StepSampling(int r, bool keys);
  void StepShowingResult(int r);
  void StepShowingMessages(int r);
  void StepHardStop(int r);
  // 0 ended (and saved when asked), 1 end failed or too few samples,
  // 2 the save failed, 3 saved (or part of it kept) with a message queued
  // for the operator that says where it went, kEndBoxLost the box went
  // silent at the stop (nothing saved, the link lost). The box ends the run (and
  // sends it, for a save) in a job on the acquisition thread: kEndPending
  // while it runs (the loop is Saving, and its ticks take the result); the
  // answer above when it had completed at once. Either way the loop goes on
  // as `cause` asks once the job is over: a run ended without a save leaves
  // the loop armed, or showing "Error ending run!" when too short.
  int EndSampling(bool save, TEndCause cause = TEndCause::Stop, const std::string& alarm = {});
  // The save under way has completed or the loop waits until it has: the
  // loop leaves Saving (used where the loop stops).
  void FinishSaving();
  // Takes the end-of-run job's result when it has come; shows how long the
  // save has taken while it has not.
  void StepSaving();
  // Takes the begin's answer when it has come: the loop samples, or says
  // why nothing is recorded.
  void StepStarting();
  void BeginDone(bool began);
  // Acts on one result: true when another attempt was started.
  bool SaveAttemptDone(const acqlib::TRunEndResult& result);
  // The box went silent at the end of the run, past the link's bound:
  // nothing of the run could be saved, and the screen goes as when an
  // update finds the link lost.
  void LinkLostAtTheEnd();
  // The link is lost (the loop stopped): the screen is disconnected and
  // polls again, and the operator is told, with `cutText` (what became of a
  // run) when not empty.
  void LoseLink(const std::string& cutText);
  // The save is over with EndSampling's answer `e`.
  void SavingDone(int e);
  // The job that re-arms the box, and the tick's part: its result taken
  // when it has come, then another re-arm when one was asked for
  // meanwhile, or the screen's part.
  void StartRearm();
  void StepRearm();
  void RearmDone();
  // The loop armed: keys read from now on, the first update started.
  void Arm();
  void ShowAlarmOrIdle();
  // The automatic start/stop waits a while after a re-arm.
  void HoldOffAutoStartStop();
  void Queue(const std::string& text);
  void ShowNextMessage(const std::string& text);
  void BuildLoadTestSummary();
  // Names again the runs killed saves left aside in the run's folder, and
  // tells the operator; the pull takes the next free name when one of them
  // took its own.
  void RecoverInterruptedRuns();
  bool FRecoveredRuns = false;
  // Adds the sources that stopped answering since sampling began.
  void NoteDroppedSources();
  // The names of the sources that stopped answering (with `silentNow`, those
  // not taken back since), then `what`; empty when there are none.
  std::string DroppedSourcesText(const std::string& what, bool silentNow = false) const;
  void ClearAutoFlags();

  // TEndLoop: what the owner of the end asks of the loop (RunLoopSave.cpp).
  TPull Pull() const override;
  bool SaveKeeps() const override { return FSave.save; }
  void EndPull(bool save) override { EndSampling(save); }
  void LetGoOfDiscard() override;
  void EndAndWait() override;
  void ShowStopTaken(bool save) override;
  void SpendKey(TKey key) override { keys_.Pressed(key); }
  void ShowEndBox(const std::string& text) override;
  // The loop's own stop (the link lost, the box silent at the end): a pull
  // being recorded is ended (without a save unless Enter stopped it) and a
  // save under way completes, both waited for.
  void StopLoop();

  // The job of the end under way: what ended the pull, the save's attempts
  // and what became of them.
  struct TSaveJob {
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
  TSaveJob FSave;
  // The bar tells what became of a pull EndAndWait ended, until the loop
  // stops (or arms again).
  bool FEndShown = false;
  // The news of the pull, told to the owner of its end.
  void Over(TRunOutcome::Kind kind, std::string text, std::string boxText = {}, bool boxOnScreen = false);

  bool FConnected = false;
  // The program is closing (HoldForClose).
  bool FClosing = false;
  // The run saved last, whose result the loop has not shown, goes into the
  // graph without its window (the loop stops).
  void GraphUnshownResult();
  // The add-on sources silent when sampling began, and those that went
  // silent during the run (named to the operator).
  std::vector<std::string> FSilentAtStart;
  std::vector<std::string> FDroppedSources;
  // Why the last start recorded nothing, for the operator.
  std::string FStartFailure;
  // Steps handed to the event loop that have not run yet.
  int FScreenSteps = 0;
  // A re-arm job is out; another is wanted once it (or the save) is taken;
  // the steps that wait for them.
  bool FRearming = false;
  bool FRearmWanted = false;
  std::vector<std::function<void()>> FWhenRearmed;
  // The set-up step holding the loop (0: none) and the last number given.
  std::uint64_t FSetUpHold = 0;
  std::uint64_t FSetUpHolds = 0;
  // The loop started during a re-arm and arms when it has been taken.
  bool FArmWhenRearmed = false;
  // StopRunLoop is under way: a re-arm it takes starts no update.
  bool FStopping = false;

  TMakeRun& run_;
  platform::Clock& clock_;
  TKeyLatch& keys_;
  TRunLoopHost& host_;
  std::unique_ptr<acqlib::TDirectUpdates> direct_;
  acqlib::TLiveUpdates& updates_;
  std::unique_ptr<TMessageQueue> FMessageQueue;
  // The end of the pull under way and what became of it (after the
  // references it reaches the loop's parts through), and its side the loop
  // tells what happened.
  TEndNews* FNews = nullptr;
  TRecordingEnd FEnd{*this, FNews};
};

// Why a save kept nothing, for the operator: the run's folder and the
// system's reason for the errno `error`.
std::string SaveFailureText(const std::string& path, int error);
// What a run kept in part lacks (TMakeRun::saveLacks), in words: the
// channels by the names the run's channel list gives them.
std::string SaveLacksText(const std::string& lacks, const TMakeRun& run);

// "mm:ss" of an elapsed time in milliseconds; whole hours are dropped.
std::string RunTimerText(std::uint32_t elapsedMs);

}  // namespace talmik7::runloop
