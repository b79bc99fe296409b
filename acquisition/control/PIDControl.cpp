/*
 * Moves the brake demand by an increment per step, worked out from the error and the change of the
 * input, in one of two forms. The error history belongs to one measured channel, so a new key
 * clears it. After a reset the first step only records the input; the next one can move the
 * output.
 */
#include "control/PIDControl.h"

namespace talmik7 {

void PIDControl::SetKey(std::int32_t newKey) {
  if (newKey != key) Reset();
  key = newKey;
}

void PIDControl::Reset() {
  output = 0.0;
  previousInput = input;
  e1 = e2 = e3 = 0.0;
  skipCount = 1;
  window.clear();
  window.shrink_to_fit();
  windowLength = 0;
  windowPosition = 0;
}

double PIDControl::Compute() {
  if (skipCount > 0) {
    --skipCount;
  } else {
    const double e = setPoint - input;
    const double delta = input - previousInput;  // the derivative works on the input, not the error
    if (form != kWindowedForm) {
      const double sum = e + e1 + e2 + e3;
      // With P -0.23864, I 0 and a steady input 2 above the set point, e is -2 and the first such
      // step adds about 0.48.
      output += P * (e + I * sum + D * delta);
      e3 = e2;
      e2 = e1;
      e1 = e;
    } else {
      if (window.empty() && windowLength > 0) {
        window.assign(static_cast<std::size_t>(windowLength), 0.0f);
        windowPosition = 0;
      }
      double mean = 0.0;
      if (!window.empty()) {
        // The ring keeps the size it was made with, even if the owner
        // changes windowLength before the next reset.
        const auto size = static_cast<std::int32_t>(window.size());
        if (windowPosition < 0 || windowPosition >= size) windowPosition = 0;
        window[static_cast<std::size_t>(windowPosition)] = static_cast<float>(e);
        if (++windowPosition >= size) windowPosition = 0;
        double sum = 0.0;
        for (float v : window) sum += v;
        // Entries not yet written count as zero errors: a first error of 2 in a ring of 4 gives a
        // mean of 0.5.
        mean = sum / size;
      }
      const float p = static_cast<float>(e * P);
      float i = static_cast<float>(mean * I);
      const float d = static_cast<float>(delta * D);
      if (i > static_cast<float>(integralLimit)) i = static_cast<float>(integralLimit);
      output += static_cast<double>(p) + static_cast<double>(i) + static_cast<double>(d);
    }
  }
  if (output < kMinOutput) output = kMinOutput;
  if (output > kMaxOutput) output = kMaxOutput;
  previousInput = input;
  return output;
}

}  // namespace talmik7
