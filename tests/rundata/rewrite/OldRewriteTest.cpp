/*
 * Checks SaveFileInfo on the two older layouts, M301 with its bracketed text lines and MH100 with
 * binary fields at fixed offsets. Text that does not fit is cut and short text is filled up, so
 * that the data behind it stays where the loader finds it. The tests load a file, change the run,
 * save it and compare the file before and after. Line and Untouched split an M301 text into the
 * parts that may change and the rest. At the end, runs with old tag lines are pointed at a newer
 * file, which must be refused.
 */
#include <gtest/gtest.h>

#include "OldRunFileBuilders.h"
#include "RewriteHelpers.h"
#include "RunFileBuilder.h"

using namespace talmik7;
using namespace talmik7::fixtures;

namespace {

class OldRewrite : public test::RunFileTest {};

// A typical M301 file with drum records and a signal block behind the text.
M301File TypicalM301() {
  M301File m;
  m.noteLines = M301Notes({"Baseline pull", "", "Third"});
  std::vector<std::uint64_t> micros;
  // Forty records from 1000 to 976000 in steps of 25000; later tests look for this count to see
  // that the binary part still loads.
  for (int i = 0; i < 40; ++i) micros.push_back(1000 + i * 25000);
  m.drum = M301DrumRecords(micros);
  m.signalText = "NUM_SIGS 1\r\nSIGNAL Boost\r\nINTERVAL 0.1\r\nDATA\r\n";
  m.signalValues = {1.0f, 2.0f};
  return m;
}

std::string Line(const std::string& text, std::size_t k) {
  std::size_t pos = 0;
  for (std::size_t i = 0; i < k; ++i) pos = text.find('\n', pos) + 1;
  return text.substr(pos, text.find('\n', pos) + 1 - pos);
}

// Everything of `text` but its line 2 and the five lines after "<NOTES>".
std::string Untouched(const std::string& text) {
  std::string out;
  std::size_t pos = 0;
  // Stays at -1 until the marker is seen, then counts the note lines up to 5.
  int noteLines = -1;
  for (std::size_t k = 0; pos < text.size(); ++k) {
    std::size_t end = text.find('\n', pos);
    // The last piece may have no line end, as with binary data, and then runs to the end of the
    // text.
    end = end == std::string::npos ? text.size() : end + 1;
    const std::string line = text.substr(pos, end - pos);
    // Decided before the marker test below, so the marker line itself is kept and skipping starts
    // with the line after it.
    const bool note = noteLines >= 0 && noteLines < 5;
    if (note) ++noteLines;
    // k counts from 0, so 1 is the title line.
    if (k != 1 && !note) out += line;
    if (line == "<NOTES>\r\n") noteLines = 0;
    pos = end;
  }
  return out;
}

}  // namespace

TEST_F(OldRewrite, M301RewritesTheTitleLineAndTheNoteLinesInPlace) {
  const std::string path = Write(TypicalM301().Build(), "old.drf");
  const std::string before = test::ReadText(path);
  auto run = Info(path);
  run->Title = "New title";
  run->Code = "AG";
  run->Notes = "First\r\n\r\nThird line";
  const std::timespec access{1000000000, 0}, write{900000000, 500};
  test::SetTimes(path, access, write);
  ASSERT_EQ(SaveFileInfo(run.get()), 0);
  std::timespec a{}, w{};
  test::GetTimes(path, a, w);
  EXPECT_TRUE(test::Same(w, write));
  EXPECT_TRUE(test::Same(a, access));

  const std::string after = test::ReadText(path);
  ASSERT_EQ(after.size(), before.size());
  // The title field is 38 wide: 9 characters and 29 spaces, followed by the two-character code.
  EXPECT_EQ(Line(after, 1), "<New title" + std::string(29, ' ') + "AG-2>\r\n");
  EXPECT_EQ(Untouched(after), Untouched(before));
  // The marker and its line end take 9 bytes. Each note line takes 78: a bracket, 74 characters, a
  // bracket and the line end.
  const std::size_t notes = after.find("<NOTES>\r\n") + 9;
  EXPECT_EQ(after.substr(notes, 3 * 78), "<First" + std::string(69, ' ') + ">\r\n<" + std::string(74, ' ') +
                                             ">\r\n<Third line" + std::string(64, ' ') + ">\r\n");

  auto again = Load(path);
  // The padding of the title comes back on loading, while that of the notes does not, and the
  // empty note line is dropped.
  EXPECT_EQ(again->Title, "New title" + std::string(29, ' '));
  EXPECT_EQ(again->Code, "AG");
  EXPECT_EQ(again->Notes, "First\r\nThird line");
  EXPECT_EQ(again->Drums[0]->Count, 40u);
  EXPECT_EQ(again->FloatCount(), 1u);
}

