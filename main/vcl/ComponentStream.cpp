/*
 * Encodes one component as a run of named, typed binary values and parses such bytes back. Writing
 * goes through Begin, then Property for each stored property, then End; the class does not check
 * that order, but the reader depends on it. ReadComponentStream hands each value to ReadValue, and
 * lists and collections call back into it with a depth that bounds the recursion.
 * ConvertStreamValue then turns a parsed value into the variant a property table expects. A value
 * must be consumed to its exact end, because the next name starts right after it.
 */
#include "vcl/ComponentStream.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "vcl/Colors.h"

namespace talmik7 {

namespace {

// Moving an exponent from double to extended adds 16383 - 1023 = 15360, so the stored exponent of
// 2.0 goes from 1024 to 16384.
constexpr int kExtendedBias = 16383;
constexpr int kDoubleBias = 1023;
constexpr std::size_t kShortStringMax = 255;

bool IsAscii(std::string_view s) {
  // The loop variable is unsigned because plain char may be signed, and then no byte would ever
  // compare as 0x80 or more.
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

// Strings of the stream's single-byte type are Windows-1252 text; the
// program holds UTF-8. Bytes 0x80-0x9F are taken as Latin-1 here.
std::string Latin1ToUtf8(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (unsigned char c : s) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      // The top two bits go into the lead byte and the low six into the second: 0xE9 becomes 0xC3
      // 0xA9.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string Utf16ToUtf8(ByteReader& in, std::uint32_t count) {
  // The caller has already checked count against the bytes left, two per unit, so a damaged count
  // cannot cause a huge allocation here.
  std::u16string w(count, u'\0');
  for (auto& c : w) c = static_cast<char16_t>(in.U16());
  std::string out;
  for (std::size_t i = 0; i < w.size(); ++i) {
    std::uint32_t cp = w[i];
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < w.size() && w[i + 1] >= 0xDC00 && w[i + 1] < 0xE000) {
      // Each half of a surrogate pair carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) +
      // 0x200 = 0x1F600. The extra step of i keeps the second half from being encoded again.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (w[i + 1] - 0xDC00);
      ++i;
    }
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

// A length read from the stream, checked against what is left of it.
std::uint32_t Length(ByteReader& in, std::uint32_t n, std::uint32_t unit = 1) {
  // Dividing what is left, rather than multiplying n, keeps a large n from overflowing. With 9
  // bytes left and a unit of 2, n may be 4 but not 5.
  if (n > in.Remaining() / unit) throw EStreamError("a length runs past the end of the stream");
  return n;
}

// The count byte is consumed before Length looks at the remainder, so the check covers the text
// alone.
std::string ShortStringOf(ByteReader& in) { return in.Text(Length(in, in.U8())); }

TStreamValue ReadValue(ByteReader& in, int depth);

// A list's items up to its end marker.
std::vector<TStreamValue> ReadList(ByteReader& in, int depth) {
  // The marker is peeked at, not consumed, because any other byte there is the type byte that
  // ReadValue needs to see. A null value therefore cannot be an item of a list.
  std::vector<TStreamValue> items;
  while (in.U8At(in.Pos()) != vaNull) items.push_back(ReadValue(in, depth + 1));
  in.Skip(1);
  return items;
}

// A collection's items: an optional index, then properties up to an end
// marker; the collection ends with another.
void SkipCollection(ByteReader& in, int depth) {
  // A collection carries no byte length, so the only way past it is to parse each name and value
  // and drop the results.
  while (in.U8At(in.Pos()) != vaNull) {
    const std::uint8_t t = in.U8At(in.Pos());
    // The index is recognised by its integer type; without one the item starts directly with its
    // list marker.
    if (t == vaInt8 || t == vaInt16 || t == vaInt32) ReadValue(in, depth + 1);
    if (in.U8() != vaList) throw EStreamError("a collection item does not start with a list");
    // A zero byte here is the length of an empty name, which ends the item's properties.
    while (in.U8At(in.Pos()) != 0) {
      ShortStringOf(in);
      ReadValue(in, depth + 1);
    }
    in.Skip(1);
  }
  in.Skip(1);
}

TStreamValue ReadValue(ByteReader& in, int depth) {
  // The outermost value has depth 0, so depth 16 is still read and 17 throws. This keeps a damaged
  // stream from exhausting the call stack.
  if (depth > kMaxStreamDepth) throw EStreamError("the stream nests too deeply");
  TStreamValue v;
  v.Type = static_cast<TValueType>(in.U8());
  switch (v.Type) {
    case vaNull:
    case vaNil:
      break;
    case vaFalse:
      v.Int = 0;
      break;
    case vaTrue:
      v.Int = 1;
      break;
    case vaInt8:
      v.Int = in.I8();
      break;
    case vaInt16:
      v.Int = in.I16();
      break;
    case vaInt32:
      v.Int = in.I32();
      break;
    case vaInt64:
      v.Int = in.I64();
      break;
    case vaExtended: {
      std::uint8_t b[10];
      in.Bytes(b, sizeof b);
      v.Float = GetExtended(b);
      break;
    }
    case vaDouble:
    case vaDate: {
      const std::uint64_t bits = in.U64();
      // Copying the bits reinterprets them as a floating-point number without breaking the
      // aliasing rules. A date is held as a double too, so it shares this path.
      std::memcpy(&v.Float, &bits, sizeof bits);
      break;
    }
    case vaSingle: {
      const std::uint32_t bits = in.U32();
      float f;
      std::memcpy(&f, &bits, sizeof f);
      v.Float = f;
      break;
    }
    case vaCurrency:
      // Currency is an integer count of ten-thousandths: 12345 becomes 1.2345.
      v.Float = static_cast<double>(in.I64()) / 10000.0;
      break;
    case vaString:
      v.Text = Latin1ToUtf8(in.Text(Length(in, in.U8())));
      break;
    case vaIdent:
      v.Text = ShortStringOf(in);
      break;
    case vaLString:
      v.Text = Latin1ToUtf8(in.Text(Length(in, in.U32())));
      break;
    case vaUTF8String:
      v.Text = in.Text(Length(in, in.U32()));
      break;
    case vaWString:
      v.Text = Utf16ToUtf8(in, Length(in, in.U32(), 2));
      break;
    case vaBinary:
      // Only the type is kept for binary data; the bytes are stepped over so that the next
      // property is found.
      in.Skip(Length(in, in.U32()));
      break;
    case vaSet:
      // Element names follow one another without a count, and an empty name ends the set.
      for (std::string e = ShortStringOf(in); !e.empty(); e = ShortStringOf(in)) v.Items.push_back(std::move(e));
      break;
    case vaList:
      // Only the text of an item is kept, so an item that is not a string or identifier leaves an
      // empty entry in its place.
      for (const TStreamValue& item : ReadList(in, depth)) v.Items.push_back(item.Text);
      break;
    case vaCollection:
      SkipCollection(in, depth);
      break;
    default:
      throw EStreamError("unknown value type " + std::to_string(static_cast<int>(v.Type)));
  }
  return v;
}

std::string Join(const std::vector<std::string>& items) {
  std::string s;
  for (std::size_t i = 0; i < items.size(); ++i) s += (i ? "\n" : "") + items[i];
  return s;
}

std::vector<std::string> Split(const std::string& s) {
  std::vector<std::string> out;
  // Empty text means no lines at all; without this the loop would return one empty line.
  if (s.empty()) return out;
  for (std::size_t from = 0;;) {
    const std::size_t nl = s.find('\n', from);
    out.push_back(s.substr(from, nl == std::string::npos ? std::string::npos : nl - from));
    if (nl == std::string::npos) break;
    from = nl + 1;
  }
  return out;
}

}  // namespace

// Rebuilds the number from the double's sign, exponent and fraction. The extended format stores
// its leading 1 explicitly in bit 63, so the 52 fraction bits move up by 11 and that bit is added.
// For 1.0 the exponent is 16383 and the mantissa 0x8000000000000000. No bits are lost, as the
// mantissa is wider than a double's.
void PutExtended(std::uint8_t out[10], double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  const bool negative = bits >> 63;
  const int exp = static_cast<int>((bits >> 52) & 0x7FF);
  const std::uint64_t frac = bits & ((std::uint64_t{1} << 52) - 1);
  std::uint64_t mantissa = 0;
  int e = 0;
  if (exp == 0x7FF) {  // infinity and NaN
    e = 0x7FFF;
    mantissa = (std::uint64_t{1} << 63) | (frac << 11);
  } else if (exp == 0 && frac == 0) {
    e = 0;
  } else if (exp == 0) {  // subnormal double: normal as an extended
    int shift = 0;
    std::uint64_t m = frac;
    // Shifts the fraction until its top set bit reaches position 52, where a normal double has its
    // implied 1; each shift lowers the exponent by one. The loop ends because a zero fraction was
    // handled above.
    while (!(m & (std::uint64_t{1} << 52))) {
      m <<= 1;
      ++shift;
    }
    e = 1 - kDoubleBias - shift + kExtendedBias;
    mantissa = m << 11;
  } else {
    e = exp - kDoubleBias + kExtendedBias;
    mantissa = (std::uint64_t{1} << 63) | (frac << 11);
  }
  // Bytes are written low first by shifting, so the result does not depend on the host's byte
  // order.
  for (int i = 0; i < 8; ++i) out[i] = static_cast<std::uint8_t>(mantissa >> (8 * i));
  const std::uint16_t se = static_cast<std::uint16_t>((negative ? 0x8000 : 0) | e);
  out[8] = static_cast<std::uint8_t>(se);
  out[9] = static_cast<std::uint8_t>(se >> 8);
}

double GetExtended(const std::uint8_t in[10]) {
  std::uint64_t mantissa = 0;
  for (int i = 0; i < 8; ++i) mantissa |= static_cast<std::uint64_t>(in[i]) << (8 * i);
  const std::uint16_t se = static_cast<std::uint16_t>(in[8] | (in[9] << 8));
  const bool negative = se & 0x8000;
  const int e = se & 0x7FFF;
  double v;
  if (e == 0x7FFF) {
    // The shift drops the explicit leading bit; a fraction left over means NaN, none means
    // infinity.
    v = (mantissa << 1) ? std::numeric_limits<double>::quiet_NaN() : std::numeric_limits<double>::infinity();
  } else if (mantissa == 0) {
    v = 0.0;
  } else {
    // The mantissa is taken as a whole number, so the exponent is lowered by a further 63: for
    // 1.0, 2^63 is scaled by 2^-63. Converting 64 bits to a double rounds to 53.
    v = std::ldexp(static_cast<double>(mantissa), e - kExtendedBias - 63);
  }
  return negative ? -v : v;
}

// ---------------------------------------------------------------------------
// Writing.

void TComponentWriter::ShortString(std::string_view s) {
  // The length must fit one byte, so longer names are cut at 255 bytes. String sends only text
  // that already fits.
  const std::size_t n = std::min(s.size(), kShortStringMax);
  out_.U8(static_cast<std::uint8_t>(n));
  out_.Bytes(s.data(), n);
}

void TComponentWriter::Integer(std::int64_t v) {
  // Ranges are tried from narrowest to widest, so the first match is the shortest form: 127 takes
  // vaInt8, 128 takes vaInt16.
  if (v >= std::numeric_limits<std::int8_t>::min() && v <= std::numeric_limits<std::int8_t>::max()) {
    out_.U8(vaInt8);
    out_.I8(static_cast<std::int8_t>(v));
  } else if (v >= std::numeric_limits<std::int16_t>::min() && v <= std::numeric_limits<std::int16_t>::max()) {
    out_.U8(vaInt16);
    out_.I16(static_cast<std::int16_t>(v));
  } else if (v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max()) {
    out_.U8(vaInt32);
    out_.I32(static_cast<std::int32_t>(v));
  } else {
    out_.U8(vaInt64);
    out_.I64(v);
  }
}

// ASCII text in the single-byte types; anything else as UTF-8.
void TComponentWriter::String(std::string_view s) {
  // ASCII bytes pass unchanged through the Latin-1 conversion on reading, so the single-byte types
  // return the same text. Other text needs the UTF-8 type, which is read back without conversion.
  if (IsAscii(s) && s.size() <= kShortStringMax) {
    out_.U8(vaString);
    ShortString(s);
  } else if (IsAscii(s)) {
    out_.U8(vaLString);
    out_.U32(static_cast<std::uint32_t>(s.size()));
    out_.Bytes(s.data(), s.size());
  } else {
    out_.U8(vaUTF8String);
    out_.U32(static_cast<std::uint32_t>(s.size()));
    out_.Bytes(s.data(), s.size());
  }
}

void TComponentWriter::Begin(std::string_view className, std::string_view name) {
  // The explicit 4 leaves out the array's terminating zero, which would otherwise be read as an
  // empty class name.
  out_.Bytes(kStreamSignature, 4);
  ShortString(className);
  ShortString(name);
}

// The variant must hold the alternative that belongs to type, otherwise std::get throws, and by
// then the name is already in the output.
void TComponentWriter::Property(std::string_view name, TPropType type, const TPropValue& v,
                                const std::vector<std::string_view>& enumNames) {
  ShortString(name);
  switch (type) {
    case TPropType::Bool:
      out_.U8(std::get<bool>(v) ? vaTrue : vaFalse);
      break;
    case TPropType::Integer:
      Integer(std::get<std::int32_t>(v));
      break;
    case TPropType::Color: {
      const std::string n = ColorToString(std::get<std::int32_t>(v));
      // A colour with a name is stored as that identifier, and any other as a plain number.
      if (n.rfind("cl", 0) == 0) {
        out_.U8(vaIdent);
        ShortString(n);
      } else {
        Integer(std::get<std::int32_t>(v));
      }
      break;
    }
    case TPropType::Float: {
      std::uint8_t b[10];
      PutExtended(b, std::get<double>(v));
      out_.U8(vaExtended);
      out_.Bytes(b, sizeof b);
      break;
    }
    case TPropType::String:
      String(std::get<std::string>(v));
      break;
    case TPropType::Enum: {
      const std::int32_t i = std::get<std::int32_t>(v);
      if (i >= 0 && static_cast<std::size_t>(i) < enumNames.size()) {
        out_.U8(vaIdent);
        ShortString(enumNames[static_cast<std::size_t>(i)]);
      } else {
        Integer(i);
      }
      break;
    }
    case TPropType::Set: {
      out_.U8(vaSet);
      const std::int32_t bits = std::get<std::int32_t>(v);
      // Bit i stands for enumNames[i], so a value of 5 writes names 0 and 2. The limit of 32
      // matches the width of the mask.
      for (std::size_t i = 0; i < enumNames.size() && i < 32; ++i)
        if (bits & (1 << i)) ShortString(enumNames[i]);
      // The zero is an empty name, which is what stops the reader's loop over the elements.
      out_.U8(0);
      break;
    }
    case TPropType::StringList:
      out_.U8(vaList);
      for (const std::string& line : Split(std::get<std::string>(v))) String(line);
      out_.U8(vaNull);
      break;
  }
}

void TComponentWriter::End() {
  out_.U8(0);  // end of the properties
  out_.U8(0);  // end of the (empty) child list
}

// ---------------------------------------------------------------------------
// Reading.

TStreamComponent ReadComponentStream(ByteReader& in) {
  if (in.Text(4) != std::string_view(kStreamSignature, 4)) throw EStreamError("no component stream signature");
  TStreamComponent c;
  // A prefix byte of flags (inherited, child position, inline) may come first.
  std::uint8_t first = in.U8At(in.Pos());
  // The prefix is told from a class name's length byte by its high four bits, so an unprefixed
  // class name must be shorter than 240 bytes.
  if ((first & 0xF0) == 0xF0) {
    in.Skip(1);
    // The position is not used, but it must be consumed or its bytes would be taken for the class
    // name.
    if (first & 0x02) ReadValue(in, 0);  // child position
  }
  c.ClassName = ShortStringOf(in);
  c.Name = ShortStringOf(in);
  while (in.U8At(in.Pos()) != 0) {
    TStreamProperty p;
    p.Name = ShortStringOf(in);
    p.Value = ReadValue(in, 0);
    c.Properties.push_back(std::move(p));
  }
  in.Skip(1);
  if (in.U8() != 0) throw EStreamError("a component stream holds child components");
  return c;
}

// Each case sets out only once the value is known to fit, so a false return leaves it as it was.
bool ConvertStreamValue(const TStreamValue& v, TPropType type, const std::vector<std::string_view>& enumNames,
                        TPropValue& out) {
  const bool isInt = v.Type == vaInt8 || v.Type == vaInt16 || v.Type == vaInt32 || v.Type == vaInt64;
  const bool isFloat =
      v.Type == vaExtended || v.Type == vaDouble || v.Type == vaSingle || v.Type == vaCurrency || v.Type == vaDate;
  const bool isString = v.Type == vaString || v.Type == vaLString || v.Type == vaUTF8String || v.Type == vaWString;
  // Integers of any stored width are accepted, but one outside 32 bits is refused rather than cut
  // down.
  auto fits32 = [&] {
    return v.Int >= std::numeric_limits<std::int32_t>::min() && v.Int <= std::numeric_limits<std::int32_t>::max();
  };
  switch (type) {
    case TPropType::Bool:
      if (v.Type != vaTrue && v.Type != vaFalse) return false;
      out = v.Type == vaTrue;
      return true;
    case TPropType::Integer:
      if (!isInt || !fits32()) return false;
      out = static_cast<std::int32_t>(v.Int);
      return true;
    case TPropType::Color:
      if (isInt && fits32()) {
        out = static_cast<std::int32_t>(v.Int);
        return true;
      }
      if (v.Type != vaIdent) return false;
      // Text that StringToColor rejects by throwing counts as a value that does not fit, so one
      // bad colour does not stop the rest from being applied.
      try {
        out = static_cast<std::int32_t>(StringToColor(v.Text));
      } catch (const std::exception&) {
        return false;
      }
      return true;
    case TPropType::Float:
      if (isFloat)
        out = v.Float;
      else if (isInt)
        out = static_cast<double>(v.Int);
      else
        return false;
      return true;
    case TPropType::String:
      if (!isString) return false;
      out = v.Text;
      return true;
    case TPropType::Enum:
      if (v.Type != vaIdent) return false;
      for (std::size_t i = 0; i < enumNames.size(); ++i)
        if (enumNames[i] == v.Text) {
          out = static_cast<std::int32_t>(i);
          return true;
        }
      return false;
    case TPropType::Set: {
      if (v.Type != vaSet) return false;
      std::int32_t bits = 0;
      // Element names the table does not know are passed over and the others still set their bits.
      for (const std::string& e : v.Items)
        for (std::size_t i = 0; i < enumNames.size() && i < 32; ++i)
          if (enumNames[i] == e) bits |= static_cast<std::int32_t>(1u << i);
      out = bits;
      return true;
    }
    case TPropType::StringList:
      if (v.Type != vaList) return false;
      out = Join(v.Items);
      return true;
  }
  return false;
}

}  // namespace talmik7
