/*
 * Exercises SerialDevice on a pseudo-terminal registered as a COM port, with the test playing the
 * far side. It covers opening and its failures, the results on a closed device, the line format,
 * exclusive use, whole-count reads and writes, purging and modem lines. Success is 0 and failures
 * are ComResult codes, whereas BytesWaiting returns a count. The far side reads back the format
 * and the bytes, so the checks do not rest on what the device says of itself.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "PseudoTerminal.h"
#include "serial/SerialDevice.h"

using namespace talmik7;
using platform::Parity;
using platform::StopBits;

namespace {

// A device on a pseudo-terminal whose other side the test plays by hand.
struct OnPty {
  // The port name comes from registering pty, which works because pty is declared before port and
  // so already exists here.
  OnPty() : port(pty.RegisterAsComPort(3)) {}

  // Waits (bounded) until the device reports `n` bytes waiting.
  bool WaitWaiting(int n) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Waits for exactly n. If more bytes arrive than expected, the count passes n and the wait
    // ends in false after five seconds.
    while (dev.BytesWaiting() != n) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  bool Send(const std::string& s) { return pty.WriteAll(std::vector<std::uint8_t>(s.begin(), s.end())); }

  // Members are destroyed in reverse order, so dev goes first, while its terminal still exists.
  sim::PseudoTerminal pty;
  std::string port;
  SerialDevice dev;
};

}  // namespace

TEST(SerialDevice, MissingPortGivesNotOpenAndNoName) {
  SerialDevice dev;
  EXPECT_EQ(dev.DeviceName(), "No Device Connected");
  // A COM number with nothing behind it, a missing device path, an empty name and a word that is
  // no port all give the same result.
  for (const char* name : {"com42", "/dev/no-such-tty", "", "serial"}) {
    EXPECT_EQ(dev.Open(name, 115200), ComResult::kNotOpen) << name;
    EXPECT_FALSE(dev.IsOpen());
    EXPECT_EQ(dev.DeviceName(), "No Device Connected");
  }
  // A failed open of an open device leaves it closed.
  OnPty p;
  ASSERT_EQ(p.dev.Open(p.port, 9600), 0);
  EXPECT_EQ(p.dev.Open("com42", 9600), ComResult::kNotOpen);
  EXPECT_FALSE(p.dev.IsOpen());
  EXPECT_EQ(p.dev.DeviceName(), "No Device Connected");
}

TEST(SerialDevice, EveryOperationOnAClosedDeviceFails) {
  SerialDevice dev;
  // Filled with values that no call below should leave changed, so a stray write into the buffers
  // would show.
  std::uint8_t buf[4] = {7, 7, 7, 7};
  std::uint8_t byte = 9;
  struct Case {
    const char* what;
    std::function<int()> call;
    int expected;
  };
  // The results differ by call: changing settings has a code of its own, the transfers and line
  // calls give kNotOpen, and BytesWaiting, Idle and Close return 0 because there is nothing to do.
  const Case cases[] = {
      {"SetBaudRate", [&] { return dev.SetBaudRate(9600); }, ComResult::kNotOpenForSettings},
      {"Write", [&] { return dev.Write(buf, 4); }, ComResult::kNotOpen},
      {"Read", [&] { return dev.Read(buf, 4); }, ComResult::kNotOpen},
      {"WriteByte", [&] { return dev.WriteByte(1); }, ComResult::kNotOpen},
      {"ReadByte", [&] { return dev.ReadByte(&byte); }, ComResult::kNotOpen},
      {"BytesWaiting", [&] { return dev.BytesWaiting(); }, 0},
      {"SetDtr", [&] { return dev.SetDtr(); }, ComResult::kNotOpen},
      {"ClearDtr", [&] { return dev.ClearDtr(); }, ComResult::kNotOpen},
      {"SetRts", [&] { return dev.SetRts(); }, ComResult::kNotOpen},
      {"ClearRts", [&] { return dev.ClearRts(); }, ComResult::kNotOpen},
      {"Purge", [&] { return dev.Purge(); }, ComResult::kNotOpen},
      {"Idle", [&] { return dev.Idle(); }, 0},
      {"Close", [&] { return dev.Close(); }, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.call(), c.expected) << c.what;
  EXPECT_EQ(byte, 9);
  EXPECT_EQ(buf[0], 7);
}

TEST(SerialDevice, OpenSetsTheLineFormatAndSetBaudRateTwoStopBits) {
  OnPty p;
  ASSERT_EQ(p.dev.Open(p.port, 115200), 0);
  EXPECT_TRUE(p.dev.IsOpen());
  EXPECT_EQ(p.dev.DeviceName(), p.port);
  auto f = p.pty.Format();
  EXPECT_EQ(f.baud, 115200u);
  EXPECT_EQ(f.dataBits, 8);
  EXPECT_EQ(f.parity, 'N');
  EXPECT_EQ(f.stopBits, 1);
  EXPECT_FALSE(f.hardwareHandshake);

  // A later rate change also moves the line from one stop bit to two. Callers that need one stop
  // bit have to open the port again.
  EXPECT_EQ(p.dev.SetBaudRate(9600), 0);
  f = p.pty.Format();
  EXPECT_EQ(f.baud, 9600u);
  EXPECT_EQ(f.stopBits, 2);

  // Opening again closes first and sets one stop bit again.
  ASSERT_EQ(p.dev.Open(p.port, 57600), 0);
  EXPECT_EQ(p.pty.Format().stopBits, 1);
  EXPECT_EQ(p.pty.Format().baud, 57600u);

  // The form with a line format.
  ASSERT_EQ(p.dev.Open(p.port, 19200, 8, Parity::None, StopBits::Two), 0);
  EXPECT_EQ(p.pty.Format().stopBits, 2);
  EXPECT_EQ(p.pty.Format().baud, 19200u);

  // A rate or format the port cannot take: set-up failure, closed.
  EXPECT_EQ(p.dev.Open(p.port, 12345), ComResult::kSetupFailed);
  // After a failed set-up the device must not stay half open: it reads as closed and has no name.
  EXPECT_FALSE(p.dev.IsOpen());
  EXPECT_EQ(p.dev.DeviceName(), "No Device Connected");
  EXPECT_EQ(p.dev.Open(p.port, 9600, 9, Parity::None, StopBits::One), ComResult::kSetupFailed);
  EXPECT_FALSE(p.dev.IsOpen());
  // A rate the port cannot take later leaves it open at the old one.
  ASSERT_EQ(p.dev.Open(p.port, 9600), 0);
  // The code differs from that of a failed Open, and so does the outcome: the port stays open and
  // the far side still sees 9600.
  EXPECT_EQ(p.dev.SetBaudRate(12345), ComResult::kWriteFailed);
  EXPECT_TRUE(p.dev.IsOpen());
  EXPECT_EQ(p.pty.Format().baud, 9600u);
}

TEST(SerialDevice, PortIsNotShared) {
  OnPty p;
  ASSERT_EQ(p.dev.Open(p.port, 9600), 0);
  SerialDevice other;
  // The port exists, but another device holds it; the caller gets the same code as for a missing
  // port. Closing the first holder frees it.
  EXPECT_EQ(other.Open(p.port, 9600), ComResult::kNotOpen);
  p.dev.Close();
  EXPECT_EQ(p.dev.DeviceName(), "No Device Connected");
  EXPECT_EQ(other.Open(p.port, 9600), 0);
}

TEST(SerialDevice, ReadsAndWritesWholeCountsOnly) {
  OnPty p;
  ASSERT_EQ(p.dev.Open(p.port, 115200), 0);

  // Holds a zero and 0xFF, which must pass unchanged: the data is raw bytes, not text.
  const std::uint8_t out[] = {'R', 0, 0xFF};
  EXPECT_EQ(p.dev.Write(out, 3), 0);
  EXPECT_EQ(p.dev.WriteByte('x'), 0);
  EXPECT_EQ(p.pty.ReadFor(4, 2000), (std::vector<std::uint8_t>{'R', 0, 0xFF, 'x'}));

  // Three bytes arrive, four are asked for: the read times out short.
  ASSERT_TRUE(p.Send("abc"));
  // With the three bytes already there, the failure below can only come from the missing fourth.
  ASSERT_TRUE(p.WaitWaiting(3));
  std::uint8_t in[4] = {};
  EXPECT_EQ(p.dev.Read(in, 4), ComResult::kReadFailed);
  // The short read consumed the three bytes although it failed, so they cannot be read again.
  EXPECT_EQ(p.dev.BytesWaiting(), 0);

  ASSERT_TRUE(p.Send("defg"));
  EXPECT_EQ(p.dev.Read(in, 4), 0);  // waits for the bytes under the time-outs
  EXPECT_EQ(std::string(in, in + 4), "defg");

  std::uint8_t byte = 0;
  EXPECT_EQ(p.dev.ReadByte(&byte), ComResult::kReadFailed);
  EXPECT_EQ(byte, 0);  // untouched on failure
  ASSERT_TRUE(p.Send("h"));
  EXPECT_EQ(p.dev.ReadByte(&byte), 0);
  EXPECT_EQ(byte, 'h');
}

TEST(SerialDevice, PurgeDropsUnreadInput) {
  OnPty p;
  ASSERT_EQ(p.dev.Open(p.port, 115200), 0);
  ASSERT_TRUE(p.Send("0123456789"));
  // Purge drops what has arrived so far. Without this wait, late digits could come in after it and
  // be read in place of "ok".
  ASSERT_TRUE(p.WaitWaiting(10));
  EXPECT_EQ(p.dev.Purge(), 0);
  EXPECT_EQ(p.dev.BytesWaiting(), 0);
  // What comes after the purge is read as usual.
  ASSERT_TRUE(p.Send("ok"));
  std::uint8_t in[2] = {};
  EXPECT_EQ(p.dev.Read(in, 2), 0);
  EXPECT_EQ(std::string(in, in + 2), "ok");
}

TEST(SerialDevice, ModemLinesAPseudoTerminalLacksFailAlone) {
  OnPty p;
  ASSERT_EQ(p.dev.Open(p.port, 115200), 0);
  // The port is open, so the code is kSetupFailed and not kNotOpen: a pseudo-terminal has no modem
  // lines to set.
  EXPECT_EQ(p.dev.SetDtr(), ComResult::kSetupFailed);
  EXPECT_EQ(p.dev.ClearDtr(), ComResult::kSetupFailed);
  EXPECT_EQ(p.dev.SetRts(), ComResult::kSetupFailed);
  EXPECT_EQ(p.dev.ClearRts(), ComResult::kSetupFailed);
  // The port is still open and works.
  EXPECT_TRUE(p.dev.IsOpen());
  EXPECT_EQ(p.dev.WriteByte('z'), 0);
  EXPECT_EQ(p.pty.ReadFor(1, 2000), (std::vector<std::uint8_t>{'z'}));
  EXPECT_EQ(p.dev.SetBaudRate(57600), 0);
}
