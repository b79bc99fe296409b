// The simulated interface driver on its own: what it lets through its
// filters, its periodic messages, its clock and the wrap of its time stamps,
// the capture of every written message, its enumeration and a lost device.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "VehicleFixture.h"
#include "WaitUntil.h"
#include "vehicle/J2534.h"

using namespace j2534;
using talmik7::test::SimDriver;

namespace {

// Calls the driver through function pointers looked up by name, as a client of the J2534 interface
// would. sim must stay the first member: members are initialised in declaration order, and the
// lookups below already use it.
struct Driver {
  SimDriver sim;
  PassThruOpenFn open = Get<PassThruOpenFn>("PassThruOpen");
  PassThruCloseFn close = Get<PassThruCloseFn>("PassThruClose");
  PassThruConnectFn connect = Get<PassThruConnectFn>("PassThruConnect");
  PassThruReadMsgsFn read = Get<PassThruReadMsgsFn>("PassThruReadMsgs");
  PassThruWriteMsgsFn write = Get<PassThruWriteMsgsFn>("PassThruWriteMsgs");
  PassThruStartPeriodicMsgFn periodic = Get<PassThruStartPeriodicMsgFn>("PassThruStartPeriodicMsg");
  PassThruStartMsgFilterFn filter = Get<PassThruStartMsgFilterFn>("PassThruStartMsgFilter");
  PassThruIoctlFn ioctl = Get<PassThruIoctlFn>("PassThruIoctl");
  PassThruGetLastErrorFn lastError = Get<PassThruGetLastErrorFn>("PassThruGetLastError");
  PassThruGetNextLinqorFn next = Get<PassThruGetNextLinqorFn>("PassThruGetNextLinqor");
  // Set by Open and used by the helpers, which work on whichever channel was stored last.
  std::uint32_t device = 0, channel = 0;

  template <class F>
  F Get(const char* name) {
    // Nothing checks that F fits the named function, so the type and the name must be changed
    // together.
    return reinterpret_cast<F>(sim.Symbol(name));
  }
  void Open(const std::string& config, std::uint32_t protocol, std::uint32_t flags, std::uint32_t baud) {
    sim.Configure(config);
    ASSERT_EQ(open("dev", &device), 0);
    ASSERT_EQ(connect(device, protocol, flags, baud, &channel), 0);
  }
  // Zeroing the struct leaves the receive status and the time stamp at 0. The data must fit into
  // the message's fixed Data array, as its length is not checked here.
  static PASSTHRU_MSG Msg(std::uint32_t protocol, std::uint32_t tx, std::vector<std::uint8_t> data) {
    PASSTHRU_MSG m;
    std::memset(&m, 0, sizeof m);
    m.ProtocolID = protocol;
    m.TxFlags = tx;
    // An empty vector may return a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!data.empty()) std::memcpy(m.Data, data.data(), data.size());
    m.DataSize = m.ExtraDataIndex = static_cast<std::uint32_t>(data.size());
    return m;
  }
  // Returns the driver's status, 0 for success; the number of messages written is dropped.
  std::int32_t Send(std::uint32_t protocol, std::uint32_t tx, std::vector<std::uint8_t> data) {
    PASSTHRU_MSG m = Msg(protocol, tx, data);
    std::uint32_t n = 1;
    return write(channel, &m, &n, 100);
  }
  // The messages that arrive within `ms`.
  std::vector<PASSTHRU_MSG> Receive(std::uint32_t ms) {
    // Polls for the whole time even after a message has come, so a test sees surplus messages too.
    // An empty result therefore means that nothing arrived in that span.
    std::vector<PASSTHRU_MSG> out;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      PASSTHRU_MSG m;
      // Must be set again on every pass, because the read overwrites it with the number of
      // messages delivered, 0 on a timeout.
      std::uint32_t n = 1;
      read(channel, &m, &n, 10);
      if (n == 1) out.push_back(m);
    }
    return out;
  }
  // An empty flow is passed as a null pointer, the form for a pass filter; a flow control filter
  // needs all three messages. The filter's id is not kept, so a filter set here stays in force for
  // the rest of the test.
  std::int32_t Filter(std::uint32_t type, std::uint32_t protocol, std::vector<std::uint8_t> mask,
                      std::vector<std::uint8_t> pattern, std::vector<std::uint8_t> flow = {}) {
    PASSTHRU_MSG mk = Msg(protocol, 0, mask), pt = Msg(protocol, 0, pattern), fc = Msg(protocol, 0, flow);
    std::uint32_t id = 0;
    return filter(channel, type, &mk, &pt, flow.empty() ? nullptr : &fc, &id);
  }
};

