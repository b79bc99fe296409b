/*
 * Drives a serial line through a Linux terminal device, with line settings and timeouts in the
 * form of COM ports. A name is turned into a device path, Open takes the device and puts it in raw
 * mode, and settings are then translated to and from termios. Reads and writes share one pattern:
 * try the non-blocking call, then poll until the device is ready or the time limit has passed. The
 * limits come from stored timeouts or from a caller's deadline, and running out of time is a
 * success with a short count. Failures go through Fail, which keeps a text in lastError_.
 * settings_ holds what termios cannot express, so reading settings back depends on what was last
 * set.
 */
#include "SerialPort.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ProcessHooks.h"
#include "Registry.h"

namespace talmik7::platform {

namespace {

using PortClock = std::chrono::steady_clock;

struct BaudEntry {
  std::uint32_t rate;
  speed_t code;
};

// Searched in both directions. A rate missing here is refused when set, and a device speed missing
// here is reported as 0.
constexpr BaudEntry kBaudRates[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},       {150, B150},        {200, B200},
    {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},     {2400, B2400},      {4800, B4800},
    {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},   {115200, B115200},  {230400, B230400},
    {460800, B460800}, {500000, B500000}, {576000, B576000}, {921600, B921600}, {1000000, B1000000}};

// Leaves code unset when the rate is unknown, so callers must test the result before using it.
bool BaudCode(std::uint32_t rate, speed_t& code) {
  for (const auto& e : kBaudRates) {
    if (e.rate == rate) {
      code = e.code;
      return true;
    }
  }
  return false;
}

std::uint32_t BaudRate(speed_t code) {
  for (const auto& e : kBaudRates) {
    if (e.code == code) return e.rate;
  }
  return 0;
}

// Requests that a device without modem lines or error counters refuses.
bool NotSupported(int err) { return err == ENOTTY || err == EINVAL || err == ENOSYS || err == EOPNOTSUPP; }

// The cast to unsigned char is needed because tolower is undefined for negative char values.
std::string LowerAscii(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// "comN" → N (1 and up), 0 otherwise.
unsigned PortNumber(const std::string& name) {
  std::string lower = LowerAscii(name);
  // Four to seven characters leave one to four digits, so n stays at or below 9999 and cannot
  // overflow. "com0" yields 0 and so counts as no port name.
  if (lower.size() < 4 || lower.size() > 7 || lower.compare(0, 3, "com") != 0) return 0;
  unsigned n = 0;
  for (std::size_t i = 3; i < lower.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(lower[i]))) return 0;
    n = n * 10 + static_cast<unsigned>(lower[i] - '0');
  }
  return n;
}

// Rounds up, so 0 means that the deadline has passed: with 0.3 ms left the result is 1, and poll
// sleeps instead of the caller spinning or giving up early. The upper clamp fits poll's int
// argument.
int RemainingMs(PortClock::time_point deadline) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - PortClock::now()).count();
  if (left <= 0) return 0;
  return left > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(left);
}

}  // namespace

