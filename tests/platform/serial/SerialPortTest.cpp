// The serial port against a pseudo-terminal whose master side the test
// plays by hand.
#include <gtest/gtest.h>
#include <termios.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "PseudoTerminal.h"
#include "SerialPort.h"
#include "TempDir.h"
#include "TimeBudget.h"
#include "WaitUntil.h"

using namespace talmik7::platform;
using talmik7::sim::PseudoTerminal;
using talmik7::test::TempDir;
using talmik7::test::WriteFile;
using Ms = std::chrono::milliseconds;

namespace {

// Counts on the steady clock, which a change of the wall time cannot move. The cast cuts off the
// fraction: 70.9 ms counts as 70, so lower bounds checked against it need a little slack.
long ElapsedMs(std::chrono::steady_clock::time_point since) {
  return static_cast<long>(std::chrono::duration_cast<Ms>(std::chrono::steady_clock::now() - since).count());
}

}  // namespace

TEST(SerialSettingsText, FieldsAreParsedAndBadTextLeavesSettingsAlone) {
  SerialSettings s;
  // Set before parsing, so that a parser which reset the whole structure would show up in the last
  // check of this block.
  s.outxCtsFlow = true;
  ASSERT_TRUE(BuildSerialSettings("baud=57600 parity=N data=8 stop=1", s));
  EXPECT_EQ(s.baudRate, 57600u);
  EXPECT_EQ(s.parity, Parity::None);
  EXPECT_EQ(s.byteSize, 8);
  EXPECT_EQ(s.stopBits, StopBits::One);
  EXPECT_TRUE(s.outxCtsFlow);  // flow control is not part of the text

  ASSERT_TRUE(BuildSerialSettings("baud=9600 parity=E data=7 stop=2", s));
  EXPECT_EQ(s.baudRate, 9600u);
  EXPECT_EQ(s.parity, Parity::Even);
  EXPECT_EQ(s.byteSize, 7);
  EXPECT_EQ(s.stopBits, StopBits::Two);

  // Each text is tried on a fresh copy of the 9600 baud, 7 bit settings, and the copy must come
  // back with both values. The list has values outside the accepted sets, an unknown key, a
  // missing value, a missing equals sign and a number too large for 32 bits.
  for (const char* bad : {"baud=57601", "parity=X", "data=9", "data=4", "stop=3", "speed=9600", "baud=", "baud",
                          "baud=9600 parity=Q", "baud=99999999999"}) {
    SerialSettings t = s;
    EXPECT_FALSE(BuildSerialSettings(bad, t)) << bad;
    EXPECT_EQ(t.baudRate, 9600u) << bad;
    EXPECT_EQ(t.byteSize, 7) << bad;
  }
}

TEST(SerialPortNames, ComNamesResolveThroughTheRegistryFirst) {
  PseudoTerminal pty;
  // Registration answers with the lower-case name, but the look-ups below find the same device in
  // any mix of cases.
  EXPECT_EQ(pty.RegisterAsComPort(3), "com3");
  EXPECT_EQ(ResolvePortName("com3"), pty.SlavePath());
  EXPECT_EQ(ResolvePortName("COM3"), pty.SlavePath());
  EXPECT_EQ(ResolvePortName("/dev/ttyUSB7"), "/dev/ttyUSB7");
  // A bare name must be "com" and a number from 1 up with nothing after it. All others, a relative
  // path included, resolve to the empty string, while the absolute path above passed through as it
  // was.
  for (const char* bad : {"", "com", "com0", "comx", "lpt1", "com1a", "ttyS0", "../com1"})
    EXPECT_EQ(ResolvePortName(bad), "") << bad;
  SerialPort port;
  EXPECT_TRUE(port.Open("Com3"));
  EXPECT_EQ(port.DevicePath(), pty.SlavePath());
}

