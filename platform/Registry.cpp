#include "Registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>

#include "FileOps.h"
#include "Paths.h"
#include "ProcessHooks.h"
#include "RegistryHive.h"
#include "SettingsWrite.h"
#include "UserPrompt.h"

namespace talmik7::platform {
namespace {

using namespace registryhive;

// ---- staged changes ----

struct Op {
  enum Kind { CreateKey, DeleteKey, PutValue, DeleteValue } kind;
  std::string path;
  Value value;  // PutValue; DeleteValue uses value.name
};

void Apply(HiveData& d, const Op& op) {
  switch (op.kind) {
    case Op::CreateKey:
      d.Create(op.path);
      break;
    case Op::DeleteKey:
      d.Delete(op.path);
      break;
    case Op::PutValue:
      d.Create(op.path).Put(op.value);
      break;
    case Op::DeleteValue:
      if (Key* k = d.Find(op.path)) k->Erase(op.value.name);
      break;
  }
}

// ---- the per-process cache of hive files ----

struct FileId {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = -1;
  long long mtimeNs = 0;
  bool operator==(const FileId&) const = default;
};

struct HiveCache;

}  // namespace

// Changes of one Registry object not yet in the file.
struct Registry::Pending {
  std::string file;
  std::vector<Op> ops;
};

namespace {

struct HiveCache {
  HiveData base;  // what the file holds
  HiveData view;  // base with the pending changes of every Registry object
  FileId id;
  bool loaded = false;
  bool trusted = false;
  std::vector<Registry::Pending*> writers;  // in the order they first changed something

  void Rebuild() {
    view = base;
    for (const auto* w : writers)
      for (const Op& op : w->ops) Apply(view, op);
  }
  void Forget(const Registry::Pending* w) {
    writers.erase(std::remove(writers.begin(), writers.end(), w), writers.end());
  }
};

// The cache of the whole process. The program and each of its libraries
// link a copy of this code; all of them reach the one store through the
// exported RegistryCacheStore, which the dynamic linker binds to the first
// copy loaded (the program's).
struct CacheStore {
  std::mutex lock;
  std::map<std::string, HiveCache> caches;
};

CacheStore& Store() { return *static_cast<CacheStore*>(RegistryCacheStore()); }

std::mutex& CacheMutex() { return Store().lock; }

std::map<std::string, HiveCache>& Caches() { return Store().caches; }

[[noreturn]] void Fail(const std::string& what, const std::string& file, int err) {
  throw RegistryError(what + " " + file + ": " + std::strerror(err));
}

FileId StatId(const std::string& file, bool& trusted) {
  struct stat st {};
  trusted = true;
  if (::stat(file.c_str(), &st) != 0) return FileId{};
  // On a file system that keeps whole seconds, a change within the second
  // of the last one can leave device, inode, size and time all equal; such a
  // recent file is read again rather than trusted.
  if (st.st_mtim.tv_nsec == 0) {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    trusted = now.tv_sec - st.st_mtim.tv_sec > 2;
  }
  return FileId{st.st_dev, st.st_ino, st.st_size,
                static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec};
}

// Reads and parses a hive file; a missing file is an empty hive. Throws when
// the file cannot be read. A damaged file is kept aside and its readable
// part used.
HiveData ReadHive(const std::string& file) {
  std::string text;
  if (int err = ReadWholeFile(file, text); err == ENOENT) {
    return HiveData{};
  } else if (err != 0) {
    Fail("cannot read settings file", file, err);
  }
  HiveData data;
  int bad = Parse(text, data);
  if (bad > 0) {
    std::string aside = file + ".damaged";
    std::error_code ec;
    std::filesystem::copy_file(file, aside, std::filesystem::copy_options::overwrite_existing, ec);
    std::fprintf(stderr,
                 "Talmik7: the settings file %s is damaged (%d unreadable line%s); it was kept as %s "
                 "and the readable settings are used.\n",
                 file.c_str(), bad, bad == 1 ? "" : "s", aside.c_str());
  }
  return data;
}

// Brings the cache up to date with the file; the caller holds CacheMutex.
// Throws, leaving the cache as it was, when the file cannot be read.
HiveCache& Refresh(const std::string& file) {
  HiveCache& c = Caches()[file];
  bool trusted = true;
  FileId id = StatId(file, trusted);
  if (c.loaded && c.trusted && id == c.id) return c;
  c.base = id.size < 0 ? HiveData{} : ReadHive(file);
  c.id = id;
  c.trusted = trusted;
  c.loaded = true;
  c.Rebuild();
  return c;
}

// Stores one object's changes: under the hive's lock file, the file is read
// again, the changes applied and the result written atomically. The cache
// takes the result only when the file holds it.
void Commit(Registry::Pending& p) {
  const std::string& file = p.file;
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ec);
  const std::string lockName = file + ".lock";
  struct Lock {
    int fd;
    ~Lock() {
      if (fd >= 0) ::close(fd);
    }
  } lock{fileops::Open(lockName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)};
  std::lock_guard g(CacheMutex());
  HiveCache& c = Caches()[file];
  struct Done {
    HiveCache& c;
    Registry::Pending& p;
    ~Done() {
      c.Forget(&p);
      c.Rebuild();
      p.ops.clear();
    }
  } done{c, p};
  if (lock.fd < 0) Fail("cannot lock settings file", lockName, errno);
  while (::flock(lock.fd, LOCK_EX) != 0)
    if (errno != EINTR) Fail("cannot lock settings file", lockName, errno);
  HiveData now = ReadHive(file);
  bool trusted = true;
  c.base = now;
  c.id = StatId(file, trusted);
  c.trusted = trusted;
  c.loaded = true;
  for (const Op& op : p.ops) Apply(now, op);
  const std::string text = Serialise(now);
  if (int err = ReplaceFile(file, text.data(), text.size(), 0600)) Fail("cannot write settings file", file, err);
  c.base = std::move(now);
  c.id = StatId(file, trusted);
  c.trusted = trusted;
}

}  // namespace

