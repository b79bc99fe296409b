// The box commands: slot table and channel numbers, enable masks, module
// identity, readings, buffered blocks and bus packets.
#include "CpuFixture.h"
#include "TimeBudget.h"

using namespace talmik7;
using talmik7::test::CpuBoxTest;
using talmik7::test::Stopwatch;
using Bytes = std::vector<std::uint8_t>;

class CpuCommands : public CpuBoxTest {
 protected:
  void SetUp() override {
    box.SetModuleBytes(1, 3);
    cpu = Connect();
    ASSERT_EQ(cpu->Status(), 0);
    // Slot 0 the box (3 bus addresses), slot 1 four timers, slot 2 one analog input.
    cpu->AddSlotChannels(0, 0, 0, 3);
    cpu->AddSlotChannels(1, 0, 4, 0);
    cpu->AddSlotChannels(2, 1, 0, 0);
    box.ClearLog();
  }
  // The bytes of every request with this letter.
  std::vector<Bytes> Sent(char letter) {
    std::vector<Bytes> out;
    for (const auto& r : box.Requests(letter)) out.push_back(r.bytes);
    return out;
  }

  std::unique_ptr<Cpu> cpu;
};

TEST_F(CpuCommands, SlotTableHoldsRunningSumsAndTheHighestSlotAddsNothing) {
  using E = Cpu::SlotEntry;
  EXPECT_EQ(cpu->SlotTable(), (std::vector<E>{{0, 0, 0}, {0, 0, 3}, {0, 4, 3}, {1, 4, 3}}));
  cpu->AddSlotChannels(3, 9, 9, 9);  // the highest slot
  cpu->AddSlotChannels(200, 9, 9, 9);
  EXPECT_EQ(cpu->SlotTable().back(), (E{1, 4, 3}));
  // Sums wrap like the bytes they are.
  cpu->AddSlotChannels(1, 250, 255, 254);
  EXPECT_EQ(cpu->SlotTable()[2], (E{250, 255, 1}));
  EXPECT_EQ(cpu->AnalogChannel(2, 10), 4);
  EXPECT_EQ(cpu->TimerChannel(9, 5), 5);  // past the table: the empty entry
}

TEST_F(CpuCommands, EnableMasksReachTheBoxWithResetAndSkipChannelsFrom16) {
  cpu->EnableTimer(2, 1);    // box timer 5
  cpu->EnableTimer(0, 15);   // box timer 15
  cpu->EnableTimer(2, 12);   // box timer 16: not in the mask
  cpu->EnableAnalog(3, 0);   // box analog 1
  cpu->EnableAnalog(3, 15);  // box analog 16
  cpu->EnableAnalog(0, 255);
  EXPECT_EQ(cpu->TimerEnableMask(), 0x8020);
  EXPECT_EQ(cpu->AnalogEnableMask(), 0x0002);
  cpu->Reset();
  ASSERT_TRUE(box.WaitForRequests(3, 20000));
  EXPECT_EQ(Letters(), "RXx");
  EXPECT_EQ(Sent('X')[0], (Bytes{'X', 0x20, 0x80}));
  EXPECT_EQ(Sent('x')[0], (Bytes{'x', 0x02, 0x00}));
  // Channel 16 can still be read.
  box.SetAnalog(16, {777});
  EXPECT_EQ(cpu->ReadAnalog(3, 15), 777);

  cpu->ClearEnables();
  cpu->Reset();
  ASSERT_TRUE(box.WaitForRequests(7, 20000));
  EXPECT_EQ(box.TimerMask(), 0);
  EXPECT_EQ(box.AnalogMask(), 0);
  cpu->Begin();
  ASSERT_TRUE(box.WaitForRequests(8, 20000));
  EXPECT_TRUE(box.Sampling());
  cpu->End();
  ASSERT_TRUE(box.WaitForRequests(9, 20000));
  EXPECT_FALSE(box.Sampling());
}

TEST_F(CpuCommands, ModuleQueryNeedsBit7) {
  box.SetModule(2, 3, 7);
  EXPECT_EQ(cpu->QueryModule(2, 0x7F), 0);
  EXPECT_EQ(cpu->QueryModule(2, 0), 0);
  EXPECT_EQ(cpu->QueryModule(2, Cpu::kModuleQuery), 0x0703);
  EXPECT_EQ(Sent('Q'), (std::vector<Bytes>{{'Q', 2, 130}}));
  EXPECT_EQ(Letters(), "Q");  // nothing went out for the first two
  box.SetUnanswered('Q', true);
  EXPECT_EQ(cpu->QueryModule(2, Cpu::kModuleQuery), 0);
}

