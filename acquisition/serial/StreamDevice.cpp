/*
 * Guards transfers and purges with the open flag and passes them to the link layer; a single-byte
 * read goes through Read.
 */
#include "serial/StreamDevice.h"

namespace talmik7 {

std::uint16_t StreamDevice::Write(const void* bytes, std::size_t count) {
  if (!open) return ComResult::kNotOpen;
  // A device's time-outs can differ from one Open to the next, so they are set before every
  // transfer.
  link_.SetTiming(LinkTiming());
  return link_.Send(bytes, count) ? ComResult::kOk : ComResult::kWriteFailed;
}

std::uint16_t StreamDevice::Read(void* buffer, std::size_t count) {
  if (!open) return ComResult::kNotOpen;
  link_.SetTiming(LinkTiming());
  return link_.Receive(buffer, count) ? ComResult::kOk : ComResult::kReadFailed;
}

std::uint16_t StreamDevice::ReadByte(std::uint8_t* byte) {
  std::uint8_t b = 0;
  const std::uint16_t r = Read(&b, 1);
  // With a null pointer the byte is still taken from the stream.
  if (r == ComResult::kOk && byte != nullptr) *byte = b;
  return r;
}

int StreamDevice::BytesWaiting() { return open ? link_.BytesWaiting() : 0; }

std::uint16_t StreamDevice::Purge() {
  if (!open) return ComResult::kNotOpen;
  link_.PurgeBoth();
  return ComResult::kOk;
}

}  // namespace talmik7
