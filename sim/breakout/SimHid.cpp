/*
 * Keeps a simulated device's input queue, write logs and fault settings behind mutex_ and serves
 * them to the acquisition library through connection objects. Reports pushed by a test or by a
 * subclass go through the line fault set, are fitted to the report length and queued in input_.
 * Read waits on arrived_ until a report may be handed out, the timeout passes or the device is
 * unplugged. SimHidBackend finds a device by its path and wraps it in a SimConnection that shares
 * ownership, so an open connection keeps its device alive.
 */
#include "SimHid.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

namespace talmik7::sim {

SimHidDevice::SimHidDevice(std::string path, std::uint16_t vendorId, std::uint16_t productId, HidCaps caps)
    : path_(std::move(path)), vendorId_(vendorId), productId_(productId), caps_(caps) {}

void SimHidDevice::PushInput(std::vector<std::uint8_t> report) {
  report.resize(caps_.inputReportLength, 0);
  {
    std::lock_guard lock(mutex_);
    input_.push_back(std::move(report));
  }
  arrived_.notify_all();
}

LineFault SimHidDevice::TakeLineFault() {
  std::lock_guard lock(mutex_);
  // The hold belongs to the device, not to one report: Read hands out nothing queued before
  // holdUntil_, and a further late answer moves that time on. Setting the fault back to None
  // leaves a hold already begun to run out.
  if (lineFault_ == LineFault::Late) holdUntil_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(lateMs_);
  return lineFault_;
}

void SimHidDevice::PushStream(const std::vector<std::uint8_t>& answer) {
  const LineFault fault = TakeLineFault();
  const std::vector<std::uint8_t> data = Faulted(fault, answer);
  if (fault == LineFault::Silence) return;
  // The data has to leave room for these three bytes. A 64-byte report carries at most 61, since
  // PushInput cuts the rest while the count would still include them.
  std::vector<std::uint8_t> report{0, 0, static_cast<std::uint8_t>(data.size())};
  report.insert(report.end(), data.begin(), data.end());
  PushInput(std::move(report));
}

void SimHidDevice::PushAnswer(const std::vector<std::uint8_t>& answer) {
  const LineFault fault = TakeLineFault();
  const std::vector<std::uint8_t> data = Faulted(fault, answer);
  if (fault == LineFault::Silence) return;
  std::vector<std::uint8_t> report{0};
  report.insert(report.end(), data.begin(), data.end());
  PushInput(std::move(report));
}

void SimHidDevice::SetLineFault(LineFault fault, int lateMs) {
  std::lock_guard lock(mutex_);
  lineFault_ = fault;
  lateMs_ = lateMs;
}

std::vector<std::vector<std::uint8_t>> SimHidDevice::OutputReports() const {
  std::lock_guard lock(mutex_);
  return outputs_;
}

std::vector<std::vector<std::uint8_t>> SimHidDevice::FeatureReportsSet() const {
  std::lock_guard lock(mutex_);
  return features_;
}

void SimHidDevice::SetFeatureReply(std::vector<std::uint8_t> report) {
  std::lock_guard lock(mutex_);
  featureReply_ = std::move(report);
}

void SimHidDevice::Unplug() {
  {
    std::lock_guard lock(mutex_);
    unplugged_ = true;
  }
  arrived_.notify_all();
}

void SimHidDevice::FailWrites(bool fail) {
  std::lock_guard lock(mutex_);
  failWrites_ = fail;
}

int SimHidDevice::Opens() const {
  std::lock_guard lock(mutex_);
  return opens_;
}

void SimHidDevice::NoteOpen() {
  std::lock_guard lock(mutex_);
  ++opens_;
}

void SimHidDevice::HoldReader(int ms) {
  std::lock_guard lock(mutex_);
  holdReaderMs_ = ms;
}

bool SimHidDevice::ReaderHeld() const {
  std::lock_guard lock(mutex_);
  return readerHeld_;
}

int SimHidDevice::Read(std::uint8_t* buffer, std::size_t length, int timeoutMs) {
  std::unique_lock lock(mutex_);
  if (holdReaderMs_ > 0) {
    // Taking the value and zeroing it makes the hold apply to one read. The lock is let go during
    // the sleep so that reports can be queued and ReaderHeld can be asked meanwhile.
    const int ms = std::exchange(holdReaderMs_, 0);
    readerHeld_ = true;
    lock.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    lock.lock();
    readerHeld_ = false;
  }
  // The deadline is set after the hold, so the caller still gets its full timeout.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // Checked ahead of the queue: once unplugged, reports still waiting are not handed out.
    if (unplugged_) return -1;
    const auto now = std::chrono::steady_clock::now();
    if (!input_.empty() && now >= holdUntil_) break;
    if (now >= until) return 0;
    // With a report held back, waits for the earlier of the two times. With a timeout of 100 ms, a
    // hold of 30 ms delivers at 30, while one of 200 ms returns 0 at 100 and leaves the report for
    // a later read.
    arrived_.wait_until(lock, input_.empty() ? until : std::min(until, holdUntil_));
  }
  const std::vector<std::uint8_t> report = std::move(input_.front());
  input_.pop_front();
  const std::size_t n = std::min(length, report.size());
  std::copy_n(report.begin(), n, buffer);
  return static_cast<int>(n);
}

