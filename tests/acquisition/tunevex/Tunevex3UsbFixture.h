// A III USB link over the HID seam to one simulated module.
#pragma once

#include <memory>

#include "SimTunevex3Usb.h"
#include "acquisition/hid/HidFixture.h"
#include "tunevex/Tunevex3Usb.h"

namespace talmik7::tunevex {

class Tunevex3UsbFixture : public test::HidFixture {
 protected:
  Tunevex3UsbFixture() : module(std::make_shared<sim::SimTunevex3Usb>()) { backend.Add(module); }
  void Open() { ASSERT_EQ(link.Open(module->Path()), 0); }

  std::shared_ptr<sim::SimTunevex3Usb> module;
  Tunevex3Usb link;
};

}  // namespace talmik7::tunevex
