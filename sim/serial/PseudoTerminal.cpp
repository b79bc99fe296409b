/*
 * Wraps a pseudo-terminal pair in non-blocking descriptors: simulated peers read and write the
 * master, while the slave's path can be registered as a COM port. The constructor must leave both
 * ends open, since the line format and the count of unread bytes are read from the slave. ReadFor
 * and WriteAll share one pattern: try the transfer, then poll for whatever is left of a single
 * deadline.
 */
#include "PseudoTerminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "Registry.h"
#include "SerialPort.h"

namespace talmik7::sim {

namespace {

std::runtime_error SysError(const std::string& what) { return std::runtime_error(what + ": " + std::strerror(errno)); }

// termios speed codes are symbolic constants, so they are mapped by name; a code outside this
// list, such as B300, gives 0.
std::uint32_t BaudOf(speed_t code) {
  switch (code) {
    case B1200:
      return 1200;
    case B2400:
      return 2400;
    case B4800:
      return 4800;
    case B9600:
      return 9600;
    case B19200:
      return 19200;
    case B38400:
      return 38400;
    case B57600:
      return 57600;
    case B115200:
      return 115200;
    case B230400:
      return 230400;
    default:
      return 0;
  }
}

}  // namespace

// The two spellings differ on purpose: n = 3 stores the path under "COM3" and returns "com3", the
// name to open.
std::string RegisterComPort(int n, const std::string& devicePath) {
  platform::Registry reg(platform::Hive::CurrentUser);
  reg.OpenKey(platform::kPortsKey, true);
  reg.WriteString("COM" + std::to_string(n), devicePath);
  return "com" + std::to_string(n);
}

PseudoTerminal::PseudoTerminal() {
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (master_ < 0) throw SysError("posix_openpt");
  char name[128];
  if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0 || ::ptsname_r(master_, name, sizeof name) != 0) {
    // The error is built before close, which could overwrite errno. The destructor does not run
    // when a constructor throws, so the master is closed here.
    auto e = SysError("pseudo-terminal setup");
    ::close(master_);
    throw e;
  }
  slavePath_ = name;
  // While this descriptor is open, reads on the master do not fail with EIO when the program
  // closes its port.
  slave_ = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (slave_ < 0) {
    auto e = SysError(slavePath_);
    ::close(master_);
    throw e;
  }
  // Raw until the program sets its own format: no echo, no line editing, no
  // translation of the bytes the peer sends.
  termios tio{};
  ::tcgetattr(slave_, &tio);
  ::cfmakeraw(&tio);
  ::tcsetattr(slave_, TCSANOW, &tio);
}

PseudoTerminal::~PseudoTerminal() {
  if (slave_ >= 0) ::close(slave_);
  if (master_ >= 0) ::close(master_);
}

termios PseudoTerminal::SlaveSettings() const {
  termios tio{};
  ::tcgetattr(slave_, &tio);
  return tio;
}

std::size_t PseudoTerminal::SlaveQueued() const {
  int queued = 0;
  // A failed query also counts as 0, so callers cannot tell it from an empty queue.
  return ::ioctl(slave_, FIONREAD, &queued) == 0 && queued > 0 ? static_cast<std::size_t>(queued) : 0;
}

bool PseudoTerminal::HoldProgramOutput(bool held) {
  // The terminal's own output flow control: a stopped slave takes no byte
  // for the line until it is started again.
  return ::tcflow(slave_, held ? TCOOFF : TCOON) == 0;
}

PseudoTerminal::LineFormat PseudoTerminal::Format() const {
  termios tio = SlaveSettings();
  LineFormat f;
  f.baud = BaudOf(::cfgetospeed(&tio));
  switch (tio.c_cflag & CSIZE) {
    case CS5:
      f.dataBits = 5;
      break;
    case CS6:
      f.dataBits = 6;
      break;
    case CS7:
      f.dataBits = 7;
      break;
    default:
      f.dataBits = 8;
      break;
  }
  // CMSPAR turns odd and even into mark and space: PARENB with CMSPAR but no PARODD gives 'S'.
  if (!(tio.c_cflag & PARENB))
    f.parity = 'N';
  else if (tio.c_cflag & CMSPAR)
    f.parity = (tio.c_cflag & PARODD) ? 'M' : 'S';
  else
    f.parity = (tio.c_cflag & PARODD) ? 'O' : 'E';
  f.stopBits = (tio.c_cflag & CSTOPB) ? 2 : 1;
  f.hardwareHandshake = (tio.c_cflag & CRTSCTS) != 0;
  return f;
}

// May return fewer than `count` bytes; with `waitMs` 0 it still takes what is already there.
std::vector<std::uint8_t> PseudoTerminal::ReadFor(std::size_t count, int waitMs) {
  std::vector<std::uint8_t> out;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  while (out.size() < count) {
    std::uint8_t buf[256];
    ssize_t r = ::read(master_, buf, std::min(sizeof buf, count - out.size()));
    if (r > 0) {
      out.insert(out.end(), buf, buf + r);
      continue;
    }
    if (r < 0 && errno != EAGAIN && errno != EINTR) break;
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    // The cast drops fractions, so 0.9 ms left counts as 0 and ends the wait.
    if (left <= 0) break;
    pollfd p{master_, POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(left));
  }
  return out;
}

// The deadline covers the whole buffer and is not extended by progress; on false, some bytes may
// already have gone out.
bool PseudoTerminal::WriteAll(const std::uint8_t* bytes, std::size_t count, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::size_t put = 0;
  while (put < count) {
    ssize_t r = ::write(master_, bytes + put, count - put);
    if (r > 0) {
      put += static_cast<std::size_t>(r);
      continue;
    }
    if (r < 0 && errno != EAGAIN && errno != EINTR) return false;
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return false;
    pollfd p{master_, POLLOUT, 0};
    ::poll(&p, 1, static_cast<int>(left));
  }
  return true;
}

}  // namespace talmik7::sim
