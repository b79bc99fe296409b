// The interface driver: bound by its file name from the program's folder,
// every call through one wrapper that binds on demand, the devices found by
// the driver's enumeration, the names of its result codes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ProgramFolder.h"
#include "VehicleFixture.h"
#include "vehicle/ArvilApi.h"
#include "vehicle/J2534.h"
#include "vehicle/PassThru.h"

using namespace arvil;
using talmik7::test::SimDriver;
using talmik7::test::VehicleWorld;

namespace {

TEST(DriverBindingTest, BindsADriverWithAllItsFunctionsOrOnlyLackingAnExtension) {
  // The result is what BindDriver returns: 0 when the driver is bound, 1 when it is not.
  struct Case {
    const char* variant;
    int result;
  } cases[] = {{"full", 0}, {"noextension", 0}, {"noioctl", 1}, {"missing", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.variant);
    // "missing" is no variant of the simulated driver. That case builds the full one and then
    // points the program path at another folder, so the file is not found there.
    SimDriver sim(std::string(c.variant) == "missing" ? "full" : c.variant);
    if (std::string(c.variant) == "missing")
      talmik7::platform::SetProgramPathOverride(SimDriver::Folder("none") + "/Talmik7");
    EXPECT_EQ(BindDriver(), c.result);
    EXPECT_EQ(DriverBound(), c.result == 0);
    // A wrapper of an unbound driver binds it or fails with ERR_FAILED.
    UnbindDriver();
    char text[j2534::kTextSize];
    // The driver was just unbound, so this call has to bind it by itself. Success therefore
    // depends on the same condition as BindDriver above.
    EXPECT_EQ(pt::GetLastError(text), c.result == 0 ? j2534::STATUS_NOERROR : j2534::ERR_FAILED);
    // Undoes the binding the wrapper made, so the next case starts unbound.
    UnbindDriver();
  }
}

TEST(DriverBindingTest, TheDriverComesOnlyFromTheProgramsFolder) {
  SimDriver sim;
  EXPECT_EQ(DriverPath(), SimDriver::Folder("full") + "/libobd2obrix.so");
}

TEST(DriverBindingTest, ResultCodesHaveTheirJ2534Names) {
  struct Case {
    std::int32_t code;
    // The cases sit at the edges of the ranges: 26 is a gap between named codes, 0xFFFF and
    // 0x10000 lie on either side of a boundary, and -1 falls in the upper range, as it does when
    // taken as unsigned.
    const char* name;
  } cases[] = {{0, "STATUS_NOERROR"},
               {7, "ERR_FAILED"},
               {8, "ERR_DEVICE_NOT_CONNECTED"},
               {16, "ERR_BUFFER_EMPTY"},
               {25, "ERR_INVALID_BAUDRATE"},
               {26, "?retval?"},
               {32, "ERR_INVALID_DEVICE_ID"},
               {40, "?J2534-1?"},
               {0xFFFF, "?J2534-1?"},
               {0x10000, "?J2534-2?"},
               {-1, "?J2534-2?"}};
  for (const auto& c : cases) EXPECT_STREQ(CodeName(c.code), c.name) << c.code;
}

// Builds a vehicle description with n devices, of which only the first can be given another name.
// With n = 0 the vehicle and its ECU remain but there is no device to open.
std::string Devices(int n, const std::string& firstName = "dev1") {
  std::string text;
  for (int i = 1; i <= n; ++i)
    text += "device " + (i == 1 ? firstName : "dev" + std::to_string(i)) + " 10.0.0." + std::to_string(i) + " " +
            std::to_string(i) + "\n";
  return text + "vehicle CAN11\necu E8\n";
}

TEST(DriverBindingTest, GetInterfacesListsTheEnumeratedDevicesWithNamesCutTo49) {
  const std::string longName(60, 'N');
  VehicleWorld w(Devices(3, longName));
  DeviceInfo info[4] = {};
  int num = 4;
  // The world has not been opened, so listing the devices must work before Initialize. The number
  // goes in as the capacity, here 4, and comes back as the 3 devices found.
  ASSERT_EQ(GetInterfaces(info, &num), kOk);
  ASSERT_EQ(num, 3);
  EXPECT_EQ(std::string(info[0].Name), longName.substr(0, 49));
  EXPECT_STREQ(info[1].Name, "dev2");
  EXPECT_STREQ(info[2].Vendor, "Quendal");
  EXPECT_STREQ(info[2].Product, "Obrix-OBDII");
  // The entry itself must point to something: it is dereferenced here, and the pointer found there
  // is the one that is null.
  EXPECT_EQ(*static_cast<const char* const*>(info[2].entry), nullptr) << "no driver file for enumerated devices";
  EXPECT_EQ(w.LastError(), "No error in GetInterfaces()");

  num = 0;
  EXPECT_EQ(GetInterfaces(info, &num), kBufferTooSmall);
  EXPECT_EQ(num, 0);
  EXPECT_EQ(w.LastError(), "Buffer too small");
  EXPECT_EQ(GetInterfaces(nullptr, &num), kNullArgument);
  EXPECT_EQ(w.LastError(), "Parameter ptDevice is NULL");
  EXPECT_EQ(GetInterfaces(info, nullptr), kNullArgument);
  EXPECT_EQ(w.LastError(), "Parameter num is NULL");
}

// Serves as the chooser's context. It records what the library offered and holds what the chooser
// replies: pick is the index to select, and answer is 1 to accept or 2 to cancel.
struct ChooserLog {
  std::vector<std::string> entries;
  int calls = 0;
  int pick = 0;
  int answer = 1;
};
int Choose(void* context, const char* const* entries, int count, int* selected) {
  auto* log = static_cast<ChooserLog*>(context);
  ++log->calls;
  // Copies the texts, so the log does not depend on the library's pointers after the call, and
  // replaces those of an earlier choice.
  log->entries.assign(entries, entries + count);
  EXPECT_EQ(*selected, 0) << "entry 0 selected when the choice opens";
  *selected = log->pick;
  return log->answer;
}

TEST(DriverBindingTest, InitializeOpensTheOnlyDeviceOrTheOneTheHostChooses) {
  ChooserLog log;
  // The library keeps the address of this local log, so the chooser has to be removed again before
  // the test returns.
  SetDeviceChooser(Choose, &log);
  {
    VehicleWorld w(Devices(0));
    EXPECT_EQ(w.Open(), kInternal);
    EXPECT_EQ(w.LastError(), "There are no passthru devices available");
  }
  {
    VehicleWorld w(Devices(1));
    EXPECT_EQ(w.Open(), kOk);
    EXPECT_EQ(log.calls, 0) << "one device: no choice";
    EXPECT_EQ(w.sim.Captured("open"), std::vector<std::string>{"open dev1"});
  }
  {
    VehicleWorld w(Devices(3, "a-name-longer-than-the-choice-list-shows"));
    // The index counts from 0, so 1 opens the second device, dev2.
    log.pick = 1;
    EXPECT_EQ(w.Open(), kOk);
    // The product and a space take 12 of the 34 characters, which leaves 22 for the device's name.
    const std::string first = std::string("Obrix-OBDII a-name-longer-than-the-choice-list-shows").substr(0, 34);
    EXPECT_EQ(log.entries, (std::vector<std::string>{first, "Obrix-OBDII dev2", "Obrix-OBDII dev3"}));
    EXPECT_EQ(w.sim.Captured("open"), std::vector<std::string>{"open dev2"});
    // Closes the session opened above, so that the next Open has to choose again.
    Destroy();
    log.answer = 2;
    EXPECT_EQ(w.Open(), kFailed);
    EXPECT_EQ(w.LastError(), "The user clicked cancel in the selection dialog");
    log.answer = 1;
    // The choice is accepted this time but its index is outside the list. It must end in an error
    // and not in a read before the first entry.
    log.pick = -1;
    EXPECT_EQ(w.Open(), kInternal);
    EXPECT_EQ(w.LastError(), "ptdevice_next() returned NULL for index -1 of 3");
  }
  // Ends the use of the local log and sets up the case below, where two devices meet no chooser.
  SetDeviceChooser(nullptr, nullptr);
  {
    VehicleWorld w(Devices(2));
    EXPECT_EQ(w.Open(), kOk) << "no chooser: the first device";
    EXPECT_EQ(w.sim.Captured("open"), std::vector<std::string>{"open dev1"});
  }
}

TEST(DriverBindingTest, InitializeReportsADeviceThatCannotBeOpenedOrGivesNoVersion) {
  {
    VehicleWorld w(Devices(1) + "fault open\n");
    EXPECT_EQ(w.Open(), kDeviceLost);
    EXPECT_EQ(w.LastError(), "PTOpen: 8 - 'the simulated device does not answer'");
    EXPECT_FALSE(DriverBound());
  }
  {
    VehicleWorld w(Devices(1) + "fault version\n");
    EXPECT_EQ(w.Open(), kDeviceLost);
    EXPECT_EQ(w.LastError(), "ReadVersion: 7 - 'the simulated device gives no version'");
    // The device had been opened before its version was asked for, so the failed Initialize must
    // close it again.
    EXPECT_EQ(w.sim.Captured("close"), std::vector<std::string>{"close"});
    EXPECT_FALSE(DriverBound());
    std::uint32_t ts = 0;
    EXPECT_EQ(GetTimestamp(&ts), kDeviceLost) << "the device is not open";
  }
  {
    VehicleWorld w(Devices(1), "noioctl");
    EXPECT_EQ(w.Open(), kInternal) << "a driver lacking a standard function is not used";
  }
}

TEST(DriverBindingTest, AWrapperBindsTheDriverAgainAfterDestroy) {
  VehicleWorld w(Devices(1));
  ASSERT_EQ(w.Open(), kOk);
  ASSERT_EQ(Destroy(), kOk);
  EXPECT_FALSE(DriverBound());
  std::uint32_t ts = 0;
  // The result is ignored because the device is no longer open. Only the side effect counts: the
  // call goes through a driver wrapper, which binds the driver.
  GetTimestamp(&ts);
  EXPECT_TRUE(DriverBound());
}

}  // namespace
