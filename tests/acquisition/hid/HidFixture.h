// Simulated HID devices installed behind the device layer for one test, and
// a bounded wait for what their threads do.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "SimHid.h"
#include "hid/HidLink.h"

namespace talmik7::test {

class HidFixture : public ::testing::Test {
 protected:
  HidFixture() : scope(backend) {}

  std::shared_ptr<sim::SimHidDevice> AddDevice(const std::string& path, std::uint16_t productId, HidCaps caps,
                                               std::uint16_t vendorId = kMakerVendorId) {
    auto device = std::make_shared<sim::SimHidDevice>(path, vendorId, productId, caps);
    backend.Add(device);
    return device;
  }
  // Waits (bounded) until the condition holds. The bound is generous: under
  // the thread checker each access can find the link's quiet-line flag set by
  // the reader's own 100 ms wait and settle for another 100 ms, so one poll of
  // a module can take seconds there. A wait that is met returns at once.
  static constexpr std::chrono::seconds kWaitBound{30};
  static bool WaitFor(const std::function<bool()>& condition) {
    const auto until = std::chrono::steady_clock::now() + kWaitBound;
    while (!condition()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

  sim::SimHidBackend backend;
  sim::HidBackendScope scope;
};

}  // namespace talmik7::test
