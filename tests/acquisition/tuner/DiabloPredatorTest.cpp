// The handheld tuner's link on the simulated tuner: connecting at either
// speed, the support query, the stream set-up, the read thread, recording
// and the samples of a recording.
#include <cmath>
#include <filesystem>
#include <limits>

#include "NoValue.h"
#include "TunerFixture.h"
#include "tuner/DiabloPredator.h"

namespace talmik7 {
namespace {

using namespace tuner;
using test::TunerFixture;

// Runs the tuner link end to end against a simulated tuner. A test sets up the simulator, and
// usually a PID list file, before it makes a DiabloPredator, because the link has its list as soon
// as it is constructed. The usual path is Connect, StartStreaming, then Update in a loop: the read
// thread gathers frames, and Update brings their values to the PIDs. The checks compare those
// values with the raw numbers given to the simulator, or look at the commands and slots it
// received.
class DiabloPredatorTest : public TunerFixture {};

TEST_F(DiabloPredatorTest, ConnectsAtTheSecondSpeedWhenTheFirstIsNotHeard) {
  sim.SetAnswerOnlyAt(kSecondBaud);
  DiabloPredator device;
  EXPECT_EQ(device.Connect(kPort), 0);
  EXPECT_TRUE(device.IsOpen());
  EXPECT_EQ(sim.LineFormat().baud, kSecondBaud);
  // The try at the first speed leaves no command in the simulator's list, so the one entry is the
  // stop sent at the second speed.
  ASSERT_EQ(sim.Commands().size(), 1u);
  EXPECT_EQ(sim.Commands()[0].code, kStop);
  // Heard at neither: the wrong answer is the result and the port is closed.
  sim.SetAnswerOnlyAt(9600);
  EXPECT_EQ(device.Connect(kPort), kBadAck);
  EXPECT_FALSE(device.IsOpen());
  // No such port.
  EXPECT_EQ(device.Connect(0), ComResult::kNotOpen);
}

TEST_F(DiabloPredatorTest, ThirtyPidsAreActiveAndTwentySixStreamedInSlotsOfFiveBytes) {
  std::vector<std::string> lines;
  for (int i = 0; i < 30; ++i) {
    lines.push_back(WordPid("P" + std::to_string(i), static_cast<std::uint16_t>(0x100 + i)));
    // WordPid's format divides by 4, so raw 4 * i decodes to i: PID 25 is sent as 100 and reads
    // 25.
    sim.SetPid(static_cast<std::uint16_t>(0x100 + i), 2, static_cast<std::uint32_t>(4 * i));
  }
  lines.push_back(WordPid("NotSelected", 0x300, false));
  // The simulator is given no such PID, so this one stays unsupported and inactive although it is
  // selected.
  lines.push_back(WordPid("NotInCar", 0x301));
  WritePids(lines);
  DiabloPredator device;
  ASSERT_EQ(device.PidList().Count(), 32u);
  ASSERT_EQ(device.Connect(kPort), 0);
  ASSERT_EQ(device.StartStreaming(), 0);
  EXPECT_EQ(device.ActiveCount(), 30u);
  EXPECT_EQ(device.StreamPids().size(), kMaxStreamPids);
  EXPECT_FALSE(device.PidList().Item(31)->supported);
  const auto slots = sim.Slots();
  ASSERT_EQ(slots.size(), kMaxStreamPids);
  // Two words a frame: frame 1 offsets 0 and 2, frame 2 ..., the last frame 13.
  EXPECT_EQ(slots[1].frame, 1);
  // Two-byte values take offsets 0 and 2; the fifth byte stays free because a value is not split
  // between frames. So 26 values need 13 frames.
  EXPECT_EQ(slots[1].offset, 2);
  EXPECT_EQ(slots[2].frame, 2);
  EXPECT_EQ(slots.back().frame, 13);
  // PID 25 holds the last slot, in frame 13, so its value shows that the end of the layout is
  // streamed too.
  ASSERT_TRUE(WaitFor([&] {
    device.Update();
    return device.GetActivePID(25)->value == 25.0f;
  }));
  // Zero is a real reading here; a PID without a value holds kInf.
  EXPECT_EQ(device.GetActivePID(0)->value, 0.0f);
  EXPECT_EQ(device.GetActivePID(26)->frameNumber, 0);  // active, but not in the stream
  device.ClosePredator();
  EXPECT_FALSE(device.IsStreaming());
  EXPECT_EQ(sim.Commands().back().code, kStop);
}

TEST_F(DiabloPredatorTest, TwoBitsOfOneFlagByteShareItsSlot) {
  WritePids(
      {"Bit0,0020,0,,,,,,,LowBit,,,,,,,,,,,0,1", "Bit3,0020,3,,,,,,,HighBit,,,,,,,,,,,0,1", WordPid("Speed", 0x0D)});
  // 0x08 has bit 3 set and bit 0 clear, so the shared byte must give 1 for Bit3 and 0 for Bit0.
  sim.SetPid(0x20, 1, 0x08);
  sim.SetPid(0x0D, 2, 400);
  DiabloPredator device;
  ASSERT_EQ(device.Connect(kPort), 0);
  ASSERT_EQ(device.StartStreaming(), 0);
  EXPECT_EQ(device.ActiveCount(), 3u);
  EXPECT_EQ(device.StreamPids(), (std::vector<std::uint16_t>{0x20, 0x0D}));
  // One flag byte and two speed bytes fit in a single frame of five, so once Speed reads 400 / 4 =
  // 100 the flags have come with it.
  ASSERT_TRUE(WaitFor([&] {
    device.Update();
    return device.GetActivePID(2)->value == 100.0f;
  }));
  EXPECT_EQ(device.GetActivePID(0)->value, 0.0f);
  EXPECT_EQ(device.GetActivePID(1)->value, 1.0f);
}

TEST_F(DiabloPredatorTest, ARecordingKeepsItsFramesThroughGarbageAndSplitFrames) {
  WritePids({WordPid("RPM", 0x0C)});
  sim.SetPid(0x0C, 2, 12000);
  sim.SetGarbage(true);
  sim.SetSplitFrames(true);
  sim.SetBadChecksums(true);
  DiabloPredator device;
  // A recording needs a running stream, and ending one needs a recording begun; both calls are
  // refused with their own code.
  EXPECT_EQ(device.BeginRecording(), kNotStreaming);
  EXPECT_EQ(device.EndRecording(), kNotRecording);
  ASSERT_EQ(device.Connect(kPort), 0);
  ASSERT_EQ(device.StartStreaming(), 0);
  ASSERT_EQ(device.BeginRecording(), 0);
  TPIDControl& rpm = *device.GetActivePID(0);
  ASSERT_TRUE(WaitFor([&] {
    device.Update();
    return rpm.value == 3000.0f;
  }));
  const std::size_t sent = sim.FramesSent();
  // Ten more frames bring about five intact ones; the check for four leaves room for one still on
  // its way.
  ASSERT_TRUE(WaitFor([&] { return sim.FramesSent() >= sent + 10; }));
  EXPECT_EQ(device.EndRecording(), 0);
  const std::vector<PidSample> samples = device.GetSamples(rpm);
  EXPECT_GE(samples.size(), 4u);  // every other frame is damaged
  for (std::size_t i = 1; i < samples.size(); ++i) EXPECT_GE(samples[i].ms, samples[i - 1].ms);
  // One different value here would mean that a damaged frame had got past its checksum.
  for (const PidSample& s : samples) EXPECT_EQ(s.value, 3000.0f);
  device.ClearRecorded();
  EXPECT_TRUE(device.GetSamples(rpm).empty());
}

TEST_F(DiabloPredatorTest, ATunerThatGoesQuietEndsTheStreamAndLeavesNoValues) {
  WritePids({WordPid("RPM", 0x0C)});
  sim.SetPid(0x0C, 2, 4);
  DiabloPredator device;
  ASSERT_EQ(device.Connect(kPort), 0);
  ASSERT_EQ(device.StartStreaming(), 0);
  // A real value has to be there first, or the kInf checked at the end would not show that the
  // silence cleared it.
  ASSERT_TRUE(WaitFor([&] {
    device.Update();
    return device.GetActivePID(0)->value == 1.0f;
  }));
  sim.StopStreaming();
  // About two seconds of silence end the read thread.
  ASSERT_TRUE(WaitFor([&] { return !device.IsStreaming(); }, 20000));
  device.Update();  // the frames still waiting are taken first
  EXPECT_EQ(device.Update(), kNotStreaming);
  EXPECT_EQ(device.GetActivePID(0)->value, kInf);
  EXPECT_TRUE(device.IsOpen());
}

TEST_F(DiabloPredatorTest, TheSupportQueryOfAPidNotAcknowledgedLeavesItUnsupported) {
  WritePids({WordPid("RPM", 0x0C)});
  sim.SetPid(0x0C, 2, 0);
  DiabloPredator device;
  ASSERT_EQ(device.Connect(kPort), 0);
  TPIDControl& rpm = *device.PidList().Item(0);
  ASSERT_EQ(device.QueryPIDSupport(rpm), 0);
  EXPECT_TRUE(rpm.supported);
  EXPECT_EQ(rpm.byteSize, 2);
  sim.SetWrongAck(kQuerySize, true);
  // Only the mark is reset by hand; byteSize still holds 2, so the 0 expected below must come from
  // the query itself.
  rpm.supported = false;
  EXPECT_EQ(device.QueryPIDSupport(rpm), 0);
  EXPECT_FALSE(rpm.supported);
  EXPECT_EQ(rpm.byteSize, 0);
}

TEST_F(DiabloPredatorTest, SavingTheListWritesTheUsersFile) {
  WritePids({WordPid("RPM", 0x0C, false)});
  DiabloPredator device;
  device.PidList().Item(0)->selected = true;
  ASSERT_EQ(device.SavePIDList(), 0);
  // A second link reads the file afresh, so the mark it finds was saved and not just held in
  // memory.
  DiabloPredator again;
  ASSERT_EQ(again.PidList().Count(), 1u);
  EXPECT_TRUE(again.PidList().Item(0)->selected);
  // A data folder that cannot be written.
  std::filesystem::remove_all(dir.Path() + "/talmik7");
  // A plain file where the folder belongs stops the save whatever rights the test runs with.
  std::ofstream(dir.Path() + "/talmik7") << "a file in the way";
  EXPECT_EQ(device.SavePIDList(), kSaveFailed);
}

}  // namespace
}  // namespace talmik7
