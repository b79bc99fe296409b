// Bus modules against the simulated box: the command encoder, identities,
// weather input selection, timed logging and the high-resolution torque
// reading.
#include "DynoFixture.h"
#include "dyno/modules/BusCommand.h"
#include "dyno/modules/Modules.h"

using namespace talmik7;
using namespace talmik7::test;

namespace {

struct EncoderCase {
  int slot;
  bus::Call call;
  Bytes payload;
};

}  // namespace

TEST(BusEncoder, GoldenPayloads) {
  std::uint8_t block[3] = {7, 8, 9};
  const std::vector<EncoderCase> cases = {
      {28, {4}, {1, 3, 0x24}},                              // line 4 off
      {29, {0x1F}, {1, 3, 0x3F}},                           // n keeps its low four bits
      {27, {8}, {1, 3, 0x18, 0}},                           // line test
      {42, {11}, {1, 3, 0xC3, 0, 0}},                       // input word: n keeps three bits
      {41, {1, 0x0201}, {1, 3, 0xB9, 0x01, 0x02}},          // two values
      {46, {9}, {1, 3, 0xE0, 9, 0}},                        // read register 9
      {49, {3, 2}, {1, 3, 0xE3, 3, 2}},                     // register 3 = 2
      {55, {6, 4058}, {1, 3, 0xE9, 6, 0xDA, 0x0F}},         // 16-bit register 6
      {58, {8, 0, 2, block}, {1, 3, 0xEC, 8, 2, 0, 0}},     // read two bytes of memory at 8
      {59, {8, 0, 3, block}, {1, 3, 0xED, 8, 3, 7, 8, 9}},  // write three bytes
      {70, {0x0102}, {1, 3, 0xF8, 2, 1, 0, 0}},             // 16-bit address, low byte first
      {74, {0x1234, 0, 1, block}, {1, 3, 0xFC, 0x34, 0x12, 1, 0}},
      {77, {0x1234, 0x0605}, {1, 3, 0xFF, 0x34, 0x12, 5, 6}},
  };
  for (const auto& c : cases) EXPECT_EQ(bus::Encode(*bus::FormOf(c.slot), 3, c.call), c.payload) << c.slot;
  EXPECT_FALSE(bus::FormOf(25));
  EXPECT_FALSE(bus::FormOf(78));
}

using Modules = DynoTest;

TEST_F(Modules, PacketOnTheWireAndRepliesByTheTable) {
  box.AddModule(1, kDrum, 2);
  box.SetRegister(1, 9, 0xC5);
  box.SetInputWord(1, 3, 0xBEEF);
  box.SetInputLine(1, 5, true);
  Connect();
  box.ClearLog();
  EXPECT_EQ(Slot(1)->ReadRegister(9), 0xC5);
  // "M", address 2 whatever the slot, command 1, length, payload.
  EXPECT_EQ(box.Requests('M').at(0).bytes, (Bytes{'M', 2, 1, 5, 0, 1, 1, 0xE0, 9, 0}));
  EXPECT_EQ(Slot(1)->ReadInputWord(3), 0xBEEF);
  EXPECT_TRUE(Slot(1)->TestLine40(5));
  EXPECT_FALSE(Slot(1)->TestLine40(6));
  // A module that does not answer reads 0 and never hangs the caller.
  box.SetUnanswered('M', true);
  EXPECT_EQ(Slot(1)->ReadInputWord(3), 0);
  EXPECT_EQ(Slot(1)->ReadRegister(9), 0);
}

TEST_F(Modules, IdentityPicksTheClassAndWarnsOnAMismatch) {
  box.SetModuleBytes(1, 2);
  box.SetModuleAnswers(1, {{12, 3}});         // unknown three times
  box.SetModuleAnswers(2, {{2, 1}, {7, 1}});  // Atmo, then Etp
  Connect();
  EXPECT_EQ(box.Requests('Q').size(), 3u + 3u + 2u);  // slot 1 by the holder and the class, slot 2 once each
  EXPECT_NE(dynamic_cast<ModZero*>(slots[1]->held()), nullptr);
  EXPECT_EQ(Slot(1)->GetTypeId(), 0);
  EXPECT_EQ(Slot(1)->GetRevision(), 3);
  auto* atmo = dynamic_cast<Atmo*>(slots[2]->held());
  ASSERT_NE(atmo, nullptr);
  EXPECT_EQ(dynamic_cast<Etp*>(atmo), nullptr);
  ASSERT_EQ(prompt.Prompts().size(), 1u);
  EXPECT_EQ(prompt.Prompts()[0].text, "DLL Error @ID: Atmo");
  EXPECT_EQ(prompt.Prompts()[0].caption, "Quendal Reaserch");
  // Slot 0 is the box: no query for it.
  EXPECT_EQ(slots[0]->GetTypeId(), 0);
}

TEST_F(Modules, ChannelsFollowTheSlotTable) {
  box.AddModule(1, kAtmo, 1);
  box.AddModule(2, kAuxiliary, 1);
  box.AddModule(3, kAfr, 1);
  box.SetQuantity(sim::SimCpuBox::kAux2, 0.5);
  box.SetQuantity(sim::SimCpuBox::kAirFuel, 0.25);
  Connect();
  EXPECT_EQ(cpu->Slot(3).firstAnalog, 5);
  EXPECT_EQ(box.AnalogChannelOf(3, 0), 5);
  EXPECT_EQ(Slot(2)->ReadAnalog(2), 512);
  EXPECT_EQ(Slot(3)->ReadAnalog(0), 256);
  EXPECT_EQ(Slot(2)->ReadAnalog(4), 0);  // outside the module's channels: nothing sent
  EXPECT_EQ(Slot(2)->GetFullScale(1), 1023);
}

