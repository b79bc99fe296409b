// Re-arming the box (after a run, on F5, after a connection and after
// set-up changes): a job on the acquisition thread whose result a later tick
// takes, so the screen never waits for the box's answer. The loop does not
// count as armed before the re-arm it started with has been taken.
#include <utility>

#include "Makeruninfo.h"
#include "runloop/RunLoop.h"

namespace talmik7::runloop {

void TRunLoop::ResetRunState() {
  if (!FConnected) return;
  if (run_.plugFiring <= 0) run_.plugFiring = 720;
  if (FRearming || FRunState == Saving) {
    FRearmWanted = true;
    return;
  }
  StartRearm();
}

void TRunLoop::StartRearm() {
  FRearmWanted = false;
  FRearming = true;
  updates_.StartRunEnd(run_, acqlib::TRunEnd{.end = false, .save = false, .minSamples = 0, .reset = true});
  // Taken at once when it completed at once (the update made in the tick).
  StepRearm();
}

void TRunLoop::StepRearm() {
  acqlib::TRunEndResult result;
  if (!FRearming || !updates_.TakeRunEnd(run_, result)) return;
  FRearming = false;
  RearmDone();
}

void TRunLoop::RearmDone() {
  if (!FConnected) {
    DropRearmSteps();
    return;
  }
  if (FRearmWanted) {
    StartRearm();
    return;
  }
  AfterRearm();
  for (std::function<void()>& step : std::exchange(FWhenRearmed, {})) step();
  // A step may have asked for another re-arm (the run set-up after a
  // connection): the loop arms once that one is taken too.
  if (Rearming() || !FConnected) return;
  if (FArmWhenRearmed) {
    Arm();
  } else if (!FStopping && FRunState != Stopped && FRunState != Saving) {
    // The next tick finds its update made, also after a re-arm taken
    // outside the ticks (a set-up dialog's).
    updates_.StartUpdate(run_);
  }
}

void TRunLoop::WhenRearmed(std::function<void()> step) {
  if (!Rearming()) {
    step();
    return;
  }
  FWhenRearmed.push_back(std::move(step));
}

void TRunLoop::DropRearmSteps() {
  FRearmWanted = false;
  FSetUpHold = 0;
  FWhenRearmed.clear();
}

void TRunLoop::RearmNow() {
  FinishSaving();
  ResetRunState();
  // Each pass takes one re-arm; another follows only when one was asked
  // for meanwhile.
  constexpr int kMostRearms = 8;
  for (int i = 0; FRearming && i < kMostRearms; ++i) {
    updates_.WaitRunEnd();
    StepRearm();
  }
}

std::uint64_t TRunLoop::HoldForSetUp() {
  FSetUpHold = ++FSetUpHolds;
  return FSetUpHold;
}

bool TRunLoop::EndSetUpHold(std::uint64_t hold) {
  if (hold == 0 || hold != FSetUpHold) return false;
  FSetUpHold = 0;
  return FConnected;
}

void TRunLoop::FinishRearm() {
  DropRearmSteps();
  while (FRearming) {
    updates_.WaitRunEnd();
    acqlib::TRunEndResult result;
    FRearming = false;
    if (updates_.TakeRunEnd(run_, result)) RearmDone();
  }
}

void TRunLoop::ForgetRearm() {
  DropRearmSteps();
  FRearming = false;
}

void TRunLoop::AfterRearm() {
  HoldOffAutoStartStop();
  host_.AfterResetRun();
}

void TRunLoop::HoldOffAutoStartStop() {
  if (host_.ActionChecked(TRunAction::ControlRun)) FAutoHoldOff = kAutoHoldOffTicks;
}

}  // namespace talmik7::runloop
