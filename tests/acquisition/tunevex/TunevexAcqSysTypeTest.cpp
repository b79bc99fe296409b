// The tuning-module acquisition types: connecting to the simulated module,
// the channels they make, the even spacing of the samples and the float
// blocks they write into the run file.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

#include "ByteIO.h"
#include "SimTunevex3Usb.h"
#include "SimTunevexBMW.h"
#include "TempDir.h"
#include "TestApplication.h"
#include "acquisition/framework/LostDeviceRun.h"
#include "acquisition/hid/HidFixture.h"
#include "dyno/Cpu.h"
#include "framework/AcqSystemFactory.h"
#include "framework/AcqSystemList.h"
#include "framework/ConnectingPopup.h"
#include "tunevex/FormTunevexIIIUsbConfig.h"
#include "tunevex/TunevexAcqSysType.h"

namespace talmik7 {
namespace {

using sim::SimTunevex3Usb;
using tunevex::TunevexSample;
// Plus infinity marks a point without a value. Two infinities of the same sign compare equal in
// EXPECT_FLOAT_EQ, so the expected lists can hold it beside real numbers.
constexpr float kNoData = std::numeric_limits<float>::infinity();

// Each pair is a tick in milliseconds and a value. The ticks must be in rising order, though two
// may be equal, as in the second case below.
std::vector<TunevexSample> Samples(std::int16_t type, std::vector<std::pair<std::uint32_t, float>> points) {
  std::vector<TunevexSample> out;
  for (auto [tick, value] : points) out.push_back(TunevexSample{type, tick, value});
  return out;
}

// Point i stands at tick i x step, counted from 0 and not from the first sample. In the first case
// the step is 5, so indices 0 to 2 are ticks 0, 5 and 10 and have no value. Index 3 is tick 15,
// halfway between 1 and 3, which gives 2. The point on the first sample itself is still without a
// value. In the third case the gap from 10 to 20 starts without a value, so even the point on the
// sample at 20 has none.
TEST(TunevexResample, SamplesArePutOnTheSmallestHalfGap) {
  const struct {
    const char* what;
    std::vector<TunevexSample> samples;
    double perSecond;
    std::vector<float> points;
  } cases[] = {
      {"10 ms apart: step 5 ms, 200 per second; up to the first sample no data",
       Samples(1, {{10, 1.0f}, {20, 3.0f}, {30, 5.0f}}),
       200.0,
       {kNoData, kNoData, kNoData, 2.0f, 3.0f, 4.0f, 5.0f}},
      {"gaps of 0 and 1 ms keep one point a second",
       Samples(1, {{0, 1.0f}, {1, 2.0f}, {1, 3.0f}, {2, 4.0f}}),
       1.0,
       {kNoData}},
      {"a gap without a value stays without one",
       Samples(1, {{0, 1.0f}, {10, kNoData}, {20, 3.0f}}),
       200.0,
       {kNoData, kNoData, kNoData, kNoData, kNoData}},
      {"engine speed 6000 is kept in thousands",
       Samples(2, {{0, 6000.0f}, {10, 6000.0f}}),
       200.0,
       {kNoData, 6.0f, 6.0f}},
  };
  for (const auto& c : cases) {
    double perSecond = 0;
    // The low byte of a type is the kind and the high byte the instance, so the mask makes the
    // scaling to thousands apply to engine speed of every instance.
    const auto points = TunevexAcqSysType::Resample(c.samples, (c.samples[0].type & 0xFF) == 2, &perSecond);
    EXPECT_EQ(perSecond, c.perSecond) << c.what;
    ASSERT_EQ(points.size(), c.points.size()) << c.what;
    for (std::size_t i = 0; i < points.size(); ++i) EXPECT_FLOAT_EQ(points[i], c.points[i]) << c.what << " " << i;
  }
  // The gaps are 7 and 93 ms; half of the smaller is 3.5, truncated to 3.
  EXPECT_EQ(TunevexAcqSysType::SampleStep(Samples(1, {{0, 0}, {7, 0}, {100, 0}})), 3u);
}

// A nonzero high byte is added to the name as a number, so 0x203 becomes "Fuel Chg 2". A kind
// without a name is shown in hexadecimal: 32 reads "Type 20".
TEST(TunevexChannelNames, NamesUnitsAndInstances) {
  Tunevex3UsbAcqSysType usb(nullptr);
  const struct {
    std::int16_t type;
    const char* name;
  } cases[] = {{1, "TP"},  {2, "RPM"},    {3, "Fuel Chg"},    {0x103, "Fuel Chg 1"}, {0x203, "Fuel Chg 2"},
               {6, "Map"}, {9, "TSpeed"}, {18, "Timing Out"}, {32, "Type 20"},       {0xAB, "Type AB"}};
  for (const auto& c : cases) EXPECT_EQ(usb.ChannelName(c.type), c.name) << c.type;
  // The unit follows the low byte alone: 0x102 is engine speed with instance 1 and keeps the unit
  // 5.
  EXPECT_EQ(TunevexAcqSysType::ChannelUnit(0x102), 5);
  EXPECT_EQ(TunevexAcqSysType::ChannelUnit(3), 0);
  TunevexBMWAcqSysType bmw(nullptr);
  EXPECT_EQ(bmw.ChannelName(32), "BMW_AFR_CHAN");
  EXPECT_EQ(bmw.ChannelName(33), "BMW_LOOP_STATUS_CHAN");
  // The BMW type has its own names: kind 6 is "Map" on the III USB but has no name here.
  EXPECT_EQ(bmw.ChannelName(6), "Type 6");
  EXPECT_EQ(bmw.GetTypeCode(), 7);
  EXPECT_EQ(bmw.Name(), "Tunevex BMW");
  EXPECT_EQ(bmw.Configure(nullptr), 0);  // no settings window
  // The factory makes both from their type codes.
  for (std::uint32_t code : {2u, 7u}) {
    AcqSystemEntry entry(code);
    auto made = MakeAcqSystem(nullptr, &entry);
    EXPECT_NE(dynamic_cast<TunevexAcqSysType*>(made.get()), nullptr) << code;
    EXPECT_EQ(made->GetTypeCode(), code);
  }
}

class TunevexType : public test::HidFixture {
 protected:
  // The port name points into the fresh temporary directory, where no such file exists, so the Cpu
  // has no real port behind it.
  TunevexType() : cpu(dir.File("no-such-port")) {}
  std::shared_ptr<SimTunevex3Usb> AddModule(const std::string& path) {
    auto m = std::make_shared<SimTunevex3Usb>(path);
    backend.Add(m);
    return m;
  }
  // A module unplugged part-way through a run, with the live update running
  // after the loss as the program runs it (every 250 ms): the update sees the
  // link gone and closes the module, and the run still keeps every channel's
  // samples from before the loss; the save of the run succeeds.
  void RunWithAModuleLostPartWay(TunevexAcqSysType& type, const std::function<void()>& unplug) {
    // A fatal check ends only this helper; the calling test still runs its own checks afterwards.
    ASSERT_EQ(type.Connect(nullptr), 0);
    type.Reset();
    const std::uint32_t polls = type.Device()->PollCount();
    type.BeginRun();
    const auto begun = std::chrono::steady_clock::now();
    // The module may be unplugged only after it has answered inside the run. Otherwise the
    // channels could have no samples from before the loss, and the block checks below would have
    // nothing to find.
    ASSERT_GT(test::AnsweredInRun([&] { return type.Device()->PollCount(); }, polls, begun), 0.0)
        << "the source answered inside the run";
    unplug();
    std::uint16_t afterLoss = 0;
    ASSERT_TRUE(WaitFor([&] {
      afterLoss = static_cast<std::uint16_t>(type.Update());
      return afterLoss == tunevex::Result::kLinkClosed;
    })) << "the live update finds the link gone";
    test::LiveUpdatesFor([&] { type.Update(); }, 600);  // the run goes on a while after the loss
    type.EndRun();
    // The time runs from just after BeginRun to just after EndRun, so it includes the 600 ms of
    // updates after the loss.
    const double runMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begun).count();
    cpu.RunFile().Begin(dir.File("run.drf"), nullptr, 0);
    // The position right after Begin is where the first channel block will start, so the reader
    // can skip whatever Begin wrote.
    const std::size_t head = cpu.RunFile().Position();
    // Taken before saving, then compared with the blocks really found in the file and with the
    // channel list. The three agree only if the channels outlive the closed link.
    const int count = type.GetSaveCount();
    EXPECT_TRUE(type.SaveData()) << "every channel kept samples: the run saves whole";
    const auto blocks = test::ReadFloatBlocks(cpu.RunFile().Bytes(), head);
    ASSERT_EQ(blocks.size(), static_cast<std::size_t>(count));
    ASSERT_EQ(count, static_cast<int>(type.ChannelCount()));
    for (const auto& block : blocks) EXPECT_GT(block.points.size(), 1u) << block.header.name << ": not an empty block";
    // Index 1 is engine speed for both module types, because both channel lists begin with types 1
    // and 2.
    test::ExpectKeptUntilTheLoss(blocks[1], runMs, 500);  // engine speed
  }
  // The directory must be declared before the Cpu: members are built in declaration order, and the
  // constructor takes the Cpu's port path from it.
  test::TempDir dir;
  Cpu cpu;
};

TEST_F(TunevexType, WithoutAModuleThereAreNoChannels) {
  Tunevex3UsbAcqSysType usb(&cpu);
  EXPECT_EQ(usb.Connect(nullptr), tunevex::Result::kNoModule);
  EXPECT_EQ(usb.ChannelCount(), 0u);
  EXPECT_EQ(usb.GetSaveCount(), 0);
  // Without a connected module an update is no error; it returns 0, and the live update may go on
  // calling it.
  EXPECT_EQ(usb.Update(), 0);
  EXPECT_EQ(usb.GetTypeCode(), 2);
  EXPECT_EQ(usb.Name(), "Tunevex III Usb");
  EXPECT_EQ(usb.IsConnected(), 0);
}

TEST_F(TunevexType, ConnectsToTheFirstModuleAndRecordsARun) {
  auto first = AddModule("/dev/sim-tunevex-a");
  auto second = AddModule("/dev/sim-tunevex-b");
  Tunevex3UsbAcqSysType usb(&cpu);
  ASSERT_EQ(usb.Connect(nullptr), 0);
  EXPECT_GT(first->Opens(), 0);
  EXPECT_EQ(second->Opens(), 0);
  ASSERT_EQ(usb.ChannelCount(), 10u);
  // For a channel without an instance number the id is 0x8200 joined with the type code: gear,
  // type 7, has 0x8207, and the ignition change, type 16, has 0x8210.
  const struct {
    const char* name;
    std::uint32_t id;
    std::uint32_t unit;
  } channels[] = {{"*TP", 0x8201, 0},          {"*RPM", 0x8202, 5},    {"*Fuel Chg", 0x8203, 0},
                  {"*Fuel Chg 1", 0x18203, 0}, {"*% Duty", 0x8204, 0}, {"*% Duty 1", 0x18204, 0},
                  {"*Ign Chg", 0x8210, 0},     {"*Gear", 0x8207, 0},   {"*TSpeed", 0x8209, 0},
                  {"*Press", 0x8208, 0}};
  // The name field holds ten characters. "T3-Fuel Chg" and "T3-Fuel Chg 1" would both be cut to
  // "T3-Fuel Ch", so the second ends in "~2" instead. "T3-% Duty 1" would lose its digit in the
  // same way.
  const char* const kBlockNames[] = {"T3-TP",      "T3-RPM",     "T3-Fuel Ch", "T3-Fuel~2", "T3-% Duty",
                                     "T3-% Dut~2", "T3-Ign Chg", "T3-Gear",    "T3-TSpeed", "T3-Press"};
  for (std::uint32_t i = 0; i < 10; ++i) {
    EXPECT_EQ(usb.Channel(i)->name, channels[i].name);
    // 0x103 | 0x8200 is 0x8303 by the plain OR: the instance byte lands on the type code's.
    EXPECT_EQ(usb.Channel(i)->id.Value(), i == 3 ? 0x8303u : i == 5 ? 0x8304u : channels[i].id) << i;
    EXPECT_EQ(usb.Channel(i)->unitType, channels[i].unit);
  }
  // Set before the run begins, so that the polls started inside the recording read 6000; the check
  // of the saved values below accepts nothing but 6.0.
  first->SetLive(0, 1, 120, 6000, 0, 500, 1000);
  usb.Reset();
  usb.BeginRun();
  // The channel value changes only through Update, so the condition calls it on each try. The
  // value is 6.0 because engine speed is shown in thousands.
  ASSERT_TRUE(WaitFor([&] {
    usb.Update();
    return usb.Channel(1)->value == 6.0;
  }));
  // Several whole polls inside the recording: each takes tens of
  // milliseconds, or seconds under the thread checker.
  const std::uint32_t polls = usb.Device()->PollCount();
  // One sample is not enough: resampling gives no value up to and including the first sample, so a
  // block needs a later one to hold a finite point.
  ASSERT_TRUE(WaitFor([&] { return usb.Device()->PollCount() >= polls + 3; }));
  usb.Update();
  usb.EndRun();
  cpu.RunFile().Begin(dir.File("run.drf"), nullptr, 0);
  const std::size_t head = cpu.RunFile().Position();
  EXPECT_EQ(usb.GetSaveCount(), 10);
  ASSERT_TRUE(usb.SaveData());
  const auto& bytes = cpu.RunFile().Bytes();
  const std::vector<std::uint8_t> written(bytes.begin() + static_cast<std::ptrdiff_t>(head), bytes.end());
  ByteReader r(written);
  for (int c = 0; c < 10; ++c) {
    const std::size_t at = r.Pos();
    // A block is the byte 4, a header of 92 bytes and then the points as floats. The offsets 64,
    // 70, 80 and 90 count from the byte after the 4, and the point count at 90 is the header's
    // last field.
    ASSERT_EQ(r.U8(), 4) << c;
    EXPECT_EQ(r.U16At(at + 1 + 64), channels[c].unit);
    EXPECT_EQ(r.U16At(at + 1 + 70), channels[c].unit);
    // Every name says its source; two of one name cut short are told apart.
    EXPECT_EQ(r.TextAt(at + 1 + 80, 10), kBlockNames[c]);
    const std::uint16_t count = r.U16At(at + 1 + 90);
    ASSERT_GT(count, 0) << c;
    // The reads by position leave the reader just after the leading byte, so the whole header is
    // still to be skipped.
    r.Skip(92);
    std::vector<float> values(count);
    for (auto& v : values) v = r.F32();
    if (c == 1) {
      std::size_t valued = 0;
      // Points up to the first sample have no value and are passed over; the count makes sure that
      // the loop did not pass over all of them.
      for (float v : values)
        if (std::isfinite(v)) {
          ++valued;
          EXPECT_EQ(v, 6.0f);
        }
      EXPECT_GT(valued, 0u);
    }
  }
  // Nothing may follow the tenth block. A wrong point count would also shift the blocks behind it
  // and miss their leading 4.
  EXPECT_TRUE(r.AtEnd());
}

TEST_F(TunevexType, AIIIUsbModuleUnpluggedDuringARunKeepsEveryChannelUntilTheLoss) {
  auto module = AddModule("/dev/sim-tunevex-a");
  module->SetLive(0, 1, 120, 6000, 0, 500, 1000);
  Tunevex3UsbAcqSysType usb(&cpu);
  RunWithAModuleLostPartWay(usb, [&] { module->Unplug(); });
  // Closing the lost link leaves the acquisition type's channels in place; only their live values
  // go to infinity.
  EXPECT_EQ(usb.ChannelCount(), 10u);
  EXPECT_TRUE(std::isinf(usb.Channel(1)->value)) << "the lost module's channels read no value";
}

TEST_F(TunevexType, ABMWModuleUnpluggedDuringARunKeepsEveryChannelUntilTheLoss) {
  auto module = std::make_shared<sim::SimTunevexBMW>("/dev/sim-tunevexbmw-a");
  backend.Add(module);
  TunevexBMWAcqSysType bmw(&cpu);
  RunWithAModuleLostPartWay(bmw, [&] { module->Unplug(); });
  EXPECT_EQ(bmw.ChannelCount(), 7u);
}

}  // namespace
}  // namespace talmik7

