/*
 * Turns numbers, strings and pointers into text by three routes: a positional format, a
 * printf-style format and a picture pattern. The two formats share FormatWalk, which copies plain
 * text and calls a parser's Specifier for each conversion; the parser draws its arguments in order
 * and pads the result. Apart from the printf-style route, which hands floating values straight to
 * std::to_chars, numbers first become a Decimal, are rounded there as decimal digits, and are then
 * written out with the current separators. Those separators are the one piece of shared state,
 * kept behind a mutex and copied out once per call.
 */
#include "Format.h"

#include <QLocale>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <mutex>
#include <system_error>
#include <vector>

namespace {

// ---------------------------------------------------------------- settings

std::mutex& SettingsMutex() {
  static std::mutex m;
  return m;
}

// Must be reached with SettingsMutex held, as FormatSettings and SetFormatSettings do. The locale
// is read once, on the first use; after that only SetFormatSettings changes the value.
TFormatSettings& Settings() {
  static TFormatSettings s = SystemFormatSettings();
  return s;
}

// ---------------------------------------------------------------- decimal digits

// A finite value as decimal digits: value = 0.d1d2d3... x 10^exp.
// Digits has no leading and no trailing zeros; zero has no digits.
struct Decimal {
  bool negative = false;
  std::string digits;
  int exp = 0;
};

// Cuts the value to 15 significant digits before any further rounding, which hides the binary tail
// of a double. 1.005 is stored slightly below 1.005, yet arrives here as digits "1005" with exp 1,
// so two decimals give 1.01 and not 1.00.
Decimal ToDecimal(double v, int significant = 15) {
  Decimal d;
  d.negative = std::signbit(v);
  // Zero leaves with no digits but may still carry negative from -0.0, so writers test digits as
  // well before they put a minus sign.
  if (v == 0.0) return d;
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific, significant - 1);
  const std::string_view text(buf, static_cast<std::size_t>(r.ptr - buf));
  const std::size_t e = text.find('e');
  for (std::size_t i = 0; i < e; ++i)
    if (text[i] != '.') d.digits += text[i];
  int exponent = 0;
  // std::from_chars does not accept a leading "+", so it is stepped over; a "-" is left for it to
  // read.
  std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(), exponent);
  // Scientific text has one digit before the point, while Decimal has none, hence the one added:
  // 1.005 is 1.005e+00, that is 0.1005 x 10^1.
  d.exp = exponent + 1;
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  return d;
}

// Keeps the first `keep` digits, rounding half away from zero on the next.
void RoundTo(Decimal& d, int keep) {
  if (static_cast<int>(d.digits.size()) <= keep) return;
  // The first digit lies more than one place below the last one kept, so the value cannot reach
  // half a unit: 0.004 to one decimal has exp -2 and keep -1, and becomes zero. With keep 0 the
  // first digit still decides, so 0.6 to no decimals becomes 1.
  if (keep < 0) {
    d.digits.clear();
    return;
  }
  const bool up = d.digits[static_cast<std::size_t>(keep)] >= '5';
  d.digits.resize(static_cast<std::size_t>(keep));
  if (up) {
    int i = keep - 1;
    while (i >= 0 && d.digits[static_cast<std::size_t>(i)] == '9') {
      d.digits[static_cast<std::size_t>(i)] = '0';
      --i;
    }
    // The carry ran through every kept digit. 9.99 kept to two digits goes "99", "00", "100" with
    // exp raised from 1 to 2, and the stripping below leaves "1", which reads as 10.
    if (i < 0) {
      d.digits.insert(d.digits.begin(), '1');
      d.exp += 1;
    } else {
      ++d.digits[static_cast<std::size_t>(i)];
    }
  }
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
}

// Digits before the point count as kept too, so the number to keep is exp plus the decimals; it is
// negative for values far below the last decimal.
void RoundToDecimals(Decimal& d, int decimals) { RoundTo(d, d.exp + decimals); }

// Reading outside the stored digits gives '0'. This stands in for the stripped trailing zeros and
// for the zeros after the point of a small value: 0.05 has digits "5" and exp -1, so its decimals
// are read at -1 and 0 as "05".
char DigitAt(const Decimal& d, int index) {
  return index >= 0 && index < static_cast<int>(d.digits.size()) ? d.digits[static_cast<std::size_t>(index)] : '0';
}

