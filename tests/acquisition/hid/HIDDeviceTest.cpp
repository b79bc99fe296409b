// The byte-stream HID device against simulated devices: enumeration,
// opening rules, the baud feature report, write chunking and the ring.
#include <chrono>

#include "HidFixture.h"
#include "NamedMutex.h"
#include "UserPrompt.h"
#include "hid/HIDDevice.h"
#include "hid/HIDDeviceEx.h"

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
    bool ex;
    std::int32_t filter;
    std::vector<std::uint16_t> expected;
  };
  const Case cases[] = {
      {false, 0x0100, {0x0102, 0x01FF}},
      {false, 0x0000, {0x0002}},
      {false, kAnyProduct, {0x0102, 0x01FF, 0x0201, 0x0702, 0x0700, 0x07FF, 0x0002}},
      {true, 0xFF02, {0x0102, 0x0702, 0x0002}},
      {true, 0x07FF, {0x0702, 0x0700, 0x07FF}},
      {true, 0x0700, {0x0700}},
      {true, 0x0103, {}},
  };
  for (const Case& c : cases) {
    const auto entries = c.ex ? HIDDeviceEx::EnumerateDevices(c.filter) : HIDDevice::EnumerateDevices(c.filter);
    EXPECT_EQ(Products(entries), c.expected) << std::hex << c.filter << (c.ex ? " ex" : "");
  }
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
  HIDDeviceEx ex;
  EXPECT_EQ(ex.Open(device->Path(), 57600), ComResult::kInUse);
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

  HIDDeviceEx b;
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
}

}  // namespace
}  // namespace talmik7::test
