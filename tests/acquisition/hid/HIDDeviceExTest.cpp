// The message HID device against simulated devices: the queue, message
// mode, sends and the write observer.
#include "HidFixture.h"
#include "hid/HIDDeviceEx.h"

namespace talmik7::test {
namespace {

// The three numbers are the input, output and feature report lengths, each counting the report id
// byte. A 16-byte report therefore carries 15 data bytes here.
constexpr HidCaps kPlainCaps{16, 16, 0};   // link mode unknown: no length byte
constexpr HidCaps kStreamCaps{16, 16, 6};  // link mode 0

using HidQueue = HidFixture;

TEST_F(HidQueue, ReportsQueueInOrderAndAFullQueueDropsTheNewestCounted) {
  auto device = AddDevice("/dev/sim-q", 0x0700, kPlainCaps);
  HIDDeviceEx ex;
  EXPECT_EQ(ex.PopMessage(), nullptr);  // not open
  ASSERT_EQ(ex.Open(device->Path(), 0), 0);
  EXPECT_EQ(ex.PopMessage(), nullptr);
  // One more than the 128 places in the queue. The wait below watches the received count, because
  // the queued count stops at 128 and could not show that the last report had arrived.
  for (int i = 0; i < 129; ++i) device->PushInput({7, static_cast<std::uint8_t>(i), 0xAA});
  ASSERT_TRUE(WaitFor([&] { return ex.Statistics().reportsReceived == 129; }));
  EXPECT_EQ(ex.QueuedCount(), 128u);
  EXPECT_EQ(ex.Statistics().overflows, 1u);
  for (int i = 0; i < 128; ++i) {
    const auto m = ex.PopMessage();
    ASSERT_NE(m, nullptr) << i;
    EXPECT_EQ(m->reportId, 7);
    // Without message mode nothing is parsed from the report: tag and command stay -1, and the
    // length is the whole report less its id, 16 - 1 = 15, though only three bytes were pushed.
    EXPECT_EQ(m->tag, -1);
    EXPECT_EQ(m->command, -1);
    EXPECT_EQ(m->length, 15);
    ASSERT_EQ(m->data.size(), 15u);
    EXPECT_EQ(m->data[0], i);
    EXPECT_EQ(m->data[1], 0xAA);
  }
  EXPECT_EQ(ex.PopMessage(), nullptr);
  EXPECT_EQ(ex.QueuedCount(), 0u);
  // The queue takes messages again, and a flush empties it.
  device->PushInput({7, 1});
  device->PushInput({7, 2});
  ASSERT_TRUE(WaitFor([&] { return ex.QueuedCount() == 2; }));
  ex.FlushQueue();
  EXPECT_EQ(ex.QueuedCount(), 0u);
}

TEST_F(HidQueue, LinkMode0SkipsReportsWhoseThirdDataByteIsZero) {
  auto device = AddDevice("/dev/sim-l0", 0x0102, kStreamCaps);
  HIDDeviceEx ex;
  ASSERT_EQ(ex.Open(device->Path(), 57600), 0);
  device->PushInput({0, 0x03, 0x10, 0x00});  // nothing in it
  device->PushInput({0, 0x03, 0x10, 0x01, 0x00, 0x1F});
  // A report is counted as it arrives and queued after: wait for both, then
  // the first message out must be the second report.
  ASSERT_TRUE(WaitFor([&] { return ex.Statistics().reportsReceived == 2 && ex.QueuedCount() >= 1; }));
  const auto m = ex.PopMessage();
  // The id byte is taken off, so data[2] is the fourth byte pushed. It is 0x00 in the first report
  // and 0x01 in the second, which tells the two apart.
  EXPECT_EQ(m->data[2], 0x01);
  EXPECT_EQ(m->data[3], 0);
  EXPECT_EQ(ex.QueuedCount(), 0u);
}

TEST_F(HidQueue, MessageModeGathersTaggedMessagesOverSeveralReports) {
  auto device = AddDevice("/dev/sim-mm", 0x0700, kPlainCaps);
  HIDDeviceEx ex;
  // Set before Open, so the first report to arrive is already parsed as a message.
  ex.SetMessageMode(1);
  ASSERT_EQ(ex.Open(device->Path(), 0), 0);
  // total length 4 + 10: 7 bytes in the first report (16 - 9), 3 in the next.
  device->PushInput({5, 0x78, 0x56, 0x34, 0x12, 0x21, 0x43, 14, 0, 1, 2, 3, 4, 5, 6, 7});
  // A following report repeats the id and tag but not command and length, so its data starts at
  // byte 5. The length from the first report ends the message after 3 of the 11 bytes there.
  device->PushInput({5, 0x78, 0x56, 0x34, 0x12, 8, 9, 10});
  // A total of 4 covers just the command and the length field itself; such a message is still
  // queued.
  device->PushInput({5, 0, 0, 0, 0, 0x01, 0x00, 4, 0});  // no data
  ASSERT_TRUE(WaitFor([&] { return ex.QueuedCount() == 2; }));
  const auto m = ex.PopMessage();
  EXPECT_EQ(m->reportId, 5);
  EXPECT_EQ(m->tag, 0x12345678);
  EXPECT_EQ(m->command, 0x4321);
  // The message length counts data only: 14 less the 4 bytes of command and length.
  EXPECT_EQ(m->length, 10);
  EXPECT_EQ(m->data, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  const auto empty = ex.PopMessage();
  EXPECT_EQ(empty->length, 0);
  EXPECT_TRUE(empty->data.empty());
}

using HidSend = HidFixture;

TEST_F(HidSend, SendFramesByLinkModeAndFeedsTheObserver) {
  auto framed = AddDevice("/dev/sim-s0", 0x0102, kStreamCaps);
  auto plain = AddDevice("/dev/sim-s1", 0x0700, kPlainCaps);
  std::vector<std::uint8_t> data(20);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(0x80 + i);

  HIDDeviceEx a;
  std::vector<std::vector<std::uint8_t>> observed;
  a.SetWriteObserver([&](const std::uint8_t* r, std::size_t n) { observed.emplace_back(r, r + n); });
  ASSERT_EQ(a.Open(framed->Path(), 57600), 0);
  ASSERT_EQ(a.Send(data.data(), data.size()), 0);
  const auto reports = framed->OutputReports();
  ASSERT_EQ(reports.size(), 2u);  // 13 + 7 bytes
  EXPECT_EQ(reports[0][2], 13);
  EXPECT_EQ(reports[1][2], 7);
  // The second chunk starts at data[13], after 16 - 3 = 13 bytes in the first report. Its 7 bytes
  // fill places 3 to 9, so place 10 is the first filler.
  EXPECT_EQ(reports[1][3], 0x80 + 13);
  EXPECT_EQ(reports[1][10], 0);  // zero-filled after the chunk
  // The observer gets the reports as the device does, with framing and filler, in the same order.
  EXPECT_EQ(observed, reports);

  HIDDeviceEx b;
  ASSERT_EQ(b.Open(plain->Path(), 57600), 0);
  ASSERT_EQ(b.Send(data.data(), data.size()), 0);
  const auto plainReports = plain->OutputReports();
  ASSERT_EQ(plainReports.size(), 2u);  // 15 + 5 bytes from byte 1
  EXPECT_EQ(plainReports[0][1], 0x80);
  EXPECT_EQ(plainReports[1][1], 0x80 + 15);
  EXPECT_EQ(b.Statistics().reportsWritten, 2u);

  // A refused report ends the send with 5 and is counted.
  plain->FailWrites(true);
  EXPECT_EQ(b.SendByte(1), ComResult::kWriteFailed);
  EXPECT_EQ(b.Statistics().writeFailures, 1u);
}

TEST_F(HidSend, SendMessageStreamsCommandLengthAndDataAfterTheTag) {
  auto device = AddDevice("/dev/sim-sm", 0x0700, kPlainCaps);
  HIDDeviceEx ex;
  ASSERT_EQ(ex.Open(device->Path(), 0), 0);
  HidMessage m;
  m.reportId = 3;
  m.tag = 0x0A0B0C0D;
  m.command = 0x0201;
  m.length = 10;
  m.data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  ASSERT_EQ(ex.SendMessage(m), 0);
  auto reports = device->OutputReports();
  // Command (2), length (2) and data (10) make the 14 bytes. Id and tag take 5 of the 16 bytes in
  // both reports, leaving 11.
  ASSERT_EQ(reports.size(), 2u);  // 14 stream bytes, 11 per report
  EXPECT_EQ(reports[0], (std::vector<std::uint8_t>{3, 0x0D, 0x0C, 0x0B, 0x0A, 0x01, 0x02, 14, 0, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(reports[1], (std::vector<std::uint8_t>{3, 0x0D, 0x0C, 0x0B, 0x0A, 8, 9, 10, 0, 0, 0, 0, 0, 0, 0, 0}));

  m.tag = HIDDeviceEx::kNoTag;
  // The length decides what is sent, not the size of data, which still holds ten bytes. With no
  // tag, the command follows the id directly.
  m.length = 0;
  ASSERT_EQ(ex.SendMessage(m), 0);
  reports = device->OutputReports();
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports[2], (std::vector<std::uint8_t>{3, 0x01, 0x02, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(HidSend, EndedReadThreadMakesTheNextSendCloseAndFail) {
  auto device = AddDevice("/dev/sim-end", 0x0700, kPlainCaps);
  HIDDeviceEx ex;
  EXPECT_EQ(ex.SendByte(1), ComResult::kWriteFailed);  // never opened
  ASSERT_EQ(ex.Open(device->Path(), 0), 0);
  device->Unplug();
  // Unplugging alone turns IsOpen false, before any send is tried.
  ASSERT_TRUE(WaitFor([&] { return !ex.IsOpen(); }));
  EXPECT_EQ(ex.Statistics().readMisses, 1u);
  EXPECT_EQ(ex.SendByte(1), ComResult::kWriteFailed);
  EXPECT_EQ(ex.DeviceName(), ComDevice::kNoDeviceName);
}

TEST_F(HidSend, EnumerateAndOpenByIndex) {
  AddDevice("/dev/sim-a", 0x0700, kPlainCaps);
  AddDevice("/dev/sim-b", 0x0102, kPlainCaps);
  HIDDeviceEx ex;
  EXPECT_EQ(ex.Enumerate(), 0);
  EXPECT_EQ(ex.DeviceList(), (std::vector<std::string>{"/dev/sim-a", "/dev/sim-b"}));
  // Indexes start at 0, so with two devices listed 2 is the first one past the end.
  EXPECT_EQ(ex.OpenByIndex(2, 0), ComResult::kNoName);
  EXPECT_EQ(ex.OpenByIndex(-1, 0), ComResult::kNoName);
  EXPECT_EQ(ex.OpenByIndex(1, 0), 0);
  EXPECT_EQ(ex.DeviceName(), "/dev/sim-b");
}

}  // namespace
}  // namespace talmik7::test
