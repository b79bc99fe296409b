// Trouble codes and the VIN from vehicles with several ECUs, short arrays,
// fill pairs, lost messages, negative answers and failing writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VehicleFixture.h"
#include "vehicle/ArvilApi.h"

using namespace arvil;
using talmik7::test::VehicleWorld;

namespace {

// The device line that opens each vehicle description below; it ends in a newline so that the
// vehicle line can follow directly.
const char* kDevice = "device dev1 10.0.0.1 1\n";

// Calls ReadCodes with an array of the given capacity and returns as many entries as it reports.
// At least one element is allocated, so a capacity of 0 still passes a real pointer, and the EEEE
// filling shows up if the count covers an entry that was not written.
std::vector<std::uint16_t> Read(std::uint8_t capacity, int& result) {
  std::vector<std::uint16_t> codes(capacity ? capacity : 1, 0xEEEE);
  std::uint8_t count = capacity;
  result = ReadCodes(codes.data(), &count);
  codes.resize(count);
  return codes;
}

// A failed ASSERT leaves only this helper, not the calling test, which then runs on without a
// connection and is still marked as failed.
void Connected(VehicleWorld& w) {
  ASSERT_EQ(w.Open(), kOk);
  ASSERT_EQ(Connect(0), kOk) << w.LastError();
}

// On CAN the announced counts are added up: 82 & 7F = 2 from E8 and 3 from E9 make 5. The array of
// four is still filled, in the order of the answers, and only 0420 is left out.
TEST(TroubleCodeTest, TwoCanEcusAnnounceFiveCodesAndAnArrayOfFourIsTooSmall) {
  VehicleWorld w(std::string(kDevice) +
                 "vehicle CAN11\n"
                 "ecu E8 latency 2\nanswer 01 00 = 41 00 BE 3F B8 13\nanswer 01 01 = 41 01 82 00 00 00\n"
                 "answer 03 = 43 02 01 43 01 96\n"
                 "ecu E9 latency 4\nanswer 01 00 = 41 00 80 00 00 00\nanswer 01 01 = 41 01 03 00 00 00\n"
                 "answer 03 = 43 03 02 34 03 00 04 20\n");
  Connected(w);
  int rc = 0;
  auto codes = Read(4, rc);
  EXPECT_EQ(rc, kBufferTooSmall);
  EXPECT_EQ(w.LastError(), "Buffer too small: expected/maxsize = 5/4");
  EXPECT_EQ(codes, (std::vector<std::uint16_t>{0x0143, 0x0196, 0x0234, 0x0300}));
  codes = Read(8, rc);
  EXPECT_EQ(rc, kOk);
  EXPECT_EQ(codes.size(), 5u);
}

// ECU 18 answers later, and its count of 5 is not added to the 3 of ECU 10. The 00 00 pairs are
// skipped and not counted, so 0143 and 0196 from the first ECU and 0701 from the second make up
// the three.
TEST(TroubleCodeTest, OnASerialBusTheFirstCountHoldsAndCodesOfBothEcusAreGathered) {
  VehicleWorld w(std::string(kDevice) +
                 "vehicle ISO9141\n"
                 "ecu 10 latency 2\nanswer 01 00 = 41 00 BE 3F B8 13\nanswer 01 01 = 41 01 83 00 00 00\n"
                 "answer 03 = 43 01 43 00 00 01 96\n"  // a fill pair between two codes
                 "ecu 18 latency 20\nanswer 01 00 = 41 00 80 00 00 00\nanswer 01 01 = 41 01 05 00 00 00\n"
                 "answer 03 = 43 07 01 00 00 00 00\n");
  Connected(w);
  int rc = 0;
  EXPECT_EQ(Read(8, rc), (std::vector<std::uint16_t>{0x0143, 0x0196, 0x0701}));
  EXPECT_EQ(rc, kOk) << w.LastError();
}

TEST(TroubleCodeTest, AVehicleWithoutCodesAnswersAnEmptyArrayAndFewerCodesTimeOut) {
  {
    // No answer to 03 is set up, so a count of zero must be enough to finish, even with a capacity
    // of 0.
    VehicleWorld w(std::string(kDevice) +
                   "vehicle CAN11\necu E8 latency 2\nanswer 01 00 = 41 00 BE 3F B8 13\n"
                   "answer 01 01 = 41 01 00 00 00 00\n");
    Connected(w);
    int rc = 0;
    EXPECT_TRUE(Read(0, rc).empty());
    EXPECT_EQ(rc, kOk);
  }
  {
    // Four codes are announced but one is sent. That one is still handed back along with the
    // timeout.
    VehicleWorld w(std::string(kDevice) +
                   "vehicle CAN11\necu E8 latency 2\nanswer 01 00 = 41 00 BE 3F B8 13\n"
                   "answer 01 01 = 41 01 04 00 00 00\nanswer 03 = 43 01 01 43\n");
    Connected(w);
    int rc = 0;
    EXPECT_EQ(Read(8, rc).size(), 1u);
    EXPECT_EQ(rc, kEcuTimeout);
    EXPECT_EQ(w.LastError(), "Expected 4 codes. Only read 1 before timeout.");
  }
}

TEST(TroubleCodeTest, ACarThatDoesNotAnswerTheCountIsNotACarWithoutCodes) {
  // The ECU answers the PID list (so the link is made) but not the count,
  // as with the ignition off since: every transport says there was no answer.
  for (std::string bus : {"CAN11\necu E8", "CAN29\necu 10", "J1850VPW\necu 10", "ISO9141\necu 10"}) {
    // Names the bus in a failure, since the same assertions run for all four.
    SCOPED_TRACE(bus);
    VehicleWorld w(std::string(kDevice) + "vehicle " + bus + " latency 2\nanswer 01 00 = 41 00 BE 3F B8 13\n");
    Connected(w);
    int rc = 0;
    EXPECT_TRUE(Read(8, rc).empty());
    EXPECT_EQ(rc, kEcuTimeout);
    EXPECT_EQ(w.LastError(), "No response reading number of DTCs");
  }
}

// Message 03 of the five is missing. The buffer starts with other text, so the empty string proves
// that ReadVIN cleared it rather than left a partial VIN.
TEST(TroubleCodeTest, ASerialVinWithAMessageLostIsEmpty) {
  VehicleWorld w(std::string(kDevice) +
                 "vehicle J1850VPW\necu 10 latency 2\nanswer 01 00 = 41 00 BE 3F B8 13\n"
                 "answer 09 02 = 49 02 01 00 00 00 31 | 49 02 02 46 54 46 57 | "
                 "49 02 04 44 46 41 31 | 49 02 05 32 33 34 35\n");
  Connected(w);
  char vin[18] = "not touched";
  EXPECT_EQ(ReadVIN(vin), kEcuTimeout);
  EXPECT_STREQ(vin, "");
  EXPECT_EQ(w.LastError(), "No response for read VIN");
}

// The ECU first sends 7F 09 12, a refusal of service 09, and then the real answer; the read must
// wait past the refusal.
TEST(TroubleCodeTest, NegativeAnswersAndEchoesAreNotTakenForAnswers) {
  VehicleWorld w(std::string(kDevice) +
                 "vehicle CAN11\necu E8 latency 2\nanswer 01 00 = 41 00 BE 3F B8 13\n"
                 "answer 09 02 = 7F 09 12 | 49 02 01 31 46 54 46 57 31 45 54 35 44 46 41 31 32 33 34 35\n");
  Connected(w);
  // A transmit echo of a full answer arrives first: the library skips it.
  std::vector<std::uint8_t> echo = {0x00, 0x00, 0x07, 0xE8, 0x49, 0x02, 0x01};
  // Padded to the length of the real answer, 4 id bytes and 20 of data, so the size cannot give it
  // away. If it were accepted, the VIN would read as 17 X's.
  echo.resize(24, 'X');
  w.sim.Inject(6, 0x1, echo, 24, 24);
  char vin[18];
  ASSERT_EQ(ReadVIN(vin), kOk) << w.LastError();
  EXPECT_STREQ(vin, "1FTFW1ET5DFA12345");
}

TEST(TroubleCodeTest, AFailedWriteOfClearCodesIsReportedOnEveryTransport) {
  for (std::string transport : {"CAN11", "CAN29", "J1850PWM"}) {
    SCOPED_TRACE(transport);
    VehicleWorld w(std::string(kDevice) + "vehicle " + transport + "\necu " + (transport == "CAN11" ? "E8" : "10") +
                   " latency 2\nanswer 01 00 = 41 00 BE 3F B8 13\n");
    Connected(w);
    // The library still holds the channel id from its connect, so its next write is the first call
    // to meet the error.
    w.sim.Configure(std::string(kDevice) + "vehicle none\n");  // the device forgets its channel
    EXPECT_EQ(ClearCodes(), kFailed);
    // Only the start of the message is compared; the driver's own text that follows is left open.
    EXPECT_EQ(w.LastError().rfind("PassThru error ERR_INVALID_CHANNEL_ID (2)", 0), 0u) << w.LastError();
  }
}

TEST(TroubleCodeTest, ADeviceLostDuringAnExchangeEndsItAndTheSession) {
  VehicleWorld w(std::string(kDevice) + "vehicle CAN11\necu E8 latency 2\nanswer 01 00 = 41 00 BE 3F B8 13\n");
  Connected(w);
  w.sim.SetLost(true);
  char vin[18];
  EXPECT_EQ(ReadVIN(vin), kFailed);
  EXPECT_EQ(w.LastError(), "PassThru error ERR_DEVICE_NOT_CONNECTED (8) 'the interface device is gone'");
  // The first call after the loss reports the driver's error; the next returns kDeviceLost, so the
  // loss is remembered.
  EXPECT_EQ(ReadVIN(vin), kDeviceLost);
}

}  // namespace
