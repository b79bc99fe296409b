// The run-file sections the link writes and reads, and the channel data it
// streams from the box into the open run file.
#include <array>
#include <cerrno>
#include <cstring>

#include "ByteIO.h"
#include "CpuFixture.h"
#include "RunFileFormat.h"
#include "TempDir.h"
#include "TimeBudget.h"

using namespace talmik7;
using talmik7::test::CpuBoxTest;
using talmik7::test::ReadFile;
using talmik7::test::Stopwatch;
using talmik7::test::TempDir;
using talmik7::test::WriteFile;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Each stamp has 31 characters, so the literal's closing zero fills the 32nd byte. Copies of 32
// bytes depend on this: a shorter text would make them read past the array.
const char kConfigStamp[] = "Dive Run Configuration file.\r\n\x1A";  // and a zero: 32 bytes
const char kRunStamp[] = "MH703\r\nQuendal Research 2002\r\n\x1A";

// A run configuration file: header, title, notes, run block, then `rest`.
Bytes ConfigFile(std::int32_t titleLength, const std::string& title, std::int32_t notesLength, const std::string& notes,
                 const std::string& rest) {
  // The lengths written are the ones passed in, not the sizes of `title` and `notes`, so a test
  // can announce more than the file holds. The header comes to 32 + 4 + 4 + 4 + 2 + 4 = 50 bytes.
  ByteWriter w;
  w.Bytes(kConfigStamp, 32);
  w.I32(titleLength);
  w.I32(notesLength);
  w.Text("RO", 4);
  w.I16(500);
  w.U32(0);
  w.Bytes(title.data(), title.size());
  w.Bytes(notes.data(), notes.size());
  // Bytes 1 to 52, each different, so a run block read from the wrong offset shows up at its first
  // or last byte.
  for (int i = 0; i < 52; ++i) w.U8(static_cast<std::uint8_t>(i + 1));
  w.Bytes(rest.data(), rest.size());
  return w.Take();
}

// `from` must not exceed the file's size. Tests take it from the writer's position right after the
// head, so they compare only what was streamed behind it.
Bytes Tail(const Bytes& file, std::size_t from) {
  return Bytes(file.begin() + static_cast<std::ptrdiff_t>(from), file.end());
}

}  // namespace

using CpuStreaming = CpuBoxTest;

