// A USB HID device of the maker that carries a byte stream: each report is
// [report id][0][n][n data bytes]. A read thread moves the data of every
// input report into a 2048-byte ring; writes cut the stream into output
// reports, fewer bytes per report at low baud rates. The device is the
// byte stream its ComDevice operations and the link layer talk through.
//
// The ring is single-producer (the read thread moves only the write
// position) and single-consumer (the owner moves only the read position);
// positions are free-running counters published after the data they cover.
// A report that does not fit in the free space is dropped whole and counted
// in the statistics, never written over unread bytes.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "ByteStream.h"
#include "hid/HidLink.h"
#include "serial/StreamDevice.h"

namespace talmik7 {

struct HidStatistics {
  std::uint32_t readMisses = 0;       // timed-out or short reads (HIDDeviceEx: failed reads)
  std::uint32_t reportsReceived = 0;
  std::uint32_t writeFailures = 0;
  std::uint32_t reportsWritten = 0;
  std::uint32_t reconfigurations = 0;
  std::uint32_t overflows = 0;        // reports or messages dropped for want of room
  std::uint32_t droppedBytes = 0;     // data bytes of the reports dropped for want of room
};

class HIDDevice : public platform::ByteStream, public StreamDevice {
 public:
  static constexpr std::uint32_t kRingSize = 2048;
  static constexpr int kReadWaitMs = 100;
  static constexpr std::uint32_t kReadPollMs = 10;
  static constexpr std::uint32_t kFullRateBaud = 19200;

  HIDDevice() : StreamDevice(static_cast<platform::ByteStream&>(*this)) {}
  ~HIDDevice() override;

  // family kAnyProduct: every product of the maker; else the products whose
  // id with its low byte cleared equals family.
  static std::vector<HidDeviceEntry> EnumerateDevices(std::int32_t family);
  static std::string MakeMutexName(const std::string& path) { return MakeHidMutexName(path); }

  // 0, 1 no path, 2 cannot open, 3 not the maker's, 4 no read thread, 10 in use.
  std::uint16_t Open(const std::string& path, std::uint32_t baudRate) override;
  std::uint16_t Close() override;
  std::uint16_t SetBaudRate(std::uint32_t baudRate) override;
  // Reads and writes fail (and close the device) once its read thread
  // ended: the device was unplugged. A read takes its bytes only when all
  // of them came in time; a failed one leaves the ring as it was.
  std::uint16_t Write(const void* bytes, std::size_t count) override;
  std::uint16_t Read(void* buffer, std::size_t count) override;
  std::uint16_t SetDtr() override { return 0; }
  std::uint16_t ClearDtr() override { return 0; }
  std::uint16_t SetRts() override { return 0; }
  std::uint16_t ClearRts() override { return 0; }
  int Idle() override { return 0; }

  // ---- the byte stream ----
  bool OpenStream(const std::string& name, std::uint32_t rate) override { return Open(name, rate) == ComResult::kOk; }
  void CloseStream() override { Close(); }
  bool StreamIsOpen() const override { return open != 0; }
  std::ptrdiff_t ReadBefore(void* buffer, std::size_t count, const platform::ReadDeadline& deadline) override;
  // Reports are written whole, each at once: `until` is not needed.
  std::ptrdiff_t WriteBefore(const void* bytes, std::size_t count, Clock::time_point until) override;
  void PurgeStream() override;
  int BytesAvailable() override;
  // A report dropped for want of room in the ring since the last call.
  bool InputLost() override;

  void Reconfigure();
  bool IsRunning() const { return running_.load(std::memory_order_acquire); }
  HidStatistics Statistics() const;
  std::uint16_t LinkMode() const { return link_.linkMode; }
  std::uint32_t StoredBaudRate() const { return link_.baudRate; }
  const HidCaps& Caps() const { return link_.caps; }

 protected:
  // A read of n bytes waits up to about 2 ms a byte and 20 ms more at
  // 57,600 baud, longer at slower rates.
  StreamLink::Timing LinkTiming() const override;

 private:
  // Catches up with the read thread: a reconfiguration it asked for, a
  // thread that ended (the device is closed then). False when it ended.
  bool StillReading();
  void ReadThread(std::uint16_t inputLength);
  void StopThread();
  // Catches up with a read thread that ended by itself.
  void NoteThreadEnd();

  HidLink link_;
  std::thread thread_;
  std::atomic<bool> running_{false};
  std::atomic<bool> reconfigurePending_{false};
  std::array<std::uint8_t, kRingSize> ring_{};
  std::atomic<std::uint32_t> readPos_{0};
  std::atomic<std::uint32_t> writePos_{0};
  std::atomic<std::uint32_t> readMisses_{0}, reportsReceived_{0}, overflows_{0}, droppedBytes_{0};
  std::uint32_t writeFailures_ = 0, reportsWritten_ = 0, reconfigurations_ = 0;
  std::uint32_t overflowsSeen_ = 0;
};

}  // namespace talmik7
