#include "hid/HidBackend.h"

#include <atomic>

#include "hid/HidapiBackend.h"

namespace talmik7 {

namespace {
std::atomic<HidBackend*> installed{nullptr};
}  // namespace

HidBackend& CurrentHidBackend() {
  if (HidBackend* backend = installed.load(std::memory_order_acquire)) return *backend;
  static HidapiBackend hidapi;
  return hidapi;
}

void SetHidBackend(HidBackend* backend) { installed.store(backend, std::memory_order_release); }

}  // namespace talmik7
