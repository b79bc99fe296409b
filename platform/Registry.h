// A settings registry with two hives (current user, local machine), keys
// with sub-keys and typed values.
//
// Each hive lives in one text file in the familiar registry-export form
// under $TALMIK7_REGISTRY_DIR (default: the settings folder of Paths.h, registry/).
//
// Writes are batched per Registry object. Changes (values written or
// deleted, keys created or deleted) are seen at once by every Registry object
// of the process, and reach the file together at the next flush point:
// CloseKey, OpenKey (which also stores a key it creates at once), SetRootKey,
// Flush, the end of the object, or - inside a transaction - only
// CommitTransaction. A flush re-reads
// the file under an exclusive lock, applies this object's changes, and
// replaces the file atomically, so processes sharing a hive keep each
// other's values. A flush that fails throws RegistryError (the destructor
// reports it as an error box instead) and its changes are dropped: the process then
// sees what the file holds. A hive file that cannot be read is never written
// over; reads and writes then throw RegistryError.
//
// One Registry object belongs to one thread at a time; different objects may
// be used on different threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace talmik7::platform {

enum class Hive { CurrentUser, LocalMachine };

enum class RegDataType { None, Integer, String, Binary };

class RegistryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Registry {
 public:
  explicit Registry(Hive hive = Hive::CurrentUser);
  // Flushes (a failure is reported through ReportError, UserPrompt.h);
  // drops the changes of a transaction that was not committed.
  ~Registry();
  Registry(Registry&&) noexcept;  // the changes move along
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  Hive RootKey() const { return hive_; }
  void SetRootKey(Hive hive);

  // Opens a key: a path starting with '\' is absolute, any other is relative
  // to the open key. Returns false when the key is missing and canCreate is
  // false. Flushes first; a key it creates is stored at once
  // (outside a transaction).
  bool OpenKey(const std::string& key, bool canCreate);
  bool OpenKeyReadOnly(const std::string& key);
  // Opens a key to read settings that have defaults: false when the key is
  // missing or the settings file cannot be read. Never throws; nothing is
  // created or flushed.
  bool OpenKeyToRead(const std::string& key) noexcept;
  // Closes the key and flushes (outside a transaction).
  void CloseKey();
  // The open key's path, without a leading backslash ("" for the root).
  const std::string& CurrentPath() const { return current_; }
  bool HasCurrentKey() const { return open_; }

  bool KeyExists(const std::string& key) const;
  bool CreateKey(const std::string& key);
  // Deletes a key with everything below it. False when it did not exist.
  bool DeleteKey(const std::string& key);

  // These never throw: a file that cannot be read answers "missing".
  bool ValueExists(const std::string& name) const;
  RegDataType GetDataType(const std::string& name) const;
  // Size in bytes of a value's data (strings count their terminating zero), -1 when missing.
  int GetDataSize(const std::string& name) const;
  bool DeleteValue(const std::string& name);

  // Reads throw RegistryError when the value is missing or of another type.
  std::int32_t ReadInteger(const std::string& name) const;
  std::string ReadString(const std::string& name) const;  // "" when missing
  bool ReadBool(const std::string& name) const;
  double ReadFloat(const std::string& name) const;  // 8-byte binary value
  // Copies at most bufSize bytes; throws when the value is longer than the buffer.
  int ReadBinaryData(const std::string& name, void* buffer, int bufSize) const;
  std::vector<std::uint8_t> ReadBinary(const std::string& name) const;

  // Reads with a fallback, for settings that have defaults. They never
  // throw; a value that is there but of another type gives the fallback and
  // is noted as an unusable setting.
  std::int32_t ReadInteger(const std::string& name, std::int32_t fallback) const;
  // An integer setting within [lo, hi]; one outside gives the fallback and is noted.
  std::int32_t ReadIntegerIn(const std::string& name, std::int32_t fallback, std::int32_t lo, std::int32_t hi) const;
  std::string ReadString(const std::string& name, const std::string& fallback) const;
  bool ReadBool(const std::string& name, bool fallback) const;
  double ReadFloat(const std::string& name, double fallback) const;
  std::vector<std::uint8_t> ReadBinary(const std::string& name, const std::vector<std::uint8_t>& fallback) const;

  void WriteInteger(const std::string& name, std::int32_t value);
  void WriteString(const std::string& name, const std::string& value);
  void WriteBool(const std::string& name, bool value);
  void WriteFloat(const std::string& name, double value);
  void WriteBinaryData(const std::string& name, const void* data, std::size_t size);

  // Names of the open key's sub-keys and values, in stored order.
  std::vector<std::string> GetKeyNames() const;
  std::vector<std::string> GetValueNames() const;
  bool HasSubKeys() const;

  // Writes this object's pending changes to the file now; throws
  // RegistryError when they could not be stored (they are then dropped).
  void Flush();
  // Between these, changes are only flushed by CommitTransaction, so values
  // saved together reach the file together or not at all.
  void BeginTransaction();
  void CommitTransaction();    // flushes; throws like Flush
  void RollbackTransaction();  // drops the pending changes
  bool InTransaction() const { return transaction_; }

  // Settings that were there but could not be used ("Key\\Name"), each
  // once, since the last call; the program names them in one notice.
  static std::vector<std::string> TakeUnusableSettings();
  // Notes one more (a value of the right type that its reader cannot use).
  void NoteUnusable(const std::string& name) const;

  // The folder that holds the hive files.
  static std::string Folder();
  static std::string HiveFile(Hive hive);
  // Drops everything cached in this process (tests switch folders between cases).
  static void ResetCache();

  struct Pending;  // this object's changes not yet in the file (internal)

 private:
  std::string Resolve(const std::string& key) const;
  template <class F>
  auto Stage(F&& change);
  void FlushUnlessInTransaction();
  void Drop();

  Hive hive_;
  std::string current_;
  bool open_ = false;
  bool transaction_ = false;
  std::unique_ptr<Pending> pending_;
};

// A transaction for one scope: committed by Commit(), rolled back when the
// scope ends without it (an exception on the way).
class RegistryTransaction {
 public:
  explicit RegistryTransaction(Registry& reg) : reg_(reg) { reg_.BeginTransaction(); }
  ~RegistryTransaction() {
    if (reg_.InTransaction()) reg_.RollbackTransaction();
  }
  RegistryTransaction(const RegistryTransaction&) = delete;
  RegistryTransaction& operator=(const RegistryTransaction&) = delete;
  void Commit() { reg_.CommitTransaction(); }

 private:
  Registry& reg_;
};

}  // namespace talmik7::platform
