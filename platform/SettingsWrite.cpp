#include "SettingsWrite.h"

#include <cstdio>
#include <string>

#include "UserPrompt.h"

namespace talmik7::platform {

namespace {

// The writer running on this thread: a writer called inside another one (a
// command that runs other commands) stages on the outer one's registry, and
// the outer one commits everything at once.
struct Writer {
  Registry* reg = nullptr;
  std::string failure;  // the first failure of a writer inside
};
thread_local Writer* tCurrent = nullptr;

class CurrentWriter {
 public:
  explicit CurrentWriter(Writer& w) : previous_(tCurrent) { tCurrent = &w; }
  ~CurrentWriter() { tCurrent = previous_; }
  CurrentWriter(const CurrentWriter&) = delete;
  CurrentWriter& operator=(const CurrentWriter&) = delete;

 private:
  Writer* previous_;
};

}  // namespace

std::string SettingsNotSavedText(const std::string& what) { return "Settings were not saved: " + what; }

void ReportSettingsNotSaved(const std::string& what) {
  try {
    ReportError(SettingsNotSavedText(what), "Talmik 7");
  } catch (...) {
    std::fprintf(stderr, "Talmik7: %s\n", SettingsNotSavedText(what).c_str());
  }
}

bool ReadSettings(const std::string& key, const std::function<void(const Registry&)>& read, Hive hive) {
  // A reader of its own sees what writers of the process staged too.
  Registry reg(hive);
  // A missing key is a group never stored; the root is there in every readable file.
  if (!reg.OpenKeyToRead(key)) return reg.OpenKeyToRead("\\");
  try {
    read(reg);
  } catch (const RegistryError&) {
    // The settings file stopped being readable: the rest keep their defaults.
  }
  return true;
}

bool WriteSettings(const std::function<void(Registry&)>& write, Hive hive) {
  if (tCurrent != nullptr && tCurrent->reg->RootKey() == hive) {
    try {
      write(*tCurrent->reg);
      return true;
    } catch (const RegistryError& e) {
      // The outer writer stores nothing and reports this.
      if (tCurrent->failure.empty()) tCurrent->failure = e.what();
      return false;
    }
  }
  try {
    Registry reg(hive);
    RegistryTransaction batch(reg);
    Writer self{&reg, {}};
    {
      CurrentWriter current(self);
      write(reg);
    }
    if (!self.failure.empty()) throw RegistryError(self.failure);
    batch.Commit();
    return true;
  } catch (const RegistryError& e) {
    ReportSettingsNotSaved(e.what());
    return false;
  }
}

}  // namespace talmik7::platform
