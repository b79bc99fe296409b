// The one transport under every device of the acquisition library: a byte
// stream that opens, reads until a deadline, writes, purges, tells the bytes
// waiting and closes. The serial port implements it on a terminal device,
// the maker's HID stream on USB reports; the link layer (framing, retries,
// resync) sits on top and never knows which one it talks to. The device
// simulators sit behind the same two: a pseudo-terminal, a simulated HID
// backend.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace talmik7::platform {

// When a read gives up: at `until` at the latest, and earlier once `gapMs`
// passed after the last byte that arrived (0: no gap rule). The gap rule
// starts with the first byte: a read that sees none waits until `until`.
struct ReadDeadline {
  using Clock = std::chrono::steady_clock;
  Clock::time_point until;
  std::uint32_t gapMs = 0;

  // A read of at most `ms` from now.
  static ReadDeadline In(std::uint32_t ms, std::uint32_t gapMs = 0) {
    return {Clock::now() + std::chrono::milliseconds(ms), gapMs};
  }
};

class ByteStream {
 public:
  using Clock = std::chrono::steady_clock;
  // What a read or write gives back when the device failed: unplugged,
  // hung up, closed.
  static constexpr std::ptrdiff_t kDeviceFailed = -1;

  virtual ~ByteStream() = default;

  // Opens the device by name (a port name such as "com3", a device path)
  // at a rate, 8 data bits, no parity, one stop bit where the line has a
  // format. False when it is missing, in use or cannot be set up.
  virtual bool OpenStream(const std::string& name, std::uint32_t baudRate) = 0;
  virtual void CloseStream() = 0;
  virtual bool StreamIsOpen() const = 0;

  // Reads up to `count` bytes: ends when all arrived or at the deadline.
  // The bytes read, or kDeviceFailed (the bytes that came before the
  // failure are still in `buffer`, and lost to the caller).
  virtual std::ptrdiff_t ReadBefore(void* buffer, std::size_t count, const ReadDeadline& deadline) = 0;
  // Writes `count` bytes, giving up at `until`: the bytes the device took,
  // or kDeviceFailed.
  virtual std::ptrdiff_t WriteBefore(const void* bytes, std::size_t count, Clock::time_point until) = 0;
  // Drops unread input and unsent output.
  virtual void PurgeStream() = 0;
  // Bytes received and not yet read; 0 when closed.
  virtual int BytesAvailable() = 0;
  // True when received bytes were lost (the line overran, a full buffer
  // dropped some) since the last call.
  virtual bool InputLost() = 0;
};

}  // namespace talmik7::platform