// Reads fields such as "baud=9600 parity=n data=8 stop=1", in any order and case. Fields that are
// absent keep the caller's values, a repeated key takes the last value, and empty text succeeds
// without a change.
bool BuildSerialSettings(const std::string& text, SerialSettings& settings) {
  SerialSettings result = settings;
  std::istringstream in(text);
  std::string field;
  while (in >> field) {
    auto eq = field.find('=');
    // A missing sign, an empty key and an empty value are all refused. Blanks around the sign fail
    // too, since "baud = 9600" splits into three fields.
    if (eq == std::string::npos || eq == 0 || eq + 1 == field.size()) return false;
    std::string key = LowerAscii(field.substr(0, eq));
    std::string value = LowerAscii(field.substr(eq + 1));
    auto number = [&](std::uint32_t& out) {
      // Nine digits give at most 999999999, which fits 32 bits. The value is known not to be empty
      // here, so stoul has digits to read.
      if (value.size() > 9 || !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
      out = static_cast<std::uint32_t>(std::stoul(value));
      return true;
    };
    if (key == "baud") {
      std::uint32_t rate = 0;
      speed_t code;
      // The code itself is not used; the lookup refuses a rate such as 9601 while parsing instead
      // of later, when the settings are applied.
      if (!number(rate) || !BaudCode(rate, code)) return false;
      result.baudRate = rate;
    } else if (key == "parity") {
      if (value == "n")
        result.parity = Parity::None;
      else if (value == "o")
        result.parity = Parity::Odd;
      else if (value == "e")
        result.parity = Parity::Even;
      else if (value == "m")
        result.parity = Parity::Mark;
      else if (value == "s")
        result.parity = Parity::Space;
      else
        return false;
    } else if (key == "data") {
      std::uint32_t bits = 0;
      if (!number(bits) || bits < 5 || bits > 8) return false;
      result.byteSize = static_cast<std::uint8_t>(bits);
    } else if (key == "stop") {
      if (value == "1")
        result.stopBits = StopBits::One;
      else if (value == "1.5")
        result.stopBits = StopBits::OnePointFive;
      else if (value == "2")
        result.stopBits = StopBits::Two;
      else
        return false;
    } else {
      return false;
    }
  }
  // Copied back only once every field has been accepted, so a refused text leaves the caller's
  // settings as they were.
  settings = result;
  return true;
}

// Changes the speed, line format and flow control bits and leaves the rest of tio alone, so the
// caller should pass in the device's current state. On false, tio is untouched.
bool SerialSettingsToTermios(const SerialSettings& settings, termios& tio) {
  speed_t code;
  if (!BaudCode(settings.baudRate, code) || settings.byteSize < 5 || settings.byteSize > 8) return false;
  ::cfsetispeed(&tio, code);
  ::cfsetospeed(&tio, code);
  // The code below only adds bits, so old ones must go first: a leftover PARODD would turn even
  // parity into odd.
  tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
  // The range check above keeps the index within 0 to 3; 8 data bits give index 3, CS8.
  tio.c_cflag |= kSizes[settings.byteSize - 5];
  switch (settings.parity) {
    case Parity::None:
      break;
    case Parity::Odd:
      tio.c_cflag |= PARENB | PARODD;
      break;
    case Parity::Even:
      tio.c_cflag |= PARENB;
      break;
    case Parity::Mark:
      // With CMSPAR the parity bit is constant, and PARODD chooses its value: set for mark (1),
      // clear for space (0).
      tio.c_cflag |= PARENB | CMSPAR | PARODD;
      break;
    case Parity::Space:
      tio.c_cflag |= PARENB | CMSPAR;
      break;
  }
  // termios has one flag for more than one stop bit, so 1.5 and 2 look the same on the device.
  // GetSettings tells them apart by the stored settings.
  if (settings.stopBits != StopBits::One) tio.c_cflag |= CSTOPB;
  // termios couples both hardware handshakes in one flag.
  if (settings.outxCtsFlow || settings.rtsControl == RtsControl::Handshake) tio.c_cflag |= CRTSCTS;
  // IXON makes this side's output obey received XOFF and XON, while IXOFF sends them to hold back
  // the other side; hence outX and inX.
  tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | INPCK);
  if (settings.outX) tio.c_iflag |= IXON;
  if (settings.inX) tio.c_iflag |= IXOFF;
  if (settings.parity != Parity::None) tio.c_iflag |= INPCK;
  return true;
}

SerialPort::~SerialPort() { Close(); }

// Returns false so that a caller can record the reason and leave in one statement. A later success
// does not clear the text.
bool SerialPort::Fail(const std::string& what) {
  lastError_ = what;
  return false;
}