// Copies only the DataSize bytes in use, not the whole Data array.
std::vector<std::uint8_t> Bytes(const PASSTHRU_MSG& m) { return {m.Data, m.Data + m.DataSize}; }

// The VIN answer is 20 bytes long and needs several CAN frames, which lets a test tell a raw frame
// from a reassembled message. The text ends in a newline so that further lines can be appended.
const char* kCan11 =
    "device dev 10.0.0.1 1\n"
    "vehicle CAN11\n"
    "ecu E8 latency 5\n"
    "answer 01 00 = 41 00 BE 3F B8 13\n"
    "answer 09 02 = 49 02 01 31 46 54 46 57 31 45 54 35 44 46 41 31 32 33 34 35\n";

TEST(SimDriverTest, CanAnswersPassOnlyThroughTheirFiltersReassembledOrAsRawFrames) {
  Driver d;
  d.Open(kCan11, ISO15765, 0, 500000);
  ASSERT_EQ(d.Send(ISO15765, 0x40, {0x00, 0x00, 0x07, 0xDF, 0x01, 0x00}), 0);
  EXPECT_TRUE(d.Receive(40).empty()) << "no filter, nothing received";

  // A filter for raw CAN frames on an ISO 15765 channel. The mask drops the last id byte, so any
  // id from 700 to 7FF passes.
  ASSERT_EQ(d.Filter(PASS_FILTER, CAN, {0xFF, 0xFF, 0xFF, 0x00}, {0x00, 0x00, 0x07, 0x00}), 0);
  ASSERT_EQ(d.Send(ISO15765, 0x40, {0x00, 0x00, 0x07, 0xDF, 0x09, 0x02}), 0);
  auto raw = d.Receive(40);
  ASSERT_EQ(raw.size(), 1u);
  EXPECT_EQ(raw[0].ProtocolID, CAN);
  // Four id bytes, the length 07 and the first seven of the answer's 20 bytes.
  EXPECT_EQ(talmik7::test::Hex(Bytes(raw[0])), "00 00 07 E8 07 49 02 01 31 46 54 46") << "a single frame's bytes";

  // The raw filter stays in force, yet the next request must bring one message only: the
  // reassembled one takes the place of the raw frame.
  ASSERT_EQ(d.Filter(FLOW_CONTROL_FILTER, ISO15765, {0xFF, 0xFF, 0xFF, 0xFF}, {0x00, 0x00, 0x07, 0xE8},
                     {0x00, 0x00, 0x07, 0xE0}),
            0);
  ASSERT_EQ(d.Send(ISO15765, 0x40, {0x00, 0x00, 0x07, 0xDF, 0x09, 0x02}), 0);
  auto whole = d.Receive(40);
  ASSERT_EQ(whole.size(), 1u);
  EXPECT_EQ(whole[0].ProtocolID, ISO15765);
  EXPECT_EQ(whole[0].DataSize, 4u + 20u);
  EXPECT_EQ(whole[0].ExtraDataIndex, whole[0].DataSize);
  // The VIN starts at index 7, after four id bytes and 49 02 01.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(whole[0].Data + 7), 17), "1FTFW1ET5DFA12345");
}

