/*
 * Runs one calibration operation on a torque module's control and keeps the results in the
 * registry, under names that end in the module's channel id. Start, status and stop only talk to
 * the control. The other operations build on each other's stored values: a span is worked out from
 * the stored mass and zero, so both must be stored before it. A failure returns 0.0, which the
 * caller cannot tell from a stored mass of zero.
 */
#include "dyno/Calibrate.h"

#include <string>

#include "Registry.h"
#include "dyno/Dive.h"
#include "dyno/LibraryState.h"
#include "dyno/ResetRun.h"
#include "dyno/controls/Controls.h"

namespace talmik7 {

using namespace calibrate;

double CalibrateTorqueCell(std::uint32_t operation, double value, std::uint32_t moduleIndex) {
  KavrinState& s = State();
  if (!s.dive || s.torqueList.empty()) return 0.0;
  // Only the low byte counts, and an index past the list takes the last module: with two modules,
  // 0x105 becomes 5 and then 1.
  std::size_t m = moduleIndex & 0xFF;
  if (m >= s.torqueList.size()) m = s.torqueList.size() - 1;
  const ModuleEntry& entry = s.torqueList[m];
  const std::string id =
      std::to_string(ChannelType::Make(ChannelType::MeasuredTorque, static_cast<std::uint32_t>(m)).Value());
  Knob* knob = s.dive->ControlAt(entry.control);
  WrapTrq* control = knob ? dynamic_cast<WrapTrq*>(knob->held()) : nullptr;
  if (!control) return 0.0;
  // A new group of exchanges: a line an update left unsettled is resynced
  // before the first bus command.
  s.dive->cpu().ClearOutOfStep();

  switch (operation) {
    case kStart:
      control->StartCalibration();
      return 0.0;
    case kStatus:
      return control->CalibrationStatus() ? 1.0 : 0.0;
    case kStop:
      control->StopCalibration();
      return 0.0;
    case kSpan:
    case kZero:
    case kReadMass:
    case kStoreMass:
      break;
    default:
      return 0.0;
  }

  platform::Registry reg(platform::Hive::LocalMachine);
  if (!reg.OpenKey(resetrun::kCalibrationKey, true)) return 0.0;
  double result = 0.0;
  switch (operation) {
    case kSpan: {
      const auto zero = static_cast<std::uint16_t>(reg.ReadInteger("Calib" + id, 0));
      const double mass = reg.ReadFloat("Mass" + id, 0.0);
      const double span = reg.ReadFloat("Coefs1" + id, 0.0);
      const double newSpan = control->SpanCoefficient(mass, s.dive->Value(entry.measure), zero, span);
      reg.WriteFloat("Coefs1" + id, newSpan);
      // The offset depends on both span and zero, so it is written again whenever either of them
      // changes.
      reg.WriteFloat("Coefs0" + id, control->OffsetCoefficient(newSpan, zero));
      break;
    }
    case kZero: {
      const std::uint16_t zero = control->ReadZero();
      reg.WriteInteger("Calib" + id, zero);
      reg.WriteFloat("Coefs0" + id, control->OffsetCoefficient(reg.ReadFloat("Coefs1" + id, 0.0), zero));
      break;
    }
    case kReadMass:
      result = reg.ReadFloat("Mass" + id, 0.0);
      break;
    case kStoreMass:
      reg.WriteFloat("Mass" + id, value);
      break;
    default:
      break;
  }
  reg.CloseKey();
  return result;
}

}  // namespace talmik7