int SimHidDevice::Write(const std::uint8_t* report, std::size_t length) {
  std::vector<std::uint8_t> bytes(report, report + length);
  {
    std::lock_guard lock(mutex_);
    if (unplugged_ || failWrites_) return -1;
    outputs_.push_back(bytes);
  }
  // Called with mutex_ released, because a device model that answers from here pushes input, which
  // locks the same non-recursive mutex.
  OnOutputReport(bytes);
  return static_cast<int>(length);
}

bool SimHidDevice::SetFeature(const std::uint8_t* report, std::size_t length) {
  std::lock_guard lock(mutex_);
  if (unplugged_) return false;
  features_.emplace_back(report, report + length);
  return true;
}

int SimHidDevice::GetFeature(std::uint8_t* report, std::size_t length) {
  std::lock_guard lock(mutex_);
  if (unplugged_ || featureReply_.empty()) return -1;
  const std::size_t n = std::min(length, featureReply_.size());
  std::copy_n(featureReply_.begin(), n, report);
  return static_cast<int>(n);
}

namespace {

class SimConnection : public HidConnection {
 public:
  explicit SimConnection(std::shared_ptr<SimHidDevice> device) : device_(std::move(device)) {}
  bool GetAttributes(std::uint16_t* vendorId, std::uint16_t* productId) override {
    *vendorId = device_->VendorId();
    *productId = device_->ProductId();
    return true;
  }
  bool GetCaps(HidCaps* caps) override {
    *caps = device_->Caps();
    return true;
  }
  int ReadReport(std::uint8_t* buffer, std::size_t length, int timeoutMs) override {
    return device_->Read(buffer, length, timeoutMs);
  }
  int WriteReport(const std::uint8_t* report, std::size_t length) override { return device_->Write(report, length); }
  bool SetFeature(const std::uint8_t* report, std::size_t length) override {
    return device_->SetFeature(report, length);
  }
  int GetFeature(std::uint8_t* report, std::size_t length) override { return device_->GetFeature(report, length); }

 private:
  std::shared_ptr<SimHidDevice> device_;
};

}  // namespace

bool SimHidBackend::Enumerate(std::vector<HidInterfaceInfo>* interfaces, std::string* error) {
  interfaces->clear();
  if (!enumerationError_.empty()) {
    *error = enumerationError_;
    return false;
  }
  for (const auto& d : devices_) interfaces->push_back(HidInterfaceInfo{d->Path(), d->VendorId(), d->ProductId()});
  return true;
}

// If two devices share a path, the one added first is opened. An unknown path gives null and
// counts as no open.
std::unique_ptr<HidConnection> SimHidBackend::Open(const std::string& path) {
  for (const auto& d : devices_)
    if (d->Path() == path) {
      d->NoteOpen();
      return std::make_unique<SimConnection>(d);
    }
  return nullptr;
}

}  // namespace talmik7::sim
