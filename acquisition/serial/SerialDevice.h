// A ComDevice on a serial port, opened by its logical name ("com3").
//
// No read thread: owners poll BytesWaiting and read what arrived. Reads and
// writes wait under the device's time-outs (see the k*Ms constants): a read
// of n bytes ends after kTotalConstantMs + kPerByteMs * n at the latest,
// and earlier when the line stays quiet for the read interval between two
// bytes.
#pragma once

#include "SerialPort.h"
#include "serial/StreamDevice.h"

namespace talmik7 {

class SerialDevice : public StreamDevice {
 public:
  static constexpr std::uint32_t kIntervalMs = 250;        // between two bytes, Open(name, baud)
  static constexpr std::uint32_t kFormatIntervalMs = 125;  // between two bytes, Open with a line format
  static constexpr std::uint32_t kPerByteMs = 8;           // reads and writes
  static constexpr std::uint32_t kTotalConstantMs = 125;   // reads and writes

  SerialDevice() : StreamDevice(port_) {}
  ~SerialDevice() override;

  // 8 data bits, no parity, one stop bit. 0, kNotOpen (missing or in use)
  // or kSetupFailed.
  std::uint16_t Open(const std::string& name, std::uint32_t baudRate) override;
  // The given line format; byteSize 5 to 8.
  std::uint16_t Open(const std::string& name, std::uint32_t baudRate, std::uint8_t byteSize, platform::Parity parity,
                     platform::StopBits stopBits);
  std::uint16_t Close() override;
  // Sets the rate with 8 data bits, no parity and two stop bits: the
  // devices on this layer that change rate after opening expect two stop
  // bits at the new rate.
  std::uint16_t SetBaudRate(std::uint32_t baudRate) override;
  // kSetupFailed also when the port has no modem lines (a pseudo-terminal).
  std::uint16_t SetDtr() override;
  std::uint16_t ClearDtr() override;
  std::uint16_t SetRts() override;
  std::uint16_t ClearRts() override;
  int Idle() override { return 0; }

 protected:
  StreamLink::Timing LinkTiming() const override { return {kPerByteMs, kTotalConstantMs, intervalMs_}; }

 private:
  std::uint16_t OpenWith(const std::string& name, std::uint32_t baudRate, std::uint8_t byteSize,
                         platform::Parity parity, platform::StopBits stopBits, std::uint32_t intervalMs);
  std::uint16_t ModemLine(platform::Escape function);

  platform::SerialPort port_;
  std::uint32_t intervalMs_ = kIntervalMs;
};

}  // namespace talmik7