// Integer digits (at least "0") and `decimals` fraction digits of a rounded value.
std::string IntegerDigits(const Decimal& d) {
  if (d.exp <= 0 || d.digits.empty()) return "0";
  std::string s;
  for (int i = 0; i < d.exp; ++i) s += DigitAt(d, i);
  return s;
}

std::string FractionDigits(const Decimal& d, int decimals) {
  std::string s;
  for (int i = 0; i < decimals; ++i) s += DigitAt(d, d.exp + i);
  return s;
}

std::string Group(const std::string& digits, const std::string& sep) {
  // An empty separator, which a locale may supply, switches grouping off.
  if (sep.empty() || digits.size() <= 3) return digits;
  std::string out;
  // The leading group takes what is left over from threes, or a full three: "1234567" starts with
  // "1" and goes on as "1,234,567".
  const std::size_t first = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
  out += digits.substr(0, first);
  for (std::size_t i = first; i < digits.size(); i += 3) out += sep + digits.substr(i, 3);
  return out;
}

std::string ExponentText(int e, bool plus, int minDigits) {
  std::string digits = std::to_string(e < 0 ? -e : e);
  while (static_cast<int>(digits.size()) < minDigits) digits.insert(digits.begin(), '0');
  return (e < 0 ? "-" : (plus ? "+" : "")) + digits;
}

bool NonFinite(double v, std::string& out) {
  if (std::isnan(v)) {
    out = "NAN";
    return true;
  }
  if (std::isinf(v)) {
    out = v < 0 ? "-INF" : "INF";
    return true;
  }
  return false;
}

std::string FixedText(double v, int decimals, bool thousands, const TFormatSettings& fs) {
  std::string special;
  if (NonFinite(v, special)) return special;
  Decimal d = ToDecimal(v);
  RoundToDecimals(d, decimals);
  std::string ip = IntegerDigits(d);
  if (thousands) ip = Group(ip, fs.ThousandSeparator);
  // The sign is decided after rounding, so -0.004 with two decimals is written "0.00" without a
  // minus.
  std::string s = (d.negative && !d.digits.empty() ? "-" : "") + ip;
  if (decimals > 0) s += fs.DecimalSeparator + FractionDigits(d, decimals);
  return s;
}

std::string ExponentFormText(double v, int precision, const TFormatSettings& fs) {
  std::string special;
  if (NonFinite(v, special)) return special;
  Decimal d = ToDecimal(v);
  // precision counts all digits, the one before the separator included: 1234.5 with precision 3
  // keeps "123" and gives "1.23E+003".
  RoundTo(d, precision);
  std::string s = d.negative && !d.digits.empty() ? "-" : "";
  s += DigitAt(d, 0);
  if (precision > 1) {
    s += fs.DecimalSeparator;
    for (int i = 1; i < precision; ++i) s += DigitAt(d, i);
  }
  return s + "E" + ExponentText(d.digits.empty() ? 0 : d.exp - 1, true, 3);
}

std::string GeneralText(double v, int precision, int expDigits, const TFormatSettings& fs) {
  std::string special;
  if (NonFinite(v, special)) return special;
  Decimal d = ToDecimal(v);
  RoundTo(d, precision);
  if (d.digits.empty()) return "0";
  std::string s = d.negative ? "-" : "";
  const int n = static_cast<int>(d.digits.size());
  // Tested after rounding, because a carry can move the value over the limit: 99.9 at precision 2
  // becomes 100 with exp 3 and goes scientific. At the small end 0.0001 has exp -3 and stays
  // fixed, while 0.00001 has exp -4 and becomes "1E-5" when expDigits is 0.
  if (d.exp > precision || d.exp < -3) {
    s += d.digits[0];
    if (n > 1) s += fs.DecimalSeparator + d.digits.substr(1);
    return s + "E" + ExponentText(d.exp - 1, false, expDigits);
  }
  if (d.exp <= 0) return s + "0" + fs.DecimalSeparator + std::string(static_cast<std::size_t>(-d.exp), '0') + d.digits;
  s += IntegerDigits(d);
  // Fewer digits than exp means a whole number whose zeros were stripped; IntegerDigits has
  // already put them back, so 1200, held as "12" with exp 4, gets no separator.
  if (n > d.exp) s += fs.DecimalSeparator + d.digits.substr(static_cast<std::size_t>(d.exp));
  return s;
}

