// The published properties of a gauge class as one table: the shape every
// gauge shares, so that the component stream of the gauge templates reads and
// writes any gauge through its table alone.
//
// Each row gives the property's name as it appears in the stream (a nested
// persistent's properties carry the owner's property name as a prefix,
// "DigitalDisplay.Height"), its type, the value the constructor gives it, the
// default that is not stored and the get and set functions. The stream's
// rule: a property whose value equals its default is not written, and a
// property missing from a stream keeps the constructor's value. The default
// and the initial value differ for some properties, and that difference is
// part of the stored format.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace talmik7 {

enum class TPropType {
  Bool,
  Integer,  // 32-bit signed
  Float,    // double in memory; the stream decides its width
  Color,    // TColor, $00BBGGRR, written by name where the colour has one
  String,
  Enum,        // an identifier out of TPropInfo::EnumNames, held as its index
  Set,         // identifiers out of TPropInfo::EnumNames, held as a bit mask (bit i: name i)
  StringList,  // the lines of a string list, held as one String joined by '\n'
};

// Bool as bool, Integer/Color/Enum/Set as int32, Float as double, String as UTF-8.
using TPropValue = std::variant<bool, std::int32_t, double, std::string>;

template <class C>
struct TPropInfo {
  std::string Name;
  TPropType Type = TPropType::Integer;
  TPropValue Initial;
  // The value that is not stored; none: always stored.
  std::optional<TPropValue> Default;
  std::function<TPropValue(const C&)> Get;
  std::function<void(C&, const TPropValue&)> Set;
  std::vector<std::string_view> EnumNames;
};

template <class C>
using TPropTable = std::vector<TPropInfo<C>>;

// Whether the stream writes the property of this object.
template <class C>
bool IsStored(const TPropInfo<C>& info, const C& obj) {
  return !info.Default || info.Get(obj) != *info.Default;
}

template <class C>
const TPropInfo<C>* FindProp(const TPropTable<C>& table, std::string_view name) {
  for (const auto& info : table)
    if (info.Name == name) return &info;
  return nullptr;
}

// The rows of a nested persistent (reached from the owner through `sub`) as
// rows of its owner, named "<prefix>.<name>".
template <class Owner, class Sub, class Access>
void AppendNested(TPropTable<Owner>& into, std::string_view prefix, const TPropTable<Sub>& rows, Access sub) {
  for (const auto& r : rows) {
    TPropInfo<Owner> o;
    o.Name = std::string(prefix) + "." + r.Name;
    o.Type = r.Type;
    o.Initial = r.Initial;
    o.Default = r.Default;
    o.EnumNames = r.EnumNames;
    o.Get = [get = r.Get, sub](const Owner& ow) { return get(sub(const_cast<Owner&>(ow))); };
    o.Set = [set = r.Set, sub](Owner& ow, const TPropValue& v) { set(sub(ow), v); };
    into.push_back(std::move(o));
  }
}

// Row helpers for the common kinds: a getter and a setter of the class.
template <class C, class G, class S>
TPropInfo<C> BoolProp(std::string name, bool initial, std::optional<bool> def, G get, S set) {
  TPropInfo<C> p;
  p.Name = std::move(name);
  p.Type = TPropType::Bool;
  p.Initial = initial;
  if (def) p.Default = TPropValue(*def);
  p.Get = [get](const C& c) { return TPropValue((c.*get)()); };
  p.Set = [set](C& c, const TPropValue& v) { (c.*set)(std::get<bool>(v)); };
  return p;
}

template <class C, class G, class S>
TPropInfo<C> ColorProp(std::string name, std::int32_t initial, std::optional<std::int32_t> def, G get, S set) {
  TPropInfo<C> p;
  p.Name = std::move(name);
  p.Type = TPropType::Color;
  p.Initial = initial;
  if (def) p.Default = TPropValue(*def);
  p.Get = [get](const C& c) { return TPropValue(static_cast<std::int32_t>((c.*get)())); };
  p.Set = [set](C& c, const TPropValue& v) { (c.*set)(std::get<std::int32_t>(v)); };
  return p;
}

template <class C, class G, class S>
TPropInfo<C> IntProp(std::string name, std::int32_t initial, std::optional<std::int32_t> def, G get, S set) {
  TPropInfo<C> p = ColorProp<C>(std::move(name), initial, def, get, set);
  p.Type = TPropType::Integer;
  return p;
}

template <class C, class G, class S>
TPropInfo<C> FloatProp(std::string name, double initial, std::optional<double> def, G get, S set) {
  TPropInfo<C> p;
  p.Name = std::move(name);
  p.Type = TPropType::Float;
  p.Initial = initial;
  if (def) p.Default = TPropValue(*def);
  p.Get = [get](const C& c) { return TPropValue(static_cast<double>((c.*get)())); };
  p.Set = [set](C& c, const TPropValue& v) { (c.*set)(std::get<double>(v)); };
  return p;
}

// A string, an enumeration and a plain public bool field.
template <class C, class G, class S>
TPropInfo<C> StringProp(std::string name, const char* initial, G get, S set) {
  TPropInfo<C> p;
  p.Name = std::move(name);
  p.Type = TPropType::String;
  p.Initial = std::string(initial);
  p.Default = TPropValue(std::string());  // an empty string is not stored
  p.Get = [get](const C& c) { return TPropValue(std::string((c.*get)())); };
  p.Set = [set](C& c, const TPropValue& v) { (c.*set)(std::get<std::string>(v)); };
  return p;
}

template <class C, class E, class G, class S>
TPropInfo<C> EnumProp(std::string name, E initial, std::vector<std::string_view> names, G get, S set) {
  TPropInfo<C> p;
  p.Name = std::move(name);
  p.Type = TPropType::Enum;
  p.Initial = static_cast<std::int32_t>(initial);
  p.Default = TPropValue(static_cast<std::int32_t>(initial));
  p.EnumNames = std::move(names);
  p.Get = [get](const C& c) { return TPropValue(static_cast<std::int32_t>((c.*get)())); };
  p.Set = [set, n = p.EnumNames.size()](C& c, const TPropValue& v) {
    const std::int32_t i = std::get<std::int32_t>(v);
    if (i >= 0 && static_cast<std::size_t>(i) < n) (c.*set)(static_cast<E>(i));
  };
  return p;
}

template <class C>
TPropInfo<C> FieldBoolProp(std::string name, bool initial, bool def, bool C::*field) {
  TPropInfo<C> p;
  p.Name = std::move(name);
  p.Type = TPropType::Bool;
  p.Initial = initial;
  p.Default = TPropValue(def);
  p.Get = [field](const C& c) { return TPropValue(c.*field); };
  p.Set = [field](C& c, const TPropValue& v) { c.*field = std::get<bool>(v); };
  return p;
}

// The rows of a base class's table as rows of a derived class C, in the
// base's order.
template <class C, class Base>
void AppendInherited(TPropTable<C>& into, const TPropTable<Base>& rows) {
  for (const auto& r : rows) {
    TPropInfo<C> o;
    o.Name = r.Name;
    o.Type = r.Type;
    o.Initial = r.Initial;
    o.Default = r.Default;
    o.EnumNames = r.EnumNames;
    o.Get = r.Get;
    o.Set = r.Set;
    into.push_back(std::move(o));
  }
}

// Sets the constructor value a nested row reports (a readout's height differs
// by owner).
template <class C>
void SetInitial(TPropTable<C>& t, std::string_view name, TPropValue v) {
  for (auto& row : t)
    if (row.Name == name) row.Initial = std::move(v);
}

}  // namespace talmik7