TEST_F(OldRewrite, M301FieldsAreCutOrPaddedSoNoLineMoves) {
  struct Case {
    std::string title, code, notes;
    std::string line2;
    std::string note1, note2;  // the first two note texts as read back
  };
  const std::string t40 = "Forty characters of title text, 40 chars";
  const std::string longNote(80, 'n');
  // Titles are cut or padded to 38 bytes and codes to 2, and a line break in a title becomes one
  // space per character. Notes of 80 and of 74 characters both read back as 73, one less than the
  // width between the brackets. A lone "\n" separates notes as "\r\n" does, and seven lines must
  // not spill over the five that exist.
  const Case cases[] = {
      {t40, "ABC", "", "<" + t40.substr(0, 38) + "AB-2>\r\n", "", ""},
      {"Short", "R", "a\nb", "<Short" + std::string(33, ' ') + "R -2>\r\n", "a", "b"},
      {"", "", longNote + "\r\n" + std::string(74, 'x'), "<" + std::string(40, ' ') + "-2>\r\n", std::string(73, 'n'),
       std::string(73, 'x')},
      {"Line\r\nbreak", "RO", "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7", "<Line  break" + std::string(27, ' ') + "RO-2>\r\n",
       "1", "2"},
      // 37 characters and a two-byte one: the character does not fit and is not split.
      {std::string(37, 't') + "\xC3\xA9", "RO", "", "<" + std::string(37, 't') + " RO-2>\r\n", "", ""},
  };
  for (const Case& c : cases) {
    const std::string path = Write(TypicalM301().Build(), "old.drf");
    const std::string before = test::ReadText(path);
    auto run = Info(path);
    run->Title = c.title;
    run->Code = c.code;
    run->Notes = c.notes;
    ASSERT_EQ(SaveFileInfo(run.get()), 0) << c.title;
    const std::string after = test::ReadText(path);
    EXPECT_EQ(after.size(), before.size()) << c.title;
    EXPECT_EQ(Line(after, 1), c.line2);
    EXPECT_EQ(Untouched(after), Untouched(before)) << c.title;
    auto again = Info(path);
    // Just the start is compared, since more notes may follow; cases without note texts check the
    // title line and the layout alone.
    const std::string firstTwo = c.note1.empty() && c.note2.empty() ? "" : c.note1 + "\r\n" + c.note2;
    EXPECT_EQ(again->Notes.substr(0, firstTwo.size()), firstTwo) << c.title;
  }
}

TEST_F(OldRewrite, M301WithoutNotesSectionChangesOnlyTheTitleLine) {
  M301File m = TypicalM301();
  m.withNotesMarker = false;
  m.withRunDataMarker = false;
  const std::string path = Write(m.Build());
  const std::string before = test::ReadText(path);
  auto run = Info(path, 4);
  run->Title = "Only the title";
  ASSERT_EQ(SaveFileInfo(run.get()), 0);
  const std::string after = test::ReadText(path);
  EXPECT_EQ(Line(after, 1), "<Only the title" + std::string(24, ' ') + "RO-2>\r\n");
  // Without the marker there is no place for notes, so everything behind the first two lines must
  // be identical.
  EXPECT_EQ(after.substr(Line(after, 0).size() + Line(after, 1).size()),
            before.substr(Line(before, 0).size() + Line(before, 1).size()));
}