std::size_t CodePoints(const std::string& s) {
  // Counts the bytes that are not UTF-8 continuation bytes (binary 10xxxxxx), so a multi-byte
  // character takes one place in a width.
  return static_cast<std::size_t>(std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// The first n code points of s.
std::string TakeCodePoints(const std::string& s, std::size_t n) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if ((s[i] & 0xC0) != 0x80) {
      // Cuts only where a new code point begins, so the continuation bytes of the last kept
      // character stay with it.
      if (count == n) return s.substr(0, i);
      ++count;
    }
  }
  return s;
}

std::string Pad(const std::string& s, int width, bool left, char fill = ' ') {
  const std::size_t len = CodePoints(s);
  // Text already as wide as asked is returned whole, never cut; the -1 that stands for "no width"
  // ends here too.
  if (width <= 0 || len >= static_cast<std::size_t>(width)) return s;
  const std::string padding(static_cast<std::size_t>(width) - len, fill);
  return left ? s + padding : padding + s;
}

std::string Hex(unsigned long long u, bool upper) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, u, 16);
  std::string s(buf, r.ptr);
  if (upper) std::transform(s.begin(), s.end(), s.begin(), [](char c) { return static_cast<char>(std::toupper(c)); });
  return s;
}

// An integer argument read as unsigned in its own width.
unsigned long long AsUnsigned(const vcl_detail::FormatArg& a) {
  if (a.kind == vcl_detail::FormatArg::Kind::UInt) return a.u;
  // Shifting a 64-bit value by 64 is undefined, so full-width integers leave before the mask is
  // built. The mask undoes the sign extension made when the argument was stored: an int of -1 has
  // 32 bits and becomes 4294967295.
  if (a.bits >= 64) return static_cast<unsigned long long>(a.i);
  return static_cast<unsigned long long>(a.i) & ((1ULL << a.bits) - 1);
}

std::string MinDigits(std::string digits, int precision) {
  while (static_cast<int>(digits.size()) < precision) digits.insert(digits.begin(), '0');
  return digits;
}

using vcl_detail::FormatArg;

// ---------------------------------------------------------------- the walk both formats share

// Copies a format's text, "%%" as "%", and hands each other "%" to Specifier of
// the format at hand, which takes its arguments through Next in order.
class FormatWalk {
 public:
  // Keeps the format as a view and the arguments as a pointer, without copying either, so both
  // must outlive the walk. FormatImpl and FormatCImpl use a parser only within one expression.
  FormatWalk(std::string_view fmt, const FormatArg* args, std::size_t count) : fmt_(fmt), args_(args), count_(count) {}
  virtual ~FormatWalk() = default;

  std::string Run() {
    std::string out;
    std::size_t i = 0;
    while (i < fmt_.size()) {
      const char c = fmt_[i++];
      if (c != '%') {
        out += c;
        continue;
      }
      if (i < fmt_.size() && fmt_[i] == '%') {
        out += '%';
        ++i;
        continue;
      }
      // The result goes straight to the output and is not scanned again, so a "%" inside an
      // argument's text stays plain text.
      out += Specifier(i);
    }
    return out;
  }

 protected:
  // One specifier after its "%"; i moves past it.
  virtual std::string Specifier(std::size_t& i) = 0;

  [[noreturn]] void Invalid() const {
    throw EConvertError("Format '" + std::string(fmt_) + "' invalid or incompatible with argument");
  }

  const FormatArg& Next() {
    // Also stops an explicit index beyond the list, since FormatParser merely sets next_ and
    // leaves the range check to this line.
    if (next_ >= count_) throw EConvertError("No argument for format '" + std::string(fmt_) + "'");
    return args_[next_++];
  }

  // The next argument, which a "*" wants whole.
  const FormatArg& NextWhole() {
    const FormatArg& a = Next();
    if (a.kind != FormatArg::Kind::Int && a.kind != FormatArg::Kind::UInt) Invalid();
    return a;
  }

  // The digits at i as a number held to 1024; -1 when there are none.
  int Digits(std::size_t& i) const {
    if (i >= fmt_.size() || fmt_[i] < '0' || fmt_[i] > '9') return -1;
    int v = 0;
    while (i < fmt_.size() && fmt_[i] >= '0' && fmt_[i] <= '9') {
      // Held down at every digit, so a long run of digits cannot overflow int; the rest of the run
      // is still consumed.
      v = std::min(v * 10 + (fmt_[i] - '0'), 1024);
      ++i;
    }
    return v;
  }

