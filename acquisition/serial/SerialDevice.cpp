#include "serial/SerialDevice.h"

namespace talmik7 {

using platform::Escape;
using platform::Parity;
using platform::SerialSettings;
using platform::SerialTimeouts;
using platform::StopBits;

SerialDevice::~SerialDevice() { Close(); }

std::uint16_t SerialDevice::Open(const std::string& name, std::uint32_t baudRate) {
  return OpenWith(name, baudRate, 8, Parity::None, StopBits::One, kIntervalMs);
}

std::uint16_t SerialDevice::Open(const std::string& name, std::uint32_t baudRate, std::uint8_t byteSize,
                                 Parity parity, StopBits stopBits) {
  return OpenWith(name, baudRate, byteSize, parity, stopBits, kFormatIntervalMs);
}

std::uint16_t SerialDevice::OpenWith(const std::string& name, std::uint32_t baudRate, std::uint8_t byteSize,
                                     Parity parity, StopBits stopBits, std::uint32_t intervalMs) {
  Close();
  if (!port_.Open(name, /*exclusive=*/true)) return ComResult::kNotOpen;

  SerialSettings s;
  if (!port_.GetSettings(s)) {
    Close();
    return ComResult::kSetupFailed;
  }
  // No flow control of any kind and both lines low; DSR output flow is left
  // as the port had it.
  s.outxCtsFlow = false;
  s.dtrControl = platform::DtrControl::Disable;
  s.dsrSensitivity = false;
  s.outX = false;
  s.inX = false;
  s.rtsControl = platform::RtsControl::Disable;
  s.abortOnError = false;
  s.baudRate = baudRate;
  s.byteSize = byteSize;
  s.parity = parity;
  s.stopBits = stopBits;
  if (!port_.SetSettings(s)) {
    Close();
    return ComResult::kSetupFailed;
  }

  SerialTimeouts t;
  t.readInterval = intervalMs;
  t.readTotalMultiplier = kPerByteMs;
  t.readTotalConstant = kTotalConstantMs;
  t.writeTotalMultiplier = kPerByteMs;
  t.writeTotalConstant = kTotalConstantMs;
  if (!port_.SetTimeouts(t)) {
    Close();
    return ComResult::kSetupFailed;
  }

  open = 1;
  deviceName = name;
  return ComResult::kOk;
}

std::uint16_t SerialDevice::Close() {
  port_.Close();
  open = 0;
  deviceName = kNoDeviceName;
  return ComResult::kOk;
}

std::uint16_t SerialDevice::SetBaudRate(std::uint32_t rate) {
  if (!open) return ComResult::kNotOpenForSettings;
  SerialSettings s;
  if (!port_.GetSettings(s)) return ComResult::kReadFailed;
  s.baudRate = rate;
  s.byteSize = 8;
  s.parity = Parity::None;
  s.stopBits = StopBits::Two;
  if (!port_.SetSettings(s)) return ComResult::kWriteFailed;
  return ComResult::kOk;
}

std::uint16_t SerialDevice::Write(const void* bytes, std::size_t count) {
  if (!open) return ComResult::kNotOpen;
  std::size_t done = 0;
  if (!port_.Write(bytes, count, &done) || done != count) return ComResult::kWriteFailed;
  return ComResult::kOk;
}

std::uint16_t SerialDevice::Read(void* buffer, std::size_t count) {
  if (!open) return ComResult::kNotOpen;
  std::size_t done = 0;
  if (!port_.Read(buffer, count, &done) || done != count) return ComResult::kReadFailed;
  return ComResult::kOk;
}

std::uint16_t SerialDevice::WriteByte(std::uint8_t byte) { return Write(&byte, 1); }

std::uint16_t SerialDevice::ReadByte(std::uint8_t* byte) {
  std::uint8_t b = 0;
  std::uint16_t r = Read(&b, 1);
  if (r == ComResult::kOk && byte != nullptr) *byte = b;
  return r;
}

int SerialDevice::BytesWaiting() {
  if (!open) return 0;
  int waiting = 0;
  if (!port_.ClearError(nullptr, &waiting, nullptr)) return 0;
  return waiting;
}

std::uint16_t SerialDevice::ModemLine(Escape function) {
  if (!open) return ComResult::kNotOpen;
  // The port layer takes a line request on a device without lines as done;
  // here the caller asked for the line itself, so that is a failure.
  if (!port_.HasModemLines() || !port_.EscapeFunction(function)) return ComResult::kSetupFailed;
  return ComResult::kOk;
}

std::uint16_t SerialDevice::SetDtr() { return ModemLine(Escape::SetDtr); }
std::uint16_t SerialDevice::ClearDtr() { return ModemLine(Escape::ClrDtr); }
std::uint16_t SerialDevice::SetRts() { return ModemLine(Escape::SetRts); }
std::uint16_t SerialDevice::ClearRts() { return ModemLine(Escape::ClrRts); }

std::uint16_t SerialDevice::Purge() {
  if (!open) return ComResult::kNotOpen;
  for (unsigned flags : {platform::PURGE_TXABORT, platform::PURGE_RXABORT, platform::PURGE_TXCLEAR,
                         platform::PURGE_RXCLEAR})
    port_.Purge(flags);
  return ComResult::kOk;
}

}  // namespace talmik7