void* RegistryCacheStore() {
  static CacheStore store;
  return &store;
}

// ---- Registry ----

Registry::Registry(Hive hive) : hive_(hive) {}

Registry::Registry(Registry&&) noexcept = default;

Registry::~Registry() {
  try {
    // A transaction never committed is abandoned, not half stored.
    if (transaction_)
      Drop();
    else
      Flush();
  } catch (const std::exception& e) {
    // The last resort of a writer that did not commit: the user hears of
    // the lost settings through the program's error box.
    try {
      ReportError(SettingsNotSavedText(e.what()), "Talmik 7");
    } catch (...) {
      std::fprintf(stderr, "Talmik7: settings were not saved: %s\n", e.what());
    }
  }
}

void Registry::SetRootKey(Hive hive) {
  CloseKey();
  hive_ = hive;
}

std::string Registry::Folder() {
  if (const char* dir = std::getenv("TALMIK7_REGISTRY_DIR"); dir && *dir) return dir;
  return UserConfigFolder() + "/registry";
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

namespace {
template <class F>
auto Look(Hive hive, F&& look) {
  std::lock_guard g(CacheMutex());
  HiveCache& c = Refresh(Registry::HiveFile(hive));
  return look(c.view);
}
}  // namespace

// Runs `change` on the process's view of the hive; when it returns an op,
// the op is kept for the next flush. Returns what `change` decided.
template <class F>
auto Registry::Stage(F&& change) {
  const std::string file = HiveFile(hive_);
  if (pending_ && pending_->file != file) Flush();  // the folder moved under us
  std::lock_guard g(CacheMutex());
  HiveCache& c = Refresh(file);
  auto [result, op] = change(c.view);
  if (op) {
    if (!pending_) pending_ = std::make_unique<Pending>(Pending{file, {}});
    if (std::find(c.writers.begin(), c.writers.end(), pending_.get()) == c.writers.end())
      c.writers.push_back(pending_.get());
    Apply(c.view, *op);
    pending_->ops.push_back(std::move(*op));
  }
  return result;
}

void Registry::Flush() {
  if (!pending_) return;
  std::unique_ptr<Pending> p = std::move(pending_);
  if (p->ops.empty()) return;
  Commit(*p);
}

void Registry::Drop() {
  if (!pending_) return;
  std::unique_ptr<Pending> p = std::move(pending_);
  std::lock_guard g(CacheMutex());
  auto it = Caches().find(p->file);
  if (it == Caches().end()) return;
  it->second.Forget(p.get());
  it->second.Rebuild();
}

void Registry::FlushUnlessInTransaction() {
  if (!transaction_) Flush();
}

void Registry::BeginTransaction() {
  FlushUnlessInTransaction();
  transaction_ = true;
}

void Registry::CommitTransaction() {
  transaction_ = false;
  Flush();
}

void Registry::RollbackTransaction() {
  transaction_ = false;
  Drop();
}

bool Registry::OpenKey(const std::string& key, bool canCreate) {
  std::string path = Resolve(key);
  FlushUnlessInTransaction();
  bool ok = Stage([&](HiveData& d) -> std::pair<bool, std::optional<Op>> {
    if (d.Exists(path)) return {true, std::nullopt};
    if (!canCreate) return {false, std::nullopt};
    return {true, Op{Op::CreateKey, path, {}}};
  });
  if (!ok) return false;
  // A key created on opening is stored at once, so a hive that cannot be
  // written shows at the open, before any value is staged.
  FlushUnlessInTransaction();
  current_ = path;
  open_ = true;
  return true;
}

bool Registry::OpenKeyReadOnly(const std::string& key) { return OpenKey(key, false); }

bool Registry::OpenKeyToRead(const std::string& key) noexcept {
  try {
    std::string path = Resolve(key);
    if (!Look(hive_, [&](HiveData& d) { return d.Exists(path); })) return false;
    current_ = std::move(path);
    open_ = true;
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void Registry::CloseKey() {
  current_.clear();
  open_ = false;
  FlushUnlessInTransaction();
}

bool Registry::KeyExists(const std::string& key) const {
  std::string path = Resolve(key);
  return Look(hive_, [&](HiveData& d) { return d.Exists(path); });
}

bool Registry::CreateKey(const std::string& key) {
  std::string path = Resolve(key);
  return Stage([&](HiveData& d) -> std::pair<bool, std::optional<Op>> {
    if (d.Exists(path)) return {true, std::nullopt};
    return {true, Op{Op::CreateKey, path, {}}};
  });
}

bool Registry::DeleteKey(const std::string& key) {
  std::string path = Resolve(key);
  if (path.empty()) return false;
  bool found = Stage([&](HiveData& d) -> std::pair<bool, std::optional<Op>> {
    if (!d.Exists(path)) return {false, std::nullopt};
    return {true, Op{Op::DeleteKey, path, {}}};
  });
  std::string lower = Lower(path);
  std::string cur = Lower(current_);
  if (found && (cur == lower || StartsWith(cur, lower + "\\"))) {
    current_.clear();
    open_ = false;
  }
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

// The questions about a value answer "missing" when the file cannot be read
// (its writers say why), so they never throw.
bool Registry::ValueExists(const std::string& name) const { return GetDataType(name) != RegDataType::None; }

RegDataType Registry::GetDataType(const std::string& name) const {
  try {
    return WithValue(hive_, current_, name, [](const Value* v) { return v ? v->type : RegDataType::None; });
  } catch (const RegistryError&) {
    return RegDataType::None;
  }
}

int Registry::GetDataSize(const std::string& name) const {
  try {
    return WithValue(hive_, current_, name, [](const Value* v) -> int {
      if (!v) return -1;
      switch (v->type) {
        case RegDataType::Integer:
          return 4;
        case RegDataType::String:
          return static_cast<int>(v->text.size() + 1);
        case RegDataType::Binary:
          return static_cast<int>(v->bytes.size());
        default:
          return -1;
      }
    });
  } catch (const RegistryError&) {
    return -1;
  }
}

bool Registry::DeleteValue(const std::string& name) {
  return Stage([&](HiveData& d) -> std::pair<bool, std::optional<Op>> {
    Key* k = d.Find(current_);
    if (!k || !k->Find(name)) return {false, std::nullopt};
    Op op{Op::DeleteValue, current_, {}};
    op.value.name = name;
    return {true, std::move(op)};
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

namespace {
// A change that stores one value in a key.
auto PutValue(const std::string& path, Value v) {
  return [op = Op{Op::PutValue, path, std::move(v)}](HiveData&) mutable -> std::pair<bool, std::optional<Op>> {
    return {true, std::move(op)};
  };
}
}  // namespace

void Registry::WriteInteger(const std::string& name, std::int32_t value) {
  Value v;
  v.name = name;
  v.type = RegDataType::Integer;
  v.dword = static_cast<std::uint32_t>(value);
  Stage(PutValue(current_, std::move(v)));
}

void Registry::WriteString(const std::string& name, const std::string& value) {
  Value v;
  v.name = name;
  v.type = RegDataType::String;
  v.text = value;
  Stage(PutValue(current_, std::move(v)));
}

void Registry::WriteBool(const std::string& name, bool value) { WriteInteger(name, value ? 1 : 0); }

void Registry::WriteFloat(const std::string& name, double value) { WriteBinaryData(name, &value, sizeof value); }

void Registry::WriteBinaryData(const std::string& name, const void* data, std::size_t size) {
  Value v;
  v.name = name;
  v.type = RegDataType::Binary;
  const auto* p = static_cast<const std::uint8_t*>(data);
  if (size) v.bytes.assign(p, p + size);
  Stage(PutValue(current_, std::move(v)));
}

std::vector<std::string> Registry::GetKeyNames() const {
  return Look(hive_, [&](HiveData& d) { return d.SubKeyNames(current_); });
}

std::vector<std::string> Registry::GetValueNames() const {
  return Look(hive_, [&](HiveData& d) {
    std::vector<std::string> names;
    if (Key* k = d.Find(current_))
      for (const Value& v : k->values) names.push_back(v.name);
    return names;
  });
}

bool Registry::HasSubKeys() const {
  return Look(hive_, [&](HiveData& d) { return d.HasChildren(Lower(current_)); });
}

}  // namespace talmik7::platform