  std::string_view fmt_;
  const FormatArg* args_;
  std::size_t count_;
  std::size_t next_ = 0;
};

// ---------------------------------------------------------------- class library's Format

class FormatParser : public FormatWalk {
 public:
  // Copies the separators once, so a single call cannot mix old and new ones if another thread
  // changes them, and no lock is held while formatting.
  FormatParser(std::string_view fmt, const FormatArg* args, std::size_t count)
      : FormatWalk(fmt, args, count), fs_(FormatSettings()) {}

 private:
  // Digits or "*"; -1 when neither is there.
  int Number(std::size_t& i) {
    if (i < fmt_.size() && fmt_[i] == '*') {
      ++i;
      const FormatArg& a = NextWhole();
      const long long v = a.kind == FormatArg::Kind::Int ? a.i : static_cast<long long>(a.u);
      // A negative "*" becomes -1, the same as no number: as a width it means no padding, and as a
      // precision it is raised to 0 by the caller.
      return static_cast<int>(std::clamp<long long>(v, -1, 1024));
    }
    return Digits(i);
  }

  std::string Specifier(std::size_t& i) override {
    // [index ":"]
    {
      // Looks ahead on a copy of i, since digits are an index only when ":" follows. In "%5d" the
      // copy is dropped and the 5 is read again as the width.
      std::size_t j = i;
      bool star = j < fmt_.size() && fmt_[j] == '*';
      if (!star) {
        const int index = Number(j);
        if (index >= 0 && j < fmt_.size() && fmt_[j] == ':') {
          // Sets the running position and not just this argument, so later specifiers carry on
          // from here: "%1:s %s" takes arguments 1 and 2, counted from 0.
          next_ = static_cast<std::size_t>(index);
          i = j + 1;
        }
      } else if (j + 1 < fmt_.size() && fmt_[j + 1] == ':') {
        // The ":" is checked before this call because Number consumes an argument for "*"; a star
        // that is really a width must be left for the width step to take.
        const int index = Number(j);
        next_ = static_cast<std::size_t>(std::max(index, 0));
        i = j + 1;
      }
    }
    bool left = false;
    if (i < fmt_.size() && fmt_[i] == '-') {
      left = true;
      ++i;
    }
    const int width = Number(i);
    int precision = -1;
    if (i < fmt_.size() && fmt_[i] == '.') {
      ++i;
      // A point with no digits after it means precision 0, not the default: "%.f" writes no
      // decimals.
      precision = std::max(Number(i), 0);
    }
    if (i >= fmt_.size()) Invalid();
    const char type = static_cast<char>(std::toupper(static_cast<unsigned char>(fmt_[i++])));
    const FormatArg& a = Next();
    const bool isInt = a.kind == FormatArg::Kind::Int || a.kind == FormatArg::Kind::UInt;
    std::string s;
    switch (type) {
      case 'D':
        if (!isInt) Invalid();
        // The magnitude is formed in unsigned arithmetic because the lowest long long has no
        // positive counterpart. The minus is added after the zero padding and is not counted by
        // it: "%.3d" of -7 gives "-007".
        if (a.kind == FormatArg::Kind::Int && a.i < 0)
          s = "-" + MinDigits(std::to_string(0ULL - static_cast<unsigned long long>(a.i)), precision);
        else
          s = MinDigits(std::to_string(a.kind == FormatArg::Kind::Int ? static_cast<unsigned long long>(a.i) : a.u),
                        precision);
        break;
      case 'U':
        if (!isInt) Invalid();
        s = MinDigits(std::to_string(AsUnsigned(a)), precision);
        break;
      case 'X':
        if (!isInt) Invalid();
        s = MinDigits(Hex(AsUnsigned(a), true), precision);
        break;
      case 'F':
      case 'N':
        if (a.kind != FormatArg::Kind::Float) Invalid();
        // Up to 18 decimals are written, but only 15 significant digits exist, so the rest are
        // zeros: a third with "%.18f" ends in "333000".
        s = FixedText(a.d, precision < 0 ? 2 : std::min(precision, 18), type == 'N', fs_);
        break;
      case 'E':
        if (a.kind != FormatArg::Kind::Float) Invalid();
        s = ExponentFormText(a.d, precision < 0 ? 15 : std::clamp(precision, 1, 18), fs_);
        break;
      case 'G':
        if (a.kind != FormatArg::Kind::Float) Invalid();
        // Exponents get at least three digits here, so 1e20 reads "1E020", while FloatToStr passes
        // 0 and writes "1E20".
        s = GeneralText(a.d, precision < 0 ? 15 : std::clamp(precision, 1, 18), 3, fs_);
        break;
      case 'S':
        if (a.kind != FormatArg::Kind::String) Invalid();
        s = precision >= 0 ? TakeCodePoints(a.s, static_cast<std::size_t>(precision)) : a.s;
        break;
      case 'P':
        if (a.kind != FormatArg::Kind::Pointer) Invalid();
        s = MinDigits(Hex(reinterpret_cast<std::uintptr_t>(a.p), true), static_cast<int>(sizeof(void*) * 2));
        break;
      default:
        Invalid();
    }
    return Pad(s, width, left);
  }

