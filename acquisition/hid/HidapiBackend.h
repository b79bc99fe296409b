// The HID backend of real devices: hidapi on the system's hidraw devices.
// Report lengths come from the device's report descriptor (sysfs, else the
// hidraw descriptor request), read through ParseReportDescriptor.
#pragma once

#include "hid/HidBackend.h"

namespace talmik7 {

class HidapiBackend : public HidBackend {
 public:
  HidapiBackend();
  ~HidapiBackend() override;
  bool Enumerate(std::vector<HidInterfaceInfo>* interfaces, std::string* error) override;
  std::unique_ptr<HidConnection> Open(const std::string& path) override;

 private:
  bool initialised_ = false;
};

}  // namespace talmik7
