#include "Numbers.h"

#include <cmath>
#include <limits>

int Round(double x) {
  if (std::isnan(x)) return 0;
  const double t = std::trunc(x > 0 ? x + 0.5 : x - 0.5);
  if (t >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (t <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(t);
}

namespace {

double RoundWithHalf(double value, double step, double half) {
  if (!(step > 0) || !std::isfinite(step)) return value;
  const double q = value / step;
  const double base = std::floor(q);
  const double lower = base * step;
  return half >= q - base ? lower : lower + step;
}

}  // namespace

double RoundNumber(double value, double step) { return RoundWithHalf(value, step, step * 0.5); }

double RoundNearest(double value, double step) { return RoundWithHalf(value, step, 0.5); }

int CompareFloat(double a, double b) {
  const float fa = static_cast<float>(a);
  const float fb = static_cast<float>(b);
  if (fa == 0.0f) return fb == 0.0f ? 1 : 0;
  return std::fabs(static_cast<double>(fa) - fb) / std::fabs(static_cast<double>(fa)) <= 1.1920929e-7 ? 1 : 0;
}

double RoundToStep(double value, double step) {
  if (!std::isfinite(value) || !std::isfinite(step) || step <= 0.0) return 0.0;
  const double q = std::fabs(value) / step;
  double whole = std::floor(q);
  if (q - whole > 0.5) whole += 1.0;
  return std::copysign(whole * step, value);
}
