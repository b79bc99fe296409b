/*
 * Rounds and compares numbers and parses them from typed text. RoundNumber and RoundNearest share
 * one helper and differ only in the threshold they pass, while RoundToStep works on the magnitude,
 * so they can disagree on one value. The text readers trim blanks, check the characters by hand,
 * let std::from_chars parse, and write the result only after the last check.
 */
#include "Numbers.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "Format.h"

// Casting a double outside the int range is undefined, so the clamp comes first; NaN would pass
// through it and is tested before.
int Trunc(double x) { return std::isnan(x) ? 0 : static_cast<int>(std::trunc(std::clamp(x, -1.0e7, 1.0e7))); }

int Round(double x) {
  if (std::isnan(x)) return 0;
  const double t = std::trunc(x > 0 ? x + 0.5 : x - 0.5);
  if (t >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (t <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(t);
}

namespace {

// `half` is compared with the fraction of value / step. For 0.7 at step 0.5 the quotient is 1.4:
// RoundNumber passes 0.25, which 0.4 exceeds, giving 1.0; RoundNearest passes 0.5 and gives 0.5.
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
  // The difference is taken relative to a, so a zero a must be settled before the division.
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

namespace {

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

bool TryStrToFloat(std::string_view text, double& out) {
  const std::string_view t = TrimBlanks(text);
  const std::string sep = FormatSettings().DecimalSeparator;
  std::string plain;
  bool digits = false;
  for (std::size_t i = 0; i < t.size(); ++i) {
    // The separator may be several bytes long; the loop's own ++i skips its last byte. With "," in
    // use "1,5" becomes "1.5", while a typed "." is refused below.
    if (!sep.empty() && t.substr(i, sep.size()) == sep) {
      plain += '.';
      i += sep.size() - 1;
      continue;
    }
    const char c = t[i];
    if (std::isdigit(static_cast<unsigned char>(c))) {
      digits = true;
    } else if (c != '+' && c != '-' && c != 'e' && c != 'E') {
      return false;
    }
    plain += c;
  }
  if (!digits) return false;
  std::string_view p = plain;
  if (!p.empty() && p.front() == '+') p.remove_prefix(1);
  double v = 0.0;
  const auto r = std::from_chars(p.data(), p.data() + p.size(), v, std::chars_format::general);
  // Requiring the whole text to be consumed refuses "1-2", where parsing stops after the 1.
  if (r.ec != std::errc() || r.ptr != p.data() + p.size() || !std::isfinite(v)) return false;
  out = v;
  return true;
}

bool TryStrToInt(std::string_view text, int& out) {
  std::string_view t = TrimBlanks(text);
  bool negative = false;
  if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
    negative = t.front() == '-';
    t.remove_prefix(1);
  }
  int base = 10;
  if (!t.empty() && t.front() == '$') {
    base = 16;
    t.remove_prefix(1);
  } else if (t.size() > 1 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
    base = 16;
    t.remove_prefix(2);
  }
  // from_chars takes a minus itself, so without this test "--5" or "$-5" would be read.
  if (t.empty() || t.front() == '+' || t.front() == '-') return false;
  // The wider type holds 2147483648 before negation, so the smallest int can be read; "$FFFFFFFF"
  // is 4294967295 and fails the range check.
  long long v = 0;
  const auto r = std::from_chars(t.data(), t.data() + t.size(), v, base);
  if (r.ec != std::errc() || r.ptr != t.data() + t.size()) return false;
  if (negative) v = -v;
  if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return false;
  out = static_cast<int>(v);
  return true;
}
