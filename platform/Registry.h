// A settings registry with two hives (current user, local machine), keys
// with sub-keys and typed values, in the manner of the Windows registry the
// rest of the system was designed against.
//
// Each hive lives in one text file in the familiar registry-export form
// under $TALMIK7_REGISTRY_DIR (default $XDG_CONFIG_HOME/talmik7/registry).
// Every write re-reads the file under an exclusive lock, applies the change
// and replaces the file atomically, so two processes sharing a hive keep
// each other's values. Reads pick up changes made by other processes.
#pragma once

#include <cstddef>
#include <cstdint>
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

  Hive RootKey() const { return hive_; }
  void SetRootKey(Hive hive);

  // Opens a key: a path starting with '\' is absolute, any other is relative
  // to the open key. Returns false when the key is missing and canCreate is
  // false.
  bool OpenKey(const std::string& key, bool canCreate);
  bool OpenKeyReadOnly(const std::string& key);
  void CloseKey();
  // The open key's path, without a leading backslash ("" for the root).
  const std::string& CurrentPath() const { return current_; }
  bool HasCurrentKey() const { return open_; }

  bool KeyExists(const std::string& key) const;
  bool CreateKey(const std::string& key);
  // Deletes a key with everything below it. False when it did not exist.
  bool DeleteKey(const std::string& key);

  bool ValueExists(const std::string& name) const;
  RegDataType GetDataType(const std::string& name) const;
  // Size in bytes of a value's data (strings count their terminating zero), -1 when missing.
  int GetDataSize(const std::string& name) const;
  bool DeleteValue(const std::string& name);

  // Reads throw RegistryError when the value is missing or of another type.
  std::int32_t ReadInteger(const std::string& name) const;
  std::string ReadString(const std::string& name) const;  // "" when missing, like the original
  bool ReadBool(const std::string& name) const;
  double ReadFloat(const std::string& name) const;  // 8-byte binary value
  // Copies at most bufSize bytes; throws when the value is longer than the buffer.
  int ReadBinaryData(const std::string& name, void* buffer, int bufSize) const;
  std::vector<std::uint8_t> ReadBinary(const std::string& name) const;

  // Reads with a fallback, for settings that have defaults.
  std::int32_t ReadInteger(const std::string& name, std::int32_t fallback) const;
  std::string ReadString(const std::string& name, const std::string& fallback) const;
  bool ReadBool(const std::string& name, bool fallback) const;
  double ReadFloat(const std::string& name, double fallback) const;

  void WriteInteger(const std::string& name, std::int32_t value);
  void WriteString(const std::string& name, const std::string& value);
  void WriteBool(const std::string& name, bool value);
  void WriteFloat(const std::string& name, double value);
  void WriteBinaryData(const std::string& name, const void* data, std::size_t size);

  // Names of the open key's sub-keys and values, in stored order.
  std::vector<std::string> GetKeyNames() const;
  std::vector<std::string> GetValueNames() const;
  bool HasSubKeys() const;

  // The folder that holds the hive files.
  static std::string Folder();
  static std::string HiveFile(Hive hive);
  // Drops everything cached in this process (tests switch folders between cases).
  static void ResetCache();

 private:
  std::string Resolve(const std::string& key) const;

  Hive hive_;
  std::string current_;
  bool open_ = false;
};

}  // namespace talmik7::platform
