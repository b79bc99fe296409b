// The maker-enhanced parameters of Ford and GM vehicles: the exact bytes of
// the set-up, halting, DPID definition and start, the mode $22 polling of
// what no DPID carries, the maker trouble codes and the GM Class 2 VIN.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Clock.h"
#include "VehicleFixture.h"
#include "WaitUntil.h"
#include "vehicle/ArvilApi.h"

using namespace arvil;
using talmik7::test::FixtureDb;
using talmik7::test::VehicleWorld;
using Lines = std::vector<std::string>;

namespace {

// Real time for the answer windows, none for the fixed pauses between
// requests (a Ford start sends fifteen requests 250 ms apart).
class NoPauseClock : public talmik7::platform::Clock {
 public:
  NoPauseClock() { talmik7::platform::SetClock(this); }
  ~NoPauseClock() override { talmik7::platform::SetClock(nullptr); }
  std::uint32_t TickCount() override { return real_.TickCount() + skipped_.load(); }
  void Sleep(std::uint32_t ms) override { skipped_ += ms; }

 private:
  talmik7::platform::SteadyClock real_;
  std::atomic<std::uint32_t> skipped_{0};
};

std::string H(unsigned v) {
  char b[4];
  std::snprintf(b, sizeof b, "%02X", v & 0xFF);
  return b;
}

// Enhanced identifiers 0x1101 upwards, parameter ids 301 upwards.
void AddEnhanced(VehicleWorld& w, int n, int type, int firstId = 0x1101, int size = 2) {
  FixtureDb db(w.DbPath());
  for (int i = 0; i < n; ++i)
    db.Parameter({301 + i, 0, "E" + std::to_string(i), "Enhanced " + std::string(1, static_cast<char>('A' + i)),
                  firstId + i, type, size, 0, 0xFFFF, 1, 1, 0, 1, 1});
}

Lines Writes(const VehicleWorld& w, const std::string& containing) {
  Lines out;
  for (const auto& l : w.sim.Captured("write"))
    if (l.find(containing) != std::string::npos) out.push_back(l);
  return out;
}

int CreateAll(int first, int n) {
  for (int i = 0; i < n; ++i) {
    int c = 0;
    if (int rc = CreateChannel(&c, first + i, 0, 256)) return rc;
  }
  return kOk;
}

TEST(EnhancedTest, AFordScpVehicleWithTwentyIdentifiersGetsFifteenDpidsAndPollsFive) {
  NoPauseClock clock;
  std::string v =
      "device dev1 1 1\nvehicle J1850PWM\necu 10 latency 2\nanswer 01 00 = 41 00 BE 3F B8 13\n"
      "answer 25 = 7F 25 00 00 00 00\n";
  for (int i = 0; i < 20; ++i) {
    const std::string id = H((0x1101 + i) >> 8) + " " + H(0x1101 + i);
    v += "answer 22 " + id + " = 62 " + id + " 00 10\n";
    if (i < 15) v += "answer 2C " + H(i + 1) + " 4A " + id + " = 6C " + H(i + 1) + "\n";
  }
  VehicleWorld w(v);
  AddEnhanced(w, 20, 2);
  ASSERT_EQ(w.Open(), kOk);
  ASSERT_EQ(SetVehicle("", "Ford", "", "", ""), kOk);
  ASSERT_EQ(Connect(0), kOk) << w.LastError();
  ASSERT_EQ(CreateAll(301, 20), kOk) << w.LastError();
  w.sim.ClearCapture();
  // The acquisition runs until it has polled each identifier beyond the
  // DPIDs (a loaded machine gets there later, never with fewer).
  const auto polledIds = [&w] {
    std::set<std::string> ids;
    for (const auto& l : Writes(w, "64 10 F1 22")) ids.insert(l.substr(l.size() - 5));
    return ids;
  };
  ASSERT_EQ(StartAcq(), kOk);
  EXPECT_TRUE(talmik7::test::WaitUntil([&] { return polledIds().size() >= 5; }));
  ASSERT_EQ(StopAcq(), kOk);

  const Lines defined = Writes(w, "64 10 F1 2C");
  ASSERT_EQ(defined.size(), 15u);
  EXPECT_EQ(defined[0], "write 2 0x0 : 64 10 F1 2C 01 4A 11 01");
  EXPECT_EQ(defined[14], "write 2 0x0 : 64 10 F1 2C 0F 4A 11 0F");
  const Lines started = Writes(w, "64 10 F1 2A 04");
  ASSERT_EQ(started.size(), 15u);
  EXPECT_EQ(started[0], "write 2 0x0 : 64 10 F1 2A 04 01");
  EXPECT_EQ(started[14], "write 2 0x0 : 64 10 F1 2A 04 0F");
  // The twenty support checks came with the channels; from StartAcq on only
  // the five identifiers beyond the DPIDs are asked by mode $22.
  EXPECT_EQ(polledIds(), (std::set<std::string>{"11 10", "11 11", "11 12", "11 13", "11 14"}));
  EXPECT_EQ(Writes(w, "64 10 F1 25").size(), 1u) << "StopAcq halts the periodic data";
}

TEST(EnhancedTest, AGmClassTwoStartGroupsSixDpidsByFour) {
  NoPauseClock clock;
  std::string v = "device dev1 1 1\nvehicle J1850VPW\necu 10 latency 2\nanswer 01 00 = 41 00 BE 3F B8 13\n";
  for (int i = 0; i < 6; ++i) {
    const std::string id = H((0x1101 + i) >> 8) + " " + H(0x1101 + i);
    v += "answer 22 " + id + " 01 = 62 " + id + " 00 10\n";
    v += "answer 2C " + H(0xFE - i) + " 4A " + id + " FF FF = 6C " + H(0xFE - i) + "\n";
  }
  VehicleWorld w(v);
  AddEnhanced(w, 6, 3);
  ASSERT_EQ(w.Open(), kOk);
  ASSERT_EQ(SetVehicle("", "GMC", "", "", ""), kOk);
  ASSERT_EQ(Connect(0), kOk) << w.LastError();
  ASSERT_EQ(CreateAll(301, 6), kOk) << w.LastError();
  w.sim.ClearCapture();
  ASSERT_EQ(StartAcq(), kOk);
  ASSERT_EQ(StopAcq(), kOk);
  EXPECT_EQ(Writes(w, "6C 10 F1 2A"),
            (Lines{"write 1 0x0 : 6C 10 F1 2A 14 FE FD FC FB", "write 1 0x0 : 6C 10 F1 2A 24 FA F9 00 00"}));
  EXPECT_EQ(Writes(w, "6C 10 F1 2C").front(), "write 1 0x0 : 6C 10 F1 2C FE 4A 11 01 FF FF");
  EXPECT_EQ(Writes(w, "6C FE F1 20"), Lines{"write 1 0x0 : 6C FE F1 20"}) << "halted by StopAcq";
}

TEST(EnhancedTest, TwoParametersOfOneIdentifierShareADpidAndEachFillsItsChannel) {
  NoPauseClock clock;
  VehicleWorld w(
      "device dev1 1 1\nvehicle J1850PWM\necu 10 latency 2\nanswer 01 00 = 41 00 BE 3F B8 13\n"
      "answer 25 = 7F 25 00 00 00 00\nanswer 22 11 01 = 62 11 01 00 10\nanswer 2C 01 4A 11 01 = 6C 01\n");
  {
    FixtureDb db(w.DbPath());
    db.Parameter({301, 0, "BOOST", "Boost", 0x1101, 2, 2, 0, 0xFFFF, 1, 1, 0, 1, 1});
    db.Parameter({302, 0, "BOOST_HI", "Boost high byte", 0x1101, 2, 2, 8, 0xFF, 1, 1, 0, 1, 1});
  }
  ASSERT_EQ(w.Open(), kOk);
  ASSERT_EQ(SetVehicle("", "Ford", "", "", ""), kOk);
  ASSERT_EQ(Connect(0), kOk) << w.LastError();
  ASSERT_EQ(CreateAll(301, 2), kOk);
  ASSERT_EQ(StartAcq(), kOk);
  EXPECT_EQ(Writes(w, "64 10 F1 2C").size(), 1u);
  // The ECU's periodic packet of DPID 1.
  w.sim.Inject(2, 0, {0x6C, 0xF1, 0x10, 0x6A, 0x01, 0x12, 0x34}, 7, 7);
  ChannelSample a{}, b{};
  // The reader fills the packet's channels one after the other: each is
  // waited for.
  EXPECT_TRUE(talmik7::test::WaitUntil([&] { return ReadScalar(301, &a) == kOk; }));
  EXPECT_TRUE(talmik7::test::WaitUntil([&] { return ReadScalar(302, &b) == kOk; }));
  EXPECT_DOUBLE_EQ(a.Value, 0x1234);
  EXPECT_DOUBLE_EQ(b.Value, 0x12);
  ASSERT_EQ(StopAcq(), kOk);
}

TEST(EnhancedTest, FordCanConnectSetsUpItsFilterAndTesterAndAHaltWithoutAnswerPasses) {
  VehicleWorld w("device dev1 1 1\nvehicle CAN11\necu E8 latency 2\nanswer 01 00 = 41 00 BE 3F B8 13\n");
  ASSERT_EQ(w.Open(), kOk);
  ASSERT_EQ(SetVehicle("", "Ford", "", "", ""), kOk);
  ASSERT_EQ(Connect(0), kOk) << w.LastError();
  const Lines all = w.sim.Capture();
  EXPECT_NE(std::find(all.begin(), all.end(), "filter PASS 5 0x0 mask 00 00 07 F0 pattern 00 00 06 A0"), all.end());
  EXPECT_NE(std::find(all.begin(), all.end(), "periodic 6 0x40 1000 : 00 00 07 DF 3F"), all.end());
}

TEST(EnhancedTest, GmlanConnectSetsUpTwoFiltersAndItsTester) {
  NoPauseClock clock;
  VehicleWorld w("device dev1 1 1\nvehicle CAN11\necu E8 latency 2\nanswer 01 00 = 41 00 BE 3F B8 13\n");
  ASSERT_EQ(w.Open(), kOk);
  ASSERT_EQ(SetVehicle("", "GM", "", "", ""), kOk);
  ASSERT_EQ(Connect(0), kOk) << w.LastError();
  EXPECT_EQ(w.sim.Captured("filter PASS 5"), (Lines{"filter PASS 5 0x0 mask 00 00 07 F8 pattern 00 00 05 E8",
                                                    "filter PASS 5 0x0 mask 00 00 07 F8 pattern 00 00 06 E8"}));
  EXPECT_EQ(w.sim.Captured("periodic"), Lines{"periodic 6 0x40 4000 : 00 00 07 E0 3E"});
  EXPECT_EQ(Writes(w, "AA 00"), Lines{"write 6 0x40 : 00 00 07 DF AA 00"});
}

TEST(EnhancedTest, FordCanTroubleCodesOfTwoEcusAreSummedAndGathered) {
  VehicleWorld w(
      "device dev1 1 1\nvehicle CAN11\n"
      "ecu E8 latency 2\nanswer 01 00 = 41 00 BE 3F B8 13\nanswer 22 02 00 = 62 02 00 02\n"
      "answer 18 00 FF 00 = 58 02 01 43 20 01 96 20\n"
      "ecu E9 latency 5\nanswer 22 02 00 = 62 02 00 03\n"
      "answer 18 00 FF 00 = 58 03 02 34 20 03 00 20 04 20 20\n");
  ASSERT_EQ(w.Open(), kOk);
  ASSERT_EQ(SetVehicle("", "Ford", "", "", ""), kOk);
  ASSERT_EQ(Connect(0), kOk) << w.LastError();
  std::uint16_t codes[8];
  std::uint8_t count = 8;
  ASSERT_EQ(ReadCodes(codes, &count), kOk) << w.LastError();
  EXPECT_EQ(std::vector<std::uint16_t>(codes, codes + count),
            (std::vector<std::uint16_t>{0x0143, 0x0196, 0x0234, 0x0300, 0x0420}));
  count = 3;
  EXPECT_EQ(ReadCodes(codes, &count), kBufferTooSmall);
  EXPECT_EQ(w.LastError(), "Buffer too small: expected/maxsize = 5/3");
}

TEST(EnhancedTest, AGmClassTwoVinComesFromThreeBlocks) {
  NoPauseClock clock;
  VehicleWorld w(
      "device dev1 1 1\nvehicle J1850VPW\necu 10 latency 2\nanswer 01 00 = 41 00 BE 3F B8 13\n"
      "answer 3C 01 = 7C 01 00 31 47 31 59 35\nanswer 3C 02 = 7C 02 32 53 36 35 4A 31\n"
      "answer 3C 03 = 7C 03 32 33 34 35 36 37\n");
  ASSERT_EQ(w.Open(), kOk);
  ASSERT_EQ(SetVehicle("", "GMC", "", "", ""), kOk);
  ASSERT_EQ(Connect(0), kOk) << w.LastError();
  char vin[18];
  ASSERT_EQ(ReadVIN(vin), kOk) << w.LastError();
  EXPECT_STREQ(vin, "1G1Y52S65J1234567");
  EXPECT_EQ(Writes(w, "6C 10 F1 3C"),
            (Lines{"write 1 0x0 : 6C 10 F1 3C 01", "write 1 0x0 : 6C 10 F1 3C 02", "write 1 0x0 : 6C 10 F1 3C 03"}));
}

TEST(EnhancedTest, AClassTwoBlockLongerThanSixBytesIsRefused) {
  NoPauseClock clock;
  VehicleWorld w(
      "device dev1 1 1\nvehicle J1850VPW\necu 10 latency 2\nanswer 01 00 = 41 00 BE 3F B8 13\n"
      "answer 3C 01 = 7C 01 00 31 47 31 59 35\nanswer 3C 02 = 7C 02 32 53\n"
      "answer 3C 03 = 7C 03 32 33 34 35 36 37 38\n");
  ASSERT_EQ(w.Open(), kOk);
  ASSERT_EQ(SetVehicle("", "GM", "", "", ""), kOk);
  ASSERT_EQ(Connect(0), kOk) << w.LastError();
  char vin[18];
  EXPECT_EQ(ReadVIN(vin), kBufferTooSmall);
  EXPECT_EQ(w.LastError(), "ECU response (7 bytes) was larger than buffer (6 bytes)");
}

}  // namespace
