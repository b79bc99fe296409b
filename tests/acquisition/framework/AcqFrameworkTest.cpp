/*
 * Checks the common base of the acquisition sources without any device attached. An AcqSystemEntry
 * carries a type code and a port text, MakeAcqSystem turns it into a system object, and an
 * AcqSystem takes ownership of that object and passes questions on to it. The tests follow this
 * path and also its empty ends: a null entry, a code without a class, a holder with nothing in it.
 * The rest covers the channel list a system keeps, the settings key built from its name, and the
 * limit on the port text.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "AcqSystem.h"
#include "ProgramFolder.h"
#include "framework/AcqSystemFactory.h"
#include "framework/AcqSystemList.h"
#include "framework/GenericAcqSysType.h"
#include "framework/NullAcqSysType.h"

using namespace talmik7;

namespace {

// A named system with settings, as the add-on types are.
class NamedSystem : public GenericAcqSysType {
 public:
  // The null owner is enough here, since nothing in these tests writes to a run file.
  explicit NamedSystem(const std::string& n, std::uint8_t code = 6) : GenericAcqSysType(nullptr) {
    name = n;
    typeCode = code;
    hasSettings = 1;
  }
};

THWChannel WithId(std::uint32_t id) {
  THWChannel c;
  c.id = ChannelId(id);
  return c;
}

// gtest calls TearDown even after a failed ASSERT, so the path set here does not outlast its test.
class ProgramPath : public ::testing::Test {
 protected:
  void SetUp() override { platform::SetProgramPathOverride("/opt/talmik7/bin/Talmik7"); }
  void TearDown() override { platform::SetProgramPathOverride(""); }
};

}  // namespace

// AddChannel returns the index of the last channel in the list, so a null channel gives -1 on an
// empty list. Repeats of an id are counted above its low 16 bits: 0x8609 added three times is
// stored as 0x8609, 0x18609 and 0x28609.
TEST(AcqSysType, AddChannelNumbersRepeats) {
  GenericAcqSysType s(nullptr);
  EXPECT_EQ(s.AddChannel(nullptr), -1);
  const THWChannel brake = WithId(0x8609);
  EXPECT_EQ(s.AddChannel(&brake), 0);
  EXPECT_EQ(s.AddChannel(&brake), 1);
  EXPECT_EQ(s.AddChannel(&brake), 2);
  const THWChannel other = WithId(0x8601);
  EXPECT_EQ(s.AddChannel(&other), 3);
  // Such an id is stored as it comes, so the list may hold 0x18609 twice, here at indexes 1 and 4.
  const THWChannel numbered = WithId(0x18609);  // already carries a repeat count
  EXPECT_EQ(s.AddChannel(&numbered), 4);
  // Null adds nothing; the result is still the last index, 4 for five channels.
  EXPECT_EQ(s.AddChannel(nullptr), 4);

  std::vector<std::uint32_t> ids;
  for (std::uint32_t i = 0; i < s.ChannelCount(); ++i) ids.push_back(s.Channel(i)->id.Value());
  EXPECT_EQ(ids, (std::vector<std::uint32_t>{0x8609, 0x18609, 0x28609, 0x8601, 0x18609}));
  EXPECT_EQ(brake.id, ChannelId(0x8609));  // the caller's channel is untouched
  EXPECT_NE(s.Channel(0), &brake);

  s.ClearChannels();
  EXPECT_EQ(s.ChannelCount(), 0u);
  EXPECT_EQ(s.Channel(0), nullptr);
  // Clearing also restarts the repeat count, so the id goes in unnumbered again.
  EXPECT_EQ(s.AddChannel(&brake), 0);
  EXPECT_EQ(s.Channel(0)->id, ChannelId(0x8609));
}

TEST_F(ProgramPath, RegistryKey) {
  EXPECT_EQ(NamedSystem("Advanced Breakout Board").GetRegistryKey(),
            "\\Software\\Quendal Research Inc.\\Talmik7\\Acq Systems\\Advanced Breakout Board");
  EXPECT_EQ(GenericAcqSysType(nullptr).GetRegistryKey(), "");
  AcqSystemEntry none(0);
  AcqSystem null(MakeAcqSystem(nullptr, &none));
  EXPECT_EQ(null.GetSystem()->GetRegistryKey(), "");
}

TEST(AcqSystem, FactoryByTypeCode) {
  struct Case {
    std::uint32_t code;
    bool generic;
  };
  // Codes without a class of their own get the null system, which reports
  // type code 0; so does the generic type. (Types 4 and 6 have suites of their own.)
  for (const Case& c :
       {Case{0, false}, Case{1, true}, Case{12, false}, Case{9, false}, Case{11, false}, Case{0xFFFFFFFF, false}}) {
    AcqSystemEntry entry(c.code, "com3");
    AcqSystem holder(MakeAcqSystem(nullptr, &entry));
    AcqSysType* s = holder.GetSystem();
    ASSERT_NE(s, nullptr) << c.code;
    // The type code is 0 for both classes, so only the cast tells them apart.
    EXPECT_EQ(dynamic_cast<GenericAcqSysType*>(s) != nullptr, c.generic) << c.code;
    EXPECT_EQ(s->GetTypeCode(), 0) << c.code;
    EXPECT_EQ(s->IsConnected(), 0);
    EXPECT_EQ(s->IsReady(), 0);
    EXPECT_EQ(s->GetStatus(), 0);
    EXPECT_EQ(holder.GetChannelCount(), 0u);
    EXPECT_EQ(holder.GetName(), "");
    EXPECT_FALSE(holder.HasSettings());
    // The trivial operations do nothing and report success.
    s->Reset();
    s->BeginRun();
    s->EndRun();
    EXPECT_TRUE(s->SaveData());
    EXPECT_EQ(s->GetSaveCount(), 0);
    EXPECT_EQ(s->Connect(nullptr), 0);
    EXPECT_EQ(s->Update(), 0);
    EXPECT_EQ(s->UpdateFromRun(nullptr), 0);
    EXPECT_EQ(s->Configure(nullptr), 0);
    EXPECT_EQ(s->Shutdown(), 0);
  }
  AcqSystem noEntry(MakeAcqSystem(nullptr, nullptr));
  EXPECT_NE(dynamic_cast<NullAcqSysType*>(noEntry.GetSystem()), nullptr);
}

// Each source adds its row beside its own definition, and the library's
// archive is linked whole: every type code has exactly one class.
TEST(AcqSystem, EverySourceRegistersItsTypeOnce) {
  const std::vector<std::uint32_t> codes = RegisteredAcqSources();
  for (std::uint32_t code : {kAcqGeneric, kAcqTunevex3Usb, kAcqWB, kAcqFT, kAcqDP, kAcqTheta, kAcqTunevexBMW,
                             kAcqHarleyScnr, kAcqLinqordv}) {
    // A count of 1 catches a source that was left out as well as one registered twice.
    EXPECT_EQ(std::count(codes.begin(), codes.end(), code), 1) << code;
    EXPECT_TRUE(HasAcqSystemClass(code)) << code;
  }
  // Together with the nine codes above this rules out extra rows; a new source must be added to
  // the list and to this number.
  EXPECT_EQ(codes.size(), 9u);
  EXPECT_FALSE(HasAcqSystemClass(kAcqNone));
}

TEST(AcqSystem, AccessorsReachTheHeldSystem) {
  auto owned = std::make_unique<NamedSystem>("Advanced Breakout Board");
  // Taken before the move, since owned is null afterwards; it stays valid as long as holder keeps
  // the system.
  NamedSystem* raw = owned.get();
  const THWChannel c = WithId(0x8609);
  raw->AddChannel(&c);
  raw->AddChannel(&c);
  AcqSystem holder(std::move(owned));
  EXPECT_FALSE(holder.IsEnabled());
  EXPECT_FALSE(holder.IsChecked());
  holder.SetEnabled(1);
  holder.SetChecked(1);
  EXPECT_TRUE(holder.IsEnabled());
  EXPECT_TRUE(holder.IsChecked());
  EXPECT_TRUE(holder.HasSettings());
  EXPECT_EQ(holder.GetName(), "Advanced Breakout Board");
  EXPECT_EQ(holder.GetChannelCount(), 2u);
  EXPECT_EQ(holder.GetChannel(1)->id, ChannelId(0x18609));
  EXPECT_EQ(holder.GetChannel(2), nullptr);
  EXPECT_EQ(holder.GetSystem()->GetTypeCode(), 6);

  // With no system to hold them, the flags set below are dropped and the getters fall back to
  // false, zero, null or empty text.
  AcqSystem empty(nullptr);
  empty.SetEnabled(1);
  empty.SetChecked(1);
  EXPECT_FALSE(empty.IsEnabled());
  EXPECT_FALSE(empty.IsChecked());
  EXPECT_FALSE(empty.HasSettings());
  EXPECT_EQ(empty.GetChannelCount(), 0u);
  EXPECT_EQ(empty.GetChannel(0), nullptr);
  EXPECT_EQ(empty.GetName(), "");
}

TEST(AcqSystemEntry, PortTextIsBounded) {
  AcqSystemEntry e(4);
  EXPECT_TRUE(e.SetPort("com7"));
  EXPECT_EQ(e.Port(), "com7");
  // A text that is too long is reported as false, yet it still replaces the old port: of 300
  // characters the first call to Port afterwards gives 263, not the 4 of com7.
  EXPECT_FALSE(e.SetPort(std::string(300, 'p')));
  EXPECT_EQ(e.Port().size(), 263u);
  AcqSystemList list;
  EXPECT_EQ(list.count(), 0u);
  list.entries.emplace_back(6);
  list.entries.emplace_back(4, "com2");
  EXPECT_EQ(list.count(), 2u);
  EXPECT_EQ(list.entries[1].Port(), "com2");
}