TEST(SerialPortNames, MachineDevicesComeInGroupAndNumberOrder) {
  TempDir dev, sys;
  // The entries are plain files, so the listing has to go by their names and the type files, not
  // by opening them as terminals.
  for (const char* name :
       {"ttyS10", "ttyS2", "ttyS0", "ttyS1", "ttyACM0", "ttyUSB1", "ttyUSB0", "ttyS", "ttySx", "tty0", "console"})
    WriteFile(dev.File(name), std::string());
  // ttyS1 is a built-in port with no UART behind it; ttyS10 tells nothing.
  for (auto [name, type] : {std::pair{"ttyS0", "4"}, {"ttyS1", "0"}, {"ttyS2", "4"}}) {
    // This mimics the per-device folders of sysfs. Only a type of 0 removes a port: ttyS10 gets no
    // folder at all and still has to be listed.
    std::filesystem::create_directories(sys.File(name));
    WriteFile(sys.File(name) + "/type", std::string(type) + "\n");
  }
  // Numbers are compared as numbers: 2 comes before 10, where a sort by text would put ttyS10
  // ahead of ttyS2. The groups run ttyS, ttyUSB, ttyACM, which is not alphabetical either. Names
  // without a number after a known prefix are left out.
  std::vector<std::string> expected;
  for (const char* name : {"ttyS0", "ttyS2", "ttyS10", "ttyUSB0", "ttyUSB1", "ttyACM0"})
    expected.push_back(dev.File(name));
  EXPECT_EQ(SerialDevices(dev.Path(), sys.Path()), expected);
  EXPECT_TRUE(SerialDevices(dev.File("missing"), sys.Path()).empty());
}

TEST(SerialSettingsText, EveryLineFormatMapsOntoTheTerminalFlags) {
  struct Case {
    const char* text;
    tcflag_t size;
    // PARENB turns parity on, PARODD makes it odd, and CMSPAR turns odd into mark and even into
    // space. Mark therefore needs all three flags, and space needs PARENB with CMSPAR.
    tcflag_t parityFlags;  // within PARENB | PARODD | CMSPAR
    bool twoStops;
  } cases[] = {
      {"baud=57600 parity=N data=8 stop=1", CS8, 0, false},
      {"baud=9600 parity=E data=7 stop=2", CS7, PARENB, true},
      {"baud=4800 parity=O data=6 stop=1.5", CS6, PARENB | PARODD, true},
      {"baud=1200 parity=M data=5 stop=1", CS5, PARENB | PARODD | CMSPAR, false},
      {"baud=115200 parity=S data=8 stop=2", CS8, PARENB | CMSPAR, true},
  };
  for (const auto& c : cases) {
    SerialSettings s;
    ASSERT_TRUE(BuildSerialSettings(c.text, s)) << c.text;
    termios tio{};
    tio.c_cflag = CS8 | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS;  // stale flags must go
    ASSERT_TRUE(SerialSettingsToTermios(s, tio)) << c.text;
    EXPECT_EQ(tio.c_cflag & CSIZE, c.size) << c.text;
    EXPECT_EQ(tio.c_cflag & (PARENB | PARODD | CMSPAR), c.parityFlags) << c.text;
    // termios has a single flag for more than one stop bit, so 1.5 and 2 both have to set CSTOPB.
    EXPECT_EQ((tio.c_cflag & CSTOPB) != 0, c.twoStops) << c.text;
    // The input flags start at zero, so INPCK has to be set by the conversion, and only for
    // formats that have a parity bit.
    EXPECT_EQ((tio.c_iflag & INPCK) != 0, c.parityFlags != 0) << c.text;
    EXPECT_EQ(tio.c_cflag & CRTSCTS, 0u) << c.text;
  }
  SerialSettings s;
  s.outxCtsFlow = true;
  s.outX = true;
  termios tio{};
  ASSERT_TRUE(SerialSettingsToTermios(s, tio));
  EXPECT_NE(tio.c_cflag & CRTSCTS, 0u);
  EXPECT_NE(tio.c_iflag & IXON, 0u);
  // outX covers only the sending direction, where the port obeys XOFF from the peer. IXOFF would
  // make the port send such characters itself and has to stay clear.
  EXPECT_EQ(tio.c_iflag & IXOFF, 0u);
  // termios has no constant for this rate, so the conversion must refuse it and not pick a near
  // one.
  s.baudRate = 12345;
  EXPECT_FALSE(SerialSettingsToTermios(s, tio));
}

