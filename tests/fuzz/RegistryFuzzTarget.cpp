// Fuzz target: any bytes as a hive file, read through the whole key tree,
// then a series of writes driven by the same input, stored in one flush and
// read back by a fresh process view. Aborts when a value written does not
// read back unchanged.
//
// Input: two bytes give the hive's length (little-endian, cut to what is
// there), then the hive, then the writes: each starts with a byte choosing
// the kind, followed by length-prefixed key path, value name and data.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "Registry.h"

using talmik7::platform::Hive;
using talmik7::platform::RegDataType;
using talmik7::platform::Registry;
using talmik7::platform::RegistryError;

namespace {

std::string g_file;

void Prepare() {
  if (!g_file.empty()) return;
  std::string base = (std::filesystem::exists("/dev/shm") ? std::string("/dev/shm")
                                                          : std::filesystem::temp_directory_path().string()) +
                     "/talmik7-regfuzz-XXXXXX";
  if (!::mkdtemp(base.data())) std::abort();
  ::setenv("TALMIK7_REGISTRY_DIR", base.c_str(), 1);
  g_file = Registry::HiveFile(Hive::CurrentUser);
}

struct Input {
  const std::uint8_t* p;
  std::size_t left;
  bool Empty() const { return left == 0; }
  std::uint8_t Byte() {
    if (!left) return 0;
    --left;
    return *p++;
  }
  std::string Bytes() {
    std::size_t n = Byte();
    if (n > left) n = left;
    std::string s(reinterpret_cast<const char*>(p), n);
    p += n;
    left -= n;
    return s;
  }
};

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The key a path names: no empty parts.
std::string Clean(const std::string& path) {
  std::string out, part;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '\\') {
      if (!part.empty()) out += (out.empty() ? "" : "\\") + part;
      part.clear();
    } else {
      part += path[i];
    }
  }
  return out;
}

struct Expected {
  RegDataType type;
  std::string data;
  std::int32_t number = 0;
};

// Reads every key and value reachable from the root (bounded).
void ReadAll() {
  Registry r;
  std::vector<std::string> todo{""};
  std::size_t visited = 0;
  while (!todo.empty() && visited < 5000) {
    std::string path = todo.back();
    todo.pop_back();
    ++visited;
    if (!r.OpenKey("\\" + path, false)) std::abort();  // listed keys exist
    for (const std::string& name : r.GetValueNames()) {
      switch (r.GetDataType(name)) {
        case RegDataType::Integer:
          r.ReadInteger(name);
          break;
        case RegDataType::String:
          r.ReadString(name);
          break;
        case RegDataType::Binary:
          r.ReadBinary(name);
          break;
        default:
          std::abort();
      }
    }
    for (const std::string& sub : r.GetKeyNames()) todo.push_back(path.empty() ? sub : path + "\\" + sub);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Prepare();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Prepare();
  Input in{data, size};
  std::size_t hiveSize = in.Byte();
  hiveSize |= static_cast<std::size_t>(in.Byte()) << 8;
  if (hiveSize > in.left) hiveSize = in.left;
  {
    std::ofstream out(g_file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(in.p), static_cast<std::streamsize>(hiveSize));
  }
  in.p += hiveSize;
  in.left -= hiveSize;
  Registry::ResetCache();
  ReadAll();

  // Writes, all in one transaction; the model keeps what each value must be.
  std::map<std::pair<std::string, std::string>, Expected> model;
  std::vector<std::string> keys;
  {
    Registry r;
    r.BeginTransaction();
    for (int ops = 0; !in.Empty() && ops < 64; ++ops) {
      const std::uint8_t kind = in.Byte() % 6;
      const std::string path = Clean(in.Bytes());
      const std::string name = in.Bytes();
      const std::string bytes = in.Bytes();
      const std::string lp = Lower(path), ln = Lower(name);
      if (kind == 5) {
        if (path.empty()) continue;
        r.DeleteKey("\\" + path);
        for (auto it = model.begin(); it != model.end();) {
          const std::string& k = it->first.first;
          it = (k == lp || k.rfind(lp + "\\", 0) == 0) ? model.erase(it) : std::next(it);
        }
        continue;
      }
      if (!r.OpenKey("\\" + path, true)) std::abort();
      switch (kind) {
        case 0:
          r.WriteString(name, bytes);
          model[{lp, ln}] = {RegDataType::String, bytes};
          break;
        case 1: {
          std::int32_t v = static_cast<std::int32_t>(std::hash<std::string>{}(bytes));
          r.WriteInteger(name, v);
          model[{lp, ln}] = {RegDataType::Integer, {}, v};
          break;
        }
        case 2:
        case 3:
          r.WriteBinaryData(name, bytes.data(), bytes.size());
          model[{lp, ln}] = {RegDataType::Binary, bytes};
          break;
        case 4:
          r.DeleteValue(name);
          model.erase({lp, ln});
          break;
      }
      keys.push_back(path);
    }
    r.CommitTransaction();
  }

  // A fresh view of the file holds every value just stored, unchanged.
  Registry::ResetCache();
  Registry r;
  for (const auto& [where, want] : model) {
    if (!r.OpenKey("\\" + where.first, false)) std::abort();
    if (r.GetDataType(where.second) != want.type) std::abort();
    switch (want.type) {
      case RegDataType::String:
        if (r.ReadString(where.second) != want.data) std::abort();
        break;
      case RegDataType::Integer:
        if (r.ReadInteger(where.second) != want.number) std::abort();
        break;
      default: {
        auto b = r.ReadBinary(where.second);
        if (std::string(b.begin(), b.end()) != want.data) std::abort();
      }
    }
  }
  ReadAll();
  return 0;
}
