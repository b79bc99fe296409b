/*
 * Checks TMakeRun, the record of a dynamometer run, and above all who owns the channels it lists.
 * BuildChannelIndex gathers pointers to the active hardware channels, then to those of acquisition
 * systems that are both enabled and checked; FindChannel returns a position in that index or -1. A
 * copy gets channels of its own but refers to the same list of systems. The fixture builds one
 * record with systems in different states, and further tests cover defaults, bounded text and the
 * load test arrays.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "AcqSystem.h"
#include "Makeruninfo.h"

using namespace talmik7;

namespace {

// A system with channels and the two switches set as the test asks.
class TestSystem : public AcqSysType {
 public:
  // Ids may repeat: two channels of 0x8609 appear in the index as 0x8609 and 0x18609, the second
  // one raised by 0x10000.
  TestSystem(std::uint8_t isEnabled, std::uint8_t isChecked, std::initializer_list<std::uint32_t> ids) {
    enabled = isEnabled;
    checked = isChecked;
    for (std::uint32_t id : ids) {
      THWChannel c;
      c.id = ChannelId(id);
      // c ends with this pass of the loop, so the system must not keep the pointer itself.
      AddChannel(&c);
    }
  }
  void Reset() override {}
  void BeginRun() override {}
  void EndRun() override {}
  bool SaveData() override { return true; }
  std::int16_t GetSaveCount() override { return 0; }
  std::int16_t Connect(const std::uint8_t*) override { return 0; }
  std::int32_t Update() override { return 0; }
};

THWChannel Channel(const char* name, std::uint32_t id, std::uint8_t active = 1) {
  THWChannel c;
  c.name = name;
  c.id = ChannelId(id);
  c.active = active;
  return c;
}

// One hardware group (two drum speeds, an inactive humidity, an RPM) and
// acquisition systems in every state.
struct Fixture {
  Fixture() {
    auto group = std::make_unique<THardware>();
    // The channels are temporaries that live only as long as the loop. Speed occurs twice so that
    // the second gets the id 0x10002, and Humidity is inactive so that the index has something to
    // leave out.
    for (const THWChannel& c : {Channel("Speed", 2), Channel("Humidity", 7, 0), Channel("Speed", 2), Channel("RPM", 3)})
      group->AddChannel(&c);
    rec.hardwareList.push_back(std::move(group));
    holders.push_back(std::make_unique<AcqSystem>(
        std::make_unique<TestSystem>(1, 1, std::initializer_list<std::uint32_t>{0x8609, 0x8609})));
    holders.push_back(
        std::make_unique<AcqSystem>(std::make_unique<TestSystem>(1, 0, std::initializer_list<std::uint32_t>{0x8201})));
    holders.push_back(
        std::make_unique<AcqSystem>(std::make_unique<TestSystem>(0, 1, std::initializer_list<std::uint32_t>{0x8301})));
    // A holder without a system, and the null entry added to the list below, must both be passed
    // over when the index is built.
    holders.push_back(std::make_unique<AcqSystem>(nullptr));
    for (auto& h : holders) list.push_back(h.get());
    list.push_back(nullptr);
    // The record borrows the storage of list, as the copy test shows by comparing data pointers.
    // The list is therefore completed first; a later push_back could move it and leave the record
    // pointing at freed memory.
    rec.acqSystems = list;
    rec.BuildChannelIndex();
  }

  // Members are destroyed in reverse order, so list and holders go before rec. Its pointers to
  // systems and their channels dangle by then, and its destructor must not follow them.
  TMakeRun rec;
  std::vector<std::unique_ptr<AcqSystem>> holders;
  std::vector<AcqSystem*> list;
};

std::vector<std::uint32_t> IndexIds(const TMakeRun& rec) {
  std::vector<std::uint32_t> ids;
  for (const THWChannel* c : rec.channelIndex) ids.push_back(c->id.Value());
  return ids;
}

}  // namespace

TEST(MakeRun, NewRecordHasRunDefaults) {
  const char* oldHome = std::getenv("HOME");
  // The text is copied because setenv may invalidate what getenv returned; afterwards oldHome
  // serves only to tell an unset HOME from an empty one. HOME matters only while the record is
  // constructed, so it is put back before the checks.
  const std::string saved = oldHome ? oldHome : "";
  ::setenv("HOME", "/home/tester", 1);
  TMakeRun rec;
  if (oldHome)
    ::setenv("HOME", saved.c_str(), 1);
  else
    ::unsetenv("HOME");
  EXPECT_EQ(rec.RunPath(), "/home/tester/DYNORUN_001.drf");
  EXPECT_EQ(rec.RunType(), "RO");
  EXPECT_EQ(rec.altitude, 4500);
  EXPECT_EQ(rec.plugFiring, 720);
  EXPECT_EQ(rec.tireSpeedRating, 290.0);
  EXPECT_EQ(rec.redline, 9000.0);
  EXPECT_EQ(rec.afHeater, 1);
  EXPECT_EQ(rec.title, "");
  // The size counts the terminating zero, so an empty text has size 1.
  EXPECT_EQ(rec.titleSize(), 1);
  EXPECT_EQ(rec.notesSize(), 1);
  EXPECT_EQ(rec.hardwareCount(), 0u);
  EXPECT_EQ(rec.channelCount(), 0u);
  EXPECT_EQ(rec.acqSystemCount(), 0u);
  EXPECT_EQ(rec.loadTestPoints(), 0);
  EXPECT_EQ(rec.FindChannel(ChannelId(2)), -1);

  // SetDefaults keeps the hardware side and what the library set up.
  rec.maxSpeed = 200;
  rec.brakeConfig = 3;
  rec.flags = TMakeRun::kFlagLoadControlAvailable;
  rec.status = TMakeRun::kStatusTooCold;
  rec.setPointChannelId = ChannelType::Braking;
  rec.loadTestTargets = {1, 2};
  rec.loadTestDurations = {1, 0};
  rec.loadTestTolerance = 0.5f;
  rec.SetRunType("AG");
  rec.SetDefaults();
  EXPECT_EQ(rec.maxSpeed, 200);
  EXPECT_EQ(rec.brakeConfig, 3);
  EXPECT_EQ(rec.flags, TMakeRun::kFlagLoadControlAvailable);
  // Unlike flags, status belongs to a single run and is cleared, along with the set point channel,
  // the load test and the run type.
  EXPECT_EQ(rec.status, 0);
  EXPECT_EQ(rec.setPointChannelId, ChannelType::None);
  EXPECT_EQ(rec.loadTestPoints(), 0);
  EXPECT_EQ(rec.loadTestTolerance, 0.0f);
  EXPECT_EQ(rec.RunType(), "RO");
}

// Fixed-size text fields are cut, never overrun, and say so.
TEST(MakeRun, FixedTextFieldsAreBounded) {
  TMakeRun rec;
  const std::string longPath = "/data/" + std::string(300, 'r') + ".drf";
  // False means that the text was cut, not refused: the part that fits is stored, and 255
  // characters leave room for the zero at 255.
  EXPECT_FALSE(rec.SetRunPath(longPath));
  EXPECT_EQ(rec.RunPath(), longPath.substr(0, 255));
  EXPECT_EQ(rec.runPath[255], '\0');
  EXPECT_TRUE(rec.SetRunPath("/tmp/a.drf"));
  EXPECT_EQ(rec.RunPath(), "/tmp/a.drf");
  // The new path has 10 characters and its zero at 10. Position 11 held an 'r' of the long path,
  // so a zero there shows that the remainder was cleared too.
  EXPECT_EQ(rec.runPath[11], '\0');  // the rest of the old path is gone

  EXPECT_FALSE(rec.SetBornOn(std::string(40, 'b')));
  EXPECT_EQ(rec.BornOn().size(), 31u);
  EXPECT_TRUE(rec.SetComPort("com9"));
  EXPECT_FALSE(rec.SetComPort("com1234567"));
  EXPECT_EQ(rec.ComPort(), "com1234");
  EXPECT_FALSE(rec.SetRunType("ROAD"));
  EXPECT_EQ(rec.RunType(), "ROA");

  // Ten characters against room for nine, so the digit is lost.
  THardwareInfo info("Auxiliary1", 3);
  EXPECT_EQ(info.Name(), "Auxiliary");
}

TEST(MakeRun, ChannelIndexAndFindChannel) {
  Fixture f;
  // Hardware first (the inactive humidity left out), then the enabled and
  // checked system only.
  EXPECT_EQ(IndexIds(f.rec), (std::vector<std::uint32_t>{2, 0x10002, 3, 0x8609, 0x18609}));
  EXPECT_EQ(f.rec.channelCount(), 5u);
  EXPECT_EQ(f.rec.FindChannel(ChannelId(2)), 0);
  EXPECT_EQ(f.rec.FindChannel(ChannelId(0x10002)), 1);
  EXPECT_EQ(f.rec.FindChannel(ChannelId(0x18609)), 4);
  EXPECT_EQ(f.rec.FindChannel(ChannelId(7)), -1);       // inactive
  EXPECT_EQ(f.rec.FindChannel(ChannelId(0x8201)), -1);  // enabled but not checked
  EXPECT_EQ(f.rec.FindChannel(ChannelId(0x8301)), -1);  // checked but not enabled
  // Two channels share the id 2, so the series ends at 0x10002.
  EXPECT_EQ(f.rec.FindChannel(ChannelId(0x20002)), -1);
  // The index borrows the channels: they are the group's and the system's own.
  EXPECT_EQ(f.rec.channelIndex[0], f.rec.hardwareList[0]->channels[0].get());
  EXPECT_EQ(f.rec.channelIndex[3], f.holders[0]->GetChannel(0));

  // Switching a system on shows its channels at the next rebuild.
  f.holders[1]->SetChecked(1);
  f.rec.BuildChannelIndex();
  EXPECT_EQ(f.rec.FindChannel(ChannelId(0x8201)), 5);

  // Clearing the hardware frees the group's channels, so the index that points at them has to be
  // emptied in the same call.
  f.rec.ClearHardware();
  EXPECT_EQ(f.rec.channelCount(), 0u);
  EXPECT_EQ(f.rec.hardwareCount(), 0u);
  EXPECT_EQ(f.rec.acqSystemCount(), 0u);
  EXPECT_EQ(f.rec.FindChannel(ChannelId(2)), -1);
  EXPECT_EQ(f.holders[0]->GetChannelCount(), 2u);  // forgotten, not freed
}

TEST(MakeRun, CopyIsDeepButSharesTheAcquisitionList) {
  Fixture f;
  f.rec.title = "Baseline";
  f.rec.notes = "Stock exhaust";
  f.rec.SetRunPath("/runs/a.drf");
  f.rec.SetComPort("com3");
  f.rec.SetBornOn("2003-05-01");
  f.rec.serialNumber = 7001;
  f.rec.hardwareClock = 37000.5;
  f.rec.drumReserved = {5, 6};
  f.rec.loadTestTargets = {10, 20, 30};
  f.rec.loadTestDurations = {2, 2, 0};
  f.rec.loadTestSetting = 1.5f;
  f.rec.hardwareInfo.push_back(std::make_unique<THardwareInfo>("CPU", 1));
  f.rec.hardwareInfo.push_back(std::make_unique<THardwareInfo>("I/O", 1));
  f.rec.hardwareInfo.push_back(std::make_unique<THardwareInfo>("Drum", 2));

  TMakeRun copy(f.rec);
  EXPECT_EQ(IndexIds(copy), IndexIds(f.rec));
  EXPECT_EQ(copy.acqSystems.data(), f.rec.acqSystems.data());
  EXPECT_EQ(copy.acqSystemCount(), f.rec.acqSystemCount());
  // A system's channel: copied too, so a copy handed to another thread
  // reaches nothing of the library's.
  EXPECT_NE(copy.channelIndex[3], f.rec.channelIndex[3]);
  EXPECT_EQ(copy.channelIndex[3]->id, f.rec.channelIndex[3]->id);
  // Channels of a system have no hardware group to live in, so the copy owns them in
  // systemChannels and its index points there.
  EXPECT_EQ(copy.channelIndex[3], copy.systemChannels[0].get());
  EXPECT_NE(copy.channelIndex[0], f.rec.channelIndex[0]);  // a hardware channel: copied
  EXPECT_EQ(copy.channelIndex[0], copy.hardwareList[0]->channels[0].get());
  EXPECT_EQ(copy.RunPath(), "/runs/a.drf");
  EXPECT_EQ(copy.ComPort(), "com3");
  EXPECT_EQ(copy.BornOn(), "2003-05-01");
  EXPECT_EQ(copy.serialNumber, 7001);
  EXPECT_EQ(copy.hardwareClock, 37000.5);
  EXPECT_EQ(copy.drumReserved[1], 6u);
  EXPECT_EQ(copy.loadTestPoints(), 3);
  EXPECT_EQ(copy.loadTestSetting, 1.5f);
  ASSERT_EQ(copy.hardwareInfoCount(), 3);
  EXPECT_EQ(copy.hardwareInfo[2]->Name(), "Drum");

  // Changes go to the copy and the checks to the source, so any storage still shared would show.
  // ClearHardware comes last, since it removes the channels changed here.
  copy.hardwareList[0]->channels[0]->value = 55.0;
  copy.hardwareList[0]->channels[0]->name = "Changed";
  copy.title += "!";
  copy.loadTestTargets[0] = 99;
  copy.hardwareInfo[0]->version = 9;
  copy.ClearHardware();
  EXPECT_EQ(f.rec.hardwareList[0]->channels[0]->value, 0.0);
  EXPECT_EQ(f.rec.hardwareList[0]->channels[0]->name, "Speed");
  EXPECT_EQ(f.rec.title, "Baseline");
  EXPECT_EQ(f.rec.loadTestTargets[0], 10);
  EXPECT_EQ(f.rec.hardwareInfo[0]->version, 1);
  EXPECT_EQ(f.rec.channelCount(), 5u);
  EXPECT_EQ(f.rec.channelIndex[0]->name, "Speed");

  // A null source gives the zeroed record, without the run defaults.
  TMakeRun zeroed(static_cast<const TMakeRun*>(nullptr));
  EXPECT_EQ(zeroed.RunPath(), "");
  EXPECT_EQ(zeroed.redline, 0.0);
  EXPECT_EQ(zeroed.channelCount(), 0u);
}

TEST(MakeRun, LoadTestPointsNeverPassEitherArray) {
  TMakeRun rec;
  rec.loadTestTargets = {1, 2, 3};
  rec.loadTestDurations = {1, 0};
  // The shorter array decides, and a duration of 0 still counts as a point. Copying trims both
  // arrays to that length, so the third target is dropped.
  EXPECT_EQ(rec.loadTestPoints(), 2);
  TMakeRun copy(rec);
  EXPECT_EQ(copy.loadTestTargets.size(), 2u);
  EXPECT_EQ(copy.loadTestDurations.size(), 2u);
}