TEST(SerialPortOpen, OnlyExistingTerminalsOpenAndOnlyOnce) {
  TempDir dir;
  WriteFile(dir.File("plain"), std::string("x"));
  SerialPort port;
  // The file exists and can be read, yet it is no terminal: the open fails and the port must
  // remain closed.
  EXPECT_FALSE(port.Open(dir.File("plain")));
  EXPECT_FALSE(port.IsOpen());
  EXPECT_FALSE(port.Open(dir.File("missing")));
  EXPECT_FALSE(port.LastError().empty());

  PseudoTerminal pty;
  ASSERT_TRUE(port.Open(pty.SlavePath()));
  SerialPort second;
  // The first port still holds the device, so a second object in the same process is refused as
  // well.
  EXPECT_FALSE(second.Open(pty.SlavePath()));
  port.Close();
  EXPECT_TRUE(second.Open(pty.SlavePath()));  // free again once closed

  // A closed port refuses everything without touching a device.
  SerialPort closed;
  std::uint8_t b = 0;
  // A start value other than 0 proves that a refused read still writes its count.
  std::size_t done = 7;
  EXPECT_FALSE(closed.Read(&b, 1, &done));
  EXPECT_EQ(done, 0u);
  EXPECT_FALSE(closed.Write(&b, 1, &done));
  EXPECT_FALSE(closed.Purge(PURGE_RXCLEAR));
  EXPECT_EQ(closed.BytesWaiting(), 0);
}

TEST(SerialPortSettings, LineFormatReachesTheDeviceAndMissingModemLinesAreNoError) {
  PseudoTerminal pty;
  SerialPort port;
  ASSERT_TRUE(port.Open(pty.SlavePath()));
  SerialSettings s;
  ASSERT_TRUE(BuildSerialSettings("baud=57600 parity=N data=8 stop=1", s));
  s.outxCtsFlow = true;
  s.rtsControl = RtsControl::Handshake;
  s.dtrControl = DtrControl::Enable;
  ASSERT_TRUE(port.SetSettings(s)) << port.LastError();
  // The format is read on the master side, so it shows what reached the device and not what the
  // port object remembers.
  auto f = pty.Format();
  EXPECT_EQ(f.baud, 57600u);
  EXPECT_EQ(f.dataBits, 8);
  EXPECT_EQ(f.parity, 'N');
  EXPECT_EQ(f.stopBits, 1);
  EXPECT_TRUE(f.hardwareHandshake);

  // The closing format: a pseudo-terminal keeps its baud rate, stop bits and
  // handshake (it always shows 8 data bits and no parity).
  ASSERT_TRUE(BuildSerialSettings("baud=9600 parity=E data=7 stop=2", s));
  s.outxCtsFlow = false;
  s.rtsControl = RtsControl::Enable;
  ASSERT_TRUE(port.SetSettings(s));
  f = pty.Format();
  EXPECT_EQ(f.baud, 9600u);
  EXPECT_EQ(f.stopBits, 2);
  EXPECT_FALSE(f.hardwareHandshake);
  // Only the baud rate and stop bits are compared, as the pseudo-terminal does not keep the 7 data
  // bits and even parity just set.
  SerialSettings back;
  ASSERT_TRUE(port.GetSettings(back));
  EXPECT_EQ(back.baudRate, 9600u);
  EXPECT_EQ(back.stopBits, StopBits::Two);

  s.baudRate = 12345;
  EXPECT_FALSE(port.SetSettings(s));

  // A pseudo-terminal has no modem lines and no error counters.
  EXPECT_TRUE(port.SetDtr(true));
  EXPECT_TRUE(port.SetRts(false));
  // Starts at 99 so that the 0 below must have been written by the call. The two counts not wanted
  // are passed as null.
  unsigned errors = 99;
  EXPECT_TRUE(port.ClearError(&errors, nullptr, nullptr));
  EXPECT_EQ(errors, 0u);
}

