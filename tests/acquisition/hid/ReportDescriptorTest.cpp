// Report lengths from report descriptors written out byte by byte.
#include <gtest/gtest.h>

#include <vector>

#include "hid/ReportDescriptor.h"

namespace talmik7 {
namespace {

// A vendor-defined device without report ids: 64-byte input and output
// reports, 5-byte feature report.
const std::vector<std::uint8_t> kVendorUnnumbered = {
    0x06, 0x00, 0xFF,  // Usage Page (vendor 0xFF00)
    0x09, 0x01,        // Usage (1)
    0xA1, 0x01,        // Collection (Application)
    0x15, 0x00,        //   Logical Minimum (0)
    0x26, 0xFF, 0x00,  //   Logical Maximum (255)
    0x75, 0x08,        //   Report Size (8)
    0x95, 0x40,        //   Report Count (64)
    0x09, 0x02,        //   Usage (2)
    0x81, 0x02,        //   Input (Data, Var, Abs)
    0x95, 0x40,        //   Report Count (64)
    0x09, 0x03,        //   Usage (3)
    0x91, 0x02,        //   Output (Data, Var, Abs)
    0x95, 0x05,        //   Report Count (5)
    0x09, 0x04,        //   Usage (4)
    0xB1, 0x02,        //   Feature (Data, Var, Abs)
    0xC0,              // End Collection
};

// A device with numbered reports: input id 1 of 8 bytes plus a 3-bit field
// padded by 5 bits, input id 2 of 32 bytes; output id 3 of 16-bit x 4;
// feature id 4 with its fields split around a Push/Pop and a long item.
const std::vector<std::uint8_t> kNumbered = {
    0x06, 0xA0, 0xFF,                                // Usage Page (vendor)
    0x09, 0x01,                                      // Usage
    0xA1, 0x01,                                      // Collection (Application)
    0x85, 0x01,                                      //   Report ID (1)
    0x75, 0x08, 0x95, 0x08, 0x09, 0x02, 0x81, 0x02,  // 8 x 8 bits input
    0x75, 0x01, 0x95, 0x03, 0x09, 0x03, 0x81, 0x02,  // 3 x 1 bit input
    0x75, 0x05, 0x95, 0x01, 0x81, 0x03,              // 5-bit constant padding
    0x85, 0x02,                                      //   Report ID (2)
    0x75, 0x08, 0x95, 0x20, 0x09, 0x04, 0x81, 0x02,  // 32 bytes input
    0x85, 0x03,                                      //   Report ID (3)
    0x75, 0x10, 0x95, 0x04, 0x09, 0x05, 0x91, 0x02,  // 4 x 16 bits output
    0x85, 0x04,                                      //   Report ID (4)
    0xA4,                                            //   Push
    0x75, 0x08, 0x95, 0x02, 0x09, 0x06, 0xB1, 0x02,  //   2 bytes feature
    0xB4,                                            //   Pop (size 16, count 4 again)
    0xFE, 0x02, 0x10, 0xAA, 0xBB,                    //   a long item, skipped
    0x09, 0x07, 0xB1, 0x02,                          //   4 x 16 bits feature
    0xC0,
};

TEST(ReportDescriptor, LengthsOfTwoDevicesCountTheIdByte) {
  const ReportDescriptorInfo a = ParseReportDescriptor(kVendorUnnumbered.data(), kVendorUnnumbered.size());
  EXPECT_TRUE(a.complete);
  EXPECT_FALSE(a.numbered);
  EXPECT_EQ(a.caps.inputReportLength, 65);
  EXPECT_EQ(a.caps.outputReportLength, 65);
  EXPECT_EQ(a.caps.featureReportLength, 6);

  const ReportDescriptorInfo b = ParseReportDescriptor(kNumbered.data(), kNumbered.size());
  EXPECT_TRUE(b.complete);
  EXPECT_TRUE(b.numbered);
  EXPECT_EQ(b.caps.inputReportLength, 33);  // the longer of 9 and 32 bytes, plus the id
  EXPECT_EQ(b.caps.outputReportLength, 9);
  EXPECT_EQ(b.caps.featureReportLength, 11);  // 2 + 8 bytes across the Push/Pop
}

TEST(ReportDescriptor, CutDescriptorKeepsWhatWasWholeAndSaysSo) {
  // Cut inside the output item's data and inside a long item.
  for (std::size_t cut : {kVendorUnnumbered.size() - 8, std::size_t{1}, std::size_t{0}}) {
    const ReportDescriptorInfo info = ParseReportDescriptor(kVendorUnnumbered.data(), cut);
    EXPECT_EQ(info.complete, cut == 0) << cut;
    EXPECT_EQ(info.caps.featureReportLength, 0) << cut;
  }
  const std::vector<std::uint8_t> longCut = {0xFE, 0x08, 0x10, 0x01};
  EXPECT_FALSE(ParseReportDescriptor(longCut.data(), longCut.size()).complete);
  // Huge counts stay bounded.
  const std::vector<std::uint8_t> huge = {0x77, 0xFF, 0xFF, 0xFF, 0xFF, 0x97, 0xFF, 0xFF, 0xFF, 0xFF, 0x81, 0x02};
  EXPECT_EQ(ParseReportDescriptor(huge.data(), huge.size()).caps.inputReportLength, 0xFFFF);
}

}  // namespace
}  // namespace talmik7
