// Runs framed and saved through the exports on the simulated dyno: the kind
// of run picks the extension, stamp and step block; the file is sealed with
// its CRC, loads in the run-data library, and never replaces another file.
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "Crc32.h"
#include "DiveFixture.h"
#include "Solmet32.h"
#include "WriteFaults.h"
#include "dyno/SaveRun.h"

using namespace talmik7;
using namespace talmik7::test;

namespace {

class SaveDataTest : public DiveTest {
 protected:
  void SetUp() override {
    DiveTest::SetUp();
    InitSolmet32();
    StandardDyno();
    box.SetDrum(0, {40.0, 10.0, 4});
    box.SetEngine(4000.0, 360);
    WriteConfig();
    run.SetRunPath(dir.File("Car_001.drf"));
    ASSERT_EQ(CardCheck(&run), 0);
  }
  void TearDown() override {
    FreeSolmet32();
    DiveTest::TearDown();
  }
  // Reset, two seconds of sampling, end.
  std::int32_t Record() {
    EXPECT_EQ(ResetRun(&run), 0);
    BeginRun(&run);
    for (int i = 0; i < 8; ++i) {
      box.Advance(0.25);
      State().dive->Update();
    }
    return EndRun(&run);
  }
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(dir.Path())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // The file's stored CRC equals the CRC taken with the field zeroed.
  static void ExpectSealed(const std::string& path) {
    Bytes file = ReadFile(path);
    ASSERT_GT(file.size(), 50u);
    const std::uint32_t stored = GetU32(file.data() + 46);
    std::memset(file.data() + 46, 0, 4);
    const std::string zeroed = path + ".zeroed";
    WriteFile(zeroed, file);
    std::uint32_t crc = 0;
    ASSERT_EQ(CCrc32Dynamic().FileCrc32(zeroed, crc), 0);
    std::filesystem::remove(zeroed);
    EXPECT_EQ(stored, crc);
    EXPECT_NE(stored, 0u);
  }
};

TEST_F(SaveDataTest, KindsOfRun) {
  struct Case {
    const char* name;
    std::uint16_t flags;
    const char* file;
    const char* tag;
    std::uint16_t stepKind;
    std::uint16_t steps;
  };
  const Case cases[] = {
      {"plain", 0, "Car_001.drf", "MH703", 0, 0},
      {"load test without load", TMakeRun::kFlagLoadTest, "Car_002.drf", "MH703", 0, 0},
      {"load applied", TMakeRun::kFlagLoadApplied, "Car_003.dlf", "MH704", 2, 0},
      {"load test", TMakeRun::kFlagLoadTest | TMakeRun::kFlagLoadApplied, "Car_004.dsf", "MH704", 1, 5},
  };
  int n = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    run.SetRunPath(dir.File("Car_00" + std::to_string(n++) + ".drf"));
    EXPECT_GT(Record(), 0);
    run.flags = c.flags;  // what the run loop set while sampling
    run.setPointChannelId = ChannelType::Braking;
    run.loadTestTargets = {10, 20, 30, 40, 50};
    run.loadTestDurations = {5, 5, 5, 5, 0};
    run.loadTestTolerance = 2.5f;
    run.loadTestValue = 3;
    ASSERT_EQ(SaveData(&run), 1);
    EXPECT_EQ(run.RunPath(), dir.File(c.file));
    EXPECT_EQ(run.flags & TMakeRun::kFlagLoadApplied, 0);
    ExpectSealed(run.RunPath());
    const Bytes file = ReadFile(run.RunPath());
    EXPECT_EQ(std::string(file.begin(), file.begin() + 5), c.tag);

    TRunData loaded;
    ASSERT_EQ(LoadFileData(run.RunPath().c_str(), &loaded, nullptr), 0);
    EXPECT_EQ(loaded.Flags & TRunData::kFlagCrcMismatch, 0u);
    EXPECT_EQ(loaded.StepKind, c.stepKind);
    EXPECT_EQ(loaded.StepTargets.size(), c.steps);
    if (c.stepKind != 0) {
      EXPECT_EQ(loaded.StepChannelId, ChannelId(9));
    }
    if (c.steps) {
      EXPECT_FLOAT_EQ(loaded.StepTargets[4], 50.0f);
      EXPECT_FLOAT_EQ(loaded.StepTolerance, 2.5f);
      EXPECT_EQ(loaded.StepOption, 3);
    }
    ASSERT_EQ(loaded.DrumCount(), 1u);
    EXPECT_GE(loaded.Drums[0]->Count, 25u);  // 16 pulses a second for 2 s
  }
  // Only the four runs: no temporary file is left.
  EXPECT_EQ(Files(),
            (std::vector<std::string>{"Car_001.drf", "Car_002.drf", "Car_003.dlf", "Car_004.dsf", "data7.cfg"}));
}

TEST_F(SaveDataTest, AnExistingFileIsNeverReplaced) {
  WriteFile(run.RunPath(), std::string("an earlier run"));
  Record();
  EXPECT_EQ(SaveData(&run), 0);
  EXPECT_EQ(ReadText(run.RunPath()), "an earlier run");
  EXPECT_EQ(Files(), (std::vector<std::string>{"Car_001.drf", "data7.cfg"}));
}