// The port held so far is closed first, so a failed Open leaves the object closed, not on its old
// device.
bool SerialPort::Open(const std::string& name, bool exclusive) {
  Close();
  std::string path = ResolvePortName(name);
  if (path.empty()) return Fail("no serial device for \"" + name + "\"");
  // O_NOCTTY keeps the line from becoming the controlling terminal. O_NONBLOCK keeps open from
  // waiting for a carrier and lets the read and write loops do their waiting in poll. O_CLOEXEC
  // keeps a started program from inheriting the descriptor, and with it the lock.
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Fail(path + ": " + std::strerror(errno));
  if (!::isatty(fd)) {
    ::close(fd);
    return Fail(path + ": not a serial device");
  }
  if (exclusive) {
    // The lock keeps out every other opener, root included; TIOCEXCL keeps
    // out programs that do not lock.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ioctl(fd, TIOCEXCL) != 0) {
      // Saved because close may overwrite errno before the message is built.
      int err = errno;
      ::close(fd);
      return Fail(path + ": " + (err == EWOULDBLOCK ? std::string("in use") : std::strerror(err)));
    }
  }
  // The members are set before the terminal calls so that Close can undo everything, exclusive
  // mode included, when one of them fails.
  fd_ = fd;
  exclusive_ = exclusive;
  path_ = path;
  counters_ = {};
  timeouts_ = {};
  // Raw bytes in both directions; reads are bounded by poll, not by VMIN/VTIME.
  termios tio{};
  if (::tcgetattr(fd_, &tio) != 0) {
    // Close may change errno and clears path_, so the error is saved first and the message uses
    // the local path.
    int err = errno;
    Close();
    return Fail(path + ": " + std::strerror(err));
  }
  // Any of these would alter or swallow data: ICRNL, for one, turns a received 0x0D into 0x0A.
  // Flow control starts switched off until SetSettings asks for it.
  tio.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  tio.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  tio.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  // CLOCAL ignores the carrier line, so a device that does not raise it still works; CREAD turns
  // the receiver on.
  tio.c_cflag |= CLOCAL | CREAD;
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  if (::tcsetattr(fd_, TCSANOW, &tio) != 0) {
    int err = errno;
    Close();
    return Fail(path + ": " + std::strerror(err));
  }
  // GetSettings builds its answer in a copy, so settings_ can be both its base and its target.
  if (!GetSettings(settings_)) settings_ = {};
  return true;
}

// Does nothing when already closed, so the failure paths, Open and the destructor can all call it.
// Exclusive mode must be dropped while the descriptor is still open.
void SerialPort::Close() {
  if (fd_ < 0) return;
  if (exclusive_) ::ioctl(fd_, TIOCNXCL);  // the device may outlive this open
  ::close(fd_);
  fd_ = -1;
  exclusive_ = false;
  path_.clear();
}

// Starts from the stored settings and overwrites what termios can show, so DTR control, for one,
// is the value last set and not one read from the device. On failure the caller's settings stay
// unchanged.
bool SerialPort::GetSettings(SerialSettings& settings) const {
  if (fd_ < 0) return false;
  termios tio{};
  if (::tcgetattr(fd_, &tio) != 0) return false;
  SerialSettings s = settings_;
  s.baudRate = BaudRate(::cfgetospeed(&tio));
  switch (tio.c_cflag & CSIZE) {
    case CS5:
      s.byteSize = 5;
      break;
    case CS6:
      s.byteSize = 6;
      break;
    case CS7:
      s.byteSize = 7;
      break;
    default:
      s.byteSize = 8;
      break;
  }
  if (!(tio.c_cflag & PARENB))
    s.parity = Parity::None;
  else if (tio.c_cflag & CMSPAR)
    s.parity = (tio.c_cflag & PARODD) ? Parity::Mark : Parity::Space;
  else
    s.parity = (tio.c_cflag & PARODD) ? Parity::Odd : Parity::Even;
  if (!(tio.c_cflag & CSTOPB))
    s.stopBits = StopBits::One;
  else if (s.stopBits != StopBits::OnePointFive)
    s.stopBits = StopBits::Two;
  // One flag stands for both directions. After setting only outxCtsFlow with RTS enabled, this
  // therefore reports RTS as Handshake too.
  bool rtscts = (tio.c_cflag & CRTSCTS) != 0;
  s.outxCtsFlow = rtscts;
  if (rtscts)
    s.rtsControl = RtsControl::Handshake;
  else if (s.rtsControl == RtsControl::Handshake)
    s.rtsControl = RtsControl::Enable;
  s.outX = (tio.c_iflag & IXON) != 0;
  s.inX = (tio.c_iflag & IXOFF) != 0;
  settings = s;
  return true;
}

// Reads the current termios first, so the raw mode set up by Open survives a change of line
// format.
bool SerialPort::SetSettings(const SerialSettings& settings) {
  if (fd_ < 0) return Fail("port not open");
  termios tio{};
  if (::tcgetattr(fd_, &tio) != 0) return Fail(path_ + ": " + std::strerror(errno));
  if (!SerialSettingsToTermios(settings, tio))
    return Fail("line format not supported: " + std::to_string(settings.baudRate) + " baud, " +
                std::to_string(settings.byteSize) + " data bits");
  if (::tcsetattr(fd_, TCSANOW, &tio) != 0) return Fail(path_ + ": " + std::strerror(errno));
  // Lines not under handshake follow the settings; a device without modem
  // lines takes that as done.
  if (settings.dtrControl != DtrControl::Handshake &&
      !SetModemLine(TIOCM_DTR, settings.dtrControl == DtrControl::Enable))
    return false;
  if (settings.rtsControl == RtsControl::Enable || settings.rtsControl == RtsControl::Disable) {
    if (!SetModemLine(TIOCM_RTS, settings.rtsControl == RtsControl::Enable)) return false;
  }
  // Stored last, so after a failed step settings_ still holds the earlier values, even if the line
  // format has already reached the device.
  settings_ = settings;
  return true;
}

