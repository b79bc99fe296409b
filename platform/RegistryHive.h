// A settings hive in memory and its text form (the registry-export form of
// the hive files): keys with typed values, looked up without regard to case.
// Used by the registry alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "Registry.h"

namespace talmik7::platform::registryhive {

inline constexpr const char* kHeader = "Windows Registry Editor Version 5.00";

struct Value {
  std::string name;
  RegDataType type = RegDataType::None;
  std::uint32_t dword = 0;
  std::string text;
  std::vector<std::uint8_t> bytes;
};

inline std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

struct Key {
  std::string path;  // as first written, no leading backslash
  std::vector<Value> values;
  std::unordered_map<std::string, std::size_t> index;  // lower-case name -> position in values

  Value* Find(const std::string& name) {
    auto it = index.find(Lower(name));
    return it == index.end() ? nullptr : &values[it->second];
  }
  // Stores a value; an existing one keeps its name's spelling and place.
  void Put(Value v) {
    auto [it, fresh] = index.try_emplace(Lower(v.name), values.size());
    if (fresh) {
      values.push_back(std::move(v));
    } else {
      v.name = values[it->second].name;
      values[it->second] = std::move(v);
    }
  }
  bool Erase(const std::string& name) {
    auto it = index.find(Lower(name));
    if (it == index.end()) return false;
    values.erase(values.begin() + static_cast<std::ptrdiff_t>(it->second));
    index.clear();
    for (std::size_t i = 0; i < values.size(); ++i) index.emplace(Lower(values[i].name), i);
    return true;
  }
};

// Cleans a key path: no leading, trailing or doubled backslashes.
inline std::string CleanPath(const std::string& path) {
  std::string out;
  out.reserve(path.size());
  std::size_t i = 0;
  while (i < path.size()) {
    std::size_t end = path.find('\\', i);
    if (end == std::string::npos) end = path.size();
    if (end > i) {
      if (!out.empty()) out += '\\';
      out.append(path, i, end - i);
    }
    i = end + 1;
  }
  return out;
}

inline std::string Parent(const std::string& path) {
  std::size_t slash = path.rfind('\\');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Orders key paths so the separator sorts before every other byte: a key's
// descendants then directly follow it, before its next sibling.
struct PathLess {
  bool operator()(const std::string& a, const std::string& b) const {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
      if (a[i] == b[i]) continue;
      auto rank = [](char c) { return c == '\\' ? 0 : static_cast<int>(static_cast<unsigned char>(c)) + 1; };
      return rank(a[i]) < rank(b[i]);
    }
    return a.size() < b.size();
  }
};

inline bool StartsWith(const std::string& s, const std::string& prefix) {
  return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

// A hive in memory. A key is listed when it was created on its own or holds
// values; the keys above a listed key exist without being listed, so a deep
// path costs one entry, not one per level.
struct HiveData {
  std::map<std::string, Key, PathLess> keys;  // by lower-case path; "" is the root

  Key* Find(const std::string& path) {
    auto it = keys.find(Lower(path));
    return it == keys.end() ? nullptr : &it->second;
  }
  bool HasChildren(const std::string& lower) {
    if (lower.empty()) return keys.size() > (keys.count("") ? 1u : 0u);
    auto it = keys.lower_bound(lower + '\\');
    return it != keys.end() && StartsWith(it->first, lower + '\\');
  }
  bool Exists(const std::string& path) {
    if (path.empty()) return true;
    const std::string lower = Lower(path);
    return keys.count(lower) != 0 || HasChildren(lower);
  }
  Key& Create(const std::string& path) {
    auto [it, fresh] = keys.try_emplace(Lower(path));
    if (fresh) it->second.path = path;
    return it->second;
  }
  // Deletes a key and everything below it; its parent stays.
  bool Delete(const std::string& path) {
    const std::string lower = Lower(path);
    bool any = keys.erase(lower) != 0;
    const std::string below = lower + '\\';
    for (auto it = keys.lower_bound(below); it != keys.end() && StartsWith(it->first, below);) {
      it = keys.erase(it);
      any = true;
    }
    if (any) {
      // The parent may have existed only through this key.
      const std::string parent = Parent(path);
      if (!parent.empty() && !Exists(parent)) Create(parent);
    }
    return any;
  }
  // Names of a key's direct sub-keys, in key order.
  std::vector<std::string> SubKeyNames(const std::string& path) {
    const std::string lower = Lower(path);
    const std::string prefix = lower.empty() ? std::string() : lower + '\\';
    std::vector<std::string> names;
    std::string last;
    for (auto it = keys.lower_bound(prefix); it != keys.end() && StartsWith(it->first, prefix); ++it) {
      if (it->first.size() <= prefix.size()) continue;
      const std::size_t end = it->first.find('\\', prefix.size());
      const std::size_t len = (end == std::string::npos ? it->first.size() : end) - prefix.size();
      if (!names.empty() && it->first.compare(prefix.size(), len, last) == 0 && last.size() == len) continue;
      last = it->first.substr(prefix.size(), len);
      names.push_back(it->second.path.substr(prefix.size(), len));
    }
    return names;
  }
};

// Parses a hive file; returns the number of lines it could not read.
int Parse(const std::string& text, HiveData& data);
// The hive file's text.
std::string Serialise(HiveData& data);

}  // namespace talmik7::platform::registryhive