TEST(SimDriverTest, SerialAnswersCarryTheHeaderAndPassTheMaskedFilter) {
  Driver d;
  d.Open("device dev 1 1\nvehicle J1850VPW\necu 10\nanswer 01 00 = 41 00 BE 3F B8 13\n", J1850VPW, 0, 10400);
  // The answer's second byte is 6B. It fails this filter, which wants F1, but passes the later one
  // with mask FE, as 6B & FE = 6A.
  ASSERT_EQ(d.Filter(PASS_FILTER, J1850VPW, {0x00, 0xFF, 0x00}, {0x00, 0xF1, 0x00}), 0);
  ASSERT_EQ(d.Send(J1850VPW, 0, {0x68, 0x6A, 0xF1, 0x01, 0x00}), 0);
  EXPECT_TRUE(d.Receive(30).empty()) << "a functional answer is not addressed to the tester";
  ASSERT_EQ(d.Filter(PASS_FILTER, J1850VPW, {0x00, 0xFE, 0x00}, {0x00, 0x6A, 0x00}), 0);
  ASSERT_EQ(d.Send(J1850VPW, 0, {0x68, 0x6A, 0xF1, 0x01, 0x00}), 0);
  auto got = d.Receive(30);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(talmik7::test::Hex(Bytes(got[0])), "48 6B 10 41 00 BE 3F B8 13");

  // The same request at another baud rate reaches no vehicle.
  ASSERT_EQ(d.connect(d.device, J1850VPW, 0, 41666, &d.channel), 0);
  // The connect above replaced d.channel, and the new channel starts without filters. Without this
  // one the silence would prove nothing about the baud rate.
  ASSERT_EQ(d.Filter(PASS_FILTER, J1850VPW, {0x00, 0xFE, 0x00}, {0x00, 0x6A, 0x00}), 0);
  ASSERT_EQ(d.Send(J1850VPW, 0, {0x68, 0x6A, 0xF1, 0x01, 0x00}), 0);
  EXPECT_TRUE(d.Receive(30).empty());
}

// The same request is sent before and after the initialisation with the filter already in place,
// so the initialisation alone explains the difference.
TEST(SimDriverTest, IsoNineOneFourOneAnswersOnlyAfterItsFiveBaudInitialisation) {
  Driver d;
  d.Open("device dev 1 1\nvehicle ISO9141\necu 10\nanswer 01 00 = 41 00 80 00 00 00\n", ISO9141, 0, 10400);
  ASSERT_EQ(d.Filter(PASS_FILTER, ISO9141, {0x00, 0xFE, 0x00}, {0x00, 0x6A, 0x00}), 0);
  ASSERT_EQ(d.Send(ISO9141, 0, {0x68, 0x6A, 0xF1, 0x01, 0x00}), 0);
  EXPECT_TRUE(d.Receive(30).empty());
  std::uint8_t address = 0x33, keys[50];
  // The input is the one address byte 33. The output goes in with its capacity of 50 and comes
  // back with the number of key bytes, 2.
  SBYTE_ARRAY in{1, &address}, out{50, keys};
  ASSERT_EQ(d.ioctl(d.channel, FIVE_BAUD_INIT, &in, &out), 0);
  EXPECT_EQ(out.NumOfBytes, 2u);
  ASSERT_EQ(d.Send(ISO9141, 0, {0x68, 0x6A, 0xF1, 0x01, 0x00}), 0);
  EXPECT_EQ(d.Receive(30).size(), 1u);
  PASSTHRU_MSG start = Driver::Msg(ISO9141, 0, {0xC1, 0x33, 0xF1, 0x81});
  EXPECT_EQ(d.ioctl(d.channel, FAST_INIT, &start, nullptr), ERR_TIMEOUT) << "fast init is ISO 14230's";
}

TEST(SimDriverTest, EveryWriteFilterPeriodicAndIoctlIsCaptured) {
  Driver d;
  d.Open(kCan11, ISO15765, 0, 500000);
  // Appears in the capture as 0x8000=0x1, parameter and value in hexadecimal.
  SCONFIG c{CAN_MIXED_FORMAT, 1};
  SCONFIG_LIST list{1, &c};
  ASSERT_EQ(d.ioctl(d.channel, SET_CONFIG, &list, nullptr), 0);
  ASSERT_EQ(d.Filter(FLOW_CONTROL_FILTER, ISO15765, {0xFF, 0xFF, 0xFF, 0xFF}, {0x00, 0x00, 0x07, 0xE8},
                     {0x00, 0x00, 0x07, 0xE0}),
            0);
  ASSERT_EQ(d.Send(ISO15765, 0x40, {0x00, 0x00, 0x07, 0xDF, 0x01, 0x00}), 0);
  PASSTHRU_MSG tester = Driver::Msg(ISO15765, 0x40, {0x00, 0x00, 0x07, 0xDF, 0x3F});
  std::uint32_t id = 0;
  ASSERT_EQ(d.periodic(d.channel, &tester, &id, 1000), 0);
  ASSERT_EQ(d.ioctl(d.channel, CLEAR_RX_BUFFER, nullptr, nullptr), 0);
  // Compares the whole capture, so the order counts and an extra entry fails the test too. The
  // open and connect lines come from Driver::Open.
  EXPECT_EQ(d.sim.Capture(), (std::vector<std::string>{
                                 "open dev",
                                 "connect 6 0x0 500000",
                                 "ioctl SET_CONFIG 0x8000=0x1",
                                 "filter FLOW_CONTROL 6 0x0 mask FF FF FF FF pattern 00 00 07 E8 flow 00 00 07 E0",
                                 "write 6 0x40 : 00 00 07 DF 01 00",
                                 "periodic 6 0x40 1000 : 00 00 07 DF 3F",
                                 "ioctl CLEAR_RX_BUFFER",
                             }));
}