bool SerialPort::GetTimeouts(SerialTimeouts& timeouts) const {
  if (fd_ < 0) return false;
  timeouts = timeouts_;
  return true;
}

// Takes effect at the next Read or Write, which work out their limits when they start.
bool SerialPort::SetTimeouts(const SerialTimeouts& timeouts) {
  if (fd_ < 0) return Fail("port not open");
  timeouts_ = timeouts;
  return true;
}

// Translates the stored timeouts into limits for ReadWithin. With all of them 0 there is no limit,
// and the read waits until count bytes have come.
bool SerialPort::Read(void* buffer, std::size_t count, std::size_t* done) {
  constexpr std::uint32_t kMax = SerialTimeouts::kMaxTimeout;
  const SerialTimeouts& t = timeouts_;
  ReadLimits limits;
  // The largest interval with both totals 0 means: take what is waiting and return, even with
  // nothing.
  limits.atOnce = t.readInterval == kMax && t.readTotalMultiplier == 0 && t.readTotalConstant == 0;
  // Here the constant is the longest wait for the first data; whatever the first successful read
  // yields ends the call.
  limits.onFirst = t.readInterval == kMax && t.readTotalMultiplier == kMax && t.readTotalConstant != 0 &&
                   t.readTotalConstant != kMax;
  limits.hasTotal = !limits.atOnce && (limits.onFirst || t.readTotalMultiplier != 0 || t.readTotalConstant != 0);
  // Multiplier 2, constant 50 and a count of 10 give 2 * 10 + 50 = 70 ms. The product is taken in
  // 64 bits because it can exceed 32.
  const std::uint64_t totalMs = limits.onFirst
                                    ? t.readTotalConstant
                                    : static_cast<std::uint64_t>(t.readTotalMultiplier) * count + t.readTotalConstant;
  limits.until = PortClock::now() + std::chrono::milliseconds(limits.hasTotal ? totalMs : 0);
  limits.gapMs = t.readInterval != kMax ? t.readInterval : 0;
  return ReadWithin(buffer, count, limits, done);
}

// Takes a fixed point in time, so several calls can share one deadline. Returns the bytes read,
// possibly 0, or kDeviceFailed, in which case bytes read before the failure are not counted.
std::ptrdiff_t SerialPort::ReadBefore(void* buffer, std::size_t count, const ReadDeadline& deadline) {
  ReadLimits limits;
  limits.hasTotal = true;
  limits.until = deadline.until;
  limits.gapMs = deadline.gapMs;
  std::size_t done = 0;
  if (!ReadWithin(buffer, count, limits, &done)) return kDeviceFailed;
  return static_cast<std::ptrdiff_t>(done);
}

