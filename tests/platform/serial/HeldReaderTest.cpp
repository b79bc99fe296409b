// A reading thread may wait for a processor between a look at the line that
// found nothing and its check of the clock. The bytes that came in time
// meanwhile are still the read's: this suite holds the thread at exactly
// that point. Its program is linked with `read` wrapped (CMakeLists.txt).
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "PseudoTerminal.h"
#include "SerialPort.h"

using namespace talmik7::platform;
using talmik7::sim::PseudoTerminal;
using Ms = std::chrono::milliseconds;

namespace {

// The next look that finds nothing runs this before it returns, as a
// thread that got no processor then.
std::atomic<bool> holdNextEmptyLook{false};
std::function<void()> whileHeld;

}  // namespace

extern "C" ssize_t __real_read(int fd, void* buffer, size_t count);

extern "C" ssize_t __wrap_read(int fd, void* buffer, size_t count) {
  const ssize_t got = __real_read(fd, buffer, count);
  // Nothing waiting: a raw terminal reads 0 bytes, a non-blocking one fails with EAGAIN.
  const bool empty = got == 0 || (got < 0 && errno == EAGAIN);
  if (empty && holdNextEmptyLook.exchange(false)) {
    const int error = errno;
    whileHeld();
    errno = error;
  }
  return got;
}

namespace {

struct HeldCase {
  const char* name;
  std::vector<std::uint8_t> before;  // already on the line when the read starts
  std::vector<std::uint8_t> during;  // sent while the reader is held, in time
  std::uint32_t totalMs;
  std::uint32_t gapMs;
};

}  // namespace

TEST(SerialPortHeldReader, BytesThatCameInTimeAreTakenThoughTheReaderWaitedPastTheEnd) {
  // Each window is long, so the bytes sent at once are in time even on a
  // starved machine; the reader is held well past the window's end.
  const HeldCase cases[] = {
      {"a reply after a look that found nothing, held past the deadline", {}, {1, 2, 3, 4}, 2000, 0},
      {"the rest of a reply, held past the quiet gap after its first bytes", {1, 2}, {3, 4}, 20000, 1000},
  };
  for (const HeldCase& c : cases) {
    SCOPED_TRACE(c.name);
    PseudoTerminal pty;
    SerialPort port;
    ASSERT_TRUE(port.Open(pty.SlavePath()));
    if (!c.before.empty()) {
      ASSERT_TRUE(pty.WriteAll(c.before));
    }
    const Ms window(c.gapMs != 0 ? c.gapMs : c.totalMs);
    whileHeld = [&] {
      pty.WriteAll(c.during);
      std::this_thread::sleep_for(window + Ms(300));
    };
    holdNextEmptyLook = true;
    std::uint8_t buffer[4] = {};
    const ReadDeadline deadline{std::chrono::steady_clock::now() + Ms(c.totalMs), c.gapMs};
    const std::ptrdiff_t got = port.ReadBefore(buffer, sizeof buffer, deadline);
    EXPECT_FALSE(holdNextEmptyLook) << "the reader never found the line empty";
    EXPECT_EQ(got, 4);
    EXPECT_EQ(buffer[3], 4);
  }
}

TEST(SerialPortHeldReader, ASilentLineStillEndsTheReadAtItsEnd) {
  PseudoTerminal pty;
  SerialPort port;
  ASSERT_TRUE(port.Open(pty.SlavePath()));
  whileHeld = [] { std::this_thread::sleep_for(Ms(300)); };
  holdNextEmptyLook = true;
  std::uint8_t buffer[4] = {};
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(port.ReadBefore(buffer, sizeof buffer, ReadDeadline{start + Ms(100), 0}), 0);
  EXPECT_FALSE(holdNextEmptyLook);
}
