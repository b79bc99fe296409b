// What the HID device rests on: the maker's vendor id, enumeration by
// product, the per-device mutex, and one open device (two connections, its
// report lengths, link mode and baud rate).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "NamedMutex.h"
#include "hid/HidBackend.h"

namespace talmik7 {

// The maker's USB vendor id; every device check compares with it.
inline constexpr std::uint16_t kMakerVendorId = 0x2D5A;

// Product families (the product id's high byte).
inline constexpr std::int32_t kFamilyTuningModule = 0x0000;
inline constexpr std::int32_t kFamilyBreakout = 0x0100;
inline constexpr std::int32_t kFamilyWideband = 0x0200;
inline constexpr std::int32_t kFamilyTuningModuleB = 0x0300;
inline constexpr std::int32_t kAnyProduct = -1;

// Limits of one enumeration: longer paths are left out, later interfaces dropped.
inline constexpr std::size_t kMaxHidPathChars = 287;
inline constexpr std::size_t kMaxHidEntries = 256;

// Link mode of a device whose feature report could not tell it.
inline constexpr std::uint16_t kLinkModeUnknown = 0xFFFF;
// A device with a feature report of this length takes its baud rate in it.
inline constexpr std::uint16_t kBaudFeatureLength = 6;

inline constexpr std::uint32_t kOpenSettleMs = 100;
inline constexpr std::uint32_t kReconfigureSettleMs = 100;
inline constexpr std::uint32_t kThreadFailureWaitMs = 1000;

struct HidDeviceEntry {
  std::uint16_t productId = 0;
  std::uint16_t vendorId = 0;
  std::string path;
};

// The maker's interfaces whose product id passes `match`, in the system's
// order. Problems with the system's list are shown in message boxes.
std::vector<HidDeviceEntry> EnumerateMakerDevices(bool (*match)(std::uint16_t productId, std::int32_t filter),
                                                  std::int32_t filter);
// The device path without backslashes: the name of the device's mutex.
std::string MakeHidMutexName(const std::string& path);
// The baud feature report: 00, the rate (32-bit little-endian), 03.
std::vector<std::uint8_t> BaudFeatureReport(std::uint32_t baudRate, std::uint16_t featureLength);
// Sleeps on the real clock: the device's own time, whatever clock tests install.
void HidSleepMs(std::uint32_t ms);

class HidLink {
 public:
  // Takes the device's mutex, opens two connections, checks the vendor and
  // reads the report lengths and the link mode; sends the baud rate in link
  // mode 0. Returns 0, 1, 2, 3 or 10 (ComResult); on failure nothing stays open.
  std::uint16_t Open(const std::string& path, std::uint32_t baudRate);
  void Close();
  bool IsOpen() const { return reader != nullptr && writer != nullptr; }
  // Sends the rate in the feature report and keeps it (0 sends nothing).
  void SetBaudRate(std::uint32_t rate);
  // Reads the report lengths again and sends the kept rate again.
  void Refresh();
  // SetBaudRate for a device class: 12 (not open for settings) without a
  // reader, else 0.
  std::uint16_t ChangeBaudRate(std::uint32_t rate);
  // Refresh, counted in `count`, then the settling wait, then `pending`
  // cleared. Cleared after the wait, not before it: the line is quiet while
  // the wait lasts, and a quiet line seen then is the wait's own silence.
  // Cleared before, it asked for the next reconfiguration at once, so every
  // byte written after a pause waited 100 ms (a 288-byte table took half a
  // minute).
  void Reconfigure(std::atomic<bool>& pending, std::uint32_t& count);

  std::unique_ptr<platform::NamedMutex> mutex;
  std::unique_ptr<HidConnection> reader;  // used by the read thread only
  std::unique_ptr<HidConnection> writer;  // used by the owner's thread
  HidCaps caps;
  std::uint16_t linkMode = kLinkModeUnknown;
  std::uint32_t baudRate = 0;  // 0: none kept
};

// How the device opens: the link on `path`, then, when it is open,
// `prepare`, which readies the device's state and gives the loop that the read
// thread runs with `running` set (made after the open, so that it can take the
// report lengths and link mode the open read). A thread
// that cannot be made is told in a message box and gives 4 (no read thread)
// after a wait. Waits for the device to settle in every case; the caller
// closes on a failure.
std::uint16_t OpenWithReadThread(HidLink& link, const std::string& path, std::uint32_t rate, std::atomic<bool>& running,
                                 std::thread& thread, const std::function<std::function<void()>()>& prepare);
// Clears `running` and waits for the thread: its reads return within their
// wait, so this never hangs.
void StopReadThread(std::atomic<bool>& running, std::thread& thread);

}  // namespace talmik7
