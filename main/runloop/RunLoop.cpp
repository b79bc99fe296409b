#include "runloop/RunLoop.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <utility>

#include "Graphinfo.h"
#include "Makeruninfo.h"
#include "Resource.h"

namespace talmik7::runloop {

namespace {

// Results of UpdateGauges (low byte).
constexpr int kSampleButton = 1;
constexpr int kCommunicationLost = 2;

}  // namespace

std::string RunTimerText(std::uint32_t elapsedMs) {
  const std::uint32_t seconds = elapsedMs / 1000;
  char text[8];
  std::snprintf(text, sizeof text, "%02u:%02u", (seconds / 60) % 60, seconds % 60);
  return text;
}

TRunLoop::TRunLoop(TMakeRun& run, acqlib::TAcqLibrary& library, platform::Clock& clock, TKeyLatch& keys,
                   TRunLoopHost& host)
    : run_(run),
      clock_(clock),
      keys_(keys),
      host_(host),
      direct_(std::make_unique<acqlib::TDirectUpdates>(library)),
      updates_(*direct_) {}

TRunLoop::TRunLoop(TMakeRun& run, acqlib::TAcqLibrary&, platform::Clock& clock, TKeyLatch& keys, TRunLoopHost& host,
                   acqlib::TLiveUpdates& updates)
    : run_(run), clock_(clock), keys_(keys), host_(host), updates_(updates) {}

TRunLoop::~TRunLoop() = default;

void TRunLoop::RunLoop() {
  const bool active = host_.MainWindowActive() || (host_.GraphWindowOpen() && host_.GraphWindowActive()) ||
                      (host_.MessageFormOpen() && host_.MessageFormActive());
  const bool skip = !active && !FTickFinished;
  FTickFinished = false;
  if (!FConnected || skip) return;
  struct Finished {
    bool& flag;
    ~Finished() { flag = true; }
  } finished{FTickFinished};
  Tick();
}

void TRunLoop::Tick() {
  if (run_.plugFiring <= 0) run_.plugFiring = 720;
  if (FRunState == Saving || FRunState == Starting || FRearming) {
    // No update runs while the run is begun or ended (fetched and saved) or
    // the box re-armed: the tick takes the job's result when it has come.
    if (FRunState == Saving) {
      StepSaving();
    } else if (FRunState == Starting) {
      StepStarting();
    } else {
      StepRearm();
    }
    if (FRunState != Saving && FRunState != Starting && !FRearming && FRunState != Stopped && FConnected)
      updates_.StartUpdate(run_);
    return;
  }
  // Not armed yet: the loop waits for the re-arm it started with.
  if (FRunState == Stopped) return;
  // While the loop runs, an update is always under way or waiting: each tick
  // ends by starting the next from the record as the tick left it.
  struct NextUpdate {
    TRunLoop& loop;
    ~NextUpdate() {
      if (loop.FConnected && loop.FRunState != Stopped && loop.FRunState != Saving && loop.FRunState != Starting &&
          !loop.FRearming)
        loop.updates_.StartUpdate(loop.run_);
    }
  } next{*this};
  std::uint16_t update = 0;
  if (!updates_.TakeUpdate(run_, update)) return;
  const int r = update & 0xFF;
  if (r == kCommunicationLost) {
    const bool cut = FRunState == Sampling;
    const std::string name = std::filesystem::path(run_.RunPath()).filename().string();
    StopLoop();
    if (cut && FNews->Outcome().kind == TRunOutcome::Discarded) {
      // Not the operator's choice: the box cut the pull, and wherever he
      // lands (a command he gave meanwhile asked to save it) he is told why
      // there is none.
      const std::string why = StrId(2429, "The run was not saved: the dyno electronics stopped answering during it.");
      Over(TRunOutcome::NotSaved, why, name + ": " + why);
    }
    LoseLink(cut ? FNews->Outcome().text : std::string());
    return;
  }
  if (r == 0 && (update & live::kOutOfStep)) {
    // The box answered late and answers again: the update carried no
    // reading, so nothing is acted on; a run under way goes on.
    UpdateRunTimer(FRunStartTime);
    return;
  }
  // The library was polled; a set-up dialog owns the dyno until it closes.
  if (host_.SetupDialogOpen()) return;

  UpdateRunTimer(FRunStartTime);
  const bool keys = !FInMenu && host_.MainWindowHasFocus();
  CheckResetKey(keys);
  UpdateLoadControlInputs(keys);
  HandleNavigationKeys(keys, run_.ledButtons & 0x0F);
  UpdateBrakeInputs(keys);
  UpdateAutoStartStop();
  if (host_.ActionChecked(TRunAction::CycleTest)) host_.CycleTestStep();
  if (host_.ActionChecked(TRunAction::LoadFile)) host_.LoadFileStep();

  if (FRunState < Armed || FRunState > Starting) FRunState = ShowingMessages;
  switch (FRunState) {
    case Armed:
      StepArmed(r, keys);
      break;
    case Sampling:
      StepSampling(r, keys);
      break;
    case ShowingResult:
      StepShowingResult(r);
      break;
    case ShowingMessages:
      StepShowingMessages(r);
      break;
    case HardStop:
      StepHardStop(r);
      break;
    default:
      break;
  }
  // A nested tick may have stopped the loop while a window was shown.
  if (FRunState == Stopped || !FConnected) return;

  const TMakeRun copy(run_);
  host_.RefreshGauges(copy);
}

void TRunLoop::LoseLink(const std::string& cutText) {
  run_.status &= static_cast<std::uint16_t>(~TMakeRun::kStatusEBrakeDeclared);
  SetConnected(false);
  host_.SetConnectedState(false);
  if (!FNoConnectRetry) host_.EnableConnectTimer();
  // Said in the message bar, not in a box the shop must close: the
  // connect timer brings the screen back when the box answers again.
  SetMessageText(clWhite, clRed,
                 StrId(538, "Dive Electronics is not responding.") + (cutText.empty() ? "" : "  " + cutText),
                 kMessageBar);
}

void TRunLoop::ShowAlarmOrIdle() {
  std::string alarm;
  if (CheckAlarms(alarm) == 3) {
    SetMessageText(clBlack, clRed, alarm, kMessageBar);
  } else {
    SetMessageText(clBlack, clYellow, StrId(401, "Clear Area Behind Dive!"), kMessageBar);
  }
}

void TRunLoop::Queue(const std::string& text) {
  if (FMessageQueue) FMessageQueue->Push(text);
}

void TRunLoop::StepArmed(int r, bool keys) {
  if (run_.status & TMakeRun::kStatusOverSpeed) {
    FRunState = HardStop;
    return;
  }
  ShowAlarmOrIdle();
  // The program closes, or the screen is being left: no run starts.
  if (FClosing || FEnd.Leaving()) return;
  if (keys && keys_.Pressed(TKey::Escape)) {
    host_.ShowGraphScreen();
    return;
  }
  const bool startWanted = r == kSampleButton || (keys && keys_.Pressed(TKey::Enter)) || FAutoStart ||
                           host_.ActionChecked(TRunAction::Sample);
  if (!startWanted) return;

  std::string alarm;
  if (CheckAlarms(alarm) == 3) {
    Queue(alarm);
    FRunState = ShowingMessages;
    host_.SetActionChecked(TRunAction::Sample, false);
    return;
  }
  if (EmergencyBrakeEngaged()) {
    Queue(StrId(402, "Emergency brake on!"));
    FRunState = ShowingMessages;
    host_.SetActionChecked(TRunAction::Sample, false);
    return;
  }
  if (StartSampling() == 0) {
    SetMessageText(clBlack, clRed, StrId(403, "Error starting run!"), kMessageBar);
    Queue(StrId(403, "Error starting run!"));
    FRunState = ShowingMessages;
    host_.SetActionChecked(TRunAction::Sample, false);
  }
}

void TRunLoop::StepSampling(int r, bool keys) {
  FResultAfterMessages = false;
  NoteDroppedSources();
  // The stop taken as it was pressed; its press is spent with it.
  const TKey stopKey = FNews->TakeStop();
  if (stopKey != TKey::Count) keys_.Pressed(stopKey);
  // With a stop taken the bar already says what the key does.
  if (stopKey == TKey::Count) {
    if (run_.flags & TMakeRun::kFlagLoadControlOn) {
      host_.ShowLoadTestStatus();
    } else if (const std::string silent = DroppedSourcesText(StrId(2427, "stopped answering."), true);
               !silent.empty()) {
      // The run goes on without the source while it is silent; the operator
      // sees which (the lamp and the timer say that it samples).
      SetMessageText(clBlack, clYellow, silent, kMessageBar);
    } else {
      SetMessageText(clBlack, clLime, StrId(407, "Sampling..."), kMessageBar);
    }
  }
  if (run_.status & TMakeRun::kStatusOverSpeed) {
    EndSampling(false, TEndCause::OverSpeed);
    return;
  }
  std::string alarm;
  if (CheckAlarms(alarm) == 3) {
    EndSampling(true, TEndCause::Alarm, alarm);
    return;
  }
  // A stop taken stands: no later key reads in this tick.
  const bool listen = keys && stopKey == TKey::Count;
  if (stopKey == TKey::Escape || (listen && keys_.Pressed(TKey::Escape))) {
    // Armed again once the box has ended the run ("Error ending run!" for
    // a run too short to have been one).
    EndSampling(false);
    return;
  }
  const bool stopWanted = stopKey == TKey::Enter || r == kSampleButton || EmergencyBrakeEngaged() ||
                          (listen && keys_.Pressed(TKey::Enter)) || FAutoStop ||
                          !host_.ActionChecked(TRunAction::Sample);
  if (!stopWanted) return;
  EndSampling(true, TEndCause::Stop);
}

void TRunLoop::StepShowingResult(int r) {
  if (run_.status & TMakeRun::kStatusOverSpeed) {
    if (host_.GraphWindowOpen()) host_.CloseGraphWindow();
    FRunState = HardStop;
    return;
  }
  // The program closes (no window over its question), or the screen is
  // being left (the run reaches the graph as the loop stops).
  if (FClosing || FEnd.Leaving()) return;
  if (FAutoStart && !FAutoStop) {
    // The control channel started a pull (the driver, who cannot close the
    // window from the car, pulls again): the result gives way, its runs go
    // into the graph, and the pull is recorded as from the armed screen.
    if (host_.GraphWindowOpen()) {
      host_.CloseGraphWindow();
    } else {
      GraphUnshownResult();
    }
    FRunState = Armed;
    StepArmed(r, false);
    return;
  }
  if (!host_.GraphWindowOpen()) {
    host_.ShowMakeRunGraph(FLastRunPath);
    // A window still open (being made, or shown without a loop of its own)
    // arms the loop as it closes; ticks inside a modal one may have moved
    // on (hard stop, lost link).
    if (FRunState == ShowingResult && !host_.GraphWindowOpen()) FRunState = Armed;
    return;
  }
  if (r == kSampleButton) host_.CloseGraphWindow();
}

void TRunLoop::GraphWindowClosed() {
  if (FRunState == ShowingResult) FRunState = Armed;
}

void TRunLoop::StepShowingMessages(int r) {
  if (run_.status & TMakeRun::kStatusOverSpeed) {
    if (host_.MessageFormOpen()) host_.CloseMessageForm();
    if (FMessageQueue) {
      while (!FMessageQueue->IsEmpty()) FMessageQueue->Pop();
    }
    FRunState = HardStop;
    return;
  }
  ShowAlarmOrIdle();
  const bool formOpen = host_.MessageFormOpen();
  const bool queueEmpty = !FMessageQueue || FMessageQueue->IsEmpty();
  if (!formOpen && queueEmpty) {
    if (FResultAfterMessages) {
      FResultAfterMessages = false;
      FRunState = ShowingResult;
    } else {
      FRunState = Armed;
    }
    return;
  }
  if (formOpen) {
    if (r == kSampleButton) host_.CloseMessageForm();
    return;
  }
  if (FClosing || FEnd.Leaving()) return;
  ShowNextMessage(FMessageQueue->Pop());
}

void TRunLoop::ShowNextMessage(const std::string& text) { host_.ShowMessageForm(text); }

void TRunLoop::StepHardStop(int r) {
  if (host_.MessageFormOpen() && r == kSampleButton) host_.CloseMessageForm();
  if (run_.status & TMakeRun::kStatusOverSpeed) {
    // The message bar shows the alarm while it lasts; its window opens once per crossing.
    SetMessageText(clBlack, clRed, StrId(412, "Max design speed!"), kMessageBar);
    if (!FOverSpeedShown && !host_.MessageFormOpen() && !FClosing && !FEnd.Leaving()) {
      ShowNextMessage(StrId(412, "Max design speed!"));
      FOverSpeedShown = true;
    }
    return;
  }
  FOverSpeedShown = false;
  if (host_.MessageFormOpen()) host_.CloseMessageForm();
  FRunState = Armed;
}

void TRunLoop::StartRunLoop() {
  if (host_.RunLoopTimerEnabled()) return;
  host_.SetRunLoopTimerEnabled(true);
  FMessageQueue = std::make_unique<TMessageQueue>();
  SetMessageText(clBlack, clBtnFace, "00:00", kTimerBar);
  // With the box being re-armed (a connection's set-up), the ticks take the
  // re-arm first: no run starts from a set-up the box has not taken.
  if (Rearming()) {
    FArmWhenRearmed = true;
    return;
  }
  Arm();
}

void TRunLoop::Arm() {
  FArmWhenRearmed = false;
  FEndShown = false;
  FRunState = Armed;
  // Presses made before the loop listened are not acted on.
  FlushKeyStates();
  // The first tick finds its update made.
  if (FConnected) updates_.StartUpdate(run_);
}

void TRunLoop::SetConnected(bool up) {
  // The link taken down under a pull: the loop's own stop ends it, as when
  // the box is lost.
  if (!up && Pull() != TPull::None) StopLoop();
  FConnected = up;
}

bool TRunLoop::StopRunLoop() {
  if (Pull() != TPull::None) return false;
  StopLoop();
  return true;
}

void TRunLoop::StopLoop() {
  host_.SetRunLoopTimerEnabled(false);
  FArmWhenRearmed = false;
  FStopping = true;
  // A begin under way is answered first; a run being saved is kept: the
  // save completes first. A re-arm under way is taken; one only wanted is
  // not made.
  FinishStarting();
  FinishSaving();
  FinishRearm();
  // The update under way ends before anything else is asked of the library;
  // what it saw is not acted on after the loop stopped.
  updates_.Drop();
  if (FRunState != Stopped) {
    SetMessageText(clBlack, clBtnFace, "00:00", kTimerBar);
    host_.DisableSetPointControls();
    if (FConnected) {
      // A run saved whose result window was not made yet.
      bool resultOwed = false;
      switch (FRunState) {
        case Armed:
          // The bar keeps what became of a pull just ended for the stop.
          if (!std::exchange(FEndShown, false)) SetMessageText(clBlack, clBtnFace, "", kMessageBar);
          break;
        case Sampling: {
          // The loop stops here: the box's answer is waited for. A stop
          // the operator pressed that no tick has acted on yet stands:
          // Enter keeps the run.
          EndAndWait();
          resultOwed = FRunState == ShowingResult || FResultAfterMessages;
          break;
        }
        case ShowingResult:
          if (host_.GraphWindowOpen()) {
            host_.CloseGraphWindow();
          } else {
            resultOwed = true;
          }
          break;
        case ShowingMessages:
        case HardStop:
          if (host_.MessageFormOpen()) host_.CloseMessageForm();
          resultOwed = FRunState == ShowingMessages && FResultAfterMessages;
          break;
        default:
          break;
      }
      FResultAfterMessages = false;
      // A program that closes has no graph to show it in.
      if (resultOwed && !FClosing) GraphUnshownResult();
    }
  }
  FMessageQueue.reset();
  FRunState = Stopped;
  FStopping = false;
  // No run is left to end: whatever waited for one goes on.
  FNews->LoopStopped();
}

void TRunLoop::GraphUnshownResult() {
  if (FLastRunPath.empty()) return;
  host_.GraphSavedRun(FLastRunPath);
}

void TRunLoop::KeyPressed(TKey key) {
  // Only a press the tick itself would listen to; the owner of the end
  // takes it (a stop already taken stays the one taken).
  if (FInMenu || !host_.MainWindowHasFocus()) return;
  FNews->StopPressed(key);
}

void TRunLoop::FlushKeyStates() {
  for (TKey key : {TKey::Right, TKey::Tab, TKey::Left, TKey::Up, TKey::Down, TKey::PageDown, TKey::PageUp, TKey::Escape,
                   TKey::Space, TKey::B, TKey::Enter, TKey::D, TKey::Ctrl, TKey::L, TKey::F5}) {
    keys_.Pressed(key);
  }
}

int TRunLoop::CheckAlarms(std::string& text) const {
  const auto overTireSpeed = [this](ChannelId id) {
    const std::int32_t i = run_.FindChannel(id);
    return i >= 0 && run_.channelIndex[static_cast<std::size_t>(i)]->value > run_.tireSpeedRating;
  };
  if (run_.status & TMakeRun::kStatusTooCold) {
    text = StrId(415, "Dive too cold!");
  } else if (overTireSpeed(ChannelType::Speed) || overTireSpeed(ChannelType::SecondDrumSpeed)) {
    text = StrId(410, "Max tire speed!");
  } else if (run_.status & TMakeRun::kStatusLowAir) {
    text = StrId(416, "Low air pressure!");
  } else if (run_.status & TMakeRun::kStatusMaxBrakeTemp) {
    text = StrId(417, "Max brake temperature!");
  } else if (run_.status & TMakeRun::kStatusMaxSpeedDiff) {
    text = StrId(422, "Max Speed Differential!");
  } else {
    return 0;
  }
  return 3;
}

bool TRunLoop::EmergencyBrakeEngaged() const {
  return (run_.status & TMakeRun::kStatusEBrakeDeclared) &&
         ((run_.flags & TMakeRun::kFlagEBrakeRequest) || (run_.status & TMakeRun::kStatusEBrakeEngaged));
}

int TRunLoop::StartSampling() {
  FStartFailure.clear();
  if (!FConnected) return 0;
  FNews->Began();
  host_.SetActionChecked(TRunAction::Sample, true);
  host_.SetActionAllowed(TRunAction::MakeRun, false);
  host_.SetActionAllowed(TRunAction::EndRun, true);
  host_.SetEditMode(false);
  host_.SetActionAllowed(TRunAction::EditMode, false);
  // The run's set-up stays as it is while it is recorded.
  host_.SetActionAllowed(TRunAction::ConfigRun, false);
  if (host_.ActionChecked(TRunAction::LoadControlOff) && (run_.flags & TMakeRun::kFlagLoadControlOn)) {
    host_.LoadActionExecute();
  }
  // Sources silent already are not in the run from its start; those that
  // stop answering during it are named.
  FSilentAtStart = run_.silentSources;
  FDroppedSources.clear();
  // The box's answer to the begin is waited for on the acquisition thread;
  // the bar says what the screen waits for.
  FRunState = Starting;
  SetMessageText(clBlack, clLime, StrId(2446, "Starting the run..."), kMessageBar);
  updates_.StartRunEnd(run_, acqlib::TRunEnd{.begin = true, .end = false, .save = false});
  StepStarting();
  return 1;
}

void TRunLoop::StepStarting() {
  acqlib::TRunEndResult result;
  if (FRunState == Starting && updates_.TakeRunEnd(run_, result)) BeginDone(result.began);
}

void TRunLoop::BoxJobAnswered() {
  if (FRunState != Starting || !FConnected) return;
  StepStarting();
  // As the tick that took it would: the pull's first update.
  if (FRunState != Starting && FRunState != Saving && FRunState != Stopped && !FRearming && FConnected)
    updates_.StartUpdate(run_);
}

void TRunLoop::FinishStarting() {
  if (FRunState != Starting) return;
  updates_.WaitRunEnd();
  acqlib::TRunEndResult result;
  // A begin never answered counts as not taken.
  BeginDone(updates_.TakeRunEnd(run_, result) && result.began);
}

void TRunLoop::BeginDone(bool began) {
  if (!began) {
    // The box did not answer the begin: nothing is recorded, and the screen
    // says so before the operator drives a pull for nothing.
    host_.SetActionAllowed(TRunAction::MakeRun, true);
    host_.SetActionAllowed(TRunAction::EndRun, false);
    host_.SetActionAllowed(TRunAction::EditMode, true);
    host_.SetActionAllowed(TRunAction::ConfigRun, true);
    FStartFailure = StrId(2461, "The dyno electronics did not answer the start: nothing is being recorded.");
    FNews->TakeStop();
    // Told at once in the bar, and why in the message window.
    SetMessageText(clBlack, clRed, StrId(403, "Error starting run!"), kMessageBar);
    Queue(StrId(403, "Error starting run!") + "  " + FStartFailure);
    FRunState = ShowingMessages;
    host_.SetActionChecked(TRunAction::Sample, false);
    // A stop that waited for the begin has nothing to end: what waited for
    // it goes on, and a screen left meanwhile says why nothing was recorded.
    Over(TRunOutcome::NotSaved, StrId(403, "Error starting run!") + "  " + FStartFailure);
    return;
  }
  FRunState = Sampling;
  FRunStartTime = clock_.TickCount();
  // A stop pressed meanwhile says it itself.
  if (FNews->PendingStop() == TKey::Count) SetMessageText(clBlack, clLime, StrId(407, "Sampling..."), kMessageBar);
  host_.SetLamp(TRunLamp::Sampling, true);
}

void TRunLoop::NoteDroppedSources() {
  for (const std::string& name : run_.silentSources) {
    const auto known = [&name](const std::vector<std::string>& names) {
      return std::find(names.begin(), names.end(), name) != names.end();
    };
    if (known(FSilentAtStart) || known(FDroppedSources)) continue;
    FDroppedSources.push_back(name);
    emit host_.News().SourceDropped(name);
  }
}

std::string TRunLoop::DroppedSourcesText(const std::string& what, bool silentNow) const {
  std::string names;
  for (const std::string& name : FDroppedSources)
    if (!silentNow || std::find(run_.silentSources.begin(), run_.silentSources.end(), name) != run_.silentSources.end())
      names += (names.empty() ? "" : ", ") + name;
  return names.empty() ? names : names + " " + what;
}

void TRunLoop::BuildLoadTestSummary() {
  std::optional<TLoadTestTable> table;
  if ((run_.flags & TMakeRun::kFlagLoadTest) && host_.ActionChecked(TRunAction::CycleTest)) {
    table = host_.CycleTestTable();
  }
  if (!table) {
    run_.ClearLoadTest();
    return;
  }
  const std::size_t count = table->points.size();
  // Points the test got through; a step of 0 means all of them.
  const double passed = FCycleElapsed / table->xStep;
  std::size_t points = 0;
  if (!std::isnan(passed) && passed > 0.0) {
    points = passed >= static_cast<double>(count) ? count : static_cast<std::size_t>(passed);
  }
  points = std::min<std::size_t>(points, 0xFFFF);
  const double scale = table->yChannelId == ChannelType::RPM ? 0.001 : 1.0;
  for (std::size_t i = 0; i < points; ++i) {
    run_.loadTestTargets.push_back(static_cast<float>(table->points[i].second * scale));
    const double duration = i + 1 < count ? table->points[i + 1].first - table->points[i].first : 0.0;
    run_.loadTestDurations.push_back(static_cast<float>(duration));
  }
  run_.loadTestTolerance = static_cast<float>(table->tolerance * scale);
  run_.loadTestSetting = static_cast<float>(table->auxSetting);
}

void TRunLoop::UpdateRunTimer(std::uint32_t startTick) {
  if (FRunState != Sampling) return;
  SetMessageText(clBlack, clBtnFace, RunTimerText(clock_.TickCount() - startTick), kTimerBar);
}

void TRunLoop::SetMessageText(TColor textColor, TColor backColor, const std::string& text, int panel) {
  if (panel == kMessageBar) {
    FMessageBackColor = backColor;
    host_.SetBarText(kMessageBar, text, textColor, backColor);
  } else if (panel == kTimerBar) {
    FTimerBackColor = backColor;
    host_.SetBarText(kTimerBar, " " + text, textColor, backColor);
  }
}

void TRunLoop::Later(std::function<void()> step) {
  ++FScreenSteps;
  host_.Later([this, step = std::move(step)] {
    --FScreenSteps;
    step();
  });
}

}  // namespace talmik7::runloop