  TFormatSettings fs_;
};

// ---------------------------------------------------------------- printf style

class PrintfParser : public FormatWalk {
 public:
  PrintfParser(std::string_view fmt, const FormatArg* args, std::size_t count) : FormatWalk(fmt, args, count) {}

 private:
  int Number(std::size_t& i, bool& negativeStar) {
    negativeStar = false;
    if (i < fmt_.size() && fmt_[i] == '*') {
      ++i;
      const FormatArg& a = NextWhole();
      long long v = a.kind == FormatArg::Kind::Int ? a.i : static_cast<long long>(std::min(a.u, 1024ULL));
      // A negative "*" is reported through the flag and its magnitude returned, so the caller can
      // tell width from precision. The value is limited to -1024 before the sign change, which
      // would overflow for the lowest long long.
      if (v < 0) {
        negativeStar = true;
        v = -std::max(v, -1024LL);
      }
      return static_cast<int>(std::min(v, 1024LL));
    }
    return Digits(i);
  }

  static std::string Float(double v, char type, int precision, bool alt) {
    std::string special;
    if (std::isnan(v)) return std::isupper(static_cast<unsigned char>(type)) ? "NAN" : "nan";
    if (std::isinf(v))
      return std::string(v < 0 ? "-" : "") + (std::isupper(static_cast<unsigned char>(type)) ? "INF" : "inf");
    char buf[1200];
    std::to_chars_result r{};
    switch (std::tolower(static_cast<unsigned char>(type))) {
      case 'f':
        r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, precision);
        break;
      case 'e':
        r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, precision);
        break;
      case 'a':
        r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::hex, precision);
        break;
      default:
        // As in C, precision 0 counts as 1 for the general form.
        r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, precision == 0 ? 1 : precision);
        break;
    }
    // to_chars reports an error instead of writing past buf, so a text too long for the buffer
    // ends as "?". The buffer size and the precision limit in Specifier belong together.
    if (r.ec != std::errc{}) return "?";
    std::string s(buf, r.ptr);
    // to_chars writes hexadecimal floats without a prefix, so it is put in after any minus sign,
    // and before the upper-casing below so that 'A' gives "0X".
    if (std::tolower(static_cast<unsigned char>(type)) == 'a') s.insert(s[0] == '-' ? 1 : 0, "0x");
    if (alt && s.find('.') == std::string::npos) {
      const std::size_t e = s.find_first_of("eEpP");
      // The point belongs before the exponent: "%#.0e" of 2 turns "2e+00" into "2.e+00".
      s.insert(e == std::string::npos ? s.size() : e, ".");
    }
    if (std::isupper(static_cast<unsigned char>(type)))
      std::transform(s.begin(), s.end(), s.begin(), [](char c) { return static_cast<char>(std::toupper(c)); });
    return s;
  }

  std::string Specifier(std::size_t& i) override {
    bool left = false, plus = false, space = false, alt = false, zero = false;
    // Flags may come in any order and repeat. A leading '0' is taken here as a flag, so "%05d"
    // reaches the width step with only the 5 left.
    for (; i < fmt_.size(); ++i) {
      const char f = fmt_[i];
      if (f == '-')
        left = true;
      else if (f == '+')
        plus = true;
      else if (f == ' ')
        space = true;
      else if (f == '#')
        alt = true;
      else if (f == '0')
        zero = true;
      else
        break;
    }
    bool negativeStar = false;
    int width = Number(i, negativeStar);
    if (negativeStar) left = true;
    int precision = -1;
    if (i < fmt_.size() && fmt_[i] == '.') {
      ++i;
      bool negPrecision = false;
      precision = Number(i, negPrecision);
      // A negative "*" cancels the precision, so the type's default applies; a bare point means 0.
      if (negPrecision)
        precision = -1;
      else if (precision < 0)
        precision = 0;
    }
    while (i < fmt_.size() && std::string_view("hlLqjzt").find(fmt_[i]) != std::string_view::npos) ++i;
    if (i >= fmt_.size()) Invalid();
    const char type = fmt_[i++];
    const FormatArg& a = Next();
    const bool isInt = a.kind == FormatArg::Kind::Int || a.kind == FormatArg::Kind::UInt;
    std::string sign, body, prefix;
    bool numeric = true;
    switch (type) {
      case 'd':
      case 'i': {
        if (!isInt) Invalid();
        const bool neg = a.kind == FormatArg::Kind::Int && a.i < 0;
        const unsigned long long mag =
            neg ? 0ULL - static_cast<unsigned long long>(a.i)
                : (a.kind == FormatArg::Kind::Int ? static_cast<unsigned long long>(a.i) : a.u);
        // With precision 0 a zero value has no digits at all, as in C; a sign from "+" or space is
        // still written.
        body = (precision == 0 && mag == 0) ? "" : MinDigits(std::to_string(mag), precision);
        sign = neg ? "-" : plus ? "+" : space ? " " : "";
        // A given precision switches off the zero fill: "%05.3d" of 7 gives two spaces and "007".
        if (precision >= 0) zero = false;
        break;
      }
      case 'u':
      case 'x':
      case 'X':
      case 'o': {
        if (!isInt) Invalid();
        const unsigned long long u = AsUnsigned(a);
        if (type == 'u') {
          body = std::to_string(u);
        } else if (type == 'o') {
          char buf[32];
          body.assign(buf, std::to_chars(buf, buf + sizeof buf, u, 8).ptr);
          if (alt && body[0] != '0') body.insert(body.begin(), '0');
        } else {
          body = Hex(u, type == 'X');
          if (alt && u != 0) prefix = type == 'X' ? "0X" : "0x";
        }
        if (precision == 0 && u == 0) body.clear();
        body = MinDigits(body, precision);
        if (precision >= 0) zero = false;
        break;
      }
      case 'f':
      case 'F':
      case 'e':
      case 'E':
      case 'g':
      case 'G':
      case 'a':
      case 'A': {
        if (a.kind != FormatArg::Kind::Float) Invalid();
        const int p = precision < 0 ? (type == 'a' || type == 'A' ? -1 : 6) : std::min(precision, 1000);
        // Without a precision, 13 hexadecimal digits are written, enough for the 52 fraction bits
        // of a double.
        std::string s = p < 0 ? Float(a.d, type, 13, alt) : Float(a.d, type, p, alt);
        // The minus is moved out of the text so that a zero fill can go between the sign and the
        // digits.
        if (!s.empty() && s[0] == '-') {
          sign = "-";
          s.erase(0, 1);
        } else {
          sign = plus ? "+" : space ? " " : "";
        }
        if (!std::isfinite(a.d)) zero = false;
        body = s;
        break;
      }
      case 'c':
        // MakeArg stores a char as a one-byte string, so that is the form accepted here; an
        // integer is reduced to a single byte.
        if (a.kind == FormatArg::Kind::String && a.s.size() == 1)
          body = a.s;
        else if (isInt)
          body.assign(1, static_cast<char>(a.kind == FormatArg::Kind::Int ? a.i : static_cast<long long>(a.u)));
        else
          Invalid();
        numeric = false;
        break;
      case 's':
        if (a.kind != FormatArg::Kind::String) Invalid();
        body = precision >= 0 ? TakeCodePoints(a.s, static_cast<std::size_t>(precision)) : a.s;
        numeric = false;
        break;
      case 'p':
        if (a.kind != FormatArg::Kind::Pointer) Invalid();
        body = a.p ? Hex(reinterpret_cast<std::uintptr_t>(a.p), false) : "(nil)";
        if (a.p) prefix = "0x";
        numeric = false;
        break;
      default:
        Invalid();
    }
    // Zeros go after the sign and prefix, so the width left for the body is reduced by both:
    // "%#06x" of 255 leaves 4 places and gives "0x00ff". A "-" flag wins over the zero fill.
    if (numeric && zero && !left) {
      const std::string head = sign + prefix;
      const int fill = width - static_cast<int>(head.size());
      return head + Pad(body, fill, false, '0');
    }
    return Pad(sign + prefix + body, width, left);
  }
};

