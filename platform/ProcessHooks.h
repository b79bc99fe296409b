// The few settings of the platform layer that must be one per process: the
// program and its libraries each link the platform layer, and this one
// exported accessor makes them all share the first copy that is loaded.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Export.h"

namespace talmik7::platform {

class Clock;
class PromptDispatcher;
class UserPromptHandler;

// Every member is read and written under `lock`.
struct ProcessHooksData {
  std::mutex lock;
  std::string programPath;
  Clock* clock = nullptr;
  UserPromptHandler* prompt = nullptr;
  PromptDispatcher* promptDispatcher = nullptr;
  // The HID backend a test installed (a talmik7::HidBackend of the
  // acquisition library), shared with the copy of the library the program
  // loads; null: the real devices.
  void* hidBackend = nullptr;
  // Ports pointed at a device for this process (SetPortOverride).
  std::map<unsigned, std::string> portOverrides;
  // Settings that were there but could not be used ("Key\\Name"), read by
  // the program or any of its libraries (Registry::TakeUnusableSettings).
  std::vector<std::string> unusableSettings;
};

TALMIK7_EXPORT ProcessHooksData& ProcessHooks();

// The settings registry's cache of hive files (Registry.cpp owns its type).
TALMIK7_EXPORT void* RegistryCacheStore();

}  // namespace talmik7::platform
