// A ComDevice whose bytes travel on a byte stream (a serial port, the
// maker's HID stream): its reads, writes, purges and the bytes waiting go
// through the link layer, under the time-outs the device gives; opening,
// closing and the line settings stay the device's own.
#pragma once

#include "ByteStream.h"
#include "framework/StreamLink.h"
#include "serial/ComDevice.h"

namespace talmik7 {

class StreamDevice : public ComDevice {
 public:
  // `stream` carries the device's bytes; the device owns it (it may be a
  // member not built yet, or the device itself).
  explicit StreamDevice(platform::ByteStream& stream) : link_(stream, {}) {}

  std::uint16_t Write(const void* bytes, std::size_t count) override;
  std::uint16_t Read(void* buffer, std::size_t count) override;
  std::uint16_t WriteByte(std::uint8_t byte) override { return Write(&byte, 1); }
  std::uint16_t ReadByte(std::uint8_t* byte) override;
  int BytesWaiting() override;
  std::uint16_t Purge() override;

 protected:
  // The time-outs of the next read or write on this device.
  virtual StreamLink::Timing LinkTiming() const = 0;

 private:
  StreamLink link_;
};

}  // namespace talmik7
