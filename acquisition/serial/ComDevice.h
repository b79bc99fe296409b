// The byte-stream devices that acquisition systems talk to: a serial port
// (SerialDevice) or a USB HID device that carries a serial stream.
//
// Every operation answers a 16-bit code, 0 for success (ComResult); the
// same codes serve every device of this family, each using its own subset.
// The library's devices are StreamDevices: their bytes travel on a byte
// stream under the one link layer.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace talmik7 {

namespace ComResult {
inline constexpr std::uint16_t kOk = 0;
inline constexpr std::uint16_t kNoName = 1;
inline constexpr std::uint16_t kNotOpen = 2;  // device missing or not open
inline constexpr std::uint16_t kNotMakersDevice = 3;
inline constexpr std::uint16_t kNoReadThread = 4;
inline constexpr std::uint16_t kWriteFailed = 5;  // failed or short
inline constexpr std::uint16_t kReadFailed = 6;   // failed or short (timed out)
inline constexpr std::uint16_t kRingEmpty = 7;
inline constexpr std::uint16_t kSetupFailed = 9;  // port set-up or line control
inline constexpr std::uint16_t kInUse = 10;
inline constexpr std::uint16_t kNotOpenForSettings = 12;
}  // namespace ComResult

class ComDevice {
 public:
  // The device name while nothing is open.
  static constexpr const char* kNoDeviceName = "No Device Connected";

  ComDevice() = default;
  virtual ~ComDevice() = default;
  ComDevice(const ComDevice&) = delete;
  ComDevice& operator=(const ComDevice&) = delete;

  // The operations of a device.
  virtual std::uint16_t Open(const std::string& name, std::uint32_t baudRate) = 0;
  virtual std::uint16_t Close() = 0;
  virtual std::uint16_t SetBaudRate(std::uint32_t baudRate) = 0;
  // Succeeds only when every byte went out.
  virtual std::uint16_t Write(const void* bytes, std::size_t count) = 0;
  // Succeeds only when exactly `count` bytes arrived.
  virtual std::uint16_t Read(void* buffer, std::size_t count) = 0;
  virtual std::uint16_t WriteByte(std::uint8_t byte) = 0;
  // `byte` is stored only on success.
  virtual std::uint16_t ReadByte(std::uint8_t* byte) = 0;
  // Bytes received and not yet read; 0 when closed.
  virtual int BytesWaiting() = 0;
  virtual std::uint16_t SetDtr() = 0;
  virtual std::uint16_t ClearDtr() = 0;
  virtual std::uint16_t SetRts() = 0;
  virtual std::uint16_t ClearRts() = 0;
  // Drops pending output and unread input.
  virtual std::uint16_t Purge() = 0;
  virtual int Idle() = 0;

  bool IsOpen() const { return open != 0; }
  // The port or device path while open, kNoDeviceName while closed.
  const std::string& DeviceName() const { return deviceName; }

 protected:
  // Atomic: a device's read thread marks it closed when the link ends
  // while the caller's thread reads it.
  std::atomic<std::uint8_t> open = 0;
  std::string deviceName = kNoDeviceName;
  std::uint32_t baudRate = 0;  // kept by devices that set it through a feature report
};

}  // namespace talmik7
