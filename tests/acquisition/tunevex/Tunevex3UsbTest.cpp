// The III USB link against the simulated module: the command framing and
// its errors, the status command that answers, the channel list an
// initialisation builds, the information block's check word, and the
// module's request to be initialised again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "SimTunevex3Usb.h"
#include "acquisition/hid/HidFixture.h"
#include "tunevex/Tunevex3Usb.h"

namespace talmik7::tunevex {
namespace {

using sim::SimTunevex3Usb;

class Tunevex3UsbLink : public test::HidFixture {
 protected:
  Tunevex3UsbLink() : module(std::make_shared<SimTunevex3Usb>()) { backend.Add(module); }
  std::vector<std::int16_t> Types() {
    std::vector<std::int16_t> out;
    for (const auto& c : link.Channels()) out.push_back(c.type);
    return out;
  }
  std::shared_ptr<SimTunevex3Usb> module;
  Tunevex3Usb link;
};

TEST_F(Tunevex3UsbLink, OpensInitialisesAndReadsTheLiveValues) {
  ASSERT_EQ(link.Open(module->Path()), 0);
  EXPECT_TRUE(link.IsConnected());
  EXPECT_TRUE(link.IsInitialised());
  EXPECT_TRUE(link.ExpansionPresent());
  EXPECT_EQ(link.ModelCode(), 100);
  EXPECT_EQ(link.HighestRpm(), 12000);
  EXPECT_EQ(link.RowStep(), 250);
  EXPECT_EQ(link.GetIdentityText(0), "TVX3US301234");
  EXPECT_EQ(link.GetIdentityText(1), "");
  // TP, RPM, two fuel changes, two duties, one ignition change, gear, speed, pressure.
  EXPECT_EQ(Types(), (std::vector<std::int16_t>{1, 2, 3, 0x103, 4, 0x104, 16, 7, 9, 8}));
  module->SetLive(0, 1, 120, 6000, 0, 500, 1000);
  ASSERT_EQ(link.Update(), 0);
  EXPECT_DOUBLE_EQ(link.GetValue(2), 6000.0);
  EXPECT_DOUBLE_EQ(link.GetValue(3), 20.0);
  EXPECT_DOUBLE_EQ(link.GetValue(4), 50.0);
  EXPECT_NEAR(link.GetValue(1), 55.5556, 1e-3);  // reading 600 between 100 and 1000
  EXPECT_DOUBLE_EQ(link.GetValue(7), 3.0);
  EXPECT_DOUBLE_EQ(link.GetValue(8), 5.0);
}

TEST_F(Tunevex3UsbLink, CommandFramingErrors) {
  ASSERT_EQ(link.Open(module->Path()), 0);
  std::uint8_t block[kCalibrationSize] = {};
  module->Set([](SimTunevex3Usb::Module& m) { m.unknownCommands.insert(50); });
  EXPECT_EQ(link.Exchange(Cmd::kCalibration, 0, 0, block), Result::kNoEcho);
  const auto commands = module->Commands();
  EXPECT_EQ(std::count(commands.begin(), commands.end(), 50), 1 + 5);  // the open's read, then five attempts
  module->Set([](SimTunevex3Usb::Module& m) {
    m.unknownCommands.clear();
    m.noDone.insert(50);
  });
  EXPECT_EQ(link.Exchange(Cmd::kCalibration, 0, 0, block), Result::kNoDone);
  module->Set([](SimTunevex3Usb::Module& m) { m.noDone.clear(); });
  EXPECT_EQ(link.Exchange(Cmd::kCalibration, 0, 0, block), 0);
  EXPECT_EQ(U16(block, 16), 1000);
}

TEST_F(Tunevex3UsbLink, AModuleThatKnowsOnlyStatus36IsAskedWith36FromThenOn) {
  module->Set([](SimTunevex3Usb::Module& m) { m.unknownCommands.insert(32); });
  ASSERT_EQ(link.Open(module->Path()), 0);
  EXPECT_EQ(link.LastStatusCommand(), 36);
  auto commands = module->Commands();
  EXPECT_EQ(std::count(commands.begin(), commands.end(), 32), 3);
  ASSERT_EQ(link.ReadStatus(), 0);
  commands = module->Commands();
  EXPECT_EQ(std::count(commands.begin(), commands.end(), 32), 3);  // not asked again
}

TEST_F(Tunevex3UsbLink, ChannelListFollowsTheOutputsMapsAndExpansion) {
  // Two fuel configurations in bank 0 (outputs 0, 1 and 3 sharing them) and
  // one in bank 1; two maps; no expansion.
  module->Set([](SimTunevex3Usb::Module& m) {
    auto& b = m.blocks;
    b[{48, 0}][4 + 3] = 1;    // output 3 of bank 0
    b[{48, 0}][4 + 8] = 1;    // output 0 of bank 1
    b[{54, 3}] = b[{54, 1}];  // fuel on configuration 1
    b[{54, 8}] = b[{54, 0}];  // bank 1 fuel on configuration 0
    b[{52, 8}] = b[{52, 0}];
    b[{56, 0}][0] = 2;
    b[{4, 0}] = std::vector<std::uint8_t>(24, 0);
    m.unknownCommands.insert(68);
  });
  ASSERT_EQ(link.Open(module->Path()), 0);
  EXPECT_FALSE(link.ExpansionPresent());
  EXPECT_EQ(Types(), (std::vector<std::int16_t>{1, 2, 3, 0x103, 0x203, 4, 0x104, 0x204, 16, 6}));
  EXPECT_EQ(link.ConfigurationMode(), 2);  // three fuel outputs of bank 0 on two configurations
}

TEST_F(Tunevex3UsbLink, ConfigurationModeZeroPollsOneLiveRecordPerKind) {
  // Three fuel outputs share configuration 0.
  module->Set([](SimTunevex3Usb::Module& m) {
    m.blocks[{54, 1}][1] = 0;
    m.blocks[{52, 1}][0] = 0;
    m.blocks[{48, 0}][4 + 3] = 1;
    m.blocks[{54, 3}] = m.blocks[{54, 0}];
  });
  ASSERT_EQ(link.Open(module->Path()), 0);
  EXPECT_EQ(link.ConfigurationMode(), 0);
  const auto before = module->Commands().size();
  ASSERT_EQ(link.Update(), 0);
  const auto commands = module->Commands();
  const auto live = std::count(commands.begin() + static_cast<std::ptrdiff_t>(before), commands.end(), 34);
  EXPECT_EQ(live, 2);  // one fuel, one ignition
}

TEST_F(Tunevex3UsbLink, TheModulesRequestOrAChangedDescriptorInitialisesItAgain) {
  ASSERT_EQ(link.Open(module->Path()), 0);
  ASSERT_EQ(link.Channels().size(), 10u);
  // The module gains an ignition output: it asks to be initialised again.
  module->Set([](SimTunevex3Usb::Module& m) {
    m.blocks[{48, 0}][4 + 3] = 1;
    m.blocks[{54, 3}] = m.blocks[{54, 2}];
    m.blocks[{54, 3}][1] = 3;
    m.blocks[{52, 3}] = m.blocks[{52, 2}];
    m.reinitialiseRequests = 1;
  });
  ASSERT_EQ(link.Update(), 0);
  const auto types = Types();
  EXPECT_EQ(std::count_if(types.begin(), types.end(), [](std::int16_t t) { return (t & 0xFF) == 16; }), 2);
}

TEST_F(Tunevex3UsbLink, AnUnpluggedModuleClosesTheLink) {
  ASSERT_EQ(link.Open(module->Path()), 0);
  ASSERT_EQ(link.StartSampling(), 0);
  module->Unplug();
  ASSERT_TRUE(WaitFor([&] { return !link.IsSampling(); }));
  EXPECT_EQ(link.Update(), Result::kLinkClosed);
  EXPECT_TRUE(link.Channels().empty());
  EXPECT_EQ(link.GetValue(2), std::numeric_limits<double>::infinity());
}

}  // namespace
}  // namespace talmik7::tunevex
