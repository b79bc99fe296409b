// Simulated HID devices behind the device layer's backend: a test adds
// devices to a SimHidBackend, installs it, and every enumeration and open of
// the acquisition library reaches them. A device records the output and
// feature reports it was sent and hands out the input reports a test (or
// the device's own model) queues.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "LineFault.h"
#include "hid/HidBackend.h"

namespace talmik7::sim {

class SimHidDevice {
 public:
  SimHidDevice(std::string path, std::uint16_t vendorId, std::uint16_t productId, HidCaps caps);
  virtual ~SimHidDevice() = default;

  const std::string& Path() const { return path_; }
  std::uint16_t VendorId() const { return vendorId_; }
  std::uint16_t ProductId() const { return productId_; }
  HidCaps Caps() const { return caps_; }

  // Queues an input report; it is padded with zeros (or cut) to the input report length.
  void PushInput(std::vector<std::uint8_t> report);
  // Stream data in the [id][0][n][data] form of a byte-stream device,
  // under the line fault set.
  void PushStream(const std::vector<std::uint8_t>& data);
  // One whole answer in a report of its own, [0][answer], for a device that
  // answers a report at a time, under the line fault set.
  void PushAnswer(const std::vector<std::uint8_t>& answer);
  // Puts a fault on the stream data and answers pushed from now on (None:
  // none); a late answer comes `lateMs` after it was pushed.
  void SetLineFault(LineFault fault, int lateMs = kLateAnswerMs);
  // Every output report written, in order.
  std::vector<std::vector<std::uint8_t>> OutputReports() const;
  std::vector<std::vector<std::uint8_t>> FeatureReportsSet() const;
  // What a feature report read returns (empty: the read fails).
  void SetFeatureReply(std::vector<std::uint8_t> report);
  // From now on reads fail outright, as when the device is unplugged.
  void Unplug();
  // Output reports fail from now on (true) or again succeed (false).
  void FailWrites(bool fail);
  // The next read of the device is held this long before it looks, as when
  // the thread that reads gets no processor: what is queued meanwhile waits
  // for it. ReaderHeld tells that the held read has begun and not ended.
  void HoldReader(int ms);
  bool ReaderHeld() const;
  int Opens() const;

  // Backend side.
  int Read(std::uint8_t* buffer, std::size_t length, int timeoutMs);
  int Write(const std::uint8_t* report, std::size_t length);
  bool SetFeature(const std::uint8_t* report, std::size_t length);
  int GetFeature(std::uint8_t* report, std::size_t length);
  void NoteOpen();

 protected:
  // Called for every output report written (after it was recorded), on the writer's thread.
  virtual void OnOutputReport(const std::vector<std::uint8_t>& /*report*/) {}

  mutable std::mutex mutex_;

 private:
  // The fault set, a late answer's hold started.
  LineFault TakeLineFault();

  std::string path_;
  std::uint16_t vendorId_, productId_;
  HidCaps caps_;
  std::condition_variable arrived_;
  std::deque<std::vector<std::uint8_t>> input_;
  std::vector<std::vector<std::uint8_t>> outputs_;
  std::vector<std::vector<std::uint8_t>> features_;
  std::vector<std::uint8_t> featureReply_;
  bool unplugged_ = false;
  LineFault lineFault_ = LineFault::None;
  int lateMs_ = kLateAnswerMs;
  // No input report is handed out before this time (a late answer).
  std::chrono::steady_clock::time_point holdUntil_ = std::chrono::steady_clock::time_point::min();
  bool failWrites_ = false;
  int opens_ = 0;
  int holdReaderMs_ = 0;
  bool readerHeld_ = false;
};

class SimHidBackend : public HidBackend {
 public:
  void Add(std::shared_ptr<SimHidDevice> device) { devices_.push_back(std::move(device)); }
  // Enumeration fails with this text from now on.
  void FailEnumeration(std::string error) { enumerationError_ = std::move(error); }

  bool Enumerate(std::vector<HidInterfaceInfo>* interfaces, std::string* error) override;
  std::unique_ptr<HidConnection> Open(const std::string& path) override;

 private:
  std::vector<std::shared_ptr<SimHidDevice>> devices_;
  std::string enumerationError_;
};

// Installs a backend for its lifetime.
class HidBackendScope {
 public:
  explicit HidBackendScope(HidBackend& backend) { SetHidBackend(&backend); }
  ~HidBackendScope() { SetHidBackend(nullptr); }
  HidBackendScope(const HidBackendScope&) = delete;
  HidBackendScope& operator=(const HidBackendScope&) = delete;
};

}  // namespace talmik7::sim