TEST_F(SaveDataTest, ARunThatCannotBeSealedLeavesNoFile) {
  for (platform::FileOp op :
       {platform::FileOp::Write, platform::FileOp::Fsync, platform::FileOp::Close, platform::FileOp::Rename}) {
    Record();
    WriteFaultShim shim(op, 1, Fault::IoError);
    EXPECT_EQ(SaveData(&run), 0) << static_cast<int>(op);
    EXPECT_TRUE(shim.Fired());
    EXPECT_EQ(Files(), (std::vector<std::string>{"data7.cfg"})) << static_cast<int>(op);
  }
  Record();
  EXPECT_EQ(SaveData(&run), 1);
}

// The run file of a recorded run, each file call of its store failed in
// turn: the folder holds either no run and the store reports the failure,
// or the complete sealed run and it reports success; no temporary file is
// left.
TEST_F(SaveDataTest, EveryFileFaultLeavesNoRunOrTheWholeRun) {
  Record();
  Dive& dive = *State().dive;
  ASSERT_TRUE(dive.WriteRunFile(run.RunPath()));
  RunFileWriter& writer = dive.cpu().RunFile();
  writer.SealCrc();
  WriteFaultWalk walk;
  walk.target = run.RunPath();
  walk.setUp = [&] { std::filesystem::remove(walk.target); };
  walk.operation = [&] { return writer.Store(RunFileWriter::Existing::Keep) == 0; };
  walk.afterwards = [&](bool fileIsNew) {
    if (fileIsNew) ExpectSealed(walk.target);
  };
  EXPECT_GE(walk.Run(), 6);  // open, write, mode, sync, close and rename at least
  writer.Discard();
}

// The box hands each block out once: a pull whose file the disk refused is
// held, and the next save (under the name asked then) writes it from memory,
// whole, while the box has nothing left to send. A re-arm lets it go.
TEST_F(SaveDataTest, APullTheDiskRefusedIsWrittenByTheNextSaveFromMemory) {
  Record();
  const std::string first = run.RunPath();
  {
    WriteFaultShim full(platform::FileOp::Write, 1, Fault::NoSpace);
    EXPECT_EQ(SaveData(&run), saverun::kFailed);
    EXPECT_TRUE(full.Fired());
  }
  EXPECT_EQ(run.saveError, ENOSPC);
  EXPECT_EQ(Files(), (std::vector<std::string>{"data7.cfg"}));
  run.SetRunPath(dir.File("Car_002.drf"));
  ASSERT_EQ(SaveData(&run), saverun::kComplete);
  EXPECT_EQ(run.saveError, 0);
  EXPECT_EQ(run.RunPath(), dir.File("Car_002.drf"));
  ExpectSealed(run.RunPath());
  TRunData loaded;
  EXPECT_EQ(LoadFileData(run.RunPath().c_str(), &loaded, nullptr), 0);
  EXPECT_EQ(loaded.DrumCount(), 1u);
  EXPECT_FALSE(std::filesystem::exists(first));

  // Stored once: a further save fetches from the box, which has nothing left.
  run.SetRunPath(dir.File("Car_003.drf"));
  EXPECT_EQ(SaveData(&run), saverun::kFailed);
  EXPECT_EQ(run.saveError, ENODATA);

  // Refused again, then re-armed: the held pull is let go.
  Record();
  {
    WriteFaultShim full(platform::FileOp::Write, 1, Fault::NoSpace);
    EXPECT_EQ(SaveData(&run), saverun::kFailed);
  }
  ASSERT_EQ(ResetRun(&run), 0);
  EXPECT_EQ(SaveData(&run), saverun::kFailed);
  EXPECT_EQ(Files(), (std::vector<std::string>{"Car_002.drf", "data7.cfg"}));
}

// Without the drum's periods no file could be loaded: none is kept, and the
// box keeps nothing either way once it sent them.
TEST_F(SaveDataTest, ABoxThatNeverSendsTheDrumKeepsNoFile) {
  Record();
  box.SetUnanswered('F', true);  // the buffered drum and engine periods never come
  EXPECT_EQ(SaveData(&run), saverun::kFailed);
  EXPECT_EQ(Files(), (std::vector<std::string>{"data7.cfg"}));
}

TEST_F(SaveDataTest, NotConnected) {
  Disconnect();
  BeginRun(&run);
  EXPECT_EQ(EndRun(&run), 0);
  EXPECT_EQ(SaveData(&run), 0);
  EXPECT_EQ(Files(), (std::vector<std::string>{"data7.cfg"}));
}

TEST(RunExtension, Replacement) {
  struct Case {
    const char* path;
    const char* replaced;
  };
  const Case cases[] = {
      {"/runs/Car_001.drf", "/runs/Car_001.dlf"},
      {"/runs/Car_001", "/runs/Car_001.dlf"},          // no extension: one is added
      {"/runs.old/Car_001", "/runs.old/Car_001.dlf"},  // a dot in a folder name is not the file's
      {"/runs/Car.v2.drf", "/runs/Car.v2.dlf"},
      {"/runs/Car.", "/runs/Car.dlf"},
  };
  for (const Case& c : cases) EXPECT_EQ(ReplaceRunExtension(c.path, "dlf"), c.replaced) << c.path;
}

}  // namespace