// Returns true when the buffer is full or the limits end the read, so callers must look at done to
// tell a short read. False means a closed port or a device failure, with done still giving the
// bytes already stored.
bool SerialPort::ReadWithin(void* buffer, std::size_t count, const ReadLimits& limits, std::size_t* done) {
  std::size_t got = 0;
  if (done) *done = 0;
  if (fd_ < 0) return Fail("port not open");
  if (count == 0) return true;
  auto* out = static_cast<std::uint8_t*>(buffer);
  const bool useGap = limits.gapMs != 0;
  const auto gap = std::chrono::milliseconds(limits.gapMs);
  auto lastByte = PortClock::now();

  // When the read ends: at the deadline, or the gap after the last byte.
  const auto endNow = [&] {
    // The largest time point stands for no end. The gap counts only once a byte has come: with a
    // 20 ms gap and no total, a silent line waits on, but a byte at 100 ms moves the end to 120
    // ms.
    auto end = limits.hasTotal ? limits.until : PortClock::time_point::max();
    if (useGap && got > 0) end = std::min(end, lastByte + gap);
    return end;
  };

  while (got < count) {
    // Only a look at the line made after the end ends the read: a thread
    // that waited for a processor between a look that found nothing and the
    // clock must still take what came in time meanwhile.
    const auto lookedAt = PortClock::now();
    ssize_t r = ::read(fd_, out + got, count - got);
    if (r > 0) {
      got += static_cast<std::size_t>(r);
      lastByte = PortClock::now();
      if (limits.onFirst) break;
      continue;
    }
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && errno != EAGAIN) {
      if (done) *done = got;
      return Fail(path_ + ": " + std::strerror(errno));
    }
    // Nothing waiting (a raw terminal without VMIN reads 0 bytes): wait for
    // more within the limits.
    if (limits.atOnce) break;
    const auto end = endNow();
    const bool bounded = end != PortClock::time_point::max();
    // With the end at 100 ms, a look at 99.9 ms that finds nothing does not stop the read, even if
    // the clock has since passed 100; the wait is then 0 and the loop looks again.
    if (bounded && lookedAt >= end) break;
    const int wait = bounded ? RemainingMs(end) : -1;
    if (wait == 0) continue;  // the end passed since the look: look once more
    pollfd p{fd_, POLLIN, 0};
    int n = ::poll(&p, 1, wait);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      if (done) *done = got;
      return Fail(path_ + ": " + std::strerror(errno));
    }
    if (n == 0) continue;  // the poll slept the whole wait: the next look decides
    // A hang-up with data still readable is no failure yet, since the next pass collects those
    // bytes; a hang-up alone ends the read.
    if ((p.revents & (POLLERR | POLLNVAL)) || ((p.revents & POLLHUP) && !(p.revents & POLLIN))) {
      if (done) *done = got;
      return Fail(path_ + ": device closed or failed");
    }
  }
  if (done) *done = got;
  return true;
}

// With multiplier and constant both 0 the write has no limit and the computed time is ignored.
// Multiplier 1 and constant 100 allow 120 ms for 20 bytes.
bool SerialPort::Write(const void* bytes, std::size_t count, std::size_t* done) {
  const SerialTimeouts& t = timeouts_;
  const bool hasTotal = t.writeTotalMultiplier != 0 || t.writeTotalConstant != 0;
  const auto until =
      PortClock::now() +
      std::chrono::milliseconds(static_cast<std::uint64_t>(t.writeTotalMultiplier) * count + t.writeTotalConstant);
  return WriteWithin(bytes, count, hasTotal, until, done);
}

std::ptrdiff_t SerialPort::WriteBefore(const void* bytes, std::size_t count, Clock::time_point until) {
  std::size_t done = 0;
  if (!WriteWithin(bytes, count, true, until, &done)) return kDeviceFailed;
  return static_cast<std::ptrdiff_t>(done);
}

// Writes before it looks at the clock, so even a deadline already past lets through what the
// driver takes at once. The count is of bytes the driver accepted, which may not have left the
// line yet.
bool SerialPort::WriteWithin(const void* bytes, std::size_t count, bool hasTotal, PortClock::time_point deadline,
                             std::size_t* done) {
  std::size_t put = 0;
  if (done) *done = 0;
  if (fd_ < 0) return Fail("port not open");
  const auto* in = static_cast<const std::uint8_t*>(bytes);
  while (put < count) {
    ssize_t r = ::write(fd_, in + put, count - put);
    if (r > 0) {
      put += static_cast<std::size_t>(r);
      continue;
    }
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && errno != EAGAIN) {
      if (done) *done = put;
      return Fail(path_ + ": " + std::strerror(errno));
    }
    int wait = hasTotal ? RemainingMs(deadline) : -1;
    // Out of time is not an error: the call succeeds with a short count. An unlimited write has -1
    // here and never stops at this point.
    if (wait == 0) break;
    pollfd p{fd_, POLLOUT, 0};
    int n = ::poll(&p, 1, wait);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || (n > 0 && (p.revents & (POLLERR | POLLNVAL | POLLHUP)))) {
      if (done) *done = put;
      return Fail(path_ + ": device error");
    }
  }
  if (done) *done = put;
  return true;
}