// ---------------------------------------------------------------- picture patterns

// Splits a pattern at unquoted semicolons.
std::vector<std::string_view> SplitSections(std::string_view pattern) {
  // The views point into pattern, which must stay alive. There is at least one section, even for
  // an empty pattern, and a quote left open runs to the end and hides later semicolons.
  std::vector<std::string_view> out;
  std::size_t start = 0;
  char quote = 0;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == ';') {
      out.push_back(pattern.substr(start, i - start));
      start = i + 1;
    }
  }
  out.push_back(pattern.substr(start));
  return out;
}

struct PatternInfo {
  int intPlaceholders = 0;
  int minInt = 0;   // zeros from the first "0" before the point
  int fracMax = 0;  // placeholders after the point
  int fracMin = 0;  // up to the last "0" after the point
  bool thousands = false;
  bool scientific = false;
};

// Measures a section before anything is written, since rounding needs the number of places first.
// "#,##0.0#" gives four integer places with the first zero at index 3, so minInt is 1, fracMax 2,
// fracMin 1, and thousands is set.
PatternInfo Analyse(std::string_view sec) {
  PatternInfo info;
  bool afterPoint = false;
  int firstZero = -1;  // index among integer placeholders
  char quote = 0;
  for (std::size_t i = 0; i < sec.size(); ++i) {
    const char c = sec[i];
    if (quote) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '0' || c == '#') {
      if (afterPoint) {
        ++info.fracMax;
        if (c == '0') info.fracMin = info.fracMax;
      } else {
        if (c == '0' && firstZero < 0) firstZero = info.intPlaceholders;
        ++info.intPlaceholders;
      }
    } else if (c == '.') {
      afterPoint = true;
    } else if (c == ',') {
      if (!afterPoint) info.thousands = true;
    } else if ((c == 'E' || c == 'e') && i + 1 < sec.size() && (sec[i + 1] == '+' || sec[i + 1] == '-')) {
      info.scientific = true;
      // Stops at the exponent so that its zeros are not counted as places of the number.
      break;
    }
  }
  if (firstZero >= 0) info.minInt = info.intPlaceholders - firstZero;
  return info;
}

