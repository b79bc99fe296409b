// The HID device against simulated devices: enumeration, opening rules, the
// baud feature report, write chunking and the ring, in both report forms.
#include <chrono>
#include <functional>
#include <thread>

#include "HidFixture.h"
#include "NamedMutex.h"
#include "UserPrompt.h"
#include "hid/HIDDevice.h"

namespace talmik7::test {
namespace {

constexpr HidCaps kStreamCaps{64, 64, 6};  // link mode 0

std::vector<std::uint16_t> Products(const std::vector<HidDeviceEntry>& entries) {
  std::vector<std::uint16_t> ids;
  for (const HidDeviceEntry& e : entries) ids.push_back(e.productId);
  return ids;
}

using HidEnumeration = HidFixture;

TEST_F(HidEnumeration, FamiliesAndFiltersKeepOnlyTheMakersMatchingProducts) {
  for (std::uint16_t pid : {0x0102, 0x01FF, 0x0201, 0x0702, 0x0700, 0x07FF, 0x0002})
    AddDevice("/dev/sim-" + std::to_string(pid), pid, kStreamCaps);
  AddDevice("/dev/sim-other-vendor", 0x0102, kStreamCaps, kMakerVendorId + 1);

  struct Case {
    std::int32_t filter;
    std::vector<std::uint16_t> expected;
  };
  const Case cases[] = {
      {0x0100, {0x0102, 0x01FF}},
      {0x0000, {0x0002}},
      {0x0700, {0x0702, 0x0700, 0x07FF}},
      {kAnyProduct, {0x0102, 0x01FF, 0x0201, 0x0702, 0x0700, 0x07FF, 0x0002}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Products(HIDDevice::EnumerateDevices(c.filter)), c.expected) << std::hex << c.filter;
}

TEST_F(HidEnumeration, FailedListingIsShownAndGivesNothing) {
  AddDevice("/dev/sim-1", 0x0102, kStreamCaps);
  backend.FailEnumeration("no hidraw access");
  platform::ScriptedPrompt prompt;
  EXPECT_TRUE(HIDDevice::EnumerateDevices(kAnyProduct).empty());
  ASSERT_EQ(prompt.Prompts().size(), 1u);
  EXPECT_EQ(prompt.Prompts()[0].text, "no hidraw access");
  EXPECT_EQ(prompt.Prompts()[0].caption, "EnumInterface Failure");
}

using HidOpen = HidFixture;

TEST_F(HidOpen, ResultsOfOpening) {
  auto good = AddDevice("/dev/sim-good", 0x0005, kStreamCaps);
  AddDevice("/dev/sim-foreign", 0x0005, kStreamCaps, 0x1234);
  HIDDevice device;
  EXPECT_EQ(device.Open("", 57600), ComResult::kNoName);
  EXPECT_EQ(device.Open("/dev/sim-missing", 57600), ComResult::kNotOpen);
  EXPECT_EQ(device.Open("/dev/sim-foreign", 57600), ComResult::kNotMakersDevice);
  EXPECT_FALSE(device.IsOpen());
  EXPECT_EQ(device.DeviceName(), ComDevice::kNoDeviceName);
  // A failed open releases the device's mutex.
  platform::NamedMutex foreign(HIDDevice::MakeMutexName("/dev/sim-foreign"));
  EXPECT_TRUE(foreign.TryAcquire());

  EXPECT_EQ(device.Open("/dev/sim-good", 57600), ComResult::kOk);
  EXPECT_TRUE(device.IsOpen());
  EXPECT_EQ(device.DeviceName(), "/dev/sim-good");
  EXPECT_EQ(device.LinkMode(), 0);
  // The same device cannot be opened twice.
  HIDDevice second;
  EXPECT_EQ(second.Open("/dev/sim-good", 57600), ComResult::kInUse);
  device.Close();
  EXPECT_EQ(device.DeviceName(), ComDevice::kNoDeviceName);
  EXPECT_EQ(second.Open("/dev/sim-good", 57600), ComResult::kOk);
  EXPECT_EQ(good->Opens(), 4);  // two connections per open
}

TEST_F(HidOpen, MutexHeldElsewhereGives10WithoutTouchingTheDevice) {
  auto device = AddDevice("\\\\?\\hid#vid_x&pid_0102", 0x0102, kStreamCaps);
  platform::NamedMutex holder(HIDDevice::MakeMutexName(device->Path()));
  ASSERT_TRUE(holder.TryAcquire());
  EXPECT_EQ(HIDDevice::MakeMutexName(device->Path()), "?hid#vid_x&pid_0102");
  HIDDevice hid;
  EXPECT_EQ(hid.Open(device->Path(), 57600), ComResult::kInUse);
  HIDDevice reports(HidReportForm::WholeReports);
  EXPECT_EQ(reports.Open(device->Path(), 57600), ComResult::kInUse);
  EXPECT_EQ(device->Opens(), 0);
}

TEST_F(HidOpen, BaudRateGoesInTheFeatureReportOnlyInLinkMode0) {
  auto stream = AddDevice("/dev/sim-stream", 0x0005, kStreamCaps);
  auto other = AddDevice("/dev/sim-other", 0x0005, HidCaps{64, 64, 9});
  other->SetFeatureReply({0, 0x02, 0x00, 0, 0, 0, 0, 0, 0});
  HIDDevice a;
  ASSERT_EQ(a.Open("/dev/sim-stream", 57600), 0);
  ASSERT_EQ(stream->FeatureReportsSet().size(), 1u);
  EXPECT_EQ(stream->FeatureReportsSet()[0], (std::vector<std::uint8_t>{0x00, 0x00, 0xE1, 0x00, 0x00, 0x03}));
  EXPECT_EQ(a.StoredBaudRate(), 57600u);

  HIDDevice b(HidReportForm::WholeReports);
  ASSERT_EQ(b.Open("/dev/sim-other", 57600), 0);
  EXPECT_EQ(b.LinkMode(), 2);
  EXPECT_TRUE(other->FeatureReportsSet().empty());
  EXPECT_EQ(b.StoredBaudRate(), 0u);
  // Asked for explicitly, the rate is sent at the device's feature length.
  EXPECT_EQ(b.SetBaudRate(9600), 0);
  ASSERT_EQ(other->FeatureReportsSet().size(), 1u);
  EXPECT_EQ(other->FeatureReportsSet()[0], (std::vector<std::uint8_t>{0x00, 0x80, 0x25, 0x00, 0x00, 0x03, 0, 0, 0}));
  b.Close();
  EXPECT_EQ(b.SetBaudRate(9600), ComResult::kNotOpenForSettings);
  // A feature report that cannot be read leaves the link mode unknown.
  other->SetFeatureReply({});
  ASSERT_EQ(b.Open("/dev/sim-other", 57600), 0);
  EXPECT_EQ(b.LinkMode(), kLinkModeUnknown);
}

using HidStream = HidFixture;

TEST_F(HidStream, WritesAreCutByTheBaudRate) {
  struct Case {
    std::uint32_t baud;
    std::vector<std::size_t> chunks;
  };
  const Case cases[] = {
      {57600, {61, 39}},
      {19200, {61, 39}},
      {9600, {30, 30, 30, 10}},
      {0, std::vector<std::size_t>(100, 1)},
  };
  std::vector<std::uint8_t> data(100);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i + 1);
  int n = 0;
  for (const Case& c : cases) {
    auto device = AddDevice("/dev/sim-w" + std::to_string(n++), 0x0005, kStreamCaps);
    HIDDevice hid;
    ASSERT_EQ(hid.Open(device->Path(), c.baud), 0);
    ASSERT_EQ(hid.Write(data.data(), data.size()), 0);
    const auto reports = device->OutputReports();
    std::vector<std::size_t> chunks;
    std::vector<std::uint8_t> carried;
    for (const auto& r : reports) {
      ASSERT_EQ(r.size(), 64u);
      EXPECT_EQ(r[0], 0);
      EXPECT_EQ(r[1], 0);
      chunks.push_back(r[2]);
      carried.insert(carried.end(), r.begin() + 3, r.begin() + 3 + r[2]);
    }
    EXPECT_EQ(chunks, c.chunks) << c.baud;
    EXPECT_EQ(carried, data) << c.baud;
    EXPECT_EQ(hid.Statistics().reportsWritten, c.chunks.size());
  }
}

TEST_F(HidStream, ReadsTakeBytesFromTheRingInOrderAndTimeOut) {
  auto device = AddDevice("/dev/sim-r", 0x0005, kStreamCaps);
  HIDDevice hid;
  ASSERT_EQ(hid.Open(device->Path(), 57600), 0);
  device->PushStream({1, 2, 3});
  device->PushStream({4, 5});
  ASSERT_TRUE(WaitFor([&] { return hid.BytesWaiting() == 5; }));
  std::uint8_t got[4] = {};
  EXPECT_EQ(hid.Read(got, 4), 0);
  EXPECT_EQ(std::vector<std::uint8_t>(got, got + 4), (std::vector<std::uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(hid.BytesWaiting(), 1);
  // Asking for more than arrives fails and leaves the ring as it was.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(hid.Read(got, 2), ComResult::kReadFailed);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(15));
  EXPECT_EQ(hid.BytesWaiting(), 1);
  std::uint8_t last = 0;
  EXPECT_EQ(hid.ReadByte(&last), 0);
  EXPECT_EQ(last, 5);
  device->PushStream({9, 9});
  ASSERT_TRUE(WaitFor([&] { return hid.BytesWaiting() == 2; }));
  EXPECT_EQ(hid.Purge(), 0);
  EXPECT_EQ(hid.BytesWaiting(), 0);
}

TEST_F(HidStream, OverflowAndOversizeReportsAreDroppedWholeAndCounted) {
  auto device = AddDevice("/dev/sim-o", 0x0005, kStreamCaps);
  HIDDevice hid;
  ASSERT_EQ(hid.Open(device->Path(), 57600), 0);
  // A length byte the report cannot hold adds nothing.
  std::vector<std::uint8_t> oversize{0, 0, 62};
  oversize.resize(64, 7);
  device->PushInput(oversize);
  // 34 reports of 61 bytes: 33 fit in the 2048-byte ring, the 34th does not.
  std::vector<std::uint8_t> block(61);
  for (int r = 0; r < 34; ++r) {
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(r);
    device->PushStream(block);
  }
  ASSERT_TRUE(WaitFor([&] { return hid.Statistics().reportsReceived == 35; }));
  EXPECT_EQ(hid.BytesWaiting(), 33 * 61);
  EXPECT_EQ(hid.Statistics().overflows, 1u);
  EXPECT_EQ(hid.Statistics().droppedBytes, 61u);
  std::vector<std::uint8_t> all(33 * 61);
  ASSERT_EQ(hid.Read(all.data(), all.size()), 0);
  for (int r = 0; r < 33; ++r) EXPECT_EQ(all[static_cast<std::size_t>(r) * 61], r);
  // Room again: the next report goes in.
  device->PushStream({42});
  ASSERT_TRUE(WaitFor([&] { return hid.BytesWaiting() == 1; }));
}

TEST_F(HidStream, DeviceGoneClosesOnTheNextWriteOrRead) {
  auto device = AddDevice("/dev/sim-gone", 0x0005, kStreamCaps);
  HIDDevice hid;
  ASSERT_EQ(hid.Open(device->Path(), 57600), 0);
  device->Unplug();
  ASSERT_TRUE(WaitFor([&] { return !hid.IsRunning(); }));
  EXPECT_EQ(hid.WriteByte(1), ComResult::kWriteFailed);
  EXPECT_FALSE(hid.IsOpen());
  EXPECT_EQ(hid.DeviceName(), ComDevice::kNoDeviceName);
  std::uint8_t b = 0;
  EXPECT_EQ(hid.ReadByte(&b), ComResult::kReadFailed);
  EXPECT_EQ(hid.BytesWaiting(), 0);
}

TEST_F(HidStream, IdleLinkMode0DeviceIsReconfiguredBeforeUse) {
  auto device = AddDevice("/dev/sim-idle", 0x0005, kStreamCaps);
  HIDDevice hid;
  ASSERT_EQ(hid.Open(device->Path(), 57600), 0);
  // Reads time out every 100 ms; the next use sends the rate again.
  ASSERT_TRUE(WaitFor([&] { return hid.Statistics().readMisses > 0; }));
  hid.BytesWaiting();
  EXPECT_GE(hid.Statistics().reconfigurations, 1u);
  EXPECT_GE(device->FeatureReportsSet().size(), 2u);
  EXPECT_EQ(device->FeatureReportsSet().back(), device->FeatureReportsSet().front());
  // The settling wait is quiet itself; that silence asks for no further
  // reconfiguration, so bytes written one by one after a pause wait once, not
  // 100 ms each (a module's table went out at 10 bytes a second).
  const std::uint32_t before = hid.Statistics().reconfigurations;
  for (int i = 0; i < 20; ++i) ASSERT_EQ(hid.WriteByte(static_cast<std::uint8_t>(i)), 0);
  EXPECT_LE(hid.Statistics().reconfigurations - before, 3u);
}

// The form of devices that answer one whole report at a time.
constexpr HidCaps kPlainCaps{16, 16, 0};   // link mode unknown: no length byte
constexpr HidCaps kReportCaps{16, 16, 6};  // link mode 0

using HidReports = HidFixture;

TEST_F(HidReports, ReportsAreReadWholeInOrderAndAFullRingDropsTheNewestCounted) {
  auto device = AddDevice("/dev/sim-q", 0x0700, kPlainCaps);
  HIDDevice hid(HidReportForm::WholeReports);
  EXPECT_EQ(hid.QueuedCount(), 0u);  // not open
  ASSERT_EQ(hid.Open(device->Path(), 0), 0);
  EXPECT_EQ(hid.ReportBytes(), 15u);
  for (int i = 0; i < 129; ++i) device->PushInput({7, static_cast<std::uint8_t>(i), 0xAA});
  ASSERT_TRUE(WaitFor([&] { return hid.Statistics().reportsReceived == 129; }));
  EXPECT_EQ(hid.QueuedCount(), 128u);
  EXPECT_EQ(hid.Statistics().overflows, 1u);
  std::vector<std::uint8_t> report(15);
  for (int i = 0; i < 128; ++i) {
    ASSERT_EQ(hid.Read(report.data(), report.size()), 0) << i;
    EXPECT_EQ(report[0], i);
    EXPECT_EQ(report[1], 0xAA);
    EXPECT_EQ(report[2], 0);  // the rest of the report comes with it
  }
  EXPECT_EQ(hid.QueuedCount(), 0u);
  // Past the end of the ring the reports still come whole and in order.
  for (int i = 0; i < 3; ++i) device->PushInput({7, static_cast<std::uint8_t>(200 + i)});
  ASSERT_TRUE(WaitFor([&] { return hid.QueuedCount() == 3; }));
  ASSERT_EQ(hid.Read(report.data(), report.size()), 0);
  EXPECT_EQ(report[0], 200);
  EXPECT_EQ(hid.Purge(), 0);
  EXPECT_EQ(hid.QueuedCount(), 0u);
}

TEST_F(HidReports, LinkMode0SkipsReportsWhoseThirdDataByteIsZero) {
  auto device = AddDevice("/dev/sim-l0", 0x0102, kReportCaps);
  HIDDevice hid(HidReportForm::WholeReports);
  ASSERT_EQ(hid.Open(device->Path(), 57600), 0);
  device->PushInput({0, 0x03, 0x10, 0x00});  // nothing in it
  device->PushInput({0, 0x03, 0x10, 0x01, 0x00, 0x1F});
  ASSERT_TRUE(WaitFor([&] { return hid.Statistics().reportsReceived == 2 && hid.QueuedCount() >= 1; }));
  std::vector<std::uint8_t> report(hid.ReportBytes());
  ASSERT_EQ(hid.Read(report.data(), report.size()), 0);
  EXPECT_EQ(report[2], 0x01);
  EXPECT_EQ(report[4], 0x1F);
  EXPECT_EQ(hid.QueuedCount(), 0u);
  // A quiet line is no reason to set the link up again in this form.
  std::this_thread::sleep_for(std::chrono::milliseconds(2 * HIDDevice::kReadWaitMs + 20));
  hid.BytesWaiting();
  EXPECT_EQ(hid.Statistics().reconfigurations, 0u);
  EXPECT_EQ(device->FeatureReportsSet().size(), 1u);
}

TEST_F(HidReports, WritesCarryTheLengthByteOnlyInLinkMode0) {
  auto framed = AddDevice("/dev/sim-s0", 0x0102, kReportCaps);
  auto plain = AddDevice("/dev/sim-s1", 0x0700, kPlainCaps);
  std::vector<std::uint8_t> data(20);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(0x80 + i);

  HIDDevice a(HidReportForm::WholeReports);
  ASSERT_EQ(a.Open(framed->Path(), 57600), 0);
  ASSERT_EQ(a.Write(data.data(), data.size()), 0);
  const auto reports = framed->OutputReports();
  ASSERT_EQ(reports.size(), 2u);  // 13 + 7 bytes
  EXPECT_EQ(reports[0][2], 13);
  EXPECT_EQ(reports[1][2], 7);
  EXPECT_EQ(reports[1][3], 0x80 + 13);
  EXPECT_EQ(reports[1][10], 0);  // zero-filled after the chunk

  HIDDevice b(HidReportForm::WholeReports);
  ASSERT_EQ(b.Open(plain->Path(), 0), 0);
  ASSERT_EQ(b.Write(data.data(), data.size()), 0);
  const auto plainReports = plain->OutputReports();
  ASSERT_EQ(plainReports.size(), 2u);  // 15 + 5 bytes from byte 1
  EXPECT_EQ(plainReports[0][1], 0x80);
  EXPECT_EQ(plainReports[1][1], 0x80 + 15);
  EXPECT_EQ(plainReports[1][6], 0);
  EXPECT_EQ(b.Statistics().reportsWritten, 2u);
  // A refused report fails the write and is counted.
  plain->FailWrites(true);
  EXPECT_EQ(b.WriteByte(1), ComResult::kWriteFailed);
  EXPECT_EQ(b.Statistics().writeFailures, 1u);
}

// A read's window measures the device's silence, not the processor time our
// read thread got: a report the device queued within the window is taken
// though the thread that moves it into the ring was held well past it.
TEST_F(HidReports, AReportQueuedInTimeIsTakenThoughTheReadThreadIsHeldPastTheWindow) {
  auto device = AddDevice("/dev/sim-held", 0x0700, kPlainCaps);
  HIDDevice hid(HidReportForm::WholeReports);
  ASSERT_EQ(hid.Open(device->Path(), 0), 0);
  constexpr int kHeldMs = 400;  // the window of a 15-byte read is 50 ms
  const struct {
    const char* how;
    std::function<bool(std::uint8_t*, std::size_t)> read;
  } reads[] = {
      {"Read", [&](std::uint8_t* b, std::size_t n) { return hid.Read(b, n) == 0; }},
      {"ReadBefore",
       [&](std::uint8_t* b, std::size_t n) {
         return hid.ReadBefore(b, n, platform::ReadDeadline::In(50)) == static_cast<std::ptrdiff_t>(n);
       }},
  };
  std::uint8_t value = 0x40;
  for (const auto& r : reads) {
    device->HoldReader(kHeldMs);
    ASSERT_TRUE(WaitFor([&] { return device->ReaderHeld(); })) << r.how;
    device->PushInput({0, ++value});
    std::vector<std::uint8_t> report(hid.ReportBytes());
    ASSERT_TRUE(r.read(report.data(), report.size())) << r.how;
    EXPECT_EQ(report[0], value) << r.how;
  }
  // A device that stays silent still fails the read.
  std::vector<std::uint8_t> report(hid.ReportBytes());
  EXPECT_EQ(hid.Read(report.data(), report.size()), ComResult::kReadFailed);
  EXPECT_EQ(hid.ReadBefore(report.data(), report.size(), platform::ReadDeadline::In(50)), 0);
}

}  // namespace
}  // namespace talmik7::test