// A round trip: the head goes from a configuration file through the link into a run file, the drum
// block is put together in three writes, and the `runfile` readers then parse the stored bytes.
// The last tick has its top bit set, which shows that ticks stay unsigned 32-bit values.
TEST_F(CpuStreaming, RunFileReadersTakeWhatTheLinkWrote) {
  box.SetModuleBytes(1, 1);
  box.SetTickLength(1, 20);
  box.SetTimerBuffer(1, {50000, 40000, 30000, 0x80000000});
  auto cpu = Connect();
  ASSERT_EQ(cpu->Status(), 0);

  // The head comes from a run configuration, as when a run is saved.
  TempDir dir;
  // The configuration is built with the format's own writers here, not with ConfigFile, so writer
  // and reader are checked against the same layout.
  ByteWriter cfg;
  runfile::Header header;
  std::memcpy(header.stamp.data(), kConfigStamp, 32);
  header.titleLength = 5;
  header.notesLength = 2;
  header.code = "RO";
  header.altitude = 820;
  header.Write(cfg);
  // The title's closing zero counts towards its length, hence 5 for four letters.
  cfg.Bytes("Run1\0", 5);
  cfg.Bytes("ok", 2);
  runfile::RunBlock{42, 0, 0, 700, "TALMIK7"}.Write(cfg);
  WriteFile(dir.File("run.cfg"), cfg.Take());
  ASSERT_TRUE(cpu->RunFile().ReadConfigHead(dir.File("run.cfg")));

  std::string path = dir.File("run.drf");
  cpu->BeginRunFile(path);
  runfile::DrumBlock drum;
  drum.record.model = "D100";
  drum.record.pulsesPerRev = 4;
  drum.recordAgain = drum.record;
  ByteWriter before;
  // The link does not write the block counts or the drum's own fields; the caller does. They must
  // go in after BeginRunFile has written the head and before the ticks.
  runfile::BlockCounts{1, 0, 0}.Write(before);
  drum.WriteHead(before);
  ASSERT_TRUE(cpu->RunFile().Write(before.Buffer().data(), before.Size()));
  // Writes the middle of the drum block: the word 1, the tick period, the count and the ticks. The
  // second copy of the record has to follow directly, or DrumBlock::Read would take other bytes
  // for it.
  ASSERT_TRUE(cpu->SaveTimerBlock(0, 1));
  ByteWriter after;
  drum.recordAgain.Write(after);
  ASSERT_TRUE(cpu->RunFile().Write(after.Buffer().data(), after.Size()));
  ASSERT_EQ(cpu->RunFile().Store(RunFileWriter::Existing::Replace), 0);

  Bytes file = ReadFile(path);
  // The configuration carried the other stamp, so being recognized as MH703 shows that
  // ReadConfigHead replaced it.
  EXPECT_EQ(runfile::RecognizeTagLine(runfile::ReadTagLine(file, runfile::kTagLineLoadBytes).text),
            runfile::RunFileVersion::MH703);
  ByteReader r(file);
  auto prologue = runfile::Prologue::Read(r, false);
  EXPECT_EQ(prologue.title, (Bytes{'R', 'u', 'n', '1', 0}));
  EXPECT_EQ(prologue.notes, (Bytes{'o', 'k'}));
  EXPECT_EQ(prologue.header.code, "RO");
  EXPECT_EQ(prologue.header.altitude, 820);
  EXPECT_EQ(prologue.runBlock.dynoSerial, 42u);
  EXPECT_EQ(prologue.runBlock.programName, "TALMIK7");
  // BeginRunFile puts the connected box's 114-byte info block behind the run block; it must arrive
  // unchanged.
  const auto info = box.InfoBlock();
  EXPECT_EQ(Bytes(file.begin() + static_cast<std::ptrdiff_t>(prologue.cpuInfoOffset),
                  file.begin() + static_cast<std::ptrdiff_t>(prologue.cpuInfoOffset + 114)),
            Bytes(info.begin(), info.end()));
  ASSERT_EQ(prologue.counts.dataBlocks, 1);
  // The block's kind is a byte of its own, and DrumBlock::Read starts after it, so it has to be
  // taken off first.
  ASSERT_EQ(r.U8(), runfile::kDrumBlock);
  auto read = runfile::DrumBlock::Read(r);
  EXPECT_EQ(read.record.model, "D100");
  EXPECT_EQ(read.measureWord2, 1);
  // A tick length of 20 units of 50 ns gives 20 * 50e-9 = 1e-6 s.
  EXPECT_DOUBLE_EQ(read.tickPeriod, 1e-6);
  EXPECT_EQ(read.ticks, (std::vector<std::uint32_t>{50000, 40000, 30000, 0x80000000}));
  EXPECT_TRUE(r.AtEnd());
}

TEST_F(CpuStreaming, TimerAndAnalogBlocksGoFromTheBoxIntoTheRunFile) {
  box.SetModuleBytes(1, 2);
  auto cpu = Connect();
  ASSERT_EQ(cpu->Status(), 0);
  cpu->AddSlotChannels(0, 0, 0, 3);
  cpu->AddSlotChannels(1, 0, 4, 0);
  // The drum in slot 1 has the box timers 0 to 3; its channel 2 is box timer 2.
  box.SetTickLength(2, 20);
  box.SetTimerBuffer(2, {1000, 2000, 0xFFFFFFFF, 0x80000000});
  // 10 bits give a full scale of 2^10 - 1 = 1023, the word that starts each analog block below.
  box.SetAnalogBits(0, 10);
  box.SetAnalogBuffer(0, {0, 512, 1023});
  box.SetAnalog(0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 1000});

  TempDir dir;
  std::string path = dir.File("run.drf");
  cpu->BeginRunFile(path);
  // The head's length depends on its sections, so the position is asked for rather than assumed.
  std::size_t head = cpu->RunFile().Position();
  EXPECT_TRUE(cpu->SaveTimerBlock(1, 2));
  EXPECT_TRUE(cpu->SaveAnalogBlock(0, 0));
  EXPECT_TRUE(cpu->SaveAnalogBurst(0, 0));
  ASSERT_EQ(cpu->RunFile().Store(RunFileWriter::Existing::Replace), 0);

  ByteWriter expected;
  expected.U16(1);
  expected.F64(20 * 50e-9);
  expected.U16(4);
  for (std::uint32_t v : {1000u, 2000u, 0xFFFFFFFFu, 0x80000000u}) expected.U32(v);
  expected.U16(1023);
  expected.F64(0.0);
  expected.U16(3);
  for (std::uint16_t v : {0, 512, 1023}) expected.U16(v);
  // A burst is stored in the same layout as a buffered block: full scale, a zero tick period, the
  // count, the readings.
  expected.U16(1023);
  expected.F64(0.0);
  expected.U16(10);
  for (std::uint16_t v : {1, 2, 3, 4, 5, 6, 7, 8, 9, 1000}) expected.U16(v);
  EXPECT_EQ(Tail(ReadFile(path), head), expected.Buffer());

  EXPECT_EQ(box.Requests('F')[0].bytes, (Bytes{'F', 2}));
  EXPECT_EQ(box.Requests('f')[0].bytes, (Bytes{'f', 0}));
  // The burst sends one "A" request for each of its ten readings, while a buffered block comes on
  // a single "f".
  EXPECT_EQ(box.Requests('A').size(), 10u);
}

