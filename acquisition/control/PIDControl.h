// The brake's PID controller: turns a measured value and its target into a
// demand between 0 and 100 %.
//
// It has no notion of time: one Compute is one step, at the rate of the
// live updates. The owner writes input, setPoint and the gains before each
// step. Both forms change the output by an increment per step and clamp
// the sum, so the output never leaves 0..100.
#pragma once

#include <cstdint>
#include <vector>

namespace talmik7 {

class PIDControl {
 public:
  static constexpr double kMinOutput = 0.0;
  static constexpr double kMaxOutput = 100.0;
  static constexpr std::int32_t kWindowedForm = 1;  // any other form value: incremental

  PIDControl() = default;

  // A key other than the kept one (the controlled channel changed) resets
  // the controller; the key is kept either way.
  void SetKey(std::int32_t newKey);
  // Output 0, no error history, no window, and one step that only clamps
  // and takes the input as the previous input (so the next derivative sees
  // no jump). Gains, set point, input, key, form and integral limit stay.
  void Reset();
  // One step; returns the new output.
  double Compute();

  std::int32_t key = 0;
  std::int32_t form = 0;
  double previousInput = 0.0;
  double e1 = 0.0, e2 = 0.0, e3 = 0.0;  // errors of the last three steps, newest first (incremental form)
  std::vector<float> window;            // errors of the windowed form, a ring; empty: no window
  std::int32_t windowLength = 0;        // size the window is made with; 0: no window
  std::int32_t windowPosition = 0;      // next entry of the ring to write
  std::int32_t integralLimit = 25;      // upper bound of the windowed form's integral term
  std::int16_t skipCount = 1;           // coming steps that leave the output unchanged
  double output = 0.0;
  double input = 0.0;
  double setPoint = 0.0;
  double P = 1.0;
  double I = 0.0;
  double D = 0.0;
};

}  // namespace talmik7
