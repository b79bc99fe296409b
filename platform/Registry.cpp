#include "Registry.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace talmik7::platform {
namespace {

const char* const kHeader = "Windows Registry Editor Version 5.00";

struct Value {
  std::string name;
  RegDataType type = RegDataType::None;
  std::uint32_t dword = 0;
  std::string text;
  std::vector<std::uint8_t> bytes;
};

struct Key {
  std::string path;  // as first written, no leading backslash
  std::vector<Value> values;

  Value* Find(const std::string& name);
};

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool SameName(const std::string& a, const std::string& b) { return Lower(a) == Lower(b); }

Value* Key::Find(const std::string& name) {
  for (Value& v : values)
    if (SameName(v.name, name)) return &v;
  return nullptr;
}

// Cleans a key path: no leading, trailing or doubled backslashes.
std::string CleanPath(const std::string& path) {
  std::string out;
  std::string part;
  std::istringstream in(path);
  while (std::getline(in, part, '\\')) {
    if (part.empty()) continue;
    if (!out.empty()) out += '\\';
    out += part;
  }
  return out;
}

struct FileId {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = -1;
  long long mtimeNs = 0;
  bool operator==(const FileId&) const = default;
};

FileId StatId(const std::string& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return FileId{};
  return FileId{st.st_dev, st.st_ino, st.st_size,
                static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec};
}

// ---- text form ----

std::string Quote(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\x%02x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Parses a quoted string starting at s[pos] == '"'; leaves pos after the closing quote.
bool Unquote(const std::string& s, std::size_t& pos, std::string& out) {
  if (pos >= s.size() || s[pos] != '"') return false;
  ++pos;
  out.clear();
  while (pos < s.size()) {
    char c = s[pos++];
    if (c == '"') return true;
    if (c != '\\') {
      out += c;
      continue;
    }
    if (pos >= s.size()) return false;
    char e = s[pos++];
    switch (e) {
      case '\\': out += '\\'; break;
      case '"': out += '"'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'x': {
        if (pos + 2 > s.size()) return false;
        int h = HexDigit(s[pos]), l = HexDigit(s[pos + 1]);
        if (h < 0 || l < 0) return false;
        out += static_cast<char>(h * 16 + l);
        pos += 2;
        break;
      }
      default: return false;
    }
  }
  return false;
}

struct HiveData {
  std::map<std::string, Key> keys;  // by lower-case path; "" is the root

  Key* Find(const std::string& path) {
    auto it = keys.find(Lower(path));
    return it == keys.end() ? nullptr : &it->second;
  }
  Key& Create(const std::string& path) {
    // Parents exist whenever a child does.
    std::string sofar;
    std::istringstream in(path);
    std::string part;
    Key* k = &keys[""];
    while (std::getline(in, part, '\\')) {
      sofar = sofar.empty() ? part : sofar + "\\" + part;
      auto [it, fresh] = keys.try_emplace(Lower(sofar));
      if (fresh) it->second.path = sofar;
      k = &it->second;
    }
    return *k;
  }
};

bool ParseValueLine(const std::string& line, Value& v) {
  std::size_t pos = 0;
  if (line[0] == '@') {
    v.name.clear();
    pos = 1;
  } else if (!Unquote(line, pos, v.name)) {
    return false;
  }
  if (pos >= line.size() || line[pos] != '=') return false;
  ++pos;
  std::string rest = line.substr(pos);
  if (!rest.empty() && rest[0] == '"') {
    std::size_t p = 0;
    if (!Unquote(rest, p, v.text) || p != rest.size()) return false;
    v.type = RegDataType::String;
    return true;
  }
  if (rest.rfind("dword:", 0) == 0) {
    std::string hex = rest.substr(6);
    if (hex.empty() || hex.size() > 8) return false;
    std::uint32_t d = 0;
    for (char c : hex) {
      int x = HexDigit(c);
      if (x < 0) return false;
      d = d * 16 + static_cast<std::uint32_t>(x);
    }
    v.type = RegDataType::Integer;
    v.dword = d;
    return true;
  }
  if (rest.rfind("hex:", 0) == 0) {
    std::string hex = rest.substr(4);
    v.type = RegDataType::Binary;
    v.bytes.clear();
    std::size_t i = 0;
    while (i < hex.size()) {
      if (i + 2 > hex.size()) return false;
      int h = HexDigit(hex[i]), l = HexDigit(hex[i + 1]);
      if (h < 0 || l < 0) return false;
      v.bytes.push_back(static_cast<std::uint8_t>(h * 16 + l));
      i += 2;
      if (i < hex.size()) {
        if (hex[i] != ',') return false;
        ++i;
      }
    }
    return true;
  }
  return false;
}

// Parses a hive file; returns the number of lines it could not read.
int Parse(const std::string& text, HiveData& data) {
  int bad = 0;
  Key* key = nullptr;
  std::istringstream in(text);
  std::string line;
  bool first = true;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (first) {
      first = false;
      if (line == kHeader) continue;
    }
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      if (line.back() != ']') {
        ++bad;
        key = nullptr;
        continue;
      }
      key = &data.Create(CleanPath(line.substr(1, line.size() - 2)));
      continue;
    }
    Value v;
    if (!key || !ParseValueLine(line, v)) {
      ++bad;
      continue;
    }
    if (Value* old = key->Find(v.name))
      *old = v;
    else
      key->values.push_back(v);
  }
  return bad;
}