bool SerialPort::Purge(unsigned flags) {
  if (fd_ < 0) return Fail("port not open");
  // Reads and writes never stay pending past their call, so the abort
  // flags have nothing to abort.
  int queue = -1;
  if ((flags & PURGE_TXCLEAR) && (flags & PURGE_RXCLEAR))
    queue = TCIOFLUSH;
  else if (flags & PURGE_TXCLEAR)
    queue = TCOFLUSH;
  else if (flags & PURGE_RXCLEAR)
    queue = TCIFLUSH;
  if (queue >= 0 && ::tcflush(fd_, queue) != 0) return Fail(path_ + ": " + std::strerror(errno));
  return true;
}

// The driver's counters only run on, so errors are found by comparing them with the values of the
// last call. If overruns go from 3 to 5, CE_OVERRUN is reported once, and not again while the
// count stays 5.
bool SerialPort::ClearError(unsigned* errors, int* inQueue, int* outQueue) {
  if (errors) *errors = 0;
  if (inQueue) *inQueue = 0;
  if (outQueue) *outQueue = 0;
  if (fd_ < 0) return Fail("port not open");
  serial_icounter_struct ic{};
  if (::ioctl(fd_, TIOCGICOUNT, &ic) == 0) {
    unsigned flags = 0;
    if (ic.overrun != counters_.overrun) flags |= CE_OVERRUN;
    if (ic.buf_overrun != counters_.bufOverrun) flags |= CE_RXOVER;
    if (ic.parity != counters_.parity) flags |= CE_RXPARITY;
    if (ic.frame != counters_.frame) flags |= CE_FRAME;
    if (ic.brk != counters_.brk) flags |= CE_BREAK;
    // Stored even when errors is null, so such a call also uses up the errors seen so far.
    counters_ = {ic.overrun, ic.buf_overrun, ic.parity, ic.frame, ic.brk};
    if (errors) *errors = flags;
  } else if (!NotSupported(errno)) {
    return Fail(path_ + ": " + std::strerror(errno));
  }
  int n = 0;
  // A device that cannot tell its queue length leaves the 0 set at the start.
  if (inQueue && ::ioctl(fd_, FIONREAD, &n) == 0) *inQueue = n;
  if (outQueue && ::ioctl(fd_, TIOCOUTQ, &n) == 0) *outQueue = n;
  return true;
}

// Returns 0 for a closed port or a failed request as well, so 0 does not prove that the line is
// merely idle.
int SerialPort::BytesWaiting() const {
  if (fd_ < 0) return 0;
  int n = 0;
  if (::ioctl(fd_, FIONREAD, &n) != 0) return 0;
  return n;
}

// Opens exclusively with default settings apart from the rate, DTR and RTS, both of which are held
// low. If the settings are refused the port is closed again, and the reason stays in lastError_.
bool SerialPort::OpenStream(const std::string& name, std::uint32_t baudRate) {
  if (!Open(name, /*exclusive=*/true)) return false;
  SerialSettings s;
  s.baudRate = baudRate;
  s.dtrControl = DtrControl::Disable;
  s.rtsControl = RtsControl::Disable;
  if (!SetSettings(s)) {
    Close();
    return false;
  }
  return true;
}

void SerialPort::PurgeStream() { Purge(PURGE_RXCLEAR | PURGE_TXCLEAR); }

// Goes through ClearError, so it also uses up parity, frame and break errors that a later
// ClearError would have reported. A failed query counts as nothing lost.
bool SerialPort::InputLost() {
  unsigned errors = 0;
  if (!ClearError(&errors, nullptr, nullptr)) return false;
  return (errors & (CE_OVERRUN | CE_RXOVER)) != 0;
}

// The way to learn whether the lines exist, since SetModemLine reports success on devices without
// them.
bool SerialPort::HasModemLines() const {
  int lines = 0;
  return fd_ >= 0 && ::ioctl(fd_, TIOCMGET, &lines) == 0;
}

// Sets or clears only the given line and leaves the others as they are.
bool SerialPort::SetModemLine(int line, bool on) {
  if (::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &line) == 0 || NotSupported(errno)) return true;
  return Fail(path_ + ": " + std::strerror(errno));
}