TEST_F(OldRewrite, M301NotesNeverReachIntoTheRunData) {
  // Only two note lines before the run data: the notes take their place and
  // the marker and the binary data stay whole.
  M301File m = TypicalM301();
  m.noteLines = {M301NoteLine("one"), M301NoteLine("two")};
  const std::string path = Write(m.Build());
  const std::string before = test::ReadText(path);
  auto run = Info(path);
  run->Notes = "1\r\n2\r\n3";
  ASSERT_EQ(SaveFileInfo(run.get()), 0);
  const std::string after = test::ReadText(path);
  const std::size_t data = before.find("<RUN_DATA>\r\n");
  // Measured from the end of the file, so the check holds even if the note lines change the length
  // before the marker.
  EXPECT_EQ(after.substr(after.size() - (before.size() - data)), before.substr(data));
  EXPECT_EQ(Load(path)->Drums[0]->Count, 40u);
}

TEST_F(OldRewrite, MH100WritesTheThreeFieldsAndNothingElse) {
  MH100File f;
  f.blocks.push_back(MH100DrumBlock(MH100Record{}, 1e-6, std::vector<std::uint32_t>(20, 10000)));
  const std::string path = Write(f.Build(), "old.dat");
  const std::vector<std::uint8_t> before = test::ReadFile(path);
  auto run = Info(path);
  // Five characters too many: the field at bytes 32 to 71 is filled completely, with no room for a
  // terminator.
  run->Title = std::string(45, 'T');
  run->Code = "RO";
  run->Notes = "Line one\r\nLine two";
  run->Altitude = 99;  // MH100 rewrites leave the altitude alone
  ASSERT_EQ(SaveFileInfo(run.get()), 0);
  const std::vector<std::uint8_t> after = test::ReadFile(path);
  ASSERT_EQ(after.size(), before.size());
  EXPECT_TRUE(std::equal(after.begin(), after.begin() + 32, before.begin()));
  // The three fields lie within bytes 32 to 451, so both sides of that range must be unchanged.
  EXPECT_TRUE(std::equal(after.begin() + 452, after.end(), before.begin() + 452));
  EXPECT_EQ(std::string(after.begin() + 32, after.begin() + 72), std::string(40, 'T')) << "no terminator";
  EXPECT_EQ(std::vector<std::uint8_t>(after.begin() + 72, after.begin() + 76),
            (std::vector<std::uint8_t>{'R', 'O', 0, 0}));
  auto again = Load(path);
  EXPECT_EQ(again->Title, std::string(40, 'T'));
  EXPECT_EQ(again->Code, "RO");
  EXPECT_EQ(again->Notes, "Line one\r\nLine two");
  EXPECT_EQ(again->Altitude, 1200);

  // Too short to hold the fields: not rewritten.
  std::vector<std::uint8_t> stub(before.begin(), before.begin() + 300);
  const std::string shortPath = Write(stub, "short.dat");
  // The run loaded from the full file is pointed at a 300-byte copy, which ends before byte 452.
  run->Path = shortPath;
  EXPECT_EQ(SaveFileInfo(run.get()), 0x400);
  EXPECT_EQ(test::ReadFile(shortPath), stub);
}

TEST_F(OldRewrite, TheFileMustStillBeOfTheRunsVersion) {
  const std::string path = TypicalRun(0.5).WriteTo(dir.File("new.drf"));
  const std::vector<std::uint8_t> before = test::ReadFile(path);
  for (const char* tag : {"M301\r\n", "MH100\r\n"}) {
    TRunData run;
    run.TagLine = tag;
    run.Path = path;
    run.Title = "x";
    EXPECT_EQ(SaveFileInfo(&run), 2) << tag;
  }
  // One comparison after the loop covers both refused attempts.
  EXPECT_EQ(test::ReadFile(path), before);
}
