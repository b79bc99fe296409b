// libKavrin32.so: the exports. Each one is an edge no exception crosses: a
// failure inside ends as the export's failure result.
#include "Kavrin32.h"

#include <algorithm>

#include "AcqSystem.h"
#include "ExportGuard.h"
#include "dyno/Calibrate.h"
#include "dyno/CardCheck.h"
#include "dyno/Dive.h"
#include "dyno/LibraryState.h"
#include "dyno/LiveUpdate.h"
#include "dyno/ResetRun.h"
#include "dyno/SaveRun.h"
#include "dyno/controls/Controls.h"
#include "framework/AcqText.h"

namespace {

using namespace talmik7;

// Runs `work` inside the export guard; an exception gives `failed`.
template <class R, class F>
R Guarded(R failed, F&& work) {
  return GuardExport(failed, [&]() -> R {
    // The options of the brake logic are read on the library's first use.
    static const bool attached = [] {
      ReadBrakeOptions(State().brakeOptions);
      return true;
    }();
    (void)attached;
    return work();
  });
}

}  // namespace

extern "C" {

std::uint16_t CardCheck(TMakeRun* run) {
  return Guarded<std::uint16_t>(cardcheck::kNoAnswer, [&]() -> std::uint16_t {
    try {
      return CheckHardware(run);
    } catch (...) {
      // A failed attempt: nothing stays connected, the caller polls again.
      Disconnect();
      throw;
    }
  });
}

std::uint16_t ResetRun(TMakeRun* run) {
  return Guarded<std::uint16_t>(resetrun::kNotConnected, [&] { return PrepareRun(run); });
}

void BeginRun(TMakeRun* run) {
  Guarded<int>(0, [&] {
    StartRun(run);
    return 0;
  });
}

std::uint16_t UpdateGauges(TMakeRun* run) {
  return Guarded<std::uint16_t>(live::kNoAnswer, [&] { return LiveUpdateGauges(run); });
}

std::uint32_t EndRun(TMakeRun* run) {
  return Guarded<std::uint32_t>(0, [&] { return StopRun(run); });
}

std::uint8_t SaveData(TMakeRun* run) {
  return Guarded<std::uint8_t>(saverun::kFailed, [&] { return SaveRunData(run); });
}

double Calibrate(std::uint32_t operation, double value, std::int32_t moduleIndex) {
  return Guarded<double>(
      0.0, [&] { return CalibrateTorqueCell(operation, value, static_cast<std::uint32_t>(moduleIndex)); });
}

std::uint16_t SetStrCallBack(TStrCallBack callback) {
  SetAcqTextCallback(callback);
  return callback ? 0 : kNullStrCallBack;
}

std::int32_t Detach() {
  return Guarded<std::int32_t>(0, [] {
    KavrinState& s = State();
    if (s.connected && s.dive) {
      for (AcqSystem* system : s.dive->Systems())
        if (system && system->GetSystem()) system->GetSystem()->Shutdown();
      if (CtlDyn* brake = BrakeControl()) {
        brake->ReadWordSelect(false);
        brake->SetIndicator7('R');
        brake->SwitchOutput8(false);
      }
    }
    Disconnect();
    s.live.integralWindow.clear();
    s.live.integralWindow.shrink_to_fit();
    s.settleCountdown = 0;
    return 0;
  });
}

const char* Wersion() { return kAcqLibraryVersion; }
}