TEST_F(CpuStreaming, BoxThatStopsSendingLeavesAWholeBlockAndReportsIt) {
  auto cpu = Connect();
  box.SetTimerBuffer(0, {11, 22});
  // Five periods are announced and two are held, so the read must end on silence. The analog block
  // goes further: 40000 announced, none held.
  box.SetReportedCount('G', 0, 5);
  box.SetAnalogBuffer(0, {});
  box.SetReportedCount('g', 0, 40000);
  TempDir dir;
  std::string path = dir.File("run.drf");
  cpu->BeginRunFile(path);
  std::size_t head = cpu->RunFile().Position();
  Stopwatch watch;
  EXPECT_FALSE(cpu->SaveTimerBlock(0, 0));
  EXPECT_FALSE(cpu->SaveAnalogBlock(0, 0));
  EXPECT_LT(watch.Ms(), talmik7::test::BudgetMs(1000));  // one time-out each, not one per missing value
  // The burst goes on the block's own way when "A" stops being answered.
  box.SetAnalog(0, {5});
  box.SetUnanswered('A', true);
  EXPECT_FALSE(cpu->SaveAnalogBurst(0, 0));
  ASSERT_EQ(cpu->RunFile().Store(RunFileWriter::Existing::Replace), 0);

  ByteWriter expected;
  expected.U16(1);
  // No tick length or bit count is set in this test; 20 and the 1023 below are what the simulated
  // box answers by default.
  expected.F64(20 * 50e-9);
  expected.U16(2);  // as many as came
  expected.U32(11);
  expected.U32(22);
  expected.U16(1023);
  expected.F64(0.0);
  // An analog block that got nothing still has its full scale, period and a count of 0, so a
  // reader can step over it to the next block.
  expected.U16(0);
  expected.U16(1023);
  expected.F64(0.0);
  expected.U16(0);
  EXPECT_EQ(Tail(ReadFile(path), head), expected.Buffer());
}