TEST_F(CpuCommands, ReadingsUseTheSlotsBoxChannels) {
  box.SetAnalog(1, {512});
  box.SetAnalogBits(1, 12);
  box.SetAnalogBits(0, 16);
  box.SetAnalogBits(2, 0);
  box.SetAnalogBuffer(1, {5, 6, 7});
  box.SetPeriod(6, 0x12345678);
  box.SetPulseCount(6, 41);
  box.SetTickLength(6, 20);
  box.SetTimerBuffer(6, {1, 2});
  EXPECT_EQ(cpu->ReadAnalog(3, 0), 512);
  EXPECT_EQ(cpu->ReadFullScale(3, 0), 4095);
  EXPECT_EQ(cpu->ReadFullScale(0, 0), 65535);
  EXPECT_EQ(cpu->ReadFullScale(0, 2), 0);
  EXPECT_EQ(cpu->ReadAnalogCount(3, 0), 3);
  EXPECT_EQ(cpu->ReadPeriod(2, 2), 0x12345678u);
  EXPECT_EQ(cpu->ReadPulseCount(2, 2), 41u);
  cpu->ClearPulseCount(2, 2);
  EXPECT_EQ(cpu->ReadPulseCount(2, 2), 0u);
  EXPECT_DOUBLE_EQ(cpu->ReadTickLength(2, 2), 1e-6);
  EXPECT_EQ(cpu->ReadTimerCount(2, 2), 2);
  EXPECT_EQ(Sent('A')[0], (Bytes{'A', 1}));
  EXPECT_EQ(Sent('T')[0], (Bytes{'T', 6}));
  EXPECT_EQ(Sent('o')[0], (Bytes{'o', 6}));
  EXPECT_EQ(Sent('N')[0], (Bytes{'N', 6}));

  box.SetCheckByte(0);
  EXPECT_FALSE(cpu->Check());
  box.SetCheckByte(3);
  EXPECT_TRUE(cpu->Check());
  box.SetClockText("00071231235959");
  std::uint8_t clock[14];
  ASSERT_TRUE(cpu->ReadClock(clock, sizeof clock));
  EXPECT_EQ(std::string(clock, clock + 14), "00071231235959");
}

TEST_F(CpuCommands, MissingRepliesReadAsZeroAndTheLinkStaysInStep) {
  // A channel that answered before reads as 0 too, not as its earlier reply.
  box.SetAnalogBits(1, 12);
  box.SetTickLength(6, 20);
  ASSERT_EQ(cpu->ReadFullScale(3, 0), 4095);
  ASSERT_DOUBLE_EQ(cpu->ReadTickLength(2, 2), 1e-6);
  for (char letter : {'A', 'n', 'g', 'T', 'O', 'N', 'G', 'C', 'Q'}) box.SetUnanswered(letter, true);
  box.SetAnalog(0, {9});
  box.SetPeriod(0, 9);
  EXPECT_EQ(cpu->ReadAnalog(0, 0), 0);
  EXPECT_EQ(cpu->ReadFullScale(0, 0), 0);
  EXPECT_EQ(cpu->ReadAnalogCount(0, 0), 0);
  EXPECT_EQ(cpu->ReadPeriod(0, 0), 0u);
  EXPECT_EQ(cpu->ReadPulseCount(0, 0), 0u);
  EXPECT_EQ(cpu->ReadTickLength(0, 0), 0.0);
  EXPECT_EQ(cpu->ReadTimerCount(0, 0), 0);
  EXPECT_EQ(cpu->ReadFullScale(3, 0), 0);
  EXPECT_EQ(cpu->ReadTickLength(2, 2), 0.0);
  EXPECT_TRUE(cpu->OutOfStep());  // the readings of an update with them are not used
  EXPECT_FALSE(cpu->Check());
  EXPECT_EQ(cpu->Connected(), 1);  // only a resync counts the link as lost
  EXPECT_TRUE(cpu->Ping());

  // A clock that does not come is asked again after a resync, and reported
  // missing; a box that stops answering is lost only once it has been
  // silent for the link's bound.
  box.SetUnanswered('D', true);
  std::uint8_t clock[14];
  EXPECT_FALSE(cpu->ReadClock(clock, sizeof clock));
  EXPECT_EQ(Sent('D').size(), static_cast<std::size_t>(Cpu::kConnectTries));
  EXPECT_EQ(cpu->Connected(), 1);
  box.SetSilent(true);
  EXPECT_FALSE(cpu->ReadClock(clock, sizeof clock));
  while (cpu->Connected() && !cpu->Resync()) {
  }
  EXPECT_EQ(cpu->Connected(), 0);
  EXPECT_TRUE(cpu->LinkLost());
}

