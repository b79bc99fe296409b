// The system's HID interfaces as the device layer sees them: a list of
// present interfaces and connections to one of them that move whole reports.
//
// Reports are handled in one form whatever the device: byte 0 is the report
// id (0 on a device that numbers none), then the report's data. Report
// lengths count that id byte. The hidapi implementation serves real
// devices; tests install simulated ones with SetHidBackend.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace talmik7 {

struct HidInterfaceInfo {
  std::string path;
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
};

// Longest report of each kind, with the id byte; 0 when the device has none.
struct HidCaps {
  std::uint16_t inputReportLength = 0;
  std::uint16_t outputReportLength = 0;
  std::uint16_t featureReportLength = 0;
};

// One open connection to an interface. A connection may be read on one
// thread while another connection to the same device is written on another.
class HidConnection {
 public:
  virtual ~HidConnection() = default;
  virtual bool GetAttributes(std::uint16_t* vendorId, std::uint16_t* productId) = 0;
  virtual bool GetCaps(HidCaps* caps) = 0;
  // Waits at most timeoutMs for one input report. Returns its length, 0 on
  // a time-out, -1 when the device failed (unplugged, closed).
  virtual int ReadReport(std::uint8_t* buffer, std::size_t length, int timeoutMs) = 0;
  // Writes one output report; returns the bytes written or -1.
  virtual int WriteReport(const std::uint8_t* report, std::size_t length) = 0;
  virtual bool SetFeature(const std::uint8_t* report, std::size_t length) = 0;
  // report[0] holds the report id on entry; returns the bytes read or -1.
  virtual int GetFeature(std::uint8_t* report, std::size_t length) = 0;
};

class HidBackend {
 public:
  virtual ~HidBackend() = default;
  // Every HID interface present. False with a reason when the system's list
  // cannot be had.
  virtual bool Enumerate(std::vector<HidInterfaceInfo>* interfaces, std::string* error) = 0;
  // Null when the path cannot be opened.
  virtual std::unique_ptr<HidConnection> Open(const std::string& path) = 0;
};

// The backend in use: hidapi unless a test installed another.
HidBackend& CurrentHidBackend();
// Installs a backend (not owned); nullptr restores hidapi.
void SetHidBackend(HidBackend* backend);

}  // namespace talmik7

// SetHidBackend for whoever loaded the library by name: the program's
// end-to-end tests put simulated devices behind the loaded library with it.
// The program itself never calls it.
extern "C" __attribute__((visibility("default"))) void Kavrin32SetHidBackend(talmik7::HidBackend* backend);
