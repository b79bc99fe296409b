#include "hid/HidBackend.h"

#include <mutex>

#include "ProcessHooks.h"
#include "hid/HidapiBackend.h"

namespace talmik7 {

// The installed backend lives in the process hooks, so that a backend a test
// installs reaches the library the program loads as well.
HidBackend& CurrentHidBackend() {
  platform::ProcessHooksData& hooks = platform::ProcessHooks();
  {
    std::lock_guard lock(hooks.lock);
    if (hooks.hidBackend != nullptr) return *static_cast<HidBackend*>(hooks.hidBackend);
  }
  static HidapiBackend hidapi;
  return hidapi;
}

void SetHidBackend(HidBackend* backend) {
  platform::ProcessHooksData& hooks = platform::ProcessHooks();
  std::lock_guard lock(hooks.lock);
  hooks.hidBackend = backend;
}

}  // namespace talmik7

void Kavrin32SetHidBackend(talmik7::HidBackend* backend) { talmik7::SetHidBackend(backend); }
