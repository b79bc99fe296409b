// Rounding, comparison and reading of the program's numbers.
#pragma once

#include <string_view>

// Half away from zero: x > 0 truncates x + 0.5, otherwise x - 0.5
// (2.5 -> 3, -2.5 -> -3). NaN gives 0; values beyond the int range give the
// nearest int.
int Round(double x);
// Toward zero, for drawing coordinates: within +-10,000,000 (beyond any
// surface, so never past the int range); NaN gives 0.
int Trunc(double x);

// A multiple of `step` near `value`: with q = value / step, floor(q) x step
// when the fraction q - floor(q) is at most step / 2, else one step more. The
// fraction is compared with half of the step itself, not with one half: at
// step 1 this rounds to the nearest integer with halves going down, at step
// 0.0001 any fraction of q above 0.00005 goes up (the axis tick counts rely on
// this). A step that is zero, negative or not finite returns value unchanged.
double RoundNumber(double value, double step);

// The nearest multiple of `step`, an exact half going down (the fraction of
// value / step compared with one half). For readouts that must show the
// value rounded to their last digit. Same guard as RoundNumber.
double RoundNearest(double value, double step);

// 1 when a and b are equal within single-precision resolution, else 0: both
// are taken as floats; when a is 0 the result is b == 0, otherwise
// |a - b| / |a| <= 1.1920929e-7.
int CompareFloat(double a, double b);

// The nearest multiple of `step` by magnitude, an exact half going toward
// zero, with the sign of value (2.5 -> 2, -2.5 -> -2, 2.6 -> 3). A value that
// is not finite, or a step that is zero, negative or not finite, gives 0.
double RoundToStep(double value, double step);

// The class library's text-to-number conversions of what an operator types:
// blanks around the number allowed, an optional sign, digits with the user's
// decimal separator (FormatSettings) and an optional exponent for reals;
// nothing else (no "INF", no thousand separators). False, with `out`
// unchanged, for any other text.
bool TryStrToFloat(std::string_view text, double& out);
// Whole numbers: decimal, or hexadecimal after "$" or "0x", within the int
// range. False, with `out` unchanged, otherwise.
bool TryStrToInt(std::string_view text, int& out);