// Writes |value| (already of the section's sign) by one section.
std::string ApplySection(std::string_view sec, const Decimal& rounded, const PatternInfo& info, int exponent,
                         const std::string& sign, const TFormatSettings& fs) {
  // The integer digits: all of them, at least minInt (with zeros), grouped.
  std::string ip;
  if (info.scientific) {
    for (int i = 0; i < info.intPlaceholders; ++i) ip += DigitAt(rounded, i);
  } else {
    ip = IntegerDigits(rounded);
    // A lone zero is dropped and comes back only through minInt: 0.5 is ".5" with "#.##" but "0.5"
    // with "0.##".
    if (ip == "0") ip.clear();
    while (static_cast<int>(ip.size()) < info.minInt) ip.insert(ip.begin(), '0');
  }
  // Grouping follows the zero padding, so the added zeros are grouped as well: "0,000" of 5 gives
  // "0,005".
  if (info.thousands) ip = Group(ip, fs.ThousandSeparator);
  std::string fp;
  const int fracStart = info.scientific ? info.intPlaceholders : rounded.exp;
  // Takes all possible decimals, then cuts trailing zeros back to fracMin: 2.5 with "0.0#" reads
  // "50" and keeps "5".
  for (int i = 0; i < info.fracMax; ++i) fp += DigitAt(rounded, fracStart + i);
  while (static_cast<int>(fp.size()) > info.fracMin && fp.back() == '0') fp.pop_back();

  std::string out = sign;
  bool intWritten = false, afterPoint = false, pointSeen = false;
  std::size_t fracIndex = 0;
  char quote = 0;
  for (std::size_t i = 0; i < sec.size(); ++i) {
    const char c = sec[i];
    if (quote) {
      if (c == quote)
        quote = 0;
      else
        out += c;
      continue;
    }
    if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '0' || c == '#') {
      if (!afterPoint) {
        // The first place writes the whole integer part and the later ones write nothing, so no
        // digits are lost when the number is longer than the pattern. Literal text between places
        // ends up after the number: "0-0" of 12 gives "12-".
        if (!intWritten) out += ip;
        intWritten = true;
      } else if (fracIndex < fp.size()) {
        out += fp[fracIndex++];
      }
    } else if (c == '.' && !pointSeen) {
      pointSeen = afterPoint = true;
      // A pattern that starts with the point still shows its integer part: ".00" of 12.5 gives
      // "12.50".
      if (!intWritten) out += ip;
      intWritten = true;
      // No separator is written when no decimals remain: "0.##" of 3 is "3".
      if (!fp.empty()) out += fs.DecimalSeparator;
    } else if (c == ',') {
      // grouping is decided by Analyse
    } else if ((c == 'E' || c == 'e') && i + 1 < sec.size() && (sec[i + 1] == '+' || sec[i + 1] == '-')) {
      if (!intWritten) out += ip;
      intWritten = true;
      int zeros = 0;
      std::size_t j = i + 2;
      while (j < sec.size() && sec[j] == '0') {
        ++zeros;
        ++j;
      }
      out += c;
      out += ExponentText(exponent, sec[i + 1] == '+', std::min(std::max(zeros, 1), 4));
      // Steps to the last exponent zero, and the loop moves past it. Marking the fraction as used
      // up keeps any place after the exponent from writing digits.
      i = j - 1;
      afterPoint = true;
      fracIndex = fp.size();
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

// ---------------------------------------------------------------- public

TFormatSettings SystemFormatSettings() {
  // Runs inside SettingsMutex when Settings is first built, so it must not call FormatSettings,
  // which would lock the same mutex again.
  const QLocale locale = QLocale::system();
  TFormatSettings s;
  s.DecimalSeparator = locale.decimalPoint().toStdString();
  s.ThousandSeparator = locale.groupSeparator().toStdString();
  if (s.DecimalSeparator.empty()) s.DecimalSeparator = ".";
  return s;
}

TFormatSettings FormatSettings() {
  std::lock_guard lock(SettingsMutex());
  return Settings();
}

void SetFormatSettings(const TFormatSettings& settings) {
  std::lock_guard lock(SettingsMutex());
  Settings() = settings;
}

namespace vcl_detail {

std::string FormatImpl(std::string_view fmt, const FormatArg* args, std::size_t count) {
  return FormatParser(fmt, args, count).Run();
}

std::string FormatCImpl(std::string_view fmt, const FormatArg* args, std::size_t count) {
  return PrintfParser(fmt, args, count).Run();
}

}  // namespace vcl_detail

std::string FloatToStr(double value) { return GeneralText(value, 15, 0, FormatSettings()); }

std::string FormatFloat(std::string_view pattern, double value) {
  const TFormatSettings fs = FormatSettings();
  std::string special;
  if (NonFinite(value, special)) return special;
  const std::vector<std::string_view> sections = SplitSections(pattern);
  if (sections.size() == 1 && sections[0].empty()) return FloatToStr(value);

  auto pick = [&](std::size_t k) { return k < sections.size() && !sections[k].empty() ? sections[k] : sections[0]; };
  // A negative section of its own brings its own sign; only the fallback to the first section gets
  // a "-". -2.5 gives "(2.5)" with "0.0;(0.0)" and "-2.5" with "0.0".
  const bool ownNegative = value < 0 && sections.size() > 1 && !sections[1].empty();
  std::string_view sec = value < 0 ? pick(1) : value == 0 ? pick(2) : sections[0];

  auto render = [&](std::string_view s, bool negativeSign) {
    const PatternInfo info = Analyse(s);
    Decimal d = ToDecimal(std::fabs(value));
    int exponent = 0;
    if (info.scientific) {
      // The mantissa has as many integer digits as the pattern has places.
      const int intDigits = info.intPlaceholders;
      RoundTo(d, intDigits + info.fracMax);
      // Taken after rounding, which may carry into a new digit: 9.996 with "0.00E+0" rounds to 10,
      // exp goes from 1 to 2, and the text is "1.00E+1".
      exponent = d.digits.empty() ? 0 : d.exp - intDigits;
    } else {
      RoundToDecimals(d, info.fracMax);
    }
    return std::make_pair(d.digits.empty(), ApplySection(s, d, info, exponent, negativeSign ? "-" : "", fs));
  };

  auto [isZero, text] = render(sec, value < 0 && !ownNegative);
  // Whether a value counts as zero is known only after its section has rounded it. -0.001 with
  // "0.00" is first rendered as "-0.00" and then again without a sign as "0.00".
  if (isZero && value != 0) {
    // A value that the section rounds to zero is written by the zero section.
    text = render(pick(2), false).second;
  }
  return text;
}
