/*
 * Works out report lengths by walking a descriptor once, item by item. Global items change the
 * current size, count and id, and each input, output or feature item adds size times count to the
 * sum kept for its kind and id. The largest sum of each kind then becomes a length in bytes. An
 * item that runs past the end stops the walk, and the lengths found so far are still returned.
 */
#include "hid/ReportDescriptor.h"

#include <algorithm>
#include <array>
#include <map>
#include <vector>

namespace talmik7 {

namespace {

enum Kind { kInput, kOutput, kFeature, kKinds };

// Item tags (the upper four bits of a short item's prefix).
constexpr std::uint8_t kMainInput = 0x8, kMainOutput = 0x9, kMainFeature = 0xB;
constexpr std::uint8_t kGlobalReportSize = 0x7, kGlobalReportId = 0x8, kGlobalReportCount = 0x9;
constexpr std::uint8_t kGlobalPush = 0xA, kGlobalPop = 0xB;
constexpr std::uint8_t kLongItemPrefix = 0xFE;
// No report is longer than this; it keeps sums of hostile counts bounded.
constexpr std::uint64_t kMaxReportBits = 0xFFFFull * 8;

// The item state that push saves and pop brings back.
struct Globals {
  std::uint32_t reportSize = 0;
  std::uint32_t reportCount = 0;
  std::uint8_t reportId = 0;
};

}  // namespace

ReportDescriptorInfo ParseReportDescriptor(const std::uint8_t* bytes, std::size_t size) {
  ReportDescriptorInfo info;
  std::array<std::map<std::uint8_t, std::uint64_t>, kKinds> bits;
  Globals globals;
  std::vector<Globals> stack;
  std::size_t pos = 0;
  bool complete = true;
  while (pos < size) {
    const std::uint8_t prefix = bytes[pos];
    if (prefix == kLongItemPrefix) {
      // A long item has a three-byte head (prefix, data size, tag), and its data is skipped
      // unread.
      if (size - pos < 3) {
        complete = false;
        break;
      }
      const std::size_t dataSize = bytes[pos + 1];
      if (size - pos - 3 < dataSize) {
        complete = false;
        break;
      }
      pos += 3 + dataSize;
      continue;
    }
    // The two size bits mean 0, 1, 2 or 4 bytes; code 3 stands for 4.
    const std::size_t dataSize = (prefix & 3) == 3 ? 4 : (prefix & 3);
    if (size - pos - 1 < dataSize) {
      complete = false;
      break;
    }
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < dataSize; ++i) value |= std::uint32_t{bytes[pos + 1 + i]} << (8 * i);
    pos += 1 + dataSize;

    const int type = (prefix >> 2) & 3;
    const std::uint8_t tag = prefix >> 4;
    if (type == 0) {
      int kind = tag == kMainInput ? kInput : tag == kMainOutput ? kOutput : tag == kMainFeature ? kFeature : -1;
      if (kind >= 0) {
        std::uint64_t& sum = bits[static_cast<std::size_t>(kind)][globals.reportId];
        // The product is taken in 64 bits, where two 32-bit factors fit, and the sum stops at
        // kMaxReportBits.
        sum = std::min(kMaxReportBits, sum + std::uint64_t{globals.reportSize} * globals.reportCount);
      }
    } else if (type == 1) {
      switch (tag) {
        case kGlobalReportSize:
          globals.reportSize = value;
          break;
        case kGlobalReportCount:
          globals.reportCount = value;
          break;
        case kGlobalReportId:
          globals.reportId = static_cast<std::uint8_t>(value);
          info.numbered = true;
          break;
        case kGlobalPush:
          stack.push_back(globals);
          break;
        case kGlobalPop:
          // A pop without a matching push leaves the state as it is.
          if (!stack.empty()) {
            globals = stack.back();
            stack.pop_back();
          }
          break;
        default:
          break;
      }
    }
  }
  auto longest = [&](int kind) -> std::uint16_t {
    std::uint64_t most = 0;
    bool any = false;
    for (const auto& [id, sum] : bits[static_cast<std::size_t>(kind)]) {
      any = true;
      most = std::max(most, sum);
    }
    // Bits round up to bytes, plus one for the id: 504 bits give 64, 12 bits give 3. A kind with
    // no item gives 0.
    return any ? static_cast<std::uint16_t>(std::min<std::uint64_t>(0xFFFF, (most + 7) / 8 + 1)) : 0;
  };
  info.caps.inputReportLength = longest(kInput);
  info.caps.outputReportLength = longest(kOutput);
  info.caps.featureReportLength = longest(kFeature);
  info.complete = complete;
  return info;
}

}  // namespace talmik7
