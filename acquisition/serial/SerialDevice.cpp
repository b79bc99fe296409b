#include "serial/SerialDevice.h"

namespace talmik7 {

using platform::Escape;
using platform::Parity;
using platform::SerialSettings;
using platform::StopBits;

SerialDevice::~SerialDevice() { Close(); }

std::uint16_t SerialDevice::Open(const std::string& name, std::uint32_t baudRate) {
  return OpenWith(name, baudRate, 8, Parity::None, StopBits::One, kIntervalMs);
}

std::uint16_t SerialDevice::Open(const std::string& name, std::uint32_t baudRate, std::uint8_t byteSize, Parity parity,
                                 StopBits stopBits) {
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

  intervalMs_ = intervalMs;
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

}  // namespace talmik7