std::string Serialise(const HiveData& data) {
  std::string out = std::string(kHeader) + "\n";
  for (const auto& [lower, key] : data.keys) {
    if (lower.empty() && key.values.empty()) continue;
    out += "\n[\\" + key.path + "]\n";
    for (const Value& v : key.values) {
      out += v.name.empty() ? std::string("@") : Quote(v.name);
      out += '=';
      switch (v.type) {
        case RegDataType::Integer: {
          char buf[16];
          std::snprintf(buf, sizeof buf, "dword:%08x", v.dword);
          out += buf;
          break;
        }
        case RegDataType::String: out += Quote(v.text); break;
        default: {
          out += "hex:";
          for (std::size_t i = 0; i < v.bytes.size(); ++i) {
            char buf[4];
            std::snprintf(buf, sizeof buf, i ? ",%02x" : "%02x", v.bytes[i]);
            out += buf;
          }
        }
      }
      out += '\n';
    }
  }
  return out;
}

// ---- the per-process cache of hive files ----

struct HiveCache {
  HiveData data;
  FileId id;
  bool loaded = false;
};

std::mutex& CacheMutex() {
  static std::mutex m;
  return m;
}

std::map<std::string, HiveCache>& Caches() {
  static std::map<std::string, HiveCache> c;
  return c;
}

void ReadFileText(const std::string& file, std::string& text) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  text = ss.str();
}

// Brings the cache up to date with the file; the caller holds CacheMutex.
HiveCache& Refresh(const std::string& file) {
  HiveCache& c = Caches()[file];
  FileId id = StatId(file);
  if (c.loaded && id == c.id) return c;
  c.data = HiveData{};
  c.id = id;
  c.loaded = true;
  if (id.size < 0) return c;
  std::string text;
  ReadFileText(file, text);
  int bad = Parse(text, c.data);
  if (bad > 0) {
    std::string aside = file + ".damaged";
    std::error_code ec;
    std::filesystem::copy_file(file, aside, std::filesystem::copy_options::overwrite_existing, ec);
    std::fprintf(stderr,
                 "Talmik7: the settings file %s is damaged (%d unreadable line%s); it was kept as %s "
                 "and the readable settings are used.\n",
                 file.c_str(), bad, bad == 1 ? "" : "s", aside.c_str());
  }
  return c;
}

void WriteAtomically(const std::string& file, const std::string& text) {
  std::string tmp = file + ".tmp." + std::to_string(::getpid());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) throw RegistryError("cannot write settings file " + tmp + ": " + std::strerror(errno));
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      ::unlink(tmp.c_str());
      throw RegistryError("cannot write settings file " + tmp + ": " + std::strerror(e));
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  ::fsync(fd);
  ::close(fd);
  if (::rename(tmp.c_str(), file.c_str()) != 0) {
    int e = errno;
    ::unlink(tmp.c_str());
    throw RegistryError("cannot replace settings file " + file + ": " + std::strerror(e));
  }
}

// Runs a change of a hive under the file lock so concurrent writers merge.
template <class F>
auto Change(Hive hive, F&& change) {
  const std::string file = Registry::HiveFile(hive);
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ec);
  int lock = ::open((file + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock >= 0) ::flock(lock, LOCK_EX);
  struct Unlock {
    int fd;
    ~Unlock() {
      if (fd >= 0) ::close(fd);
    }
  } unlock{lock};
  std::lock_guard g(CacheMutex());
  HiveCache& c = Refresh(file);
  auto result = change(c.data);
  WriteAtomically(file, Serialise(c.data));
  c.id = StatId(file);
  return result;
}

template <class F>
auto Look(Hive hive, F&& look) {
  std::lock_guard g(CacheMutex());
  HiveCache& c = Refresh(Registry::HiveFile(hive));
  return look(c.data);
}

}  // namespace

// ---- Registry ----

