// A serial port with the behaviour the acquisition code was designed
// against: a port opened by a logical name "comN", a settings record and a
// time-out record applied as a whole, reads that wait a per-byte and a
// total time, purges, queue counts, error flags and the DTR/RTS lines.
//
// Built on termios and poll. The descriptor stays non-blocking; every wait
// is a poll bounded by the time-outs. Modem-line and error-counter requests
// that a device cannot serve (a pseudo-terminal has no lines and no
// counters) are taken as done, so the same code talks to real ports and to
// simulated peers on pseudo-terminals.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ByteStream.h"

struct termios;

namespace talmik7::platform {

enum class Parity : std::uint8_t { None, Odd, Even, Mark, Space };
enum class StopBits : std::uint8_t { One, OnePointFive, Two };
enum class DtrControl : std::uint8_t { Disable, Enable, Handshake };
enum class RtsControl : std::uint8_t { Disable, Enable, Handshake, Toggle };

// The line format and flow control of a port.
struct SerialSettings {
  std::uint32_t baudRate = 9600;
  std::uint8_t byteSize = 8;
  Parity parity = Parity::None;
  StopBits stopBits = StopBits::One;
  bool outxCtsFlow = false;
  bool outxDsrFlow = false;
  DtrControl dtrControl = DtrControl::Enable;
  bool dsrSensitivity = false;
  bool outX = false;  // XON/XOFF on output
  bool inX = false;   // XON/XOFF on input
  RtsControl rtsControl = RtsControl::Enable;
  bool abortOnError = false;
};

// Fills the line format of `settings` from a text such as
// "baud=57600 parity=N data=8 stop=1"; fields not named keep their values.
// False (and `settings` unchanged) when a field or value is not understood.
bool BuildSerialSettings(const std::string& text, SerialSettings& settings);

// Puts the line format and handshake of `settings` into a terminal's
// settings; false when the baud rate or data bits are not supported.
// (A pseudo-terminal keeps only the baud rate, stop bits and handshake of
// what is set on it: it always reports 8 data bits and no parity.)
bool SerialSettingsToTermios(const SerialSettings& settings, termios& tio);

// Time-outs in milliseconds. A read of n bytes ends when all arrived, when
// readTotalMultiplier * n + readTotalConstant passed (both 0: no total
// limit) or when readInterval passed between two bytes (0: not used).
// readInterval = kMaxTimeout with both totals 0 returns at once with what
// is waiting; kMaxTimeout for the interval and the multiplier with a
// constant waits up to the constant for the first byte and returns with
// what is waiting then. Writes end after writeTotalMultiplier * n +
// writeTotalConstant (both 0: no limit).
struct SerialTimeouts {
  static constexpr std::uint32_t kMaxTimeout = 0xFFFFFFFFu;
  std::uint32_t readInterval = 0;
  std::uint32_t readTotalMultiplier = 0;
  std::uint32_t readTotalConstant = 0;
  std::uint32_t writeTotalMultiplier = 0;
  std::uint32_t writeTotalConstant = 0;
};

// Purge flags.
enum : unsigned {
  PURGE_TXABORT = 0x1,
  PURGE_RXABORT = 0x2,
  PURGE_TXCLEAR = 0x4,
  PURGE_RXCLEAR = 0x8,
};

// Error flags reported (and cleared) by SerialPort::ClearError.
enum : unsigned {
  CE_RXOVER = 0x1,    // input buffer overflow
  CE_OVERRUN = 0x2,   // character buffer overrun
  CE_RXPARITY = 0x4,  // parity error
  CE_FRAME = 0x8,     // framing error
  CE_BREAK = 0x10,    // break received
};

// Line functions.
enum class Escape { SetXoff, SetXon, SetRts, ClrRts, SetDtr, ClrDtr, SetBreak, ClrBreak };

class SerialPort : public ByteStream {
 public:
  SerialPort() = default;
  ~SerialPort() override;
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // Opens an existing terminal device by logical name ("com3", see
  // ResolvePortName) or by absolute device path, for reading and writing,
  // in raw mode. Exclusive: no other open of the device succeeds until
  // this one closes. False when the name does not resolve, the device is
  // missing, is not a terminal, or is in use.
  bool Open(const std::string& name, bool exclusive = true);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  // The device path that was opened ("" while closed).
  const std::string& DevicePath() const { return path_; }
  // The reason for the last failed call, for messages.
  const std::string& LastError() const { return lastError_; }

