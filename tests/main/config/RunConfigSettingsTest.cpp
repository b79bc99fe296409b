// The run configuration's settings record: what it reads from the stored
// settings, and that each store reaches the file or leaves the record as the
// file is.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>

#include "Registry.h"
#include "UserPrompt.h"
#include "WriteFaults.h"
#include "config/RunConfigSettings.h"
#include "runfiles/ConfigKeys.h"

namespace talmik7 {
namespace {

// Each test writes raw values under the configuration's registry keys, loads the record and
// compares its fields with what was written. Stored closes the key after the callback, so the
// values are in place before Load runs. A value the record cannot use becomes an empty optional, a
// missing map entry or a default, and LoadGroupValues then fills such gaps with the dialog's
// defaults. The last test goes the other way: it stores through the record and loads a fresh one
// to see what the file holds.
void Stored(const char* key, const std::function<void(platform::Registry&)>& write) {
  platform::Registry reg;
  ASSERT_TRUE(reg.OpenKey(key, true));
  write(reg);
  reg.CloseKey();
}

TEST(RunConfigSettings, ReadsEveryValueOnceAndAValueOfAnotherTypeAsMissing) {
  Stored(configkeys::kMakeRun, [](platform::Registry& reg) {
    reg.WriteString("MaxRuns", "many");
    reg.WriteFloat("2StepStart", 50.0);
    reg.WriteFloat("3StepSize", 400.0);
    reg.WriteString("3HoldTime", "long");
    // The digits before the name are the channel's id: 2 loads as Speed, 3 as RPM and 65538
    // (0x10002) as SecondDrumSpeed.
    reg.WriteFloat("65538ControlStart", 10.0);
    // Neither this name nor the bare one below starts with a channel number, so neither may add an
    // entry to the step starts.
    reg.WriteFloat("x2StepStart", 1.0);
    reg.WriteFloat("StepStart", 1.0);
    // An integer does not stand in for a float here, so the area reads as missing, while the
    // integer 1 below is accepted as a true flag.
    reg.WriteInteger("FrontalArea", 7);
    reg.WriteInteger("UseWeight", 1);
    reg.WriteString("DragBaseline", "/runs/base.run");
    reg.WriteFloat("StepChannel", 3.0);
    reg.WriteBool("TestWindDrag", true);
  });
  Stored(configkeys::kKavrin, [](platform::Registry& reg) { reg.WriteString("Speed Differential", "wide"); });

  const TRunConfigSettings s = TRunConfigSettings::Load();
  EXPECT_TRUE(s.Readable());
  EXPECT_EQ(s.maxRuns, 1);  // there, but unusable: the first choice
  EXPECT_EQ(s.stepStart, (std::map<ChannelId, double>{{ChannelType::Speed, 50.0}}));
  EXPECT_EQ(s.stepSize, (std::map<ChannelId, double>{{ChannelType::RPM, 400.0}}));
  EXPECT_TRUE(s.holdTime.empty());
  EXPECT_EQ(s.controlStart, (std::map<ChannelId, double>{{ChannelType::SecondDrumSpeed, 10.0}}));
  EXPECT_FALSE(s.frontalArea.has_value());
  EXPECT_EQ(s.useWeight, true);
  EXPECT_EQ(s.dragBaseline, "/runs/base.run");
  EXPECT_FALSE(s.stepChannel.has_value());
  EXPECT_TRUE(s.testWindDrag);
  EXPECT_TRUE(s.speedDifferentialPresent);
  EXPECT_FALSE(s.speedDifferential.has_value());

  // The group's values for Cancel: the dialog's defaults fill the gaps.
  const TRunConfigSettings::LoadGroup g = s.LoadGroupValues();
  EXPECT_EQ(g.stepChannel, ChannelType::Speed);
  EXPECT_DOUBLE_EQ(g.rpmSize, 400.0);
  EXPECT_DOUBLE_EQ(g.rpmHold, 5.0);
  EXPECT_DOUBLE_EQ(g.frontalArea, loadtest::kDefaultFrontalArea);
  EXPECT_TRUE(g.useWeight);
}

// A hand-edited infinite hold time or step start, or one beyond any test,
// reads as missing: the test starts from the defaults, never at x = NaN.
TEST(RunConfigSettings, NumbersThatAreNotFiniteOrBeyondAnyTestReadAsMissing) {
  Stored(configkeys::kMakeRun, [](platform::Registry& reg) {
    reg.WriteFloat("3HoldTime", std::numeric_limits<double>::infinity());
    reg.WriteFloat("2HoldTime", 7.5);
    reg.WriteFloat("3StepStart", -std::numeric_limits<double>::infinity());
    // This is finite, as is the -2e9 below, so a check for infinity and NaN alone would let both
    // through.
    reg.WriteFloat("2StepStart", 1e300);
    reg.WriteFloat("FrontalArea", std::nan(""));
    reg.WriteFloat("DragCoef", -2e9);
  });
  const TRunConfigSettings s = TRunConfigSettings::Load();
  // Unusable entries drop out one by one: RPM's infinite hold time goes and Speed's 7.5 stays.
  EXPECT_EQ(s.holdTime, (std::map<ChannelId, double>{{ChannelType::Speed, 7.5}}));
  EXPECT_TRUE(s.stepStart.empty());
  EXPECT_FALSE(s.frontalArea.has_value());
  EXPECT_FALSE(s.dragCoef.has_value());
  const TRunConfigSettings::LoadGroup g = s.LoadGroupValues();
  EXPECT_TRUE(std::isfinite(g.rpmStart));
  EXPECT_TRUE(std::isfinite(g.rpmHold));
}

TEST(RunConfigSettings, AStoreReachesTheFileAndAFailedOneLeavesTheRecordAsTheFileIs) {
  platform::ScriptedPrompt prompt;
  TRunConfigSettings s = TRunConfigSettings::Load();
  ASSERT_TRUE(s.StoreStepStart(ChannelType::RPM, 4000.0));
  ASSERT_TRUE(s.StoreCustomChannels(std::nullopt, ChannelType::MeasuredTorque));
  EXPECT_EQ(TRunConfigSettings::Load().stepStart, (std::map<ChannelId, double>{{ChannelType::RPM, 4000.0}}));
  EXPECT_EQ(TRunConfigSettings::Load().customTargetChannel, ChannelType::MeasuredTorque);
  EXPECT_FALSE(TRunConfigSettings::Load().customControlChannel.has_value());
  {
    // The rename fails only while the shim is in scope, so the loads after the block run without
    // the fault.
    test::WriteFaultShim shim(platform::FileOp::Rename, 1, test::Fault::IoError);
    EXPECT_FALSE(s.StoreStepSize(ChannelType::RPM, 250.0));
  }
  EXPECT_TRUE(s.stepSize.empty());
  EXPECT_TRUE(TRunConfigSettings::Load().stepSize.empty());
  ASSERT_FALSE(prompt.Prompts().empty());  // the operator was told
}

}  // namespace
}  // namespace talmik7