TEST(CpuRunHead, SectionsAreWrittenInOrderWithTheLoadTestBlockWhenCounted) {
  auto cpu = test::Unconnected();
  std::memcpy(cpu->RunFile().Sections().header.data(), kRunStamp, 32);
  PutU32(&cpu->RunFile().Sections().header[32], 6);
  PutU32(&cpu->RunFile().Sections().header[36], 4);
  std::memcpy(&cpu->RunFile().Sections().header[40], "RO\0\0", 4);
  cpu->RunFile().Sections().title = {'R', 'u', 'n', ' ', '1', 0};
  cpu->RunFile().Sections().notes = {'a', '\r', '\n', 'b'};
  for (std::size_t i = 0; i < cpu->RunFile().Sections().runBlock.size(); ++i)
    cpu->RunFile().Sections().runBlock[i] = static_cast<std::uint8_t>(0x40 + i);
  // The word at offset 4 of the run block is the load-test count, which decides whether that block
  // is written. It is set after the loop, which would otherwise overwrite it.
  PutU16(&cpu->RunFile().Sections().runBlock[4], 1);
  std::array<std::uint8_t, Cpu::kInfoBlockSize> info{};
  for (std::size_t i = 0; i < info.size(); ++i) info[i] = static_cast<std::uint8_t>(i);
  PutU16(&cpu->RunFile().Sections().loadTestHeader[0], 1);
  const float targets[2] = {1.5f, 2.5f};
  const float durations[2] = {10.0f, 0.0f};
  // Each setter also stores its number of values in the load-test header, targets at offset 2 and
  // durations at offset 4.
  cpu->RunFile().Sections().SetLoadTestTargets(2, targets);
  cpu->RunFile().Sections().SetLoadTestDurations(2, durations);
  EXPECT_EQ(GetU16(&cpu->RunFile().Sections().loadTestHeader[2]), 2);
  EXPECT_EQ(GetU16(&cpu->RunFile().Sections().loadTestHeader[4]), 2);

  TempDir dir;
  std::string path = dir.File("run.dsf");
  // The new file takes 50 + 6 + 4 + 52 + 28 + 16 + 114 = 270 bytes, so any of the old 1000 left
  // behind would show in the comparison.
  WriteFile(path, std::string(1000, 'x'));  // truncated, not appended to
  // With no box connected, the info block is handed to Begin directly instead of going through
  // BeginRunFile.
  cpu->RunFile().Begin(path, info.data(), info.size());
  ASSERT_EQ(cpu->RunFile().Store(RunFileWriter::Existing::Replace), 0);

  ByteWriter expected;
  expected.Bytes(cpu->RunFile().Sections().header.data(), 50);
  expected.Bytes(cpu->RunFile().Sections().title.data(), 6);
  expected.Bytes(cpu->RunFile().Sections().notes.data(), 4);
  expected.Bytes(cpu->RunFile().Sections().runBlock.data(), 52);
  expected.Bytes(cpu->RunFile().Sections().loadTestHeader.data(), 28);
  // All targets come before all durations; they are not stored in pairs.
  expected.F32(1.5f);
  expected.F32(2.5f);
  expected.F32(10.0f);
  expected.F32(0.0f);
  expected.Bytes(info.data(), 114);
  EXPECT_EQ(ReadFile(path), expected.Buffer());

  // Without a load-test count there is no load-test block.
  PutU16(&cpu->RunFile().Sections().runBlock[4], 0);
  cpu->RunFile().Begin(path, info.data(), info.size());
  ASSERT_EQ(cpu->RunFile().Store(RunFileWriter::Existing::Replace), 0);
  EXPECT_EQ(ReadFile(path).size(), 50u + 6 + 4 + 52 + 114);

  // A header that announces more title than is held announces what is written.
  PutU32(&cpu->RunFile().Sections().header[32], 100);
  cpu->RunFile().Begin(path, info.data(), info.size());
  ASSERT_EQ(cpu->RunFile().Store(RunFileWriter::Existing::Replace), 0);
  Bytes file = ReadFile(path);
  ASSERT_EQ(file.size(), 50u + 6 + 4 + 52 + 114);
  // The file says 6, not 100. With 100, a reader would take the notes and part of the run block
  // for title.
  EXPECT_EQ(GetU32(&file[32]), 6u);

  // A folder that is not there: nothing is stored, the error says why, and
  // the file is closed.
  cpu->BeginRunFile(dir.File("no/such/folder/run.drf"));
  // BeginRunFile reports nothing itself here; the error number comes out of Store.
  EXPECT_EQ(cpu->RunFile().Store(RunFileWriter::Existing::Replace), ENOENT);
  cpu->RunFile().Discard();
  EXPECT_FALSE(cpu->RunFile().Write("x", 1));
}

