// Protocol detection and the generic OBD-II services against simulated
// vehicles on each of the six transports: the exact bytes the library writes
// (initialisation, filters, keep-alive, requests) and what it reads back.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "VehicleFixture.h"
#include "vehicle/ArvilApi.h"

using namespace arvil;
using talmik7::test::VehicleWorld;

namespace {

using Lines = std::vector<std::string>;

// One row of the parameter table: how a vehicle is simulated and what the library must then write
// to it. The last three fields are combined into the expected write lines.
struct Transport {
  const char* sim;  // the simulated vehicle's transport
  const char* ecu;  // its ECU's address byte
  // Decides the shape of the answers in VehicleOn and the transmit flags of the expected writes.
  bool can;
  Lines detection;       // the capture from the answering transport's connect on
  const char* header;    // of the two-byte requests
  // Differs from header only on ISO14230, where the low bits of the first byte count the data
  // bytes: C2 before 01 00, but C1 before a lone 03.
  const char* header1;   // of the one-byte requests
  const char* protocol;  // as the capture writes it
};

// GoogleTest finds this by argument lookup and prints the transport's name in a failure; otherwise
// it would dump the struct's raw bytes.
void PrintTo(const Transport& t, std::ostream* os) { *os << t.sim; }

// Both filters look only at the second header byte, the target. Mask FE ignores its lowest bit, so
// 6A and 6B both pass (6B & FE = 6A); mask FF lets through only F1.
const Lines kSerialFilters(const char* p) {
  return {std::string("filter PASS ") + p + " 0x0 mask 00 FE 00 pattern 00 6A 00",
          std::string("filter PASS ") + p + " 0x0 mask 00 FF 00 pattern 00 F1 00"};
}

Lines Join(std::initializer_list<Lines> parts) {
  Lines out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// One flow control filter for each of the eight responder ids, paired with the id eight lower: k =
// 0 gives pattern 07 E8 with flow 07 E0, and k = 7 gives 07 EF with 07 E7.
Lines Can11Filters() {
  Lines out;
  for (int k = 0; k < 8; ++k) {
    char line[120];
    std::snprintf(line, sizeof line,
                  "filter FLOW_CONTROL 6 0x40 mask FF FF FF FF pattern 00 00 07 %02X flow 00 00 07 %02X", 0xE8 + k,
                  0xE0 + k);
    out.push_back(line);
  }
  return out;
}

// The rows stand in the order in which detection tries the transports, and the fallback test takes
// ISO14230 by its index 3, so a row inserted before it breaks that test. Each detection list
// starts with its connect, because FromLastConnect cuts the capture there. On CAN29 the request
// goes out twice: first under a broad pass filter, then again once that is stopped and a flow
// control filter for the answering ECU is in place.
const Transport kTransportsTable[] = {
    {"J1850VPW", "10", false,
     Join({{"connect 1 0x0 10400"},
           kSerialFilters("1"),
           {"write 1 0x0 : 68 6A F1 01 00", "periodic 1 0x0 1000 : 6C 10 F1 3F"}}),
     "68 6A F1", "68 6A F1", "1"},
    {"J1850PWM", "10", false,
     Join({{"connect 2 0x0 41666", "ioctl SET_CONFIG 0x4=0xF1"},
           kSerialFilters("2"),
           {"ioctl ADD_TO_FUNCT_MSG_LOOKUP_TABLE 6B", "ioctl CLEAR_RX_BUFFER", "ioctl CLEAR_RX_BUFFER",
            "write 2 0x0 : 61 6A F1 01 00", "periodic 2 0x0 1000 : 64 10 F1 3F"}}),
     "61 6A F1", "61 6A F1", "2"},
    {"ISO9141", "10", false,
     Join({{"connect 3 0x0 10400"},
           kSerialFilters("3"),
           {"ioctl FIVE_BAUD_INIT 33", "ioctl CLEAR_RX_BUFFER", "write 3 0x0 : 68 6A F1 01 00",
            "periodic 3 0x0 2000 : 68 6A F1 01 00"}}),
     "68 6A F1", "68 6A F1", "3"},
    {"ISO14230",
     "10",
     false,
     {"connect 4 0x0 10400", "filter PASS 4 0x0 mask 80 pattern 80", "ioctl FAST_INIT C1 33 F1 81",
      "ioctl CLEAR_RX_BUFFER", "ioctl CLEAR_RX_BUFFER", "write 4 0x0 : C2 33 F1 01 00",
      "periodic 4 0x0 2000 : C2 33 F1 01 00"},
     "C2 33 F1",
     "C1 33 F1",
     "4"},
    {"CAN11", "E8", true,
     Join({{"connect 6 0x0 500000", "ioctl SET_CONFIG 0x8000=0x1"},
           Can11Filters(),
           {"ioctl CLEAR_RX_BUFFER", "ioctl CLEAR_RX_BUFFER", "write 6 0x40 : 00 00 07 DF 01 00"}}),
     "00 00 07 DF", "00 00 07 DF", "6"},
    {"CAN29",
     "10",
     true,
     {"connect 6 0x100 500000", "ioctl SET_CONFIG 0x8000=0x1",
      "filter PASS 5 0x140 mask FF FF 00 00 pattern 18 DA 00 00", "ioctl CLEAR_RX_BUFFER",
      "write 6 0x140 : 18 DB 33 F1 01 00", "stopfilter", "ioctl SET_CONFIG 0x8000=0x0",
      "filter FLOW_CONTROL 6 0x140 mask FF FF FF FF pattern 18 DA F1 10 flow 18 DA 10 F1", "ioctl CLEAR_RX_BUFFER",
      "write 6 0x140 : 18 DB 33 F1 01 00"},
     "18 DB 33 F1",
     "18 DB 33 F1",
     "6"},
};

// A vehicle on one transport with three stored codes and a VIN.
std::string VehicleOn(const Transport& t) {
  // The answer to 01 01 announces the codes in the low seven bits of its first data byte: 83 & 7F
  // = 3, matching the three codes of the answer to 03.
  std::string v = "device dev1 10.0.0.1 1\nvehicle " + std::string(t.sim) + "\necu " + t.ecu +
                  " latency 3\nanswer 01 00 = 41 00 BE 3F B8 13\nanswer 01 01 = 41 01 83 07 E5 00\nanswer 04 = 44\n";
  if (t.can) {
    // On CAN the answer to 03 has a count byte (03) before its codes, and the VIN comes as one
    // message of 17 characters after 49 02 01.
    v += "answer 03 = 43 03 01 43 01 96 02 34\n"
         "answer 09 02 = 49 02 01 31 46 54 46 57 31 45 54 35 44 46 41 31 32 33 34 35\n";
  } else {
    // On the serial buses no count precedes the codes, and the VIN is spread over five numbered
    // messages of four bytes. That makes 20 bytes, so three 00 fill bytes come before the 17
    // characters.
    v += "answer 03 = 43 01 43 01 96 02 34\n"
         "answer 09 02 = 49 02 01 00 00 00 31 | 49 02 02 46 54 46 57 | 49 02 03 31 45 54 35 | "
         "49 02 04 44 46 41 31 | 49 02 05 32 33 34 35\n";
  }
  return v;
}

// From the last connect of the capture on.
Lines FromLastConnect(const Lines& all) {
  // The base of a reverse iterator lies one past its element, hence the + 1: for a connect at
  // index 5, it.base() is index 6 and (it + 1).base() is index 5. The capture must hold a connect,
  // or the step goes beyond rend.
  auto it = std::find_if(all.rbegin(), all.rend(), [](const std::string& l) { return l.rfind("connect", 0) == 0; });
  return Lines((it + 1).base(), all.end());
}

// Carries only the parameter; each test builds its own VehicleWorld from it, so no simulator state
// passes from one transport to the next.
class TransportTest : public ::testing::TestWithParam<Transport> {};

TEST_P(TransportTest, IsDetectedFromItsOwnVehicleWithItsExactSetUp) {
  const Transport& t = GetParam();
  VehicleWorld w(VehicleOn(t));
  ASSERT_EQ(w.Open(), kOk);
  ASSERT_EQ(SetVehicle("", "", "", "", ""), kOk);
  ASSERT_EQ(Connect(0), kOk) << w.LastError();
  EXPECT_EQ(FromLastConnect(w.sim.Capture()), t.detection);
}

TEST_P(TransportTest, ReadsCodesAndTheVinAndClearsCodesWithItsOwnRequests) {
  const Transport& t = GetParam();
  VehicleWorld w(VehicleOn(t));
  ASSERT_EQ(w.Open(), kOk);
  ASSERT_EQ(SetVehicle("", "", "", "", ""), kOk);
  ASSERT_EQ(Connect(0), kOk) << w.LastError();
  // Drops the detection's own 01 00 requests, so that the comparison at the end sees only the
  // writes of the three services.
  w.sim.ClearCapture();

  // Filled with FFFF so that a zero in codes[3] can only have been written by ReadCodes.
  std::uint16_t codes[8] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
  // Goes in as the capacity of the array and comes back as the number of codes read.
  std::uint8_t count = 8;
  ASSERT_EQ(ReadCodes(codes, &count), kOk) << w.LastError();
  ASSERT_EQ(count, 3);
  EXPECT_EQ(codes[0], 0x0143);
  EXPECT_EQ(codes[1], 0x0196);
  EXPECT_EQ(codes[2], 0x0234);
  EXPECT_EQ(codes[3], 0) << "the rest of the array is cleared";
  char vin[18];
  ASSERT_EQ(ReadVIN(vin), kOk) << w.LastError();
  EXPECT_STREQ(vin, "1FTFW1ET5DFA12345");
  ASSERT_EQ(ClearCodes(), kOk);
  // For CAN29 this gives "write 6 0x140 : ", the 29-bit flag 0x100 joined with the 0x40 that CAN11
  // also sends; the serial transports send no flags.
  const std::string p = std::string("write ") + t.protocol +
                        (t.can ? (std::string(t.sim) == "CAN29" ? " 0x140" : " 0x40") : " 0x0") + " : ";
  // ReadCodes accounts for the first two writes: it asks for the number of codes with 01 01 before
  // it fetches them with 03.
  EXPECT_EQ(w.sim.Captured("write"),
            (Lines{p + t.header + " 01 01", p + t.header1 + " 03", p + t.header + " 09 02", p + t.header1 + " 04"}));
}

// The transport's name becomes the test's suffix, so it must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Transports, TransportTest, ::testing::ValuesIn(kTransportsTable),
                         [](const auto& info) { return std::string(info.param.sim); });

// Two ECUs answer, after 3 and 6 ms, and each must get its own filter: the ECU's byte ends the
// pattern and stands third in the flow id, as in 18 DA F1 18 with 18 DA 18 F1.
TEST(DetectionTest, AVehicleOnlyOnTwentyNineBitCanIsFoundLastWithFiltersForItsResponders) {
  VehicleWorld w(
      "device dev1 1 1\nvehicle CAN29\n"
      "ecu 10 latency 3\nanswer 01 00 = 41 00 BE 3F B8 13\n"
      "ecu 18 latency 6\nanswer 01 00 = 41 00 80 00 00 00\n");
  ASSERT_EQ(w.Open(), kOk);
  ASSERT_EQ(Connect(0), kOk) << w.LastError();
  EXPECT_EQ(w.sim.Captured("connect"),
            (Lines{"connect 1 0x0 10400", "connect 2 0x0 41666", "connect 3 0x0 10400", "connect 4 0x0 10400",
                   "connect 6 0x0 500000", "connect 6 0x100 500000"}));
  // Six connects less the one that succeeded leave five to be closed.
  EXPECT_EQ(w.sim.Captured("disconnect").size(), 5u) << "every failed attempt closes its channel";
  Lines last = FromLastConnect(w.sim.Capture());
  Lines flow;
  std::copy_if(last.begin(), last.end(), std::back_inserter(flow),
               [](const std::string& l) { return l.rfind("filter FLOW_CONTROL", 0) == 0; });
  EXPECT_EQ(flow, (Lines{"filter FLOW_CONTROL 6 0x140 mask FF FF FF FF pattern 18 DA F1 10 flow 18 DA 10 F1",
                         "filter FLOW_CONTROL 6 0x140 mask FF FF FF FF pattern 18 DA F1 18 flow 18 DA 18 F1"}));
}

// The protocol found must outlive Disconnect. The capture is cleared in between, so the single
// connect seen afterwards belongs to the second attempt alone.
TEST(DetectionTest, AReconnectTriesTheProtocolTheVehicleLastAnsweredOnFirst) {
  VehicleWorld w("device dev1 1 1\nvehicle CAN29\necu 10 latency 3\nanswer 01 00 = 41 00 BE 3F B8 13\n");
  ASSERT_EQ(w.Open(), kOk);
  ASSERT_EQ(Connect(0), kOk) << w.LastError();
  ASSERT_EQ(w.sim.Captured("connect").size(), 6u) << "the first detection tries every transport";
  ASSERT_EQ(Disconnect(), kOk);
  w.sim.ClearCapture();
  ASSERT_EQ(Connect(0), kOk) << w.LastError();
  EXPECT_EQ(w.sim.Captured("connect"), (Lines{"connect 6 0x100 500000"}));
}

TEST(DetectionTest, NoVehicleMeansCheckTheIgnition) {
  VehicleWorld w("device dev1 1 1\nvehicle none\n");
  ASSERT_EQ(w.Open(), kOk);
  EXPECT_EQ(Connect(0), kFailed);
  EXPECT_EQ(w.LastError(), "The vehicle didn't respond. Make sure the ignition is in KOEO or KOER.");
  std::uint8_t count = 4;
  std::uint16_t codes[4];
  // A failed detection leaves the protocol at 0, so the read is refused for that reason and not as
  // a timeout.
  EXPECT_EQ(ReadCodes(codes, &count), kInternal);
  EXPECT_EQ(w.LastError(), "Bad obdprotocol UNDETERMINDED_OBD (0)");
}

TEST(DetectionTest, IsoFourteenTwoThirtyFallsBackOnTheFiveBaudInitialisation) {
  Transport t = kTransportsTable[3];
  VehicleWorld w(VehicleOn(t) + "fault fast_init\n");
  ASSERT_EQ(w.Open(), kOk);
  ASSERT_EQ(Connect(0), kOk) << w.LastError();
  Lines got = FromLastConnect(w.sim.Capture());
  // Guards the two indexes below: entry 0 is the connect, 1 the filter, 2 the fast initialisation
  // and 3 its fallback.
  ASSERT_GE(got.size(), 4u);
  EXPECT_EQ(got[2], "ioctl FAST_INIT C1 33 F1 81");
  EXPECT_EQ(got[3], "ioctl FIVE_BAUD_INIT 33");
}

TEST(DetectionTest, ReadCodesWithoutAProtocolIsRefused) {
  VehicleWorld w("device dev1 1 1\nvehicle none\n");
  ASSERT_EQ(w.Open(), kOk);
  // Unlike Connect(0), this succeeds without a vehicle, which leaves a session that is connected
  // but has no protocol.
  ASSERT_EQ(Connect(OBD_GENERIC), kOk);
  std::uint8_t count = 4;
  std::uint16_t codes[4];
  EXPECT_EQ(ReadCodes(codes, &count), kInternal);
  EXPECT_EQ(w.LastError(), "Bad obdprotocol UNDETERMINDED_OBD (0)");
  // The protocol is still missing here, yet the null pointer is what gets reported: the arguments
  // are checked first.
  EXPECT_EQ(ReadCodes(codes, nullptr), kNullArgument);
  EXPECT_EQ(w.LastError(), "Parameter numcodes was NULL");
  EXPECT_EQ(ReadVIN(nullptr), kNullArgument);
  EXPECT_EQ(w.LastError(), "Parameter numcodes was NULL");
  EXPECT_EQ(ClearCodes(), kInternal);
}

}  // namespace