TEST(SimDriverTest, PeriodicMessagesAreSentAtTheirInterval) {
  Driver d;
  d.Open(kCan11, ISO15765, 0, 500000);
  PASSTHRU_MSG tester = Driver::Msg(ISO15765, 0x40, {0x00, 0x00, 0x07, 0xDF, 0x3F});
  std::uint32_t id = 0;
  // Too short an interval must be refused: J2534 allows no less than 5 ms.
  EXPECT_EQ(d.periodic(d.channel, &tester, &id, 2), ERR_INVALID_TIME_INTERVAL);
  // Taken before the call that starts the message, so the time measured below cannot come out too
  // short.
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(d.periodic(d.channel, &tester, &id, 20), 0);
  EXPECT_EQ(d.sim.PeriodicSent(id), 1u) << "the first goes at once";
  // Three more come an interval apart, not at once (a loaded machine sends
  // them later, never sooner).
  ASSERT_TRUE(talmik7::test::WaitUntil([&] { return d.sim.PeriodicSent(id) >= 4u; }));
  // Four messages span three intervals, 60 ms; asking for only two leaves one interval of slack
  // for timer jitter.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2 * 20));
  // An id that was never handed out counts as nothing sent.
  EXPECT_EQ(d.sim.PeriodicSent(id + 1), 0u);
}

TEST(SimDriverTest, TimeStampsOfMessagesAndTheTimeStampIoctlShareOneClockThatWraps) {
  Driver d;
  d.Open(kCan11, ISO15765, 0, 500000);
  ASSERT_EQ(d.Filter(FLOW_CONTROL_FILTER, ISO15765, {0xFF, 0xFF, 0xFF, 0xFF}, {0x00, 0x00, 0x07, 0xE8},
                     {0x00, 0x00, 0x07, 0xE0}),
            0);
  // The clock counts microseconds in 32 bits, so the last 100000 steps before the wrap are the 100
  // ms.
  d.sim.SetClock(0xFFFFFFFFu - 100000u);  // 100 ms before the wrap
  std::uint32_t before = 0, after = 0;
  ASSERT_EQ(d.ioctl(d.device, READ_TIMESTAMP, nullptr, &before), 0);
  ASSERT_GT(before, 0x80000000u) << "not wrapped yet";
  ASSERT_EQ(d.Send(ISO15765, 0x40, {0x00, 0x00, 0x07, 0xDF, 0x01, 0x00}), 0);
  auto got = d.Receive(30);
  // Together with the 30 ms spent receiving this makes at least 150 ms, well past the wrap.
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
  ASSERT_EQ(d.ioctl(d.device, READ_TIMESTAMP, nullptr, &after), 0);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_LT(after, 0x80000000u) << "the clock wrapped";
  // For example, from FFFFFF00 to a stamp of 00000100 the unsigned difference is 200 in
  // hexadecimal, although the later stamp is the smaller number.
  EXPECT_LE(got[0].Timestamp - before, after - before) << "unsigned differences order them across the wrap";
  // A latency of 5 ms is 5000 steps of the clock, counted from a stamp read before the request was
  // sent.
  EXPECT_GE(got[0].Timestamp - before, 5000u) << "the ECU's latency";
  EXPECT_EQ(d.ioctl(d.channel, READ_TIMESTAMP, nullptr, &after), ERR_INVALID_DEVICE_ID) << "asked on the device id";
}