TEST_F(CpuCommands, BlocksNeverOverrunTheCallersBuffer) {
  box.SetAnalogBuffer(1, {10, 11, 12, 13, 14, 15, 16, 17});
  box.SetTimerBuffer(4, {100, 101, 102, 103, 104, 105});
  std::uint16_t analog[6] = {};
  analog[5] = 0xBEEF;
  EXPECT_EQ(cpu->ReadAnalogBlock(3, 0, analog, 5), 5u);
  EXPECT_EQ(std::vector<std::uint16_t>(analog, analog + 6), (std::vector<std::uint16_t>{10, 11, 12, 13, 14, 0xBEEF}));
  std::uint32_t periods[3] = {};
  EXPECT_EQ(cpu->ReadTimerBlock(2, 0, periods, 3), 3u);
  EXPECT_EQ(periods[2], 102u);
  EXPECT_EQ(Sent('f')[0], (Bytes{'f', 1}));
  EXPECT_EQ(Sent('F')[0], (Bytes{'F', 4}));
  // The values beyond the buffer were read off the line.
  EXPECT_TRUE(cpu->Ping());

  // A count the box does not keep up with ends one quiet gap after the
  // last value that came, not after the time of every value announced
  // (20000 values would be 400 s at 5 ms a byte)...
  box.SetTimerBuffer(4, {7, 8, 9});
  box.SetReportedCount('G', 4, 20000);
  std::uint32_t more[8] = {};
  Stopwatch watch;
  EXPECT_EQ(cpu->ReadTimerBlock(2, 0, more, 8), 3u);
  EXPECT_EQ(more[2], 9u);
  EXPECT_LT(watch.Ms(), talmik7::test::BudgetMs(1000));
  // ...and a count past what the box can buffer is garbled: the block is
  // not asked for.
  box.SetTimerBuffer(4, {7, 8, 9});
  box.SetReportedCount('G', 4, 61926);
  box.ClearLog();
  EXPECT_EQ(cpu->ReadTimerBlock(2, 0, more, 8), 0u);
  EXPECT_TRUE(Sent('F').empty());

  std::array<std::uint16_t, 10> burst{};
  box.SetAnalog(1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
  cpu->ReadAnalogBurst(3, 0, burst);
  EXPECT_EQ(burst, (std::array<std::uint16_t, 10>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

TEST_F(CpuCommands, BusPacketAddressesAndReplies) {
  std::uint8_t packet[5] = {1, 2, 0xE0, 9, 0};
  box.SetBusHandler([](std::uint8_t, std::uint8_t, const Bytes& payload) {
    Bytes reply = payload;
    if (reply.size() > 4) reply[4] = 0x5A;  // register value
    return reply;
  });
  // Address 0x82 is sent as 2 whatever the slot; other addresses count from
  // the slot's first bus address.
  ASSERT_TRUE(cpu->ModuleCommand(2, 0x82, 1, 5, packet));
  EXPECT_EQ(packet[4], 0x5A);
  ASSERT_TRUE(cpu->ModuleCommand(0, 0x82, 1, 5, packet));
  ASSERT_TRUE(cpu->ModuleCommand(2, 1, 7, 5, packet));
  ASSERT_TRUE(cpu->ModuleCommand(2, 0x9F, 7, 0, nullptr));
  ASSERT_TRUE(box.WaitForRequests(4, 20000));  // the last one has no reply to wait for
  auto sent = Sent('M');
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[0], (Bytes{'M', 2, 1, 5, 0, 1, 2, 0xE0, 9, 0}));
  EXPECT_EQ(sent[1][1], 2);
  EXPECT_EQ(sent[2][1], 4);
  EXPECT_EQ(sent[2][2], 7);
  EXPECT_EQ(sent[3], (Bytes{'M', 0x0F, 7, 0, 0}));

  // A reply that does not come: the packet failed, the line is resynced
  // for the next one, and the box is not lost.
  box.SetUnanswered('M', true);
  EXPECT_FALSE(cpu->ModuleCommand(2, 0x82, 1, 5, packet));
  EXPECT_EQ(cpu->Connected(), 1);
  EXPECT_FALSE(cpu->LineUnsettled());
  box.SetUnanswered('M', false);
  EXPECT_TRUE(cpu->ModuleCommand(2, 0x82, 1, 5, packet));
}

TEST_F(CpuCommands, LateReplyIsClearedByTheResync) {
  // A reply that comes after its read gave up is left on the line; the
  // resync's purge drops it before pinging.
  box.SetReplyDelay(80);
  EXPECT_EQ(cpu->ReadAnalog(0, 0), 0);
  box.SetReplyDelay(0);
  ASSERT_TRUE(box.WaitForUnread(2, 20000));  // the late reply has arrived
  EXPECT_TRUE(cpu->Resync());
  box.SetAnalog(0, {321});
  EXPECT_EQ(cpu->ReadAnalog(0, 0), 321);
}
