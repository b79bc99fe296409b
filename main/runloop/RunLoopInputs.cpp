// The run loop's per-tick inputs: reset key, load control, gauge navigation
// and set-point steps, brake request, and the automatic start/stop machine.
//
// A key's press is cleared by reading it, and each "or" stops at the first
// key found pressed: a later key of the same test keeps its press for the
// next tick (Right and Tab in one tick move once now and once next tick).
#include "Graphinfo.h"
#include "Makeruninfo.h"
#include "runloop/RunLoop.h"

namespace talmik7::runloop {

void TRunLoop::CheckResetKey(bool keys) {
  if (keys && keys_.Pressed(TKey::F5)) ResetRunState();
}

void TRunLoop::UpdateLoadControlInputs(bool keys) {
  // Ctrl+L is not a load-control request: its L press is taken and dropped.
  if (keys && keys_.Down(TKey::Ctrl)) keys_.Pressed(TKey::L);
  if (run_.flags & TMakeRun::kFlagLoadControlAvailable) {
    if (keys && keys_.Down(TKey::Ctrl)) {
      if (keys_.Pressed(TKey::Space) && keys_.Down(TKey::Space)) run_.flags |= TMakeRun::kFlagLoadToggle;
    } else if (keys && !keys_.Down(TKey::Ctrl)) {
      if (keys_.Pressed(TKey::L)) run_.flags |= TMakeRun::kFlagLoadToggle;
    }
  }
  const bool mode = (run_.flags & TMakeRun::kFlagLoadControlAvailable) != 0;
  const bool on = (run_.flags & TMakeRun::kFlagLoadControlOn) != 0;
  host_.SetActionAllowed(TRunAction::Load, mode);
  host_.SetLamp(TRunLamp::LoadControl, on);
  if (host_.ActionChecked(TRunAction::Load) != on) host_.SetActionChecked(TRunAction::Load, on);

  if (!host_.SetPointGaugeOnPanel()) {
    if (host_.SetPointControlsEnabled()) host_.DisableSetPointControls();
    // "% Braking" is the set point when no set-point gauge is shown.
    const std::int32_t i = run_.FindChannel(ChannelType::Braking);
    if (i >= 0) {
      run_.setPointChannelId = ChannelType::Braking;
      run_.channelIndex[static_cast<std::size_t>(i)]->setPoint = 0.0;
    } else {
      run_.setPointChannelId = ChannelType::None;
    }
  }
}

void TRunLoop::HandleNavigationKeys(bool keys, std::uint32_t buttonCode) {
  const auto pressed = [&](TKey key) { return keys && keys_.Pressed(key); };
  if (pressed(TKey::Right) || pressed(TKey::Tab) || buttonCode == 4) host_.SetPointGaugeKey(TGaugeKey::Right);
  if (pressed(TKey::Left) || buttonCode == 5) host_.SetPointGaugeKey(TGaugeKey::Left);
  if (pressed(TKey::Up) || buttonCode == 8) host_.SetPointGaugeKey(TGaugeKey::Up);
  if (pressed(TKey::Down) || buttonCode == 6) host_.SetPointGaugeKey(TGaugeKey::Down);
  if (pressed(TKey::PageUp) || buttonCode == 7) host_.SetPointGaugeKey(TGaugeKey::PageUp);
  if (pressed(TKey::PageDown) || buttonCode == 1) host_.SetPointGaugeKey(TGaugeKey::PageDown);
}

void TRunLoop::UpdateBrakeInputs(bool keys) {
  if (run_.status & TMakeRun::kStatusEBrakeEngaged) {
    host_.SetLamp(TRunLamp::Brake, true);
    host_.SetActionChecked(TRunAction::EBrake, true);
    // Presses made while the hardware brake holds must not act later.
    keys_.Pressed(TKey::Space);
    keys_.Pressed(TKey::B);
    return;
  }
  if ((keys && keys_.Pressed(TKey::Space)) || (keys && keys_.Pressed(TKey::B))) {
    run_.flags ^= TMakeRun::kFlagEBrakeRequest;
  }
  const bool request = (run_.flags & TMakeRun::kFlagEBrakeRequest) != 0;
  host_.SetLamp(TRunLamp::Brake, request);
  if (host_.ActionChecked(TRunAction::EBrake) != request) host_.SetActionChecked(TRunAction::EBrake, request);
}

void TRunLoop::EBrakeActionExecute() {
  if (run_.status & TMakeRun::kStatusEBrakeEngaged) {
    host_.SetActionChecked(TRunAction::EBrake, true);
    host_.SetEBrakeButtonDown(true);
    return;
  }
  const bool on = !host_.ActionChecked(TRunAction::EBrake);
  host_.SetActionChecked(TRunAction::EBrake, on);
  if (on) {
    run_.flags |= TMakeRun::kFlagEBrakeRequest;
  } else {
    run_.flags &= static_cast<std::uint16_t>(~TMakeRun::kFlagEBrakeRequest);
  }
}

void TRunLoop::SampleActionExecute() {
  // No run starts while the last one is saved.
  if (FRunState == Saving) return;
  host_.SetActionChecked(TRunAction::Sample, !host_.ActionChecked(TRunAction::Sample));
}

void TRunLoop::ClearAutoFlags() { FAutoArmed = FAutoStart = FAutoStop = false; }

void TRunLoop::UpdateAutoStartStop() {
  if (!host_.ActionChecked(TRunAction::ControlRun)) {
    ClearAutoFlags();
    return;
  }
  if (FAutoHoldOff > 0) {
    --FAutoHoldOff;
    ClearAutoFlags();
    return;
  }
  const std::int32_t i = run_.FindChannel(FControlChannel);
  if (i < 0) {
    ClearAutoFlags();
    SetAutoStartStop(false);
    return;
  }
  const double v = run_.channelIndex[static_cast<std::size_t>(i)]->value;

  if (FRunState == Sampling) {
    FAutoArmed = FAutoStart = true;
    FAutoStop = false;
  } else if (FAutoArmed && FAutoStart) {
    // A start that did not lead to sampling: stop now so the last rule
    // below clears the machine in this same tick.
    FAutoStop = true;
  }

  // Rising values pass the start value upwards; falling ones downwards.
  const auto reachedStart = [&] { return FAutoRising ? v >= FControlStart : v <= FControlStart; };
  const auto beforeStart = [&] { return FAutoRising ? v < FControlStart : v > FControlStart; };
  const auto reachedStop = [&] { return FAutoRising ? v >= FControlStop : v <= FControlStop; };
  if (!FAutoArmed) {
    if (beforeStart()) {
      FAutoArmed = true;
      FAutoStart = FAutoStop = false;
    }
  } else if (!FAutoStart) {
    if (reachedStart()) {
      FAutoStart = true;
      FAutoStop = false;
    }
  } else if (!FAutoStop) {
    if (reachedStop()) FAutoStart = FAutoStop = true;
  } else {
    ClearAutoFlags();
  }
}

void TRunLoop::SetAutoStartStop(bool on) {
  host_.SetActionChecked(TRunAction::ControlRun, on);
  host_.SaveControlRunLimits();
  FAutoRising = FControlStart <= FControlStop;
  if (run_.FindChannel(FControlChannel) < 0) {
    host_.SetActionChecked(TRunAction::ControlRun, false);
    FControlChannel = ChannelType::None;
  }
  FAutoArmed = false;
}

}  // namespace talmik7::runloop
