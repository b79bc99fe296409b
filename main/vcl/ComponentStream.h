// The class library's binary component stream, as gauge templates store each
// gauge: the signature "TPF0", the class name, the component name, the
// published properties (name and typed value, nested persistents as dotted
// names such as "Font.Name"), an end marker, the empty list of child
// components and its end marker.
//
// A component is written through its class's property table: only the
// properties whose value differs from the table's default are written.
// Reading parses the whole component first (any damage throws and nothing is
// applied), then applies the properties the table knows; unknown properties
// and values of an unexpected type are skipped.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "ByteIO.h"
#include "vcl/PropertyTable.h"

namespace talmik7 {

// Value types of the stream.
enum TValueType : std::uint8_t {
  vaNull = 0,
  vaList = 1,
  vaInt8 = 2,
  vaInt16 = 3,
  vaInt32 = 4,
  vaExtended = 5,
  vaString = 6,
  vaIdent = 7,
  vaFalse = 8,
  vaTrue = 9,
  vaBinary = 10,
  vaSet = 11,
  vaLString = 12,
  vaNil = 13,
  vaCollection = 14,
  vaSingle = 15,
  vaCurrency = 16,
  vaDate = 17,
  vaWString = 18,
  vaInt64 = 19,
  vaUTF8String = 20,
  vaDouble = 21,
};

class EStreamError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr char kStreamSignature[] = "TPF0";
// Deepest nesting of lists and collections a reader follows.
inline constexpr int kMaxStreamDepth = 16;

// The 10-byte extended float of the stream and back.
void PutExtended(std::uint8_t out[10], double v);
double GetExtended(const std::uint8_t in[10]);

// One value as it stood in the stream.
struct TStreamValue {
  TValueType Type = vaNull;
  std::int64_t Int = 0;            // integer types, booleans
  double Float = 0.0;              // float types
  std::string Text;                // strings (UTF-8) and identifiers
  std::vector<std::string> Items;  // set elements, list strings
};

struct TStreamProperty {
  std::string Name;
  TStreamValue Value;
};

struct TStreamComponent {
  std::string ClassName;
  std::string Name;
  std::vector<TStreamProperty> Properties;
};

class TComponentWriter {
 public:
  explicit TComponentWriter(ByteWriter& out) : out_(out) {}
  void Begin(std::string_view className, std::string_view name);
  // A property of a table type; enumNames serve Enum and Set.
  void Property(std::string_view name, TPropType type, const TPropValue& v,
                const std::vector<std::string_view>& enumNames = {});
  void End();

 private:
  void ShortString(std::string_view s);
  void Integer(std::int64_t v);
  void String(std::string_view s);
  ByteWriter& out_;
};

// Reads one component at the reader's position; throws EStreamError or
// EndsInside on a damaged stream.
TStreamComponent ReadComponentStream(ByteReader& in);

// The value a table row takes from a stream value; false when the types do
// not fit.
bool ConvertStreamValue(const TStreamValue& v, TPropType type, const std::vector<std::string_view>& enumNames,
                        TPropValue& out);

template <class C>
void WriteComponent(ByteWriter& out, std::string_view className, std::string_view name, const C& obj,
                    const TPropTable<C>& table) {
  TComponentWriter w(out);
  w.Begin(className, name);
  for (const auto& row : table)
    if (IsStored(row, obj)) w.Property(row.Name, row.Type, row.Get(obj), row.EnumNames);
  w.End();
}

// Applies what the table knows of a read component; returns how many
// properties were applied. A property the stream leaves out was at its
// default when it was written, so a row with a default that the stream does
// not name is first set to that default: a new object may start elsewhere (a
// round gauge shows 5 before any value comes), and the object must come back
// as it was saved. The stream's own properties follow, as a new object would
// take them.
template <class C>
int ApplyComponent(const TStreamComponent& comp, C& obj, const TPropTable<C>& table) {
  std::vector<bool> named(table.size(), false);
  for (const auto& p : comp.Properties)
    if (const TPropInfo<C>* row = FindProp(table, p.Name)) named[static_cast<std::size_t>(row - table.data())] = true;
  for (std::size_t i = 0; i < table.size(); ++i) {
    const TPropInfo<C>& row = table[i];
    if (!named[i] && row.Default && row.Get(obj) != *row.Default) row.Set(obj, *row.Default);
  }
  int applied = 0;
  for (const auto& p : comp.Properties) {
    const TPropInfo<C>* row = FindProp(table, p.Name);
    TPropValue v;
    if (!row || !ConvertStreamValue(p.Value, row->Type, row->EnumNames, v)) continue;
    row->Set(obj, v);
    ++applied;
  }
  return applied;
}

// The value ApplyComponent leaves `row` at, read off the component alone:
// the last of the stream's values the row takes, else, where the stream
// does not name the row, its default; none where the object keeps its own
// (the stream names the row only with values it does not take, or the row
// has no default). The setter's own handling of the value aside.
template <class C>
std::optional<TPropValue> AppliedValue(const TStreamComponent& comp, const TPropInfo<C>& row) {
  std::optional<TPropValue> taken;
  bool named = false;
  for (const auto& p : comp.Properties) {
    if (p.Name != row.Name) continue;
    named = true;
    if (TPropValue v; ConvertStreamValue(p.Value, row.Type, row.EnumNames, v)) taken = std::move(v);
  }
  if (!named && row.Default) return row.Default;
  return taken;
}

}  // namespace talmik7