Registry::Registry(Hive hive) : hive_(hive) {}

void Registry::SetRootKey(Hive hive) {
  hive_ = hive;
  CloseKey();
}

std::string Registry::Folder() {
  if (const char* dir = std::getenv("TALMIK7_REGISTRY_DIR"); dir && *dir) return dir;
  std::string base;
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x)
    base = x;
  else if (const char* h = std::getenv("HOME"); h && *h)
    base = std::string(h) + "/.config";
  else
    base = "/tmp";
  return base + "/talmik7/registry";
}

std::string Registry::HiveFile(Hive hive) {
  return Folder() + (hive == Hive::CurrentUser ? "/CurrentUser.reg" : "/LocalMachine.reg");
}

void Registry::ResetCache() {
  std::lock_guard g(CacheMutex());
  Caches().clear();
}

std::string Registry::Resolve(const std::string& key) const {
  if (!key.empty() && key[0] == '\\') return CleanPath(key);
  std::string rel = CleanPath(key);
  if (current_.empty()) return rel;
  if (rel.empty()) return current_;
  return current_ + "\\" + rel;
}

bool Registry::OpenKey(const std::string& key, bool canCreate) {
  std::string path = Resolve(key);
  bool exists = Look(hive_, [&](HiveData& d) { return path.empty() || d.Find(path) != nullptr; });
  if (!exists) {
    if (!canCreate) return false;
    Change(hive_, [&](HiveData& d) {
      d.Create(path);
      return true;
    });
  }
  current_ = path;
  open_ = true;
  return true;
}

bool Registry::OpenKeyReadOnly(const std::string& key) { return OpenKey(key, false); }

void Registry::CloseKey() {
  current_.clear();
  open_ = false;
}

bool Registry::KeyExists(const std::string& key) const {
  std::string path = Resolve(key);
  return Look(hive_, [&](HiveData& d) { return path.empty() || d.Find(path) != nullptr; });
}

bool Registry::CreateKey(const std::string& key) {
  std::string path = Resolve(key);
  Change(hive_, [&](HiveData& d) {
    d.Create(path);
    return true;
  });
  return true;
}

bool Registry::DeleteKey(const std::string& key) {
  std::string path = Resolve(key);
  if (path.empty()) return false;
  std::string lower = Lower(path);
  bool found = Change(hive_, [&](HiveData& d) {
    bool any = false;
    for (auto it = d.keys.begin(); it != d.keys.end();) {
      if (it->first == lower || it->first.rfind(lower + "\\", 0) == 0) {
        it = d.keys.erase(it);
        any = true;
      } else {
        ++it;
      }
    }
    return any;
  });
  std::string cur = Lower(current_);
  if (found && (cur == lower || cur.rfind(lower + "\\", 0) == 0)) CloseKey();
  return found;
}

namespace {
template <class F>
auto WithValue(Hive hive, const std::string& path, const std::string& name, F&& f) {
  return Look(hive, [&](HiveData& d) {
    Key* k = d.Find(path);
    const Value* v = k ? k->Find(name) : nullptr;
    return f(v);
  });
}

[[noreturn]] void BadValue(const std::string& name, const char* what) {
  throw RegistryError("Invalid data type for '" + name + "' (" + what + ")");
}
}  // namespace

bool Registry::ValueExists(const std::string& name) const {
  return WithValue(hive_, current_, name, [](const Value* v) { return v != nullptr; });
}

RegDataType Registry::GetDataType(const std::string& name) const {
  return WithValue(hive_, current_, name, [](const Value* v) { return v ? v->type : RegDataType::None; });
}

int Registry::GetDataSize(const std::string& name) const {
  return WithValue(hive_, current_, name, [](const Value* v) -> int {
    if (!v) return -1;
    switch (v->type) {
      case RegDataType::Integer: return 4;
      case RegDataType::String: return static_cast<int>(v->text.size() + 1);
      case RegDataType::Binary: return static_cast<int>(v->bytes.size());
      default: return -1;
    }
  });
}

bool Registry::DeleteValue(const std::string& name) {
  return Change(hive_, [&](HiveData& d) {
    Key* k = d.Find(current_);
    if (!k) return false;
    auto it = std::find_if(k->values.begin(), k->values.end(), [&](const Value& v) { return SameName(v.name, name); });
    if (it == k->values.end()) return false;
    k->values.erase(it);
    return true;
  });
}

std::int32_t Registry::ReadInteger(const std::string& name) const {
  return WithValue(hive_, current_, name, [&](const Value* v) {
    if (!v || v->type != RegDataType::Integer) BadValue(name, v ? "not an integer" : "missing");
    return static_cast<std::int32_t>(v->dword);
  });
}