TEST(SerialPortIo, BytesPassUnchangedAndPurgeEmptiesTheInputQueue) {
  PseudoTerminal pty;
  SerialPort port;
  ASSERT_TRUE(port.Open(pty.SlavePath()));
  // The second and third values set the read's total: 5 ms a byte plus 50 ms, which for the ten
  // bytes below makes 100 ms.
  port.SetTimeouts({0, 5, 50, 5, 50});
  // Bytes a cooked terminal would translate, swallow or act on.
  const std::vector<std::uint8_t> awkward = {0x0D, 0x0A, 0x03, 0x04, 0x11, 0x13, 0x1A, 0x7F, 0x00, 0xFF};
  std::size_t done = 0;
  ASSERT_TRUE(port.Write(awkward.data(), awkward.size(), &done));
  EXPECT_EQ(done, awkward.size());
  EXPECT_EQ(pty.ReadFor(awkward.size(), 500), awkward);

  // The same bytes now go the other way, since input and output are translated under separate
  // terminal flags.
  ASSERT_TRUE(pty.WriteAll(awkward));
  std::vector<std::uint8_t> in(awkward.size());
  ASSERT_TRUE(port.Read(in.data(), in.size(), &done));
  EXPECT_EQ(done, in.size());
  EXPECT_EQ(in, awkward);

  ASSERT_TRUE(pty.WriteAll({1, 2, 3}));
  // Bytes written to the master may reach the slave's queue a little later, so the exact count is
  // taken only once they have all arrived.
  ASSERT_TRUE(talmik7::test::WaitUntil([&] { return port.BytesWaiting() >= 3; }));
  int inQueue = 0;
  ASSERT_TRUE(port.ClearError(nullptr, &inQueue, nullptr));
  EXPECT_EQ(inQueue, 3);
  ASSERT_TRUE(port.Purge(PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR));
  EXPECT_EQ(port.BytesWaiting(), 0);
}

TEST(SerialPortIo, ReadsEndAtTheirTimeOuts) {
  PseudoTerminal pty;
  SerialPort port;
  ASSERT_TRUE(port.Open(pty.SlavePath()));
  std::uint8_t buf[8];
  std::size_t done = 99;

  // Total time-out: 5 ms a byte plus 50 ms, nothing comes.
  port.SetTimeouts({0, 5, 50, 0, 0});
  auto t0 = std::chrono::steady_clock::now();
  ASSERT_TRUE(port.Read(buf, 4, &done));
  long waited = ElapsedMs(t0);
  EXPECT_EQ(done, 0u);
  // Four bytes give 4 * 5 + 50 = 70 ms. The bound is 2 ms lower to allow for rounding, and the
  // upper one only catches a read that hangs.
  EXPECT_GE(waited, 68);
  EXPECT_LT(waited, 1000);

  // Three bytes of four: a short read, not a failure.
  ASSERT_TRUE(pty.WriteAll({7, 8, 9}));
  // The line stays quiet after the third byte, so the read waits out its 70 ms and then reports
  // success with the count it has.
  ASSERT_TRUE(port.Read(buf, 4, &done));
  EXPECT_EQ(done, 3u);

  // Bytes arriving in pieces within the total all count.
  std::thread peer([&] {
    pty.WriteAll({1, 2});
    // The pause of 25 ms lies well within the 70 ms total. The interval time-out is 0, which means
    // none, so the gap must not end the read after two bytes.
    std::this_thread::sleep_for(Ms(25));
    pty.WriteAll({3, 4});
  });
  ASSERT_TRUE(port.Read(buf, 4, &done));
  peer.join();
  EXPECT_EQ(done, 4u);
  EXPECT_EQ(buf[3], 4);

  // Interval time-out only: the read ends when the line goes quiet after a byte.
  port.SetTimeouts({20, 0, 0, 0, 0});
  // The bytes are sent before the read, so it has a first byte from which the 20 ms gap can be
  // measured. There is no total here to end the read.
  ASSERT_TRUE(pty.WriteAll({5, 6}));
  t0 = std::chrono::steady_clock::now();
  ASSERT_TRUE(port.Read(buf, 8, &done));
  EXPECT_EQ(done, 2u);
  EXPECT_LT(ElapsedMs(t0), talmik7::test::BudgetMs(1000));

  // Interval at its maximum, no totals: what is waiting, at once.
  port.SetTimeouts({SerialTimeouts::kMaxTimeout, 0, 0, 0, 0});
  ASSERT_TRUE(pty.WriteAll({42}));
  // A read in this mode does not wait, so the byte has to be in the queue before it starts.
  ASSERT_TRUE(talmik7::test::WaitUntil([&] { return port.BytesWaiting() >= 1; }));
  ASSERT_TRUE(port.Read(buf, 8, &done));
  EXPECT_EQ(done, 1u);
  // The queue is now empty: the read must return at once, with success and a count of 0.
  ASSERT_TRUE(port.Read(buf, 8, &done));
  EXPECT_EQ(done, 0u);
}
