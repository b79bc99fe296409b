/*
 * Implements the HID backend on hidapi and fills in the report lengths, which it takes from the
 * report descriptor. Enumerate and Open each start hidapi on first need and share one flag for it,
 * which also decides whether the destructor shuts it down. Each opened device becomes a
 * HidapiConnection that reads its descriptor once, in the constructor, and uses the result to
 * bring input reports to the form with a leading id byte.
 */
#include "hid/HidapiBackend.h"

#include <fcntl.h>
#include <hidapi/hidapi.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cwchar>
#include <fstream>
#include <iterator>

#include "hid/ReportDescriptor.h"

namespace talmik7 {

namespace {

// Turns hidapi's wide error text into plain ASCII; other characters become '?', and null gives an
// empty string.
std::string Narrow(const wchar_t* text) {
  std::string out;
  if (text == nullptr) return out;
  for (; *text != 0; ++text) out.push_back(*text < 0x80 ? static_cast<char>(*text) : '?');
  return out;
}

// The report descriptor of a hidraw device: from sysfs, else asked of the device.
std::vector<std::uint8_t> ReadDescriptor(const std::string& path) {
  // "/dev/hidraw3" gives the node "hidraw3", which names the folder in sysfs.
  const std::size_t slash = path.find_last_of('/');
  const std::string node = slash == std::string::npos ? path : path.substr(slash + 1);
  std::ifstream in("/sys/class/hidraw/" + node + "/device/report_descriptor", std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!bytes.empty()) return bytes;

  const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return bytes;
  int size = 0;
  hidraw_report_descriptor descriptor{};
  // The size is checked against the fixed array in the descriptor structure before bytes are
  // copied out of it.
  if (::ioctl(fd, HIDIOCGRDESCSIZE, &size) == 0 && size > 0 && size <= HID_MAX_DESCRIPTOR_SIZE) {
    descriptor.size = static_cast<__u32>(size);
    if (::ioctl(fd, HIDIOCGRDESC, &descriptor) == 0) bytes.assign(descriptor.value, descriptor.value + size);
  }
  ::close(fd);
  return bytes;
}

// Owns the hid_device it is given and closes it when destroyed.
class HidapiConnection : public HidConnection {
 public:
  HidapiConnection(hid_device* device, const std::string& path) : device_(device) {
    const std::vector<std::uint8_t> descriptor = ReadDescriptor(path);
    const ReportDescriptorInfo info = ParseReportDescriptor(descriptor.data(), descriptor.size());
    caps_ = info.caps;
    numbered_ = info.numbered;
    haveCaps_ = !descriptor.empty();
  }
  ~HidapiConnection() override { hid_close(device_); }

  bool GetAttributes(std::uint16_t* vendorId, std::uint16_t* productId) override {
    hid_device_info* info = hid_get_device_info(device_);
    if (info == nullptr) return false;
    *vendorId = info->vendor_id;
    *productId = info->product_id;
    return true;
  }
  bool GetCaps(HidCaps* caps) override {
    *caps = caps_;
    // False when no descriptor could be read; the lengths handed out are then 0.
    return haveCaps_;
  }
  int ReadReport(std::uint8_t* buffer, std::size_t length, int timeoutMs) override {
    if (length == 0) return 0;
    // A device without report ids sends bare data: give it the id byte 0.
    const std::size_t skip = numbered_ ? 0 : 1;
    if (skip == 1) buffer[0] = 0;
    const int n = hid_read_timeout(device_, buffer + skip, length - skip, timeoutMs);
    if (n < 0) return -1;
    // The added id byte is counted only when data came: 64 bytes from an unnumbered device return
    // 65, but a time-out stays 0.
    return n == 0 ? 0 : n + static_cast<int>(skip);
  }
  int WriteReport(const std::uint8_t* report, std::size_t length) override {
    return hid_write(device_, report, length);
  }
  bool SetFeature(const std::uint8_t* report, std::size_t length) override {
    // hidapi returns the number of bytes sent with the id byte, so anything but the full length is
    // a failure.
    return hid_send_feature_report(device_, report, length) == static_cast<int>(length);
  }
  int GetFeature(std::uint8_t* report, std::size_t length) override {
    return hid_get_feature_report(device_, report, length);
  }

 private:
  hid_device* device_;
  HidCaps caps_;
  bool numbered_ = false;
  bool haveCaps_ = false;
};

}  // namespace

HidapiBackend::HidapiBackend() = default;

HidapiBackend::~HidapiBackend() {
  if (initialised_) hid_exit();
}

bool HidapiBackend::Enumerate(std::vector<HidInterfaceInfo>* interfaces, std::string* error) {
  interfaces->clear();
  if (!initialised_) {
    if (hid_init() != 0) {
      *error = Narrow(hid_error(nullptr));
      return false;
    }
    initialised_ = true;
  }
  // Zero for vendor and product matches every device; the choice by vendor is left to the caller.
  hid_device_info* list = hid_enumerate(0, 0);
  for (hid_device_info* d = list; d != nullptr; d = d->next) {
    if (d->path == nullptr) continue;
    interfaces->push_back(HidInterfaceInfo{d->path, d->vendor_id, d->product_id});
  }
  // The paths were copied into strings above, so the list can go.
  hid_free_enumeration(list);
  return true;
}

std::unique_ptr<HidConnection> HidapiBackend::Open(const std::string& path) {
  if (!initialised_) {
    if (hid_init() != 0) return nullptr;
    initialised_ = true;
  }
  hid_device* device = hid_open_path(path.c_str());
  if (device == nullptr) return nullptr;
  return std::make_unique<HidapiConnection>(device, path);
}

}  // namespace talmik7
