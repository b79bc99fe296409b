// Rewrites that report success leave every byte of run data as it was; a
// file whose header a rewrite cannot place is refused and left alone; the
// reaction times of a run land on the drum they were set on.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "OldRunFileBuilders.h"
#include "ReliabilityHelpers.h"
#include "RunFileBuilder.h"
#include "rundata/OldRunFiles.h"
#include "rundata/SolmetTest.h"

namespace talmik7 {
namespace {

using namespace fixtures;
using namespace runfile;

class RewriteKeepsRunData : public test::SolmetTest {
 protected:
  // Loads, sets new run information, saves and reloads; expects `saved` and,
  // for 0, identical run data; for anything else, an unchanged file.
  void Rewrite(const std::string& path, std::uint16_t saved) {
    const std::vector<std::uint8_t> before = test::ReadFile(path);
    test::Loaded first = test::LoadRun(path);
    ASSERT_EQ(first.result & 0xFF, 0) << "the fixture loads";
    first.run->Title = "New title";
    first.run->Code = "AG";
    first.run->Notes = "First\r\nSecond\r\nThird\r\nFourth\r\nFifth";
    EXPECT_EQ(SaveFileInfo(first.run.get()), saved);
    if (saved != 0) {
      EXPECT_EQ(test::ReadFile(path), before) << "a refused rewrite changes nothing";
      return;
    }
    const test::Loaded again = test::LoadRun(path);
    EXPECT_EQ(again.result, first.result);
    EXPECT_EQ(again.run->Points, first.run->Points);
    EXPECT_TRUE(test::RunDataBytes(*again.run) == test::RunDataBytes(*first.run)) << "run data changed";
    EXPECT_EQ(again.run->Title.substr(0, 9), "New title");
  }

  std::vector<std::uint64_t> Pulses(int n) {
    std::vector<std::uint64_t> micros;
    for (int i = 0; i < n; ++i) micros.push_back(1000 + i * 20000 - i * i * 30);
    return micros;
  }
};

// The bytes of `text` from the "<RUN_DATA>" line on.
std::vector<std::uint8_t> DataSection(const std::vector<std::uint8_t>& file) {
  const std::string marker = "<RUN_DATA>\r\n";
  auto at = std::search(file.begin(), file.end(), marker.begin(), marker.end());
  return {at, file.end()};
}

TEST_F(RewriteKeepsRunData, M301NotesMarkerInsideTheBinaryDataIsNeverWritten) {
  // No notes section in the header; the bytes "\r\n<NOTES>\r\n" stand inside
  // the drum records.
  M301File m;
  m.withNotesMarker = false;
  m.drum = M301DrumRecords(Pulses(60));
  const std::uint8_t raw[3][4] = {{'\r', '\n', '<', 'N'}, {'O', 'T', 'E', 'S'}, {'>', '\r', '\n', 0}};
  for (int k = 0; k < 3; ++k) m.drum[30 + k] = m301::RecordValue(raw[k]);
  m.rpm = {M301RPMRecord(3, 18000)};  // the record with "OTES" carries the RPM flag
  const std::string path = Write(m.Build(), "a.drf");
  const std::vector<std::uint8_t> data = DataSection(test::ReadFile(path));

  Rewrite(path, 0);
  EXPECT_EQ(DataSection(test::ReadFile(path)), data);
  auto run = test::LoadRun(path);
  EXPECT_EQ(run.run->Notes, "") << "the header has no notes";
}

TEST_F(RewriteKeepsRunData, M301HeadersTheRewriteCannotPlaceAreRefused) {
  struct Case {
    const char* what;
    M301File file;
  };
  std::vector<Case> cases;
  {
    Case c{"a stray notes section before the parameters", {}};
    c.file.linesBeforeParameters = {"<NOTES>\r\n", M301NoteLine("stray")};
    cases.push_back(c);
  }
  {
    Case c{"line 2 is the parameters line", {}};
    c.file.titleLine.clear();
    c.file.linesBeforeParameters.clear();
    cases.push_back(c);
  }
  {
    Case c{"line 2 is the notes line", {}};
    c.file.titleLine = "<NOTES>\r\n";
    cases.push_back(c);
  }
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.file.drum = M301DrumRecords(Pulses(40));
    const std::string path = Write(c.file.Build(), "refused.drf");
    Rewrite(path, SolmetResult::NotRunFile);
  }
}

TEST_F(RewriteKeepsRunData, M301NoteLinesAreFoundAndReadAlikeByReaderAndWriter) {
  // Two note lines before "<RUN_DATA>", and a comment line of 90 bytes whose
  // tail reads "<NOTES>" when lines are cut shorter than the reader cuts them.
  M301File m;
  m.parameters += std::string(78, 'x') + "<NOTES>\r\n";
  m.noteLines = {M301NoteLine("one"), M301NoteLine("two")};
  m.drum = M301DrumRecords(Pulses(40));
  const std::string path = Write(m.Build(), "notes.drf");
  EXPECT_EQ(test::LoadRun(path).run->Notes, "one\r\ntwo") << "notes end at <RUN_DATA>";

  Rewrite(path, 0);
  const std::string text(reinterpret_cast<const char*>(test::ReadFile(path).data()), 400);
  EXPECT_NE(text.find(std::string(78, 'x') + "<NOTES>\r\n"), std::string::npos) << "the comment line stays";
  auto run = test::LoadRun(path);
  EXPECT_EQ(run.run->Notes, "First\r\nSecond\r\nThird\r\nFourth\r\nFifth");
}

TEST_F(RewriteKeepsRunData, MH70StampLineWithoutLineFeedIsRefused) {
  RunFileBuilder b;
  b.title = std::string(60, 'T');
  b.notes.clear();
  b.AddBlock(DrumBlockFor(TypicalDrumRecord(), 1, 1e-6, std::vector<std::uint32_t>(40, 6250)));
  std::vector<std::uint8_t> bytes = b.Build();
  for (std::size_t at : {5, 6, 28, 29}) bytes[at] = ' ';
  bytes.resize(kHeaderSize + 61 + 20);  // cut inside the run block, longer than a tag line
  ASSERT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 0);
  const std::string path = Write(bytes, "stamp.drf");
  auto run = std::make_unique<TRunData>();
  ASSERT_EQ(LoadFileInfo(path.c_str(), run.get()), SolmetResult::CrcMismatch | SolmetResult::EndsInside);
  run->Title.clear();
  EXPECT_EQ(SaveFileInfo(run.get()), SolmetResult::NotRunFile);
  EXPECT_EQ(test::ReadFile(path), bytes);
  EXPECT_EQ(CheckForRunFile(path.c_str()), 0);
}