TEST(CpuRunHead, RunConfigurationHeadIsReadAndRestamped) {
  auto cpu = test::Unconnected();
  TempDir dir;
  std::string path = dir.File("run.cfg");
  // The length is passed explicitly because a string built from the bare literal would stop at the
  // zero.
  WriteFile(path, ConfigFile(6, std::string("Hello\0", 6), 3, "abc", "rest"));
  ASSERT_TRUE(cpu->RunFile().ReadConfigHead(path));
  EXPECT_EQ(Bytes(cpu->RunFile().Sections().header.begin(), cpu->RunFile().Sections().header.begin() + 32),
            Bytes(kRunStamp, kRunStamp + 32));
  EXPECT_EQ(cpu->RunFile().Sections().TitleLength(), 6);
  EXPECT_EQ(cpu->RunFile().Sections().NotesLength(), 3);
  EXPECT_EQ(std::memcmp(&cpu->RunFile().Sections().header[40], "RO\0\0", 4), 0);
  EXPECT_EQ(cpu->RunFile().Sections().title, (Bytes{'H', 'e', 'l', 'l', 'o', 0}));
  EXPECT_EQ(cpu->RunFile().Sections().notes, (Bytes{'a', 'b', 'c'}));
  EXPECT_EQ(cpu->RunFile().Sections().runBlock[0], 1);
  EXPECT_EQ(cpu->RunFile().Sections().runBlock[51], 52);
  char rest[4];
  ASSERT_TRUE(cpu->RunFile().ReadConfig(rest, 4));  // the rest is the dyno's to read
  EXPECT_EQ(std::string(rest, 4), "rest");
  // ReadConfig continues where the head ended and returns false once the bytes run out.
  EXPECT_FALSE(cpu->RunFile().ReadConfig(rest, 1));

  // A second file reuses the stream.
  WriteFile(path, ConfigFile(0, "", -1, "", ""));
  // The last read hit the end of the first file, and that state must not carry over to the second.
  // A negative notes length counts as no notes.
  ASSERT_TRUE(cpu->RunFile().ReadConfigHead(path));
  EXPECT_TRUE(cpu->RunFile().Sections().title.empty());
  EXPECT_TRUE(cpu->RunFile().Sections().notes.empty());

  // A missing file leaves title and notes as they were.
  cpu->RunFile().Sections().title = {'k', 'e', 'e', 'p'};
  EXPECT_FALSE(cpu->RunFile().ReadConfigHead(dir.File("missing.cfg")));
  EXPECT_EQ(cpu->RunFile().Sections().title, (Bytes{'k', 'e', 'e', 'p'}));
}

TEST(CpuRunHead, ShortConfigurationFilesStillReadAndAnnounceWhatTheyHold) {
  auto cpu = test::Unconnected();
  TempDir dir;
  std::string path = dir.File("run.cfg");
  struct Case {
    std::int32_t titleLength;
    std::string bytesAfterHeader;
    std::size_t titleKept;
  } cases[] = {
      {1000, "0123456789", 10},  // ends inside the title
      {0x7FFFFFFF, "abc", 3},    // a length no file holds
      {4, "ab", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.titleLength);
    // Only the 50 header bytes are kept, then the case's own bytes follow. With a title length of
    // 4 and "ab", the title keeps 2 bytes, the announced length drops from 4 to 2, and notes and
    // run block find nothing left.
    Bytes file = ConfigFile(c.titleLength, "", 5, "", "");
    file.resize(50);
    file.insert(file.end(), c.bytesAfterHeader.begin(), c.bytesAfterHeader.end());
    WriteFile(path, file);
    ASSERT_TRUE(cpu->RunFile().ReadConfigHead(path));
    EXPECT_EQ(cpu->RunFile().Sections().title.size(), c.titleKept);
    EXPECT_EQ(cpu->RunFile().Sections().TitleLength(), static_cast<std::int32_t>(c.titleKept));
    EXPECT_TRUE(cpu->RunFile().Sections().notes.empty());
    EXPECT_EQ(cpu->RunFile().Sections().NotesLength(), 0);
    EXPECT_EQ(cpu->RunFile().Sections().runBlock, (std::array<std::uint8_t, 52>{}));
  }
  // A file shorter than its header.
  WriteFile(path, Bytes(kConfigStamp, kConfigStamp + 20));
  // Even 20 bytes, less than the stamp, count as read; false is for a file that is missing.
  ASSERT_TRUE(cpu->RunFile().ReadConfigHead(path));
  EXPECT_TRUE(cpu->RunFile().Sections().title.empty());

  // What was read is written back whole.
  WriteFile(path, ConfigFile(1000, "0123456789", 0, "", ""));
  ASSERT_TRUE(cpu->RunFile().ReadConfigHead(path));
  cpu->BeginRunFile(dir.File("run.drf"));
  ASSERT_EQ(cpu->RunFile().Store(RunFileWriter::Existing::Replace), 0);
  Bytes run = ReadFile(dir.File("run.drf"));
  ASSERT_EQ(run.size(), 50u + cpu->RunFile().Sections().title.size() + 52 + 114);
  EXPECT_EQ(Bytes(run.begin(), run.begin() + 5), (Bytes{'M', 'H', '7', '0', '3'}));
}