  bool GetSettings(SerialSettings& settings) const;
  bool SetSettings(const SerialSettings& settings);
  bool GetTimeouts(SerialTimeouts& timeouts) const;
  bool SetTimeouts(const SerialTimeouts& timeouts);

  // Reads up to `count` bytes under the time-outs; `done` gets the number
  // that arrived. True unless the device failed (a time-out is no failure:
  // compare `done` with `count`).
  bool Read(void* buffer, std::size_t count, std::size_t* done);
  // Writes `count` bytes under the write time-outs; `done` gets the number
  // the device accepted. True unless the device failed.
  bool Write(const void* bytes, std::size_t count, std::size_t* done);

  bool Purge(unsigned flags);
  // Reports and clears the error flags (CE_*) since the last call, and the
  // bytes waiting in the input and output queues (any pointer may be null).
  bool ClearError(unsigned* errors, int* inQueue, int* outQueue);
  // Bytes waiting in the input queue; 0 when closed.
  int BytesWaiting() const;

  bool EscapeFunction(Escape function);
  bool SetDtr(bool on) { return EscapeFunction(on ? Escape::SetDtr : Escape::ClrDtr); }
  bool SetRts(bool on) { return EscapeFunction(on ? Escape::SetRts : Escape::ClrRts); }
  // False when the device has no modem lines (a pseudo-terminal) or is
  // closed: the line requests above then change nothing.
  bool HasModemLines() const;

  // ---- the byte stream ----
  // Opens exclusively at `baudRate`, 8 data bits, no parity, one stop bit,
  // no flow control, both lines low.
  bool OpenStream(const std::string& name, std::uint32_t baudRate) override;
  void CloseStream() override { Close(); }
  bool StreamIsOpen() const override { return IsOpen(); }
  // Reads and writes under a deadline; the time-out record is not used.
  std::ptrdiff_t ReadBefore(void* buffer, std::size_t count, const ReadDeadline& deadline) override;
  std::ptrdiff_t WriteBefore(const void* bytes, std::size_t count, Clock::time_point until) override;
  void PurgeStream() override;
  int BytesAvailable() override { return BytesWaiting(); }
  // An overrun of the line or of the input buffer since the last call
  // (ClearError's CE_OVERRUN or CE_RXOVER).
  bool InputLost() override;

 private:
  // How a read ends: at once with what waits, on the first byte, at
  // `until` (when hasTotal), `gapMs` after the last byte (0: no gap rule).
  struct ReadLimits {
    bool atOnce = false;
    bool onFirst = false;
    bool hasTotal = false;
    Clock::time_point until{};
    std::uint32_t gapMs = 0;
  };
  bool ReadWithin(void* buffer, std::size_t count, const ReadLimits& limits, std::size_t* done);
  bool WriteWithin(const void* bytes, std::size_t count, bool hasTotal, Clock::time_point until, std::size_t* done);

  bool Fail(const std::string& what);
  bool SetModemLine(int line, bool on);

  int fd_ = -1;
  bool exclusive_ = false;
  std::string path_;
  std::string lastError_;
  SerialSettings settings_;
  SerialTimeouts timeouts_;
  // Error counters seen at the last ClearError, to report only new errors.
  struct Counters {
    int overrun = 0, bufOverrun = 0, parity = 0, frame = 0, brk = 0;
  } counters_;
};

// The key under the current user whose string value "COMn" names the device
// path of port n.
inline constexpr const char* kPortsKey = "\\Software\\Quendal Research Inc.\\Ports";

// Turns a logical port name into a device path: "comN" (any case, N from 1)
// gives the device set by SetPortOverride when there is one, else the
// registry value "COMN" under kPortsKey when present, else the N-th entry
// of SerialDevices(); an absolute path is taken as it is. "" when the name
// does not resolve.
std::string ResolvePortName(const std::string& name);

// Points port "comN" at a device for this process only, before the
// registry's mapping (the simulated dyno's pseudo-terminal); nothing is
// stored. An empty path removes the pointer.
void SetPortOverride(unsigned n, const std::string& devicePath);

// The serial devices of the machine in port order: /dev/ttyS*, then
// /dev/ttyUSB*, then /dev/ttyACM*, each group in numeric order. Built-in
// ttyS entries that have no hardware behind them are left out. The roots
// can be changed for tests.
std::vector<std::string> SerialDevices(const std::string& devRoot = "/dev",
                                       const std::string& sysRoot = "/sys/class/tty");

}  // namespace talmik7::platform