bool SerialPort::EscapeFunction(Escape function) {
  if (fd_ < 0) return Fail("port not open");
  switch (function) {
    case Escape::SetDtr:
      return SetModemLine(TIOCM_DTR, true);
    case Escape::ClrDtr:
      return SetModemLine(TIOCM_DTR, false);
    case Escape::SetRts:
      return SetModemLine(TIOCM_RTS, true);
    case Escape::ClrRts:
      return SetModemLine(TIOCM_RTS, false);
    case Escape::SetXoff:
      // TCOOFF suspends this side's own output and TCOON below resumes it; neither sends a
      // character to the other end.
      if (::tcflow(fd_, TCOOFF) == 0) return true;
      break;
    case Escape::SetXon:
      if (::tcflow(fd_, TCOON) == 0) return true;
      break;
    case Escape::SetBreak:
      if (::ioctl(fd_, TIOCSBRK) == 0 || NotSupported(errno)) return true;
      break;
    case Escape::ClrBreak:
      if (::ioctl(fd_, TIOCCBRK) == 0 || NotSupported(errno)) return true;
      break;
  }
  // Reached by the cases that break out after a failed call, so errno is still that call's.
  return Fail(path_ + ": " + std::strerror(errno));
}

// Tries an absolute path, then the override, then the registry, then the machine's device order.
// The first two are returned without checking that the device exists; an empty result means that
// there is no such port.
std::string ResolvePortName(const std::string& name) {
  if (!name.empty() && name[0] == '/') return name;
  unsigned n = PortNumber(name);
  if (n == 0) return "";
  {
    ProcessHooksData& hooks = ProcessHooks();
    // The inner block releases the lock before the registry and the device folders are read.
    std::lock_guard g(hooks.lock);
    if (auto it = hooks.portOverrides.find(n); it != hooks.portOverrides.end()) return it->second;
  }
  std::string value = "COM" + std::to_string(n);
  try {
    Registry reg(Hive::CurrentUser);
    if (reg.OpenKeyReadOnly(kPortsKey) && reg.GetDataType(value) == RegDataType::String) {
      std::string path = reg.ReadString(value);
      if (!path.empty()) return path;
    }
  } catch (const RegistryError&) {
    // An unreadable registry leaves the machine's own order.
  }
  auto devices = SerialDevices();
  // n is at least 1 here, so the index cannot wrap. COM3 on a machine with two devices gives an
  // empty path.
  return n <= devices.size() ? devices[n - 1] : std::string();
}

// An empty path removes the override, so the port is looked up in the registry and device order
// again.
void SetPortOverride(unsigned n, const std::string& devicePath) {
  ProcessHooksData& hooks = ProcessHooks();
  std::lock_guard g(hooks.lock);
  if (devicePath.empty()) {
    hooks.portOverrides.erase(n);
  } else {
    hooks.portOverrides[n] = devicePath;
  }
}

// The position in the result is the port number less one: ttyS0, ttyUSB2 and ttyUSB10 become COM1,
// COM2 and COM3. Plugging in a device can therefore shift the later numbers. A folder that cannot
// be opened gives an empty list.
std::vector<std::string> SerialDevices(const std::string& devRoot, const std::string& sysRoot) {
  static const char* const kGroups[] = {"ttyS", "ttyUSB", "ttyACM"};
  std::vector<std::string> result;
  std::error_code ec;
  std::vector<std::pair<unsigned, std::string>> found[3];
  for (const auto& entry : std::filesystem::directory_iterator(devRoot, ec)) {
    std::string name = entry.path().filename().string();
    for (int g = 0; g < 3; ++g) {
      std::string prefix = kGroups[g];
      if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
      std::string digits = name.substr(prefix.size());
      // Rejects names that merely share a prefix, such as ttySAC0, and the limit of six digits
      // keeps the number within unsigned.
      if (digits.size() > 6 || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        continue;
      if (g == 0) {
        // The kernel lists built-in ports whether or not a UART answers;
        // their type attribute is 0 when none does.
        std::ifstream type(sysRoot + "/" + name + "/type");
        int t = -1;
        // Only a type that was read and is 0 drops the port; with a missing or unreadable
        // attribute it stays listed.
        if (type >> t && t == 0) continue;
      }
      found[g].emplace_back(static_cast<unsigned>(std::stoul(digits)), devRoot + "/" + name);
    }
  }
  for (auto& group : found) {
    // Pairs compare by number first, which puts ttyUSB2 before ttyUSB10, where sorting by name
    // would not.
    std::sort(group.begin(), group.end());
    for (auto& [number, path] : group) result.push_back(path);
  }
  return result;
}

}  // namespace talmik7::platform