std::string Registry::ReadString(const std::string& name) const {
  return WithValue(hive_, current_, name, [&](const Value* v) {
    if (!v) return std::string();
    if (v->type != RegDataType::String) BadValue(name, "not a string");
    return v->text;
  });
}

bool Registry::ReadBool(const std::string& name) const { return ReadInteger(name) != 0; }

double Registry::ReadFloat(const std::string& name) const {
  return WithValue(hive_, current_, name, [&](const Value* v) {
    if (!v || v->type != RegDataType::Binary || v->bytes.size() != 8) BadValue(name, v ? "not a float" : "missing");
    double d;
    std::memcpy(&d, v->bytes.data(), 8);
    return d;
  });
}

int Registry::ReadBinaryData(const std::string& name, void* buffer, int bufSize) const {
  return WithValue(hive_, current_, name, [&](const Value* v) {
    if (!v || v->type != RegDataType::Binary) BadValue(name, v ? "not binary" : "missing");
    if (bufSize < 0 || v->bytes.size() > static_cast<std::size_t>(bufSize)) BadValue(name, "longer than the buffer");
    if (!v->bytes.empty()) std::memcpy(buffer, v->bytes.data(), v->bytes.size());
    return static_cast<int>(v->bytes.size());
  });
}

std::vector<std::uint8_t> Registry::ReadBinary(const std::string& name) const {
  return WithValue(hive_, current_, name, [&](const Value* v) {
    if (!v || v->type != RegDataType::Binary) BadValue(name, v ? "not binary" : "missing");
    return v->bytes;
  });
}

std::int32_t Registry::ReadInteger(const std::string& name, std::int32_t fallback) const {
  return GetDataType(name) == RegDataType::Integer ? ReadInteger(name) : fallback;
}

std::string Registry::ReadString(const std::string& name, const std::string& fallback) const {
  return GetDataType(name) == RegDataType::String ? ReadString(name) : fallback;
}

bool Registry::ReadBool(const std::string& name, bool fallback) const {
  return GetDataType(name) == RegDataType::Integer ? ReadBool(name) : fallback;
}

double Registry::ReadFloat(const std::string& name, double fallback) const {
  return GetDataSize(name) == 8 && GetDataType(name) == RegDataType::Binary ? ReadFloat(name) : fallback;
}

namespace {
void Put(Hive hive, const std::string& path, Value v) {
  Change(hive, [&](HiveData& d) {
    Key& k = d.Create(path);
    if (Value* old = k.Find(v.name)) {
      v.name = old->name;
      *old = std::move(v);
    } else {
      k.values.push_back(std::move(v));
    }
    return true;
  });
}
}  // namespace

void Registry::WriteInteger(const std::string& name, std::int32_t value) {
  Value v;
  v.name = name;
  v.type = RegDataType::Integer;
  v.dword = static_cast<std::uint32_t>(value);
  Put(hive_, current_, std::move(v));
}

void Registry::WriteString(const std::string& name, const std::string& value) {
  Value v;
  v.name = name;
  v.type = RegDataType::String;
  v.text = value;
  Put(hive_, current_, std::move(v));
}

void Registry::WriteBool(const std::string& name, bool value) { WriteInteger(name, value ? 1 : 0); }

void Registry::WriteFloat(const std::string& name, double value) { WriteBinaryData(name, &value, sizeof value); }

void Registry::WriteBinaryData(const std::string& name, const void* data, std::size_t size) {
  Value v;
  v.name = name;
  v.type = RegDataType::Binary;
  const auto* p = static_cast<const std::uint8_t*>(data);
  if (size) v.bytes.assign(p, p + size);
  Put(hive_, current_, std::move(v));
}

std::vector<std::string> Registry::GetKeyNames() const {
  std::string prefix = current_.empty() ? std::string() : Lower(current_) + "\\";
  return Look(hive_, [&](HiveData& d) {
    std::vector<std::string> names;
    for (const auto& [lower, key] : d.keys) {
      if (lower.empty() || lower.size() <= prefix.size() || lower.compare(0, prefix.size(), prefix) != 0) continue;
      std::string rest = key.path.substr(prefix.size());
      if (rest.find('\\') != std::string::npos) continue;
      names.push_back(rest);
    }
    return names;
  });
}

std::vector<std::string> Registry::GetValueNames() const {
  return Look(hive_, [&](HiveData& d) {
    std::vector<std::string> names;
    if (Key* k = d.Find(current_))
      for (const Value& v : k->values) names.push_back(v.name);
    return names;
  });
}

bool Registry::HasSubKeys() const { return !GetKeyNames().empty(); }

}  // namespace talmik7::platform
