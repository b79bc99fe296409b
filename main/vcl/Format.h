// Text formatting of the program: the class library's routines and a
// printf-style one.
//
// Format (class library)
//   "%" [index ":"] ["-"] [width] ["." precision] type, where index, width
//   and precision may be "*" (taken from the next integer argument) and the
//   type letter may be upper or lower case:
//     d  integer; precision = minimum digits, padded with zeros ("%.3d" -> "007")
//     u  unsigned integer (a negative argument is read as its two's complement)
//     x  hexadecimal, upper-case digits; precision as for d
//     f  fixed point; precision = decimals, 2 when none is given
//     n  as f with thousand separators
//     e  scientific "d.dddE+ddd"; precision = digits in all, 15 when none
//     g  shortest of fixed and scientific; precision = significant digits, 15
//     s  text; precision = most characters shown
//     p  pointer, upper-case hexadecimal
//     %% a percent sign
//   Width pads with spaces, on the left unless "-" is given; a leading zero in
//   the width is part of the number, not a fill ("%02d" of 5 is " 5"; write
//   "%.2d" for "05"). Numbers use the user's decimal and thousand separators
//   (FormatSettings). Floating values are taken to 15 significant digits and
//   rounded half away from zero on the last digit shown. A missing argument
//   or one whose kind does not suit the type letter throws EConvertError.
//
// FormatC (printf style)
//   The C library's conversions and flags ("%-+ #0", width, precision, length
//   modifiers accepted and ignored): "%f" gives six decimals, the decimal
//   separator is always a period, and rounding is that of the exact binary
//   value. Mismatched or missing arguments throw EConvertError as well.
//
// Arguments: any integer or enum, float or double, char (one character),
// std::string, std::string_view, const char*, QString, and pointers (for %p).
// A run, unit or channel name is always an argument, never the format.
#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

// The class library's conversion error (a bad format, a mismatched argument,
// a text that is not a number).
class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The separators the class library's routines write. Initially those of the
// user's locale; tests pin them with TFormatSettingsScope.
struct TFormatSettings {
  std::string DecimalSeparator = ".";
  std::string ThousandSeparator = ",";
};
TFormatSettings FormatSettings();
void SetFormatSettings(const TFormatSettings& settings);
// The separators of the user's locale.
TFormatSettings SystemFormatSettings();

// Sets the separators for the life of the object and restores the old ones.
class TFormatSettingsScope {
 public:
  explicit TFormatSettingsScope(const TFormatSettings& s) : saved_(FormatSettings()) { SetFormatSettings(s); }
  ~TFormatSettingsScope() { SetFormatSettings(saved_); }
  TFormatSettingsScope(const TFormatSettingsScope&) = delete;
  TFormatSettingsScope& operator=(const TFormatSettingsScope&) = delete;

 private:
  TFormatSettings saved_;
};

namespace vcl_detail {

struct FormatArg {
  enum class Kind : unsigned char { Int, UInt, Float, String, Pointer };
  Kind kind = Kind::Int;
  unsigned char bits = 64;  // width of the integer type
  long long i = 0;
  unsigned long long u = 0;
  double d = 0.0;
  std::string s;
  const void* p = nullptr;
};

template <class>
inline constexpr bool kUnsupported = false;

template <class T>
FormatArg MakeArg(const T& v) {
  using D = std::decay_t<T>;
  FormatArg a;
  if constexpr (std::is_same_v<D, char>) {
    a.kind = FormatArg::Kind::String;
    a.s.assign(1, v);
  } else if constexpr (std::is_enum_v<D>) {
    return MakeArg(static_cast<std::underlying_type_t<D>>(v));
  } else if constexpr (std::is_integral_v<D>) {
    a.bits = static_cast<unsigned char>(sizeof(D) * 8);
    if constexpr (std::is_signed_v<D>) {
      a.kind = FormatArg::Kind::Int;
      a.i = static_cast<long long>(v);
    } else {
      a.kind = FormatArg::Kind::UInt;
      a.u = static_cast<unsigned long long>(v);
    }
  } else if constexpr (std::is_floating_point_v<D>) {
    a.kind = FormatArg::Kind::Float;
    a.d = static_cast<double>(v);
  } else if constexpr (std::is_array_v<T> && std::is_same_v<std::remove_cv_t<std::remove_extent_t<T>>, char>) {
    a.kind = FormatArg::Kind::String;
    a.s = std::string(v);
  } else if constexpr (std::is_same_v<D, const char*> || std::is_same_v<D, char*>) {
    a.kind = FormatArg::Kind::String;
    if (v) a.s = v;
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    a.kind = FormatArg::Kind::String;
    a.s = std::string(std::string_view(v));
  } else if constexpr (std::is_same_v<D, QString>) {
    a.kind = FormatArg::Kind::String;
    a.s = v.toStdString();
  } else if constexpr (std::is_pointer_v<D>) {
    a.kind = FormatArg::Kind::Pointer;
    a.p = static_cast<const void*>(v);
  } else {
    static_assert(kUnsupported<D>, "Format: unsupported argument type");
  }
  return a;
}

std::string FormatImpl(std::string_view fmt, const FormatArg* args, std::size_t count);
std::string FormatCImpl(std::string_view fmt, const FormatArg* args, std::size_t count);

}  // namespace vcl_detail

template <class... A>
std::string Format(std::string_view fmt, const A&... args) {
  const std::array<vcl_detail::FormatArg, sizeof...(A)> list{vcl_detail::MakeArg(args)...};
  return vcl_detail::FormatImpl(fmt, list.data(), list.size());
}

template <class... A>
std::string FormatC(std::string_view fmt, const A&... args) {
  const std::array<vcl_detail::FormatArg, sizeof...(A)> list{vcl_detail::MakeArg(args)...};
  return vcl_detail::FormatCImpl(fmt, list.data(), list.size());
}

// The shortest text of a value with at most 15 significant digits: fixed
// point unless the value needs more than 15 integer digits or is below
// 0.0001 in magnitude, then "1E20", "1.5E-7". NaN and infinities give "NAN",
// "INF", "-INF". User's decimal separator.
std::string FloatToStr(double value);

// A value written by a picture pattern:
//   0  a digit, written even when it is a leading or trailing zero
//   #  a digit, left out when it is a leading or trailing zero
//   .  the decimal separator (the first one)
//   ,  thousand separators in the integer part (anywhere before the point)
//   E+ E- e+ e-  scientific notation; the zeros that follow give the least
//      number of exponent digits; "+" writes the sign of positive exponents
//   'text' "text"  literal text; any other character is written as it stands
//   ;  separates sections: positive;negative;zero. The negative section writes
//      the magnitude (it brings its own sign); an empty or missing section
//      uses the first. A value that rounds to zero takes the zero section.
// An empty pattern writes the value as FloatToStr does.
std::string FormatFloat(std::string_view pattern, double value);

template <class... A>
QString QFormat(std::string_view fmt, const A&... args) {
  return QString::fromStdString(Format(fmt, args...));
}
inline QString QFloatToStr(double value) { return QString::fromStdString(FloatToStr(value)); }
inline QString QFormatFloat(std::string_view pattern, double value) {
  return QString::fromStdString(FormatFloat(pattern, value));
}