namespace talmik7 {
namespace {

TEST_F(TunevexType, ConnectingShowsItsPopupFromTheAcquisitionThread) {
  test::EnsureApplication();
  AddModule("/dev/sim-tunevex-a");
  Tunevex3UsbAcqSysType usb(&cpu);
  std::atomic<bool> done{false};
  // Connect runs on a second thread because widgets belong to this one, which has to keep handling
  // events for the popup to appear.
  std::thread acquisition([&] {
    usb.Connect(nullptr);
    done = true;
  });
  bool seen = false;
  // The popup may be gone again by the next pass, so seen stays set once it is true. The pass that
  // finds done set is the last, popup or not, so a missing popup fails the check below instead of
  // looping forever.
  while (!done.load() || !seen) {
    QApplication::processEvents();
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == ConnectingPopup::kObjectName && w->isVisible())
        seen = seen || w->findChild<QLabel*>("XiPanel1")->text() == "Connecting To Tunevex 3 Usb...";
    if (done.load()) break;
  }
  // The thread uses usb and done by reference, so it must end before they go out of scope.
  acquisition.join();
  EXPECT_TRUE(seen);
}

TEST(TunevexConfigForm, ConfigureShowsTheNoticeAndClosesOnClose) {
  test::EnsureApplication();
  Tunevex3UsbAcqSysType usb(nullptr);
  bool shown = false;
  // Configure returns only when the form is closed. The checks are therefore queued first and run
  // from the event loop while the form is open.
  QTimer::singleShot(0, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* form = dynamic_cast<FormTunevexIIIUsbConfig*>(w); form != nullptr && form->isVisible()) {
        shown = true;
        EXPECT_EQ(form->size(), QSize(640, 480));
        EXPECT_EQ(form->XiPanel1->text(), "In Development");
        EXPECT_FALSE(form->XiButton6->isEnabled());
        form->grab().save(QString::fromStdString(std::string(TALMIK7_TEST_BIN_DIR) + "/FormTunevexIIIUsbConfig.png"));
        // The click closes the form and lets Configure return, so it comes after the checks and
        // the picture.
        form->XiButton7->click();
      }
  });
  EXPECT_EQ(usb.Configure(nullptr), 0);
  // Without this the test would pass even if the queued function had found no form and checked
  // nothing.
  EXPECT_TRUE(shown);
}

}  // namespace
}  // namespace talmik7