TEST(SimDriverTest, ReadsHonourTheirTimeOutAndClearingEmptiesWhatHasArrived) {
  Driver d;
  d.Open(kCan11, ISO15765, 0, 500000);
  PASSTHRU_MSG m;
  std::uint32_t n = 1;
  // A timeout of 0 does not wait and reports an empty buffer; a read that has waited in vain
  // reports a timeout instead.
  EXPECT_EQ(d.read(d.channel, &m, &n, 0), ERR_BUFFER_EMPTY);
  auto t0 = std::chrono::steady_clock::now();
  n = 1;
  EXPECT_EQ(d.read(d.channel, &m, &n, 40), ERR_TIMEOUT);
  EXPECT_EQ(n, 0u);
  // One millisecond less than the 40 asked for, to allow for rounding between the clocks.
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(39));
  ASSERT_EQ(d.Filter(FLOW_CONTROL_FILTER, ISO15765, {0xFF, 0xFF, 0xFF, 0xFF}, {0x00, 0x00, 0x07, 0xE8},
                     {0x00, 0x00, 0x07, 0xE0}),
            0);
  ASSERT_EQ(d.Send(ISO15765, 0x40, {0x00, 0x00, 0x07, 0xDF, 0x01, 0x00}), 0);
  // Longer than the ECU's 5 ms, so the answer has arrived before the buffer is cleared. Cleared
  // sooner, it could still come in afterwards and the last read would find it.
  std::this_thread::sleep_for(std::chrono::milliseconds(15));
  ASSERT_EQ(d.ioctl(d.channel, CLEAR_RX_BUFFER, nullptr, nullptr), 0);
  n = 1;
  EXPECT_EQ(d.read(d.channel, &m, &n, 20), ERR_TIMEOUT) << "cleared";
}

TEST(SimDriverTest, EnumerationRestartsAndEndsWithANullName) {
  Driver d;
  d.sim.Configure("device one 10.0.0.1 7\ndevice two 10.0.0.2 8\n");
  char* name = nullptr;
  char* address = nullptr;
  std::uint32_t number = 0;
  // Three null pointers start the enumeration from the first device again.
  ASSERT_EQ(d.next(nullptr, nullptr, nullptr), 0);
  for (const char* want : {"one", "two"}) {
    ASSERT_EQ(d.next(&name, &number, &address), 0);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, want);
  }
  EXPECT_STREQ(address, "10.0.0.2");
  EXPECT_EQ(number, 8u);
  // The end is also reported with status 0, so a caller must test the name and not the result.
  ASSERT_EQ(d.next(&name, &number, &address), 0);
  EXPECT_EQ(name, nullptr);
  ASSERT_EQ(d.next(nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(d.next(&name, &number, &address), 0);
  EXPECT_STREQ(name, "one");
}

TEST(SimDriverTest, ALostDeviceAnswersEveryCallWithDeviceNotConnected) {
  Driver d;
  // With lost_after 2 the first write succeeds and the second one fails; opening and connecting do
  // not use up the count.
  d.Open(kCan11 + std::string("fault lost_after 2\n"), ISO15765, 0, 500000);
  EXPECT_EQ(d.Send(ISO15765, 0x40, {0x00, 0x00, 0x07, 0xDF, 0x01, 0x00}), 0);
  EXPECT_EQ(d.Send(ISO15765, 0x40, {0x00, 0x00, 0x07, 0xDF, 0x01, 0x00}), ERR_DEVICE_NOT_CONNECTED);
  std::uint32_t ts = 0;
  EXPECT_EQ(d.ioctl(d.device, READ_TIMESTAMP, nullptr, &ts), ERR_DEVICE_NOT_CONNECTED);
  char text[80];
  // The error text can still be fetched while the device is lost.
  ASSERT_EQ(d.lastError(text), 0);
  EXPECT_STREQ(text, "the interface device is gone");
  d.sim.SetLost(false);
  // The old device id works again at once, without a new open.
  EXPECT_EQ(d.ioctl(d.device, READ_TIMESTAMP, nullptr, &ts), 0);
}

TEST(SimDriverTest, AVehicleFileWithAWrongLineIsRefusedWithItsNumber) {
  SimDriver sim;
  EXPECT_THROW(sim.Configure("device a 1 1\nvehicle CAN12\n"), std::runtime_error);
  // The line itself is well formed, but no ecu line comes before it to which the answer could
  // belong.
  EXPECT_THROW(sim.Configure("answer 01 00 = 41 00\n"), std::runtime_error) << "an answer needs an ECU";
  // Comment lines and blank lines are skipped, and a description without a device line is
  // accepted.
  EXPECT_NO_THROW(sim.Configure("# only a comment\n\nvehicle none\n"));
}

}  // namespace