TEST_F(RewriteKeepsRunData, M301HeaderWithABareCarriageReturnIsFoundAlikeAndRefused) {
  // The last parameter and "<RUN_DATA>" share a line split by a bare CR; the
  // bytes "\r\n<NOTES>\r\n" stand inside the drum records.
  M301File m;
  m.withNotesMarker = false;
  m.parameters = "12.5 9.4 4500 2.25 29.5 77 59 1 150 70\r";
  m.drum = M301DrumRecords(Pulses(60));
  const std::uint8_t raw[3][4] = {{'\r', '\n', '<', 'N'}, {'O', 'T', 'E', 'S'}, {'>', '\r', '\n', 0}};
  for (int k = 0; k < 3; ++k) m.drum[30 + k] = m301::RecordValue(raw[k]);
  m.rpm = {M301RPMRecord(3, 18000)};  // the record with "OTES" carries the RPM flag
  std::vector<std::uint8_t> bytes = m.Build();
  const std::string comment = "Comment line\r\n";
  bytes.erase(std::search(bytes.begin(), bytes.end(), comment.begin(), comment.end()),
              std::search(bytes.begin(), bytes.end(), comment.begin(), comment.end()) + 14);
  const std::string path = Write(bytes, "barecr.drf");

  const test::Loaded loaded = test::LoadRun(path);
  ASSERT_EQ(loaded.result & 0xFF, 0);
  EXPECT_EQ(loaded.run->Drums.front()->Count, 60u) << "the data pass finds the marker after the bare CR";
  EXPECT_EQ(loaded.run->Notes, "") << "the header pass sees no notes section either";
  Rewrite(path, SolmetResult::NotRunFile);
}

TEST_F(RewriteKeepsRunData, MH70TagLineEndingInsideTheWrittenFieldsIsRefused) {
  // A damaged stamp: the first line feed stands at byte 44, the altitude's
  // first byte, which a rewrite of the run information sets anew.
  RunFileBuilder b;
  b.AddBlock(DrumBlockFor(TypicalDrumRecord(), 1, 1e-6, std::vector<std::uint32_t>(40, 6250)));
  std::vector<std::uint8_t> bytes = b.Build();
  std::replace(bytes.begin(), bytes.begin() + 44, std::uint8_t{'\n'}, std::uint8_t{' '});
  bytes[44] = '\n';
  const std::string path = Write(bytes, "tag44.drf");
  ASSERT_EQ(CheckForRunFile(path.c_str()), 0);
  Rewrite(path, SolmetResult::NotRunFile);
  EXPECT_EQ(CheckForRunFile(path.c_str()), 0);
}

TEST_F(RewriteKeepsRunData, ReactionTimesLandOnTheirDrumAfterALoadWithABadBlock) {
  // A drum block too short to give a drum, a drum of 40 intervals, then an
  // RPM block without plug degrees (a bad block).
  RunFileBuilder b;
  b.AddBlock(DrumBlockFor(TypicalDrumRecord(), 1, 1e-6, std::vector<std::uint32_t>(3, 6250)));
  b.AddBlock(DrumBlockFor(TypicalDrumRecord(), 2, 1e-6, std::vector<std::uint32_t>(40, 6250)));
  b.AddBlock(RPMBlockFor(0, 1, 1e-6, std::vector<std::uint32_t>(12, 1000)));
  const std::string path = Write(b.Build(), "lanes.drf");
  test::Loaded first = test::LoadRun(path);
  ASSERT_EQ(first.result, SolmetResult::BadBlock);
  ASSERT_EQ(first.run->DrumCount(), 1u) << "the empty drum is dropped whatever the result";
  for (auto& d : first.run->Drums) d->ReactionTime = {1, 1, 1, 1};
  first.run->Drums.back()->ReactionTime = {9, 8, 7, 6};
  EXPECT_EQ(SaveDragReactionTimes(first.run.get()), 0);

  const test::Loaded again = test::LoadRun(path);
  ASSERT_EQ(again.run->DrumCount(), first.run->DrumCount());
  EXPECT_EQ(again.run->Drums.back()->ReactionTime, (std::array<std::uint8_t, 4>{9, 8, 7, 6}));
  EXPECT_EQ(again.run->Drums.back()->Count, first.run->Drums.back()->Count);
  EXPECT_TRUE(test::RunDataBytes(*again.run) == test::RunDataBytes(*first.run));
}

}  // namespace
}  // namespace talmik7
