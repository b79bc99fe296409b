// Connect chooses the ECU type from the searched make and the detected
// transport, and halts the maker's periodic data for it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "VehicleFixture.h"
#include "vehicle/ArvilApi.h"

using namespace arvil;
using talmik7::test::VehicleWorld;

namespace {

std::string VehicleOn(const std::string& transport, const std::string& ecu) {
  return "device dev1 10.0.0.1 1\nvehicle " + transport + "\necu " + ecu +
         " latency 2\nanswer 01 00 = 41 00 18 00 80 00\n"
         "answer 25 = 7F 25 00 00 00 00\n";  // J1850 PWM: periodic data halted
}

struct Case {
  const char* make;
  const char* transport;
  const char* ecu;
  int result;
  std::vector<std::string> writesAfterDetection;  // the halting of periodic data
  const char* error;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.make << " on " << c.transport; }

class MakeTest : public ::testing::TestWithParam<Case> {};

TEST_P(MakeTest, ChoosesTheEcuTypeOfTheMakeAndTransport) {
  const Case& c = GetParam();
  VehicleWorld w(VehicleOn(c.transport, c.ecu));
  ASSERT_EQ(w.Open(), kOk);
  ASSERT_EQ(SetVehicle("", c.make, "", "", ""), kOk);
  EXPECT_EQ(Connect(0), c.result) << w.LastError();
  EXPECT_EQ(w.LastError(), c.error);
  // What was written after the detection's last PID $00 request: the halting
  // of the maker's periodic data.
  auto writes = w.sim.Captured("write");
  auto last00 =
      std::find_if(writes.rbegin(), writes.rend(), [](const std::string& l) { return l.ends_with(" 01 00"); });
  std::vector<std::string> after(last00.base(), writes.end());
  EXPECT_EQ(after, c.writesAfterDetection);
}

INSTANTIATE_TEST_SUITE_P(
    Makes, MakeTest,
    ::testing::Values(
        Case{"ford", "CAN11", "E8", kOk, {"write 6 0x40 : 00 00 07 DF A0 0A"}, "No error in Connect()"},
        Case{"Ford Motor",
             "J1850PWM",
             "10",
             kOk,
             {"write 2 0x0 : 64 10 F1 25", "write 2 0x0 : 64 10 F1 2A 00 01 02 03 04 05",
              "write 2 0x0 : 64 10 F1 2A 00 06 07 08 09 0A", "write 2 0x0 : 64 10 F1 2A 00 0B 0C 0D 0E 0F"},
             "No error in Connect()"},
        Case{"FORD", "CAN29", "10", kInternal, {}, "Make is Ford, so ISO15765_29_OBD (2) is a bogus OBD protocol"},
        Case{"GMC", "J1850VPW", "10", kOk, {"write 1 0x0 : 6C FE F1 20"}, "No error in Connect()"},
        Case{"gm", "ISO9141", "10", kInternal, {}, "Make is GM, so ISO9141_OBD (5) is a bogus OBD protocol"},
        Case{"Chevrolet", "CAN11", "E8", kOk, {}, "No error in Connect()"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(MakeTypeTest, AGivenTypeSkipsDetection) {
  VehicleWorld w(VehicleOn("CAN11", "E8"));
  ASSERT_EQ(w.Open(), kOk);
  ASSERT_EQ(SetVehicle("", "", "", "", ""), kOk);
  EXPECT_EQ(Connect(OBD_GENERIC), kOk);
  EXPECT_TRUE(w.sim.Captured("connect").empty());
}

TEST(MakeTypeTest, AFordScpHaltWithoutAnswerFailsConnect) {
  VehicleWorld w("device dev1 10.0.0.1 1\nvehicle J1850PWM\necu 10 latency 2\nanswer 01 00 = 41 00 18 00 80 00\n");
  ASSERT_EQ(w.Open(), kOk);
  ASSERT_EQ(SetVehicle("", "Ford", "", "", ""), kOk);
  EXPECT_EQ(Connect(0), kEcuTimeout);
  EXPECT_EQ(w.LastError(), "Failed to halt DPIDs during connect");
}

}  // namespace
