/*
 * Checks the rewrites of MH70x run files: title, notes, code and altitude through SaveFileInfo,
 * drum reaction times through SaveDragReactionTimes, and the checksum and file times through
 * RewriteRunFileCrc. A typical test builds a file, keeps its bytes, calls a rewrite and compares
 * the new bytes with the old ones, so that a change outside the intended fields shows up. Block
 * positions come from the builder's LastOffsets, read once WriteTo has laid the file out. Results
 * for missing, foreign, broken and cut files are checked as well.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ByteIO.h"
#include "RewriteHelpers.h"
#include "RunFileBuilder.h"
#include "RunFileFormat.h"
#include "rundata/RunInfoWriter.h"

using namespace talmik7;
using namespace talmik7::runfile;
using namespace talmik7::fixtures;

namespace {

class MH70Rewrite : public test::RunFileTest {};

// The range is half-open and unchecked, so callers need from <= to <= v.size(). The braces pick
// the iterator-range constructor, since iterators cannot become bytes of an initializer list.
std::vector<std::uint8_t> Slice(const std::vector<std::uint8_t>& v, std::size_t from, std::size_t to) {
  return {v.begin() + static_cast<std::ptrdiff_t>(from), v.begin() + static_cast<std::ptrdiff_t>(to)};
}

// A load-test run on two drums, as the acquisition library writes it.
RunFileBuilder LoadTestRun() {
  RunFileBuilder b = TypicalRun(1.5, 2);
  StepBlock s;
  s.kind = StepBlock::kLoadTest;
  s.targets = {3000.0f, 4000.0f, 5000.0f};
  s.durations = {2.0f, 2.0f, 0.0f};
  b.steps.push_back(s);
  return b;
}

}  // namespace

TEST_F(MH70Rewrite, ALongerTitleKeepsEveryByteAfterTheNotesAndGetsAMatchingCrc) {
  RunFileBuilder b = TypicalRun(1.0);
  const std::string path = b.WriteTo(dir.File("run.drf"));
  const std::vector<std::uint8_t> before = test::ReadFile(path);
  // Offset of the first byte behind the old notes; from here to the end the file must survive,
  // only shifted.
  const std::size_t oldRest = b.LastOffsets().runBlock;

  auto run = Info(path);
  run->Title = "A much longer title for this pull";
  run->Notes = "Line one\r\nLine two, longer than before";
  // One character more than the field keeps: the file gets A, G, X and a zero byte, and loads back
  // as "AGX".
  run->Code = "AGXY";
  run->Altitude = -120;
  // The nanoseconds are set too, so restoring whole seconds only would fail. The times are set
  // after Info, because reading the file may move its access time.
  const std::timespec access{1000000000, 123456789}, write{999000000, 987654321};
  test::SetTimes(path, access, write);
  ASSERT_EQ(SaveFileInfo(run.get()), 0);

  std::timespec a{}, w{};
  test::GetTimes(path, a, w);
  EXPECT_TRUE(test::Same(w, write)) << "modification time restored";
  EXPECT_TRUE(test::Same(a, access)) << "access time restored";

  const std::vector<std::uint8_t> after = test::ReadFile(path);
  ByteReader r(after);
  Header h = Header::Read(r);
  EXPECT_EQ(Slice(after, 0, kStampSize), Slice(before, 0, kStampSize));
  EXPECT_EQ(h.titleLength, static_cast<std::int32_t>(run->Title.size()));
  EXPECT_EQ(h.notesLength, static_cast<std::int32_t>(run->Notes.size()));
  EXPECT_EQ(Slice(after, 40, 44), (std::vector<std::uint8_t>{'A', 'G', 'X', 0}));
  EXPECT_EQ(h.altitude, -120);
  // The title has 33 bytes and the notes 38, so the unchanged part now starts 71 bytes behind the
  // header.
  const std::size_t newRest = kHeaderSize + run->Title.size() + run->Notes.size();
  EXPECT_EQ(std::string(after.begin() + kHeaderSize, after.begin() + static_cast<std::ptrdiff_t>(newRest)),
            run->Title + run->Notes);
  // Each tail is cut from its own start, as the longer text has moved it.
  EXPECT_EQ(Slice(after, newRest, after.size()), Slice(before, oldRest, before.size()));
  EXPECT_TRUE(CrcMatches(after));

  auto again = Load(path);
  EXPECT_EQ(again->Title, run->Title);
  EXPECT_EQ(again->Notes, run->Notes);
  EXPECT_EQ(again->Code, "AGX");
  EXPECT_EQ(again->Altitude, -120);
  EXPECT_EQ(again->Flags & TRunData::kFlagCrcMismatch, 0u);
  EXPECT_EQ(again->DrumCount(), 1u);
}

TEST_F(MH70Rewrite, CountedTerminatorsAreDroppedSoTheFileShrinksByOneByteEach) {
  RunFileBuilder b = TypicalRun(0.5);
  // The stored lengths of title and notes then each include a terminating byte. The rewrite stores
  // the plain text lengths, which takes two bytes off the file.
  b.countTerminators = true;
  const std::string path = b.WriteTo(dir.File("run.drf"));
  const std::size_t size = test::ReadFile(path).size();
  auto run = Info(path);
  ASSERT_EQ(SaveFileInfo(run.get()), 0);
  const std::vector<std::uint8_t> after = test::ReadFile(path);
  EXPECT_EQ(after.size(), size - 2);
  ByteReader r(after);
  Header h = Header::Read(r);
  EXPECT_EQ(h.titleLength, static_cast<std::int32_t>(b.title.size()));
  EXPECT_EQ(h.notesLength, static_cast<std::int32_t>(b.notes.size()));
  EXPECT_TRUE(CrcMatches(after));
  // A second rewrite changes nothing more.
  ASSERT_EQ(SaveFileInfo(run.get()), 0);
  EXPECT_EQ(test::ReadFile(path), after);
}

TEST_F(MH70Rewrite, AWrongCrcIsNeverRepaired) {
  // Wrong when loaded.
  RunFileBuilder b = TypicalRun(0.5);
  b.crcOverride = 0xDEADBEEF;
  std::string path = b.WriteTo(dir.File("bad.drf"));
  auto run = Info(path, 0x800);
  run->Title = "Renamed";
  ASSERT_EQ(SaveFileInfo(run.get()), 0);
  std::vector<std::uint8_t> after = test::ReadFile(path);
  EXPECT_EQ(StoredCrc(after), 0xDEADBEEFu);
  EXPECT_FALSE(CrcMatches(after));
  Info(path, 0x800);

  // Right when loaded, damaged since.
  path = TypicalRun(0.5).WriteTo(dir.File("later.drf"));
  run = Info(path);
  std::vector<std::uint8_t> damaged = test::ReadFile(path);
  // XOR with 0xFF changes a byte whatever its value, so the stored CRC stops matching after the
  // run was loaded with a good one. The rewrite therefore has to judge the file as it is now, not
  // as it was at loading.
  damaged.back() ^= 0xFF;
  test::WriteFile(path, damaged);
  const std::uint32_t stored = StoredCrc(damaged);
  run->Title = "Renamed";
  ASSERT_EQ(SaveFileInfo(run.get()), 0);
  after = test::ReadFile(path);
  // The title changed, yet the old CRC stays: a fresh one would make the damaged data look intact.
  EXPECT_EQ(StoredCrc(after), stored);
  EXPECT_FALSE(CrcMatches(after));
}

TEST_F(MH70Rewrite, ReactionTimesChangeOnlyTheDrumHeadersAndTheCrc) {
  RunFileBuilder b = LoadTestRun();
  const std::string path = b.WriteTo(dir.File("load.dsf"));
  const std::vector<std::uint8_t> before = test::ReadFile(path);
  auto run = Load(path);
  ASSERT_EQ(run->DrumCount(), 2u);
  ASSERT_EQ(run->StepTargetCount, 3u);
  // All eight bytes differ, so swapped drums or a wrong byte order would be noticed.
  run->Drums[0]->ReactionTime = {0x11, 0x22, 0x33, 0x44};
  run->Drums[1]->ReactionTime = {0x55, 0x66, 0x77, 0x88};
  const std::timespec access{1200000000, 1}, write{1100000000, 2};
  test::SetTimes(path, access, write);
  ASSERT_EQ(SaveDragReactionTimes(run.get()), 0);
  std::timespec a{}, w{};
  test::GetTimes(path, a, w);  // before reading the file again
  EXPECT_TRUE(test::Same(w, write));
  EXPECT_TRUE(test::Same(a, access));

  const std::vector<std::uint8_t> after = test::ReadFile(path);
  // Must stop the test on a mismatch, since the loop below indexes both buffers with one counter.
  ASSERT_EQ(after.size(), before.size());
  std::vector<std::size_t> changed;
  for (std::size_t i = 0; i < after.size(); ++i)
    if (after[i] != before[i]) changed.push_back(i);
  // The drum blocks are the last two before the float block (weather x3, RPM, drum, drum, float).
  const std::size_t drum0 = b.LastOffsets().blocks[4] + 1, drum1 = b.LastOffsets().blocks[5] + 1;
  for (std::size_t i : changed) {
    const bool inCrc = i >= kCrcOffset && i < kCrcOffset + 4;
    // The reaction time takes bytes 66 to 69, counted from the second byte of the drum block;
    // drum0 and drum1 already include that one-byte step.
    const bool inDrum0 = i >= drum0 + 66 && i < drum0 + 70;
    const bool inDrum1 = i >= drum1 + 66 && i < drum1 + 70;
    EXPECT_TRUE(inCrc || inDrum0 || inDrum1) << "byte " << i << " changed";
  }
  EXPECT_EQ(Slice(after, drum0 + 66, drum0 + 70), (std::vector<std::uint8_t>{0x11, 0x22, 0x33, 0x44}));
  EXPECT_EQ(Slice(after, drum1 + 66, drum1 + 70), (std::vector<std::uint8_t>{0x55, 0x66, 0x77, 0x88}));
  EXPECT_TRUE(CrcMatches(after));

  auto again = Load(path);
  EXPECT_EQ(again->Drums[1]->ReactionTime, run->Drums[1]->ReactionTime);
}

TEST_F(MH70Rewrite, ReactionTimesGoToTheDrumBlocksTheRunsDrumsCameFrom) {
  // A first drum block too short to load: the run's only drum is the second block.
  RunFileBuilder b = TypicalRun(1.0, 1, false, 0);
  DrumRecord rec = TypicalDrumRecord(1);
  // Inserting at index 3 pushes the typical drum block from index 3 to 4.
  b.blocks.insert(b.blocks.begin() + 3, [&] {
    ByteWriter w;
    DrumBlockFor(rec, 2, 1e-6, {1000, 1000, 1000}).Write(w);
    return w.Take();
  }());
  const std::string path = b.WriteTo(dir.File("lanes.drf"));
  const std::vector<std::uint8_t> before = test::ReadFile(path);
  auto run = Load(path);
  ASSERT_EQ(run->DrumCount(), 1u);
  run->Drums[0]->ReactionTime = {9, 8, 7, 6};
  ASSERT_EQ(SaveDragReactionTimes(run.get()), 0);
  const std::vector<std::uint8_t> after = test::ReadFile(path);
  // Drum 0 of the run is thus the second drum block in the file. Matching drums to blocks by plain
  // position would write into the short block, whose four bytes must stay as they were.
  const std::size_t shortDrum = b.LastOffsets().blocks[3] + 1, drum = b.LastOffsets().blocks[4] + 1;
  EXPECT_EQ(Slice(after, shortDrum + 66, shortDrum + 70), Slice(before, shortDrum + 66, shortDrum + 70));
  EXPECT_EQ(Slice(after, drum + 66, drum + 70), (std::vector<std::uint8_t>{9, 8, 7, 6}));
  EXPECT_EQ(Load(path)->Drums[0]->ReactionTime, run->Drums[0]->ReactionTime);
}

TEST_F(MH70Rewrite, ResultsForFilesThatCannotBeRewritten) {
  // The runs made here by hand have just a tag line and a path, which is enough to reach the error
  // results.
  TRunData nowhere;
  nowhere.TagLine = "MH704\r\n";
  nowhere.Path = dir.File("missing.drf");
  EXPECT_EQ(SaveFileInfo(&nowhere), 1);
  EXPECT_EQ(SaveDragReactionTimes(&nowhere), 1);
  EXPECT_EQ(SaveFileInfo(nullptr), 1);
  EXPECT_EQ(SaveDragReactionTimes(nullptr), 1);

  // A tag line of no known version: the file is not even opened.
  TRunData unknown;
  unknown.TagLine = "MH6\r\n";
  // The path is the missing file again: getting 2 instead of 1 shows that the tag line is checked
  // before the file is opened.
  unknown.Path = nowhere.Path;
  EXPECT_EQ(SaveFileInfo(&unknown), 2);

  // The file is no longer of the run's version.
  const std::string path = Write(std::vector<std::uint8_t>{'M', '3', '0', '1', '\r', '\n', 'x'}, "changed.drf");
  TRunData changed;
  changed.TagLine = "MH704\r\n";
  changed.Path = path;
  EXPECT_EQ(SaveFileInfo(&changed), 2);
  EXPECT_EQ(SaveDragReactionTimes(&changed), 2) << "reaction times only go into MH70x files";
  EXPECT_EQ(test::ReadText(path), "M301\r\nx");

  // Title and notes lengths that run past the end.
  RunFileBuilder b = TypicalRun(0.5);
  std::vector<std::uint8_t> bytes = b.Build();
  // 0x7FFFFFF0 is 15 below the largest signed 32-bit value, so a signed 32-bit sum of this length
  // and 16 more bytes would overflow. The rewrite must report 0x400 and leave the bytes alone.
  PutU32(bytes.data() + 36, 0x7FFFFFF0);
  const std::string broken = Write(bytes, "broken.drf");
  TRunData run;
  run.TagLine = "MH704\r\n";
  run.Path = broken;
  EXPECT_EQ(SaveFileInfo(&run), 0x400);
  EXPECT_EQ(test::ReadFile(broken), bytes);

  // Cut inside its blocks: the reaction times found before the cut are written.
  bytes = LoadTestRun().Build();
  bytes.resize(bytes.size() - 40);
  const std::string cut = Write(bytes, "cut.dsf");
  auto loaded = Info(cut, 0x804);
  // A cut in the blocks gives 4, unlike the 0x400 for text lengths that do not fit.
  EXPECT_EQ(SaveDragReactionTimes(loaded.get()), 4);
}

TEST_F(MH70Rewrite, RewriteRunFileCrcStoresTheCrcAndTheGivenTimes) {
  RunFileBuilder b = TypicalRun(0.5);
  b.crcOverride = 0x12345678;
  const std::string path = b.WriteTo(dir.File("crc.drf"));
  // Access time first, then write time; they differ so that a mix-up is seen.
  const TFileStamp stamp{{1300000000, 5}, {1250000000, 6}};
  ASSERT_TRUE(RewriteRunFileCrc(path, stamp));
  std::timespec a{}, w{};
  test::GetTimes(path, a, w);
  EXPECT_TRUE(test::Same(a, stamp.Access));
  EXPECT_TRUE(test::Same(w, stamp.Write));
  const std::vector<std::uint8_t> after = test::ReadFile(path);
  EXPECT_TRUE(CrcMatches(after));
  std::vector<std::uint8_t> expected = b.Build();
  // The builder's bytes with only the CRC corrected are the expected file, so the comparison also
  // proves that nothing else was written.
  PatchCrc(expected);
  EXPECT_EQ(after, expected);

  // A file of 49 bytes is refused and keeps its content.
  const std::string tiny = Write(std::vector<std::uint8_t>(49, 7), "tiny.drf");
  EXPECT_FALSE(RewriteRunFileCrc(tiny, stamp));
  EXPECT_EQ(test::ReadFile(tiny), std::vector<std::uint8_t>(49, 7));
  EXPECT_FALSE(RewriteRunFileCrc(dir.File("missing.drf"), stamp));
}