TEST_F(Modules, WeatherInputsAreSelectedThroughRegister3OnlyOnChange) {
  box.AddModule(1, kAtmo, 1);
  // Input 0 humidity, 1 pressure, 2 air temperature.
  box.SetScale(sim::SimCpuBox::kHumidity, {-40.0, 140.0});
  box.SetQuantity(sim::SimCpuBox::kHumidity, 25.0);
  box.SetQuantity(sim::SimCpuBox::kPressure, 0.4);
  box.SetQuantity(sim::SimCpuBox::kAirTemperature, 0.8);
  Connect();
  EXPECT_EQ(box.RegisterWrites(1, 3), (Bytes{0}));  // construction selects input 0
  EXPECT_EQ(Slot(1)->ReadAnalog(1), 409);
  EXPECT_EQ(Slot(1)->ReadAnalog(1), 409);
  EXPECT_EQ(Slot(1)->ReadAnalog(2), 818);
  EXPECT_EQ(box.RegisterWrites(1, 3), (Bytes{0, 1, 2}));
  EXPECT_EQ(Slot(1)->ReadAnalog(0), 475);  // (25 + 40) / 140 of 1023
  EXPECT_EQ(Slot(1)->GetAnalogCount(3), 10);
  std::uint16_t burst[10] = {};
  EXPECT_EQ(Slot(1)->ReadAnalogBlock(2, burst, 10), 10u);
  EXPECT_EQ(burst[9], 818);
}

TEST_F(Modules, LoggingRateFollowsTheDivider) {
  box.AddModule(1, kAfr, 1);
  Connect();
  auto* afr = dynamic_cast<Afr*>(slots[1]->held());
  ASSERT_NE(afr, nullptr);
  struct Case {
    std::uint16_t divider;
    double rate;
    std::uint32_t period;
  };
  for (Case c : {Case{61, 10.0, 100}, Case{610, 1.0, 1000}, Case{1, 610.0, 1}}) {
    Slot(1)->EnableAnalog(0, c.divider);
    EXPECT_DOUBLE_EQ(afr->log().rate(), c.rate) << c.divider;
    EXPECT_EQ(afr->log().period(), c.period) << c.divider;
  }
}

TEST_F(Modules, LoggedReadingsLieOnTheLineBetweenReadings) {
  box.AddModule(1, kAfr, 1);
  box.SetScale(sim::SimCpuBox::kAirFuel, {0.0, 20.0});
  box.SetQuantity(sim::SimCpuBox::kAirFuel, 10.0);  // 512 counts
  Connect();
  auto* afr = dynamic_cast<Afr*>(slots[1]->held());
  Slot(1)->EnableAnalog(0, 61);  // 100 ms grid
  Slot(1)->ResetRun();
  Slot(1)->BeginRun();
  box.SetQuantity(sim::SimCpuBox::kAirFuel, 15.0);  // 767 counts
  clock.Advance(250);
  EXPECT_EQ(Slot(1)->ReadAnalog(0), 767);
  // Begin, then the grid points at 100 and 200 ms on the line to the new reading.
  ASSERT_EQ(afr->log().count(), 3);
  EXPECT_EQ(afr->log().readings()[0], 512);
  EXPECT_EQ(afr->log().readings()[1], static_cast<std::uint16_t>(512 + 255 * 100 / 250.0));
  EXPECT_EQ(afr->log().readings()[2], static_cast<std::uint16_t>(512 + 255 * 200 / 250.0));
  Slot(1)->EndRun();
  clock.Advance(1000);
  Slot(1)->ReadAnalog(0);
  EXPECT_EQ(afr->log().count(), 3);  // not running: not logged
  Slot(1)->ResetRun();
  EXPECT_EQ(Slot(1)->GetAnalogCount(0), 0);
}

TEST_F(Modules, LoggingKeeps4096Readings) {
  box.AddModule(1, kTrq, 1);
  Connect();
  Slot(1)->EnableAnalog(0, 1);  // 1 ms grid
  Slot(1)->BeginRun();
  clock.Advance(4100);
  Slot(1)->ReadAnalog(0);
  EXPECT_EQ(Slot(1)->GetAnalogCount(0), 4096);
}

TEST_F(Modules, RevisionZeroReadsNothing) {
  box.AddModule(1, kAfr, 0);
  box.AddModule(2, kAuxiliary, 0);
  box.SetQuantity(sim::SimCpuBox::kAirFuel, 0.5);
  box.SetQuantity(sim::SimCpuBox::kAux0, 0.5);
  Connect();
  box.ClearLog();
  EXPECT_EQ(Slot(1)->ReadAnalog(0), 0);
  EXPECT_EQ(Slot(2)->ReadAnalog(0), 0);
  EXPECT_TRUE(box.Requests('A').empty());
}

TEST_F(Modules, HighResolutionTorqueRetriesWhileBusy) {
  box.AddModule(1, kHrTrq, 2);
  box.SetScale(sim::SimCpuBox::kTorque, {0.0, 200.0});
  box.SetQuantity(sim::SimCpuBox::kTorque, 100.0);
  Connect();
  EXPECT_EQ(Slot(1)->GetFullScale(0), 65535);
  box.SetBusyReads(1, 3);
  EXPECT_EQ(Slot(1)->ReadAnalog(0), 65535);
  box.SetBusyReads(1, 2);
  EXPECT_EQ(Slot(1)->ReadAnalog(0), 32767);
  // Each read is two bytes of memory at 8.
  auto packets = box.BusPackets();
  EXPECT_EQ(packets.back().code, 0xEC);
  EXPECT_EQ(packets.back().args, (Bytes{8, 2, 0, 0}));
}
