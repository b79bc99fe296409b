// The motorcycle engine module's link against the simulated interface
// module and engine computer behind the HID backend.
#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

#include "SimHarleyModule.h"
#include "TempDir.h"
#include "TimeBudget.h"
#include "acquisition/hid/HidFixture.h"
#include "harley/HarleyPacket.h"
#include "harley/HarleyScanner.h"

namespace talmik7::harley {
namespace {

using sim::SimHarleyModule;
using Clock = std::chrono::steady_clock;
constexpr float kInf = std::numeric_limits<float>::infinity();
// Given as bit patterns so that the expected values use exactly the table's floats. They are about
// 0.1076 and 3.2604, so a raw 100 becomes about 14.02.
const float kMapScale = std::bit_cast<float>(0x3DDC5F98u);
const float kMapOffset = std::bit_cast<float>(0x4050AA03u);

// Every test gets one simulated module, already on the backend, and an empty folder. The test
// keeps its own pointer to the module to change its state and to look at what was sent to it.
class HarleyLink : public test::HidFixture {
 protected:
  HarleyLink() : module(std::make_shared<SimHarleyModule>()) { backend.Add(module); }
  // A scanner whose choice is every available parameter.
  std::unique_ptr<HarleyScanner> OpenScanner() {
    // The folder holds no selection file, so the choice has to be made in the table itself.
    auto scanner = std::make_unique<HarleyScanner>(dir.File(kSelectionFileName));
    scanner->Parameters().SetAllSelected(true);
    // EXPECT and not ASSERT, because an ASSERT returns without a value and cannot be used in a
    // function that returns a scanner.
    EXPECT_EQ(scanner->GetDeviceCount(), 1);
    EXPECT_EQ(scanner->Open(scanner->GetDevicePath(0)), 0);
    return scanner;
  }
  // Updates until the condition holds (bounded).
  static bool UpdateUntil(HarleyScanner& s, const std::function<bool()>& done) {
    // Polls from the test's own thread, without StartThread, so sending and decoding happen inside
    // the UpdateDevice calls. The condition is tested first: if it already holds, no update is
    // made.
    const auto until = Clock::now() + std::chrono::seconds(3);
    while (!done()) {
      if (Clock::now() > until) return false;
      s.UpdateDevice();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }
  // Counts the frames the module received that begin with these bytes. The length is compared
  // first, so that a shorter frame is not read past its end.
  std::size_t FramesStartingWith(std::initializer_list<std::uint8_t> head) const {
    std::size_t n = 0;
    for (const auto& f : module->Frames())
      if (f.size() >= head.size() && std::equal(head.begin(), head.end(), f.begin())) ++n;
    return n;
  }

  test::TempDir dir;
  std::shared_ptr<SimHarleyModule> module;
};

TEST_F(HarleyLink, OpensTheNewerModuleFirstAndStartsIt) {
  // A second module is present, yet OpenScanner still expects a device count of 1, and the path at
  // index 1 is empty: just the preferred module is offered.
  backend.Add(std::make_shared<SimHarleyModule>("/dev/hidraw-sim-old", 0x0102));
  auto scanner = OpenScanner();
  EXPECT_EQ(scanner->GetDevicePath(0), module->Path());
  EXPECT_EQ(scanner->GetDevicePath(1), "");
  EXPECT_TRUE(scanner->IsConnected());
  ASSERT_GE(module->Commands().size(), 2u);
  EXPECT_EQ(module->Commands()[0], kCmdStart);
  // The first frame is the probe to the engine computer. Its answer is what TakeProbeAnswered
  // reports in the decoding test below.
  EXPECT_EQ(module->Frames().at(0), HarleyPacket::Frame(std::vector<std::uint8_t>{0x8C, 0x10, 0xF1, 0x20}));
  scanner->Close();
  // Close has to send the stop command as the last thing the module hears.
  EXPECT_EQ(module->Commands().back(), kCmdStop);
  EXPECT_FALSE(scanner->IsConnected());
}

TEST_F(HarleyLink, PolledPacketsBecomeParameterValues) {
  auto scanner = OpenScanner();
  HarleyPIDS& table = scanner->Parameters();
  // The base pressure is set by hand, before the polls, because MRP is MAP minus this value: about
  // 14.02 - 1.5 = 12.52.
  table.SetValue(1.5f, kPidBmp, false);
  ASSERT_TRUE(UpdateUntil(*scanner, [&] { return table.GetValue(kPidAfr) > 13.0f; }));
  EXPECT_FLOAT_EQ(table.GetValue(0), 85.0f);
  EXPECT_FLOAT_EQ(table.GetValue(1), 13.0f);
  EXPECT_FLOAT_EQ(table.GetValue(kPidMap), 100 * kMapScale + kMapOffset);
  EXPECT_FLOAT_EQ(table.GetValue(kPidMrp), 100 * kMapScale + kMapOffset - 1.5f);
  EXPECT_FLOAT_EQ(table.GetValue(kPidRpm), 3.0f);
  EXPECT_FLOAT_EQ(table.GetValue(kPidAfr), 13.5f);
  EXPECT_FLOAT_EQ(table.GetValue(8), 8.0f);
  EXPECT_GT(FramesStartingWith({0xCC, 0x10, 0xF1, 0x2A, 0x01, 0x11}), 0u);
}

TEST_F(HarleyLink, DecodesEachKindOfFrame) {
  // No device is opened: the frames go straight to ProcessPacket. The last byte of each stands in
  // the CRC's place and is 0, since the CRC is not looked at on this path.
  HarleyScanner scanner(dir.File(kSelectionFileName));
  HarleyPIDS& table = scanner.Parameters();
  struct Case {
    const char* what;
    std::vector<std::uint8_t> frame;
    std::int32_t id;
    float value;
  };
  // The cases share one table and their order matters. A frame that has to be ignored is expected
  // to leave the value set by an earlier case, such as 14.7 after the short answer. Examples:
  // 0x2EE1 is 12001, a quarter of it cut to 3000 reads 3.0; a raw 40 reads 25 degrees; a raw 250
  // reads 5.0 volts.
  const Case cases[] = {
      {"engine speed broadcast", {0x28, 0x1B, 0x10, 0x02, 0x2E, 0xE1, 0}, kPidRpm, 3.0f},  // 12001 quarters: 3000 RPM
      {"speed broadcast", {0x28, 0x29, 0x10, 0x02, 0x52, 0x08, 0}, kPidSpeed, 100.0f},     // 21000 / 210
      {"milage broadcast", {0x28, 0x69, 0x10, 0x01, 0x00, 0x2A, 0}, kPidMilage, 42.0f},
      {"broadcast with another mark", {0x28, 0x1B, 0x10, 0x03, 0x10, 0x00, 0}, kPidRpm, 3.0f},
      {"packet 0x12: temperature", {0xCC, 0xF1, 0x10, 0x6A, 0x12, 40, 0, 0, 0, 0, 250, 0}, 0, 25.0f},
      {"packet 0x12: TPS volt", {0xCC, 0xF1, 0x10, 0x6A, 0x12, 40, 0, 0, 0, 0, 250, 0}, 4, 5.0f},
      {"packet 0x13: rear advance", {0xCC, 0xF1, 0x10, 0x6A, 0x13, 0, 60, 0, 0, 0, 0, 0}, 6, 30.0f},
      {"packet 0x15: air/fuel", {0xCC, 0xF1, 0x10, 0x6A, 0x15, 147, 0, 0, 0, 0, 0, 0}, kPidAfr, 14.7f},
      {"a packet answer too short", {0xCC, 0xF1, 0x10, 0x6A, 0x15, 120, 0}, kPidAfr, 14.7f},
      {"to another tester", {0xCC, 0xF0, 0x10, 0x6A, 0x15, 120, 0, 0, 0, 0, 0, 0}, kPidAfr, 14.7f},
      {"too short to be a frame", {0x28, 0x1B}, kPidRpm, 3.0f},
  };
  for (const Case& c : cases) {
    scanner.ProcessPacket(c.frame);
    EXPECT_NEAR(table.GetValue(c.id), c.value, 1e-5) << c.what;
  }
  // Packet 0x11 with D4 = 100 and no base pressure: MRP equals MAP.
  table.SetValue(0.0f, kPidBmp, false);
  scanner.ProcessPacket(std::vector<std::uint8_t>{0xCC, 0xF1, 0x10, 0x6A, 0x11, 0, 0, 0, 0, 100, 0, 0});
  EXPECT_FLOAT_EQ(table.GetValue(kPidMap), 100 * kMapScale + kMapOffset);
  EXPECT_FLOAT_EQ(table.GetValue(kPidMrp), table.GetValue(kPidMap));
  // The flag is set by the engine computer's reply to the probe, even though 0x7F marks a refusal:
  // any reply proves that it is there. Reading the flag clears it, hence true once and then false.
  EXPECT_FALSE(scanner.TakeProbeAnswered());
  scanner.ProcessPacket(std::vector<std::uint8_t>{0x8C, 0xF1, 0x10, 0x7F, 0x20, 0x8F, 0});
  EXPECT_TRUE(scanner.TakeProbeAnswered());
  EXPECT_FALSE(scanner.TakeProbeAnswered());
}

TEST_F(HarleyLink, FramesWithABadCrcOrChecksumAreNotCountedOrDecoded) {
  // One fault at a time. Both flags are written in each pass because the module keeps its state
  // from the pass before.
  for (bool crc : {true, false}) {
    module->Set([&](SimHarleyModule::State& s) {
      s.badCrc = crc;
      s.badChecksum = !crc;
    });
    auto scanner = OpenScanner();
    scanner->UpdateDevice();
    // Waits until the six answers to the first poll have arrived, so that the next update takes
    // them together. They are counted as taken, but none as good, and the air/fuel ratio stays at
    // 0.
    ASSERT_TRUE(WaitFor([&] { return scanner->QueuedCount() >= 6; }));
    scanner->UpdateDevice();
    EXPECT_EQ(scanner->Queued(), 6u);
    EXPECT_EQ(scanner->GoodFrames(), 0u);
    EXPECT_FLOAT_EQ(scanner->Parameters().GetValue(kPidAfr), 0.0f);
  }
}

TEST_F(HarleyLink, ABusyModuleIsSentNothing) {
  module->Set([](SimHarleyModule::State& s) { s.busy = true; });
  auto scanner = OpenScanner();
  scanner->UpdateDevice();  // the first poll
  // Seven packets: six answers and the busy status behind them.
  ASSERT_TRUE(WaitFor([&] { return scanner->QueuedCount() >= 7; }));
  const std::size_t polls = FramesStartingWith({0xCC});
  scanner->UpdateDevice();  // takes the answers, the busy status last
  EXPECT_TRUE(scanner->Busy());
  // The status packet is taken with the others but is not counted as a good frame.
  EXPECT_EQ(scanner->GoodFrames(), 6u);
  EXPECT_EQ(FramesStartingWith({0xCC}), polls);
  // With nothing in the queue the busy mark is dropped, and the same update sends the next poll,
  // one frame more than before.
  scanner->UpdateDevice();  // an empty queue clears it
  EXPECT_FALSE(scanner->Busy());
  EXPECT_EQ(FramesStartingWith({0xCC}), polls + 1);
}

TEST_F(HarleyLink, ReadsAndClearsTheTroubleCodesOfBothModules) {
  module->Set([](SimHarleyModule::State& s) {
    const char* id = "HD-ECM2007\0\0";
    for (std::size_t i = 0; i < 12; ++i) s.identification[i] = static_cast<std::uint8_t>(id[i]);
    // Entries 2 and 3 are the historic and current TSSM lists; the ECM lists keep the module's own
    // defaults. 0x9234 reads as B1234 and 0xC100 as U0100.
    s.codes[2] = {0xC100};
    s.codes[3] = {0x9234, 0xC100};
  });
  auto scanner = OpenScanner();
  // Operations are carried out by the polling thread. RequestOperation just asks for one, so the
  // thread has to run first, and the return to kOpNone is the sign that the work is over, whether
  // it succeeded or failed.
  ASSERT_EQ(scanner->StartThread(), 0);
  scanner->RequestOperation(kOpRead);
  ASSERT_TRUE(WaitFor([&] { return scanner->Operation() == kOpNone; }));
  EXPECT_FALSE(scanner->Failed());
  EXPECT_EQ(scanner->Progress(), 100);
  DiagTroubleCode& store = scanner->Store();
  EXPECT_EQ(store.GetInfo(0), "HD-ECM2007");
  EXPECT_EQ(*store.GetList(kHistoricEcm), std::vector<std::string>{"P0112 - Unknown Trouble Code"});
  EXPECT_EQ(store.GetList(kCurrentEcm)->size(), 2u);
  EXPECT_EQ(store.GetList(kCurrentEcm)->at(0), "C0123 - Unknown Trouble Code");
  EXPECT_EQ(*store.GetList(kHistoricTssm), std::vector<std::string>{"U0100 - Unknown Trouble Code"});
  EXPECT_EQ(store.GetList(kCurrentTssm)->size(), 2u);
  // An answered request goes out once. The next test shows the repeats when no answer comes.
  EXPECT_EQ(FramesStartingWith({0xAC, 0x40, 0xF1, 0x19, 0x02}), 1u);

  scanner->RequestOperation(kOpClear);
  ASSERT_TRUE(WaitFor([&] { return scanner->Operation() == kOpNone; }));
  EXPECT_FALSE(scanner->Failed());
  EXPECT_TRUE(store.cleared.load());
  EXPECT_EQ(module->Cleared(), 1);
  // Live values come again once the exchange is over.
  scanner->Parameters().SetValue(0.0f, kPidAfr, false);
  // The value was just set to 0, so a reading above 13 has to come from a packet received after
  // the clear.
  EXPECT_TRUE(WaitFor([&] { return scanner->Parameters().GetValue(kPidAfr) > 13.0f; }));
}

TEST_F(HarleyLink, AnUnansweredRequestIsSentFourTimesThenFails) {
  module->Set([](SimHarleyModule::State& s) { s.ecmSilent = true; });
  auto scanner = OpenScanner();
  ASSERT_EQ(scanner->StartThread(), 0);
  const auto start = Clock::now();
  scanner->RequestOperation(kOpRead);
  // Waits for the failure and not for kOpNone, so that the time measured covers all four attempts.
  ASSERT_TRUE(WaitFor([&] { return scanner->Failed(); }));
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  EXPECT_EQ(FramesStartingWith({0xAC, 0x10, 0xF1, 0x3C, 0x01}), 4u);
  EXPECT_EQ(scanner->RequestState(), kStateFailed);
  // The lower bound proves that the scanner really waits for an answer between attempts instead of
  // sending the four at once.
  EXPECT_GT(took, 1500);
  EXPECT_LT(took, talmik7::test::BudgetMs(4000));  // about two seconds
  // The failure can be seen a moment before the operation is reset, hence a wait and not a direct
  // check.
  EXPECT_TRUE(WaitFor([&] { return scanner->Operation() == kOpNone; }));
}

TEST_F(HarleyLink, RecordsOnlyInsideTheRunAndGapsWhenUnplugged) {
  auto scanner = OpenScanner();
  scanner->Parameters().SetAllSelected(false);
  scanner->Parameters().SetSelected(kPidRpm, true);
  scanner->Parameters().SetSelected(kPidAfr, true);
  // A run needs the polling thread. The refused BeginRun leaves no run open, so the EndRun after
  // it reports kNoRun.
  EXPECT_EQ(scanner->BeginRun(), kNotPolling);
  EXPECT_EQ(scanner->EndRun(), kNoRun);
  ASSERT_EQ(scanner->StartThread(), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // polls before the run are not kept
  EXPECT_TRUE(scanner->GetSamples(kPidRpm).empty());
  ASSERT_EQ(scanner->BeginRun(), 0);
  ASSERT_TRUE(WaitFor([&] { return scanner->GetSamples(kPidRpm).size() >= 4; }));
  module->Unplug();
  // The thread gives up by itself after the loss, but the run stays open: EndRun still succeeds
  // and the samples can be read afterwards.
  ASSERT_TRUE(WaitFor([&] { return !scanner->ThreadRunning(); }));
  ASSERT_EQ(scanner->EndRun(), 0);
  for (std::uint16_t id : {std::uint16_t(kPidRpm), std::uint16_t(kPidAfr)}) {
    const std::vector<HarleySample> samples = scanner->GetSamples(id);
    // Four samples from before the loss and six gaps make ten.
    ASSERT_GE(samples.size(), 10u);
    // Every sample before the loss kept; from the six failed updates to the
    // run's end the parameter reads no value.
    std::size_t good = 0;
    while (good < samples.size() && !std::isinf(samples[good].value)) ++good;
    EXPECT_GE(good, 4u) << id;
    EXPECT_GE(samples.size() - good, 6u) << id;
    // Once the gaps begin no value may come back, so a stale reading repeated after the loss would
    // fail here.
    for (std::size_t i = good; i < samples.size(); ++i) EXPECT_TRUE(std::isinf(samples[i].value)) << id << " " << i;
    // Times may be equal but may not go back.
    for (std::size_t i = 1; i < samples.size(); ++i) EXPECT_GE(samples[i].ms, samples[i - 1].ms);
  }
  EXPECT_TRUE(scanner->GetSamples(0).empty());  // not logged
}

}  // namespace
}  // namespace talmik7::harley
