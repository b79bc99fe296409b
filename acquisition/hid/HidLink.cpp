/*
 * Finds the maker's HID interfaces and runs one open device as two connections behind a named
 * mutex. Open claims the mutex, connects twice through the current backend, checks the vendor and
 * works out the link mode, while Close gives everything back and serves the failure paths too. The
 * baud rate kept in the link is what Refresh sends again. OpenWithReadThread and StopReadThread
 * tie a link to its read thread through one shared running flag.
 */
#include "hid/HidLink.h"

#include <chrono>
#include <system_error>
#include <thread>

#include "UserPrompt.h"
#include "serial/ComDevice.h"

namespace talmik7 {

std::vector<HidDeviceEntry> EnumerateMakerDevices(bool (*match)(std::uint16_t, std::int32_t), std::int32_t filter) {
  std::vector<HidDeviceEntry> entries;
  std::vector<HidInterfaceInfo> interfaces;
  std::string error;
  if (!CurrentHidBackend().Enumerate(&interfaces, &error)) {
    platform::MessageBox(error.empty() ? "The HID devices cannot be listed." : error, "EnumInterface Failure",
                         platform::MB_OK | platform::MB_ICONERROR);
    return entries;
  }
  for (const HidInterfaceInfo& info : interfaces) {
    // The limit counts kept entries, so interfaces of other makers do not use it up.
    if (entries.size() == kMaxHidEntries) break;
    if (info.vendorId != kMakerVendorId || !match(info.productId, filter)) continue;
    if (info.path.size() > kMaxHidPathChars) continue;
    entries.push_back(HidDeviceEntry{info.productId, info.vendorId, info.path});
  }
  return entries;
}

// Only backslashes are dropped: "/dev/hidraw0" stays as it is, so the name may still hold slashes.
std::string MakeHidMutexName(const std::string& path) {
  std::string name;
  for (char c : path)
    if (c != '\\') name.push_back(c);
  return name;
}

// For 115200 (0x0001C200) and length 6 the bytes are 00 00 C2 01 00 03.
std::vector<std::uint8_t> BaudFeatureReport(std::uint32_t baudRate, std::uint16_t featureLength) {
  // Built with at least six bytes so that the fixed writes below fit, then cut to featureLength.
  // Length 3 leaves 00 and the two low bytes of the rate.
  std::vector<std::uint8_t> report(std::max<std::size_t>(featureLength, kBaudFeatureLength), 0);
  report[0] = 0;
  for (int i = 0; i < 4; ++i) report[1 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(baudRate >> (8 * i));
  report[5] = 3;
  report.resize(featureLength);
  return report;
}

void HidSleepMs(std::uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::uint16_t HidLink::Open(const std::string& path, std::uint32_t rate) {
  Close();
  if (path.empty()) return ComResult::kNoName;
  // Taking the mutex is the test for "in use": another holder keeps us off
  // the device before anything is opened.
  mutex = std::make_unique<platform::NamedMutex>(MakeHidMutexName(path));
  if (!mutex->TryAcquire()) {
    mutex.reset();
    return ComResult::kInUse;
  }
  reader = CurrentHidBackend().Open(path);
  writer = reader ? CurrentHidBackend().Open(path) : nullptr;
  if (!reader || !writer) {
    Close();
    return ComResult::kNotOpen;
  }
  std::uint16_t vendor = 0, product = 0;
  if (!reader->GetAttributes(&vendor, &product) || vendor != kMakerVendorId) {
    Close();
    return ComResult::kNotMakersDevice;
  }
  // With all lengths 0 the link still opens, in unknown mode and without sending a rate.
  if (!reader->GetCaps(&caps)) caps = HidCaps{};
  linkMode = kLinkModeUnknown;
  // A feature report of exactly six bytes means mode 0 without asking the device. Other lengths
  // above 2 are read, and bytes 1 and 2 give the mode: 34 12 becomes 0x1234.
  if (caps.featureReportLength == kBaudFeatureLength) {
    linkMode = 0;
  } else if (caps.featureReportLength > 2) {
    std::vector<std::uint8_t> feature(caps.featureReportLength, 0);
    if (writer->GetFeature(feature.data(), feature.size()) > 2)
      linkMode = static_cast<std::uint16_t>(feature[1] | (feature[2] << 8));
  }
  baudRate = 0;
  if (rate != 0 && linkMode == 0) SetBaudRate(rate);
  return ComResult::kOk;
}

// The mutex goes last, so nobody else can claim the device while a connection is still open.
void HidLink::Close() {
  reader.reset();
  writer.reset();
  mutex.reset();
  caps = HidCaps{};
  linkMode = kLinkModeUnknown;
  baudRate = 0;
}

void HidLink::SetBaudRate(std::uint32_t rate) {
  if (rate == 0 || !writer) return;
  if (caps.featureReportLength > 0) {
    const std::vector<std::uint8_t> report = BaudFeatureReport(rate, caps.featureReportLength);
    writer->SetFeature(report.data(), report.size());
  }
  // Kept whatever SetFeature returned, so that Refresh can send it again.
  baudRate = rate;
}

void HidLink::Refresh() {
  if (!reader || !writer) return;
  HidCaps fresh;
  if (reader->GetCaps(&fresh)) caps = fresh;
  if (baudRate != 0) SetBaudRate(baudRate);
}

std::uint16_t HidLink::ChangeBaudRate(std::uint32_t rate) {
  if (!reader) return ComResult::kNotOpenForSettings;
  SetBaudRate(rate);
  return ComResult::kOk;
}

void HidLink::Reconfigure(std::atomic<bool>& pending, std::uint32_t& count) {
  ++count;
  Refresh();
  HidSleepMs(kReconfigureSettleMs);
  pending.store(false);
}

std::uint16_t OpenWithReadThread(HidLink& link, const std::string& path, std::uint32_t rate, std::atomic<bool>& running,
                                 std::thread& thread, const std::function<std::function<void()>()>& prepare) {
  std::uint16_t result = link.Open(path, rate);
  if (result == ComResult::kOk) {
    std::function<void()> loop = prepare();
    // Set before the thread starts, because the loop runs only while the flag is set.
    running.store(true, std::memory_order_release);
    try {
      thread = std::thread(std::move(loop));
    } catch (const std::system_error& e) {
      running.store(false);
      platform::MessageBox(e.what(), "CreateThread Failure", platform::MB_OK | platform::MB_ICONERROR);
      HidSleepMs(kThreadFailureWaitMs);
      result = ComResult::kNoReadThread;
    }
  }
  HidSleepMs(kOpenSettleMs);
  return result;
}

void StopReadThread(std::atomic<bool>& running, std::thread& thread) {
  running.store(false, std::memory_order_release);
  if (thread.joinable()) thread.join();
}

}  // namespace talmik7
