// A USB HID device of the maker that talks in messages: a read thread puts
// each input report (or, in message mode, each message of several reports)
// into a queue of 128 messages; sends cut a byte stream or a tagged message
// into output reports.
//
// The queue is single-producer, single-consumer with free-running indices
// published after the entries they cover. When it is full the newest
// message is dropped and counted in the statistics: unread messages are
// never overwritten, and a full queue never reads as empty.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "hid/HIDDevice.h"
#include "hid/HidLink.h"
#include "serial/ComDevice.h"

namespace talmik7 {

struct HidMessage {
  std::uint32_t timeStamp = 0;  // millisecond tick when the report arrived
  std::int32_t reportId = 0;
  std::int32_t tag = -1;        // -1: none
  std::int32_t command = -1;    // -1: none
  std::int32_t length = 0;      // data bytes
  std::vector<std::uint8_t> data;
};

class HIDDeviceEx {
 public:
  static constexpr std::uint32_t kQueueSize = 128;
  static constexpr int kReadWaitMs = 100;
  static constexpr std::uint32_t kFullRateBaud = 19200;
  static constexpr std::int32_t kNoTag = -1;

  // Receives every output report written: its bytes and length.
  using WriteObserver = std::function<void(const std::uint8_t* report, std::size_t length)>;

  HIDDeviceEx() = default;
  virtual ~HIDDeviceEx();
  HIDDeviceEx(const HIDDeviceEx&) = delete;
  HIDDeviceEx& operator=(const HIDDeviceEx&) = delete;

  // A product matches when its id equals the filter, the filter is -1, the
  // filter's high byte is 0xFF and its low byte equals the id's, or the
  // filter's low byte is 0xFF and its high byte equals the id's.
  static std::vector<HidDeviceEntry> EnumerateDevices(std::int32_t filter);
  static std::string MakeMutexName(const std::string& path) { return MakeHidMutexName(path); }

  // The operations, in slot order.
  virtual std::uint16_t Enumerate();
  virtual std::uint16_t OpenByIndex(int index, std::uint32_t baudRate);
  // 0, 1 no path, 2 cannot open, 3 not the maker's, 4 no read thread, 10 in use.
  virtual std::uint16_t Open(const std::string& path, std::uint32_t baudRate);
  virtual std::uint16_t Close();
  virtual std::uint16_t SetBaudRate(std::uint32_t baudRate);
  virtual std::uint16_t Send(const void* bytes, std::size_t count);
  virtual std::uint16_t SendMessage(const HidMessage& message);
  virtual std::uint16_t SendByte(std::uint8_t byte) { return Send(&byte, 1); }

  std::uint32_t QueuedCount() const;
  // The oldest message, or null when none waits.
  std::unique_ptr<HidMessage> PopMessage();
  void FlushQueue();
  void Reconfigure();

  bool IsOpen() const { return running_.load(std::memory_order_acquire); }
  const std::string& DeviceName() const { return deviceName_; }
  const std::vector<std::string>& DeviceList() const { return deviceList_; }
  HidStatistics Statistics() const;
  std::uint16_t LinkMode() const { return link_.linkMode; }
  std::uint32_t StoredBaudRate() const { return link_.baudRate; }
  const HidCaps& Caps() const { return link_.caps; }
  void SetWriteObserver(WriteObserver observer) { observer_ = std::move(observer); }
  // Set before opening: several reports per message.
  void SetMessageMode(std::uint8_t mode) { messageMode_ = mode; }

 private:
  void ReadThread(std::uint16_t inputLength, std::uint16_t linkMode, std::uint8_t messageMode);
  // Queues a finished message; false (counted) when the queue is full.
  void Commit(HidMessage&& message);
  std::uint16_t CheckBeforeSend();
  bool WriteOne(const std::vector<std::uint8_t>& report);

  HidLink link_;
  std::thread thread_;
  std::atomic<bool> running_{false};
  std::atomic<bool> reconfigurePending_{false};
  std::array<HidMessage, kQueueSize> queue_{};
  std::atomic<std::uint32_t> readIndex_{0};
  std::atomic<std::uint32_t> writeIndex_{0};
  std::atomic<std::uint32_t> readFailures_{0}, reportsReceived_{0}, overflows_{0};
  std::uint32_t writeFailures_ = 0, reportsWritten_ = 0, reconfigurations_ = 0;
  std::string deviceName_ = ComDevice::kNoDeviceName;
  std::uint8_t messageMode_ = 0;
  std::vector<std::string> deviceList_;
  WriteObserver observer_;
};

}  // namespace talmik7
