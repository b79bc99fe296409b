// Report lengths from a HID report descriptor.
//
// The hidraw interface of the system gives a device's report descriptor but
// not the lengths of its reports, which the device layer needs to frame its
// data. This reader walks the descriptor's items and adds up the bits of
// every input, output and feature field per report id.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hid/HidBackend.h"

namespace talmik7 {

struct ReportDescriptorInfo {
  HidCaps caps;           // longest report of each kind, with the id byte
  bool numbered = false;  // the device puts a report id in front of its reports
  bool complete = false;  // every item lay inside the descriptor
};

ReportDescriptorInfo ParseReportDescriptor(const std::uint8_t* bytes, std::size_t size);

}  // namespace talmik7
