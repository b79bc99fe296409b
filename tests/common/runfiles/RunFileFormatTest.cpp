/*
 * Builds run files in memory and checks them from two sides: raw bytes at fixed offsets, and the
 * values the readers give back. CompleteMH704 makes the file that several tests share, and
 * LastOffsets tells where the last Build put each part. Reading goes in file order: the prologue
 * first, then for each data block one kind byte, which the caller takes, and the reader for that
 * kind. Other tests cut, damage or vary the bytes to fix how version, texts, checksum and bad
 * counts are handled.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "Crc32.h"
#include "RunFileBuilder.h"
#include "RunFileFormat.h"

using namespace talmik7;
using namespace talmik7::runfile;
using namespace talmik7::fixtures;

namespace {

// Puts the low byte first by shifting from offset 7 down to 0, independently of ByteReader, so
// that a mistake there can't hide itself. There is no bounds check: off + 7 must lie inside the
// vector.
double F64At(const std::vector<std::uint8_t>& b, std::size_t off) {
  std::uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = bits << 8 | b[off + i];
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

float F32At(const std::vector<std::uint8_t>& b, std::size_t off) {
  std::uint32_t bits = GetU32(b.data() + off);
  float v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// Keeps zero bytes, so that padding and terminators can be compared as well as the visible text.
std::string TextAt(const std::vector<std::uint8_t>& b, std::size_t off, std::size_t n) {
  return std::string(b.begin() + static_cast<std::ptrdiff_t>(off), b.begin() + static_cast<std::ptrdiff_t>(off + n));
}

// One block of every readable kind, with values that tell fields apart.
RunFileBuilder CompleteMH704() {
  RunFileBuilder b;
  b.title = "Pull 3";
  b.notes = "Line one\r\nLine two";
  b.code = "AG";
  b.altitude = -120;
  // One 36-byte record between the run block and the step block; it pushes the step block to 52 +
  // 36 bytes after the start of the run block.
  b.legacyRecords.push_back(std::vector<std::uint8_t>(36, 0xEE));
  StepBlock s;
  s.kind = StepBlock::kLoadTest;
  s.option = 3;
  s.channelId = 9;
  s.tolerance = 0.25f;
  s.setting = 1.5f;
  // Three targets and three durations add 12 bytes each behind the 28-byte fixed part of the step
  // block.
  s.targets = {2000.0f, 3000.0f, 4000.0f};
  s.durations = {5.0f, 6.0f, 0.0f};
  b.steps.push_back(s);

  SensorBlock sensor = LoggedSensorBlock(kAirFuel, 1, 10.0, {10.0, 10.0, 0.5}, 4095, {0, 1000, 4095, 4096});
  sensor.header.SetLowerDisplayLimit(9.0);
  sensor.header.SetUpperDisplayLimit(18.0);
  sensor.header.SetChannelValue(2);
  b.AddBlock(sensor);
  b.AddBlock(RPMBlockFor(720, 1, 1e-6, {20000, 20000, kTickEndMarker}, 7200.0));
  DrumRecord rec = TypicalDrumRecord(99887766);
  DrumBlock drum = DrumBlockFor(rec, 1, 2e-6, {1000, 2000, 3000, 4000}, 168.0);
  drum.header.SetReactionTime({1, 2, 3, 4});
  b.AddBlock(drum);
  // The name fills its ten-byte field completely, which leaves no room for a zero, and the
  // infinity has to survive as a stored value.
  FloatBlock f = FloatBlockFor("ABCDEFGHIJ", 100.0, {1.5f, -std::numeric_limits<float>::infinity(), 3.0f}, 6);
  f.head.header.SetChannelValue(7);
  b.AddBlock(f);
  b.systems = 1;
  b.trailer = {1, 2, 3, 4, 5, 6};
  return b;
}

}  // namespace

TEST(RunFileLayout, CompleteMH704FileHasEveryFieldWhereTheLayoutPutsIt) {
  // Build has to run before LastOffsets is read, since the offsets depend on the lengths of the
  // texts, arrays and blocks.
  RunFileBuilder b = CompleteMH704();
  std::vector<std::uint8_t> file = b.Build();
  const auto& o = b.LastOffsets();

  // Header.
  EXPECT_EQ(TextAt(file, 0, 32), std::string("MH704\r\nQuendal Research 2004\r\n\x1A", 31) + std::string(1, '\0'));
  EXPECT_EQ(GetU32(file.data() + 32), 7u);   // "Pull 3" and its zero
  EXPECT_EQ(GetU32(file.data() + 36), 19u);  // notes and their zero
  EXPECT_EQ(TextAt(file, 40, 4), std::string("AG\0\0", 4));
  // The field is signed: -120 is stored as 0xFF88, so the unsigned word has to be cast before
  // comparing.
  EXPECT_EQ(static_cast<std::int16_t>(GetU16(file.data() + 44)), -120);
  EXPECT_EQ(o.title, 50u);
  EXPECT_EQ(TextAt(file, 50, 7), std::string("Pull 3\0", 7));
  // The texts follow each other without padding, so the run block starts at 50 + 7 + 19 = 76.
  // Different text lengths move everything after them.
  EXPECT_EQ(o.runBlock, 50u + 7 + 19);

  // Run block.
  std::size_t rb = o.runBlock;
  EXPECT_EQ(GetU32(file.data() + rb), 4711u);
  EXPECT_EQ(GetU16(file.data() + rb + 4), 1u);
  EXPECT_EQ(GetU16(file.data() + rb + 12), 1u);
  EXPECT_EQ(GetU16(file.data() + rb + 14), 700u);
  EXPECT_EQ(TextAt(file, rb + 16, 16), std::string("TALMIK7") + std::string(9, '\0'));
  EXPECT_EQ(TextAt(file, rb + 42, 6), std::string("zero\0\0", 6));
  EXPECT_EQ(GetU32(file.data() + rb + 48), 0u);
  EXPECT_EQ(o.steps, rb + 52 + 36);

  // Step block.
  std::size_t st = o.steps;
  EXPECT_EQ(GetU16(file.data() + st), 1u);
  EXPECT_EQ(GetU16(file.data() + st + 2), 3u);
  EXPECT_EQ(GetU16(file.data() + st + 4), 3u);
  EXPECT_EQ(GetU16(file.data() + st + 6), 3u);
  EXPECT_EQ(GetU32(file.data() + st + 12), 9u);
  EXPECT_EQ(F32At(file, st + 16), 0.25f);
  EXPECT_EQ(F32At(file, st + 20), 1.5f);
  EXPECT_EQ(F32At(file, st + 28), 2000.0f);
  EXPECT_EQ(F32At(file, st + 28 + 12), 5.0f);
  // The step block's 28 fixed bytes and its two 12-byte arrays come first. With the run block at
  // 76 the step block is at 164, and this part starts at 216.
  EXPECT_EQ(o.cpuInfo, st + 28 + 24);
  EXPECT_EQ(GetU16(file.data() + o.cpuInfo + 60), 0x012Au);
  EXPECT_EQ(o.counts, o.cpuInfo + 114);
  EXPECT_EQ(GetU16(file.data() + o.counts), 4u);
  EXPECT_EQ(GetU16(file.data() + o.counts + 2), 1u);

  // Sensor block: kind, header with the writer's id at 0, coefficient record.
  std::size_t sb = o.blocks[0];
  EXPECT_EQ(file[sb], 1);
  // The high half is instance 1 and the low half, 0x0104, is the sensor's number.
  EXPECT_EQ(GetU32(file.data() + sb + 1), 0x00010104u);
  EXPECT_EQ(file[sb + 1 + 4], 0x07);
  // Offsets are sums of parts: the block's start, 1 for the kind byte, then the place inside the
  // 70-byte header.
  EXPECT_EQ(F64At(file, sb + 1 + 6), 9.0);
  EXPECT_EQ(F64At(file, sb + 1 + 14), 18.0);
  EXPECT_EQ(GetU16(file.data() + sb + 1 + 62), 2u);
  EXPECT_EQ(GetU16(file.data() + sb + 71 + 4), 3u);  // n coefficients
  // Coefficients are 8 bytes each from sb + 77, so the third is at + 16. The full scale follows at
  // + 24 only because there are three; another number of coefficients moves it and all that comes
  // after.
  EXPECT_EQ(F64At(file, sb + 77 + 16), 0.5);
  EXPECT_EQ(GetU16(file.data() + sb + 77 + 24), 4095u);
  EXPECT_EQ(F64At(file, sb + 77 + 26), 10.0);
  EXPECT_EQ(GetU16(file.data() + sb + 77 + 34), 4u);

  // RPM block: plug degrees first in the pickup record, then M, tick period, count.
  std::size_t rp = o.blocks[1];
  EXPECT_EQ(file[rp], 2);
  EXPECT_EQ(F64At(file, rp + 1 + 38), 7200.0);
  EXPECT_EQ(F64At(file, rp + 1 + 30), 0.95 * 7200.0);
  EXPECT_EQ(GetU16(file.data() + rp + 73), 720u);
  EXPECT_EQ(GetU16(file.data() + rp + 99), 1u);
  EXPECT_EQ(F64At(file, rp + 101), 1e-6);
  EXPECT_EQ(GetU16(file.data() + rp + 109), 3u);
  // The end marker is stored as an ordinary tick and is included in the count of 3; as the third
  // tick it sits 8 bytes into the array.
  EXPECT_EQ(GetU32(file.data() + rp + 111 + 8), kTickEndMarker);

  // Drum block: record at 73, the tail, the record again.
  std::size_t dr = o.blocks[2];
  EXPECT_EQ(file[dr], 3);
  EXPECT_EQ(TextAt(file, dr + 1 + 66, 4), std::string("\1\2\3\4", 4));
  EXPECT_EQ(GetU32(file.data() + dr + 73 + 8), 99887766u);
  EXPECT_EQ(GetU16(file.data() + dr + 73 + 12), 16u);
  EXPECT_EQ(F64At(file, dr + 73 + 22), 10.0);
  EXPECT_EQ(F64At(file, dr + 73 + 78), 550.0 * 1500.0);
  EXPECT_EQ(F32At(file, dr + 73 + 102), 3.0f);
  EXPECT_EQ(F64At(file, dr + 185), 2e-6);
  EXPECT_EQ(GetU16(file.data() + dr + 193), 4u);
  // The ticks start at dr + 195, so the fourth is 12 bytes further on. Four ticks take 16 bytes,
  // which puts the second copy of the record at dr + 211.
  EXPECT_EQ(GetU32(file.data() + dr + 195 + 12), 4000u);
  EXPECT_EQ(GetU32(file.data() + dr + 211 + 8), 99887766u);
  EXPECT_EQ(o.blocks[3], dr + 211 + 110);

  // Float block: name of ten characters without a terminator, then the count.
  std::size_t fb = o.blocks[3];
  EXPECT_EQ(file[fb], 4);
  EXPECT_EQ(GetU16(file.data() + fb + 1 + 70), 6u);
  EXPECT_EQ(F64At(file, fb + 1 + 72), 100.0);
  EXPECT_EQ(TextAt(file, fb + 1 + 80, 10), "ABCDEFGHIJ");
  EXPECT_EQ(GetU16(file.data() + fb + 1 + 90), 3u);
  // The values begin at fb + 93, after the kind byte and 92 bytes of head, and three floats take
  // 12 bytes.
  EXPECT_EQ(o.trailer, fb + 93 + 12);
  EXPECT_EQ(file.size(), o.trailer + 6);
}

TEST(RunFileLayout, HelpersReadEveryFieldBack) {
  RunFileBuilder b = CompleteMH704();
  std::vector<std::uint8_t> file = b.Build();
  ByteReader r(file);
  // The flag allows step blocks to be read; it must be true for an MH704 file that has them, or
  // the reader would take the step block for what comes after it.
  Prologue p = Prologue::Read(r, true);
  EXPECT_EQ(p.header.stamp, Stamp(RunFileVersion::MH704));
  EXPECT_EQ(p.header.code, "AG");
  EXPECT_EQ(p.header.altitude, -120);
  EXPECT_EQ(StoredText(p.title), "Pull 3");
  EXPECT_EQ(StoredText(p.notes), "Line one\r\nLine two");
  EXPECT_EQ(p.runBlock.dynoSerial, 4711u);
  EXPECT_EQ(p.runBlock.programVersion, 700);
  EXPECT_EQ(p.runBlock.programName, "TALMIK7");
  ASSERT_TRUE(p.step);
  EXPECT_EQ(p.step->kind, 1);
  EXPECT_EQ(p.step->option, 3);
  EXPECT_EQ(p.step->channelId, 9u);
  EXPECT_EQ(p.step->targets, (std::vector<float>{2000.0f, 3000.0f, 4000.0f}));
  EXPECT_EQ(p.step->durations, (std::vector<float>{5.0f, 6.0f, 0.0f}));
  EXPECT_EQ(p.cpuInfoOffset, b.LastOffsets().cpuInfo);
  EXPECT_EQ(p.counts.dataBlocks, 4);
  EXPECT_EQ(p.counts.systems, 1);
  // The prologue ends exactly on the kind byte of the first block. The block readers expect that
  // byte to be taken already, hence the U8 before each of them.
  EXPECT_EQ(r.Pos(), b.LastOffsets().blocks[0]);

  ASSERT_EQ(r.U8(), kSensorBlock);
  SensorBlock s = SensorBlock::Read(r);
  EXPECT_EQ(s.header.Number(), kAirFuel);
  EXPECT_EQ(s.header.Instance(), 1);
  EXPECT_EQ(s.header.SensorId(), 260u);
  EXPECT_EQ(s.header.Flags(), 0x07);
  EXPECT_EQ(s.header.LowerDisplayLimit(), 9.0);
  EXPECT_EQ(s.header.UpperDisplayLimit(), 18.0);
  EXPECT_EQ(s.header.ChannelValue(), 2);
  EXPECT_EQ(s.channelSetting, 61);
  EXPECT_EQ(s.coefs, (std::vector<double>{10.0, 10.0, 0.5}));
  EXPECT_EQ(s.fullScale, 4095);
  EXPECT_EQ(s.rate, 10.0);
  EXPECT_EQ(s.samples, (std::vector<std::uint16_t>{0, 1000, 4095, 4096}));

  ASSERT_EQ(r.U8(), kRPMBlock);
  RPMBlock rpm = RPMBlock::Read(r);
  EXPECT_EQ(rpm.PlugDegrees(), 720);
  EXPECT_EQ(rpm.multiplier, 1);
  EXPECT_EQ(rpm.header.Limit(), 7200.0);
  EXPECT_EQ(rpm.header.HighWarning(), 1.05 * 7200.0);
  EXPECT_EQ(rpm.ticks, (std::vector<std::uint32_t>{20000, 20000, kTickEndMarker}));

  ASSERT_EQ(r.U8(), kDrumBlock);
  DrumBlock d = DrumBlock::Read(r);
  EXPECT_EQ(d.header.Limit(), 168.0);
  EXPECT_EQ(d.header.ReactionTime(), (std::array<std::uint8_t, 4>{1, 2, 3, 4}));
  EXPECT_EQ(d.record.model, "QR-248");
  EXPECT_EQ(d.record.serial, 99887766u);
  EXPECT_EQ(d.record.inertia1, 98.5);
  EXPECT_EQ(d.record.inertia2, 3.25);
  EXPECT_EQ(d.record.lossCoefs, (std::array<double, 3>{0.0012, 0.05, 1.5}));
  EXPECT_EQ(d.record.speedLimit, 294.0);
  EXPECT_EQ(d.record.torqueLimit, 100.0);
  EXPECT_EQ(d.record.furtherWord, 4u);
  EXPECT_EQ(d.measureWord2, 1);
  EXPECT_EQ(d.tickPeriod, 2e-6);
  EXPECT_EQ(d.ticks, (std::vector<std::uint32_t>{1000, 2000, 3000, 4000}));
  EXPECT_EQ(d.recordAgain.serial, 99887766u);

  ASSERT_EQ(r.U8(), kFloatBlock);
  FloatBlock f = FloatBlock::Read(r);
  EXPECT_EQ(f.head.name, "ABCDEFGHIJ");
  EXPECT_EQ(f.head.unitType, 6);
  // The unit type is stored twice, in the block's head and in its measure header, and both have to
  // agree.
  EXPECT_EQ(f.head.header.UnitType(), 6);
  EXPECT_EQ(f.head.header.ChannelValue(), 7);
  EXPECT_EQ(f.head.samplesPerSecond, 100.0);
  ASSERT_EQ(f.values.size(), 3u);
  EXPECT_TRUE(std::isinf(f.values[1]) && f.values[1] < 0);
  EXPECT_EQ(r.Remaining(), 6u);  // the trailer, which readers leave alone
}

TEST(RunFileLayout, SkippingAndReadingHeadsStopAtTheSameByte) {
  std::vector<std::uint8_t> file = CompleteMH704().Build();
  ByteReader r(file);
  Prologue::Read(r, true);
  // The skipped byte is the block's kind. It isn't looked at here, so the calls below must follow
  // the order in which CompleteMH704 added the blocks: sensor, RPM, drum, float.
  r.U8();
  SensorBlock::Skip(r);
  r.U8();
  EXPECT_EQ(RPMBlock::ReadSkippingTicks(r).header.Limit(), 7200.0);
  r.U8();
  EXPECT_EQ(DrumBlock::ReadSkippingTicks(r).header.Limit(), 168.0);
  r.U8();
  FloatBlock::Skip(r);
  // Only the trailer is left, so the four steps together moved neither too little nor too far.
  EXPECT_EQ(r.Remaining(), 6u);
}

// The head of a block is known before its ticks are checked: a block cut
// inside its ticks gives its head and throws only when the rest is skipped.
TEST(RunFileLayout, HeadsReadInTwoStepsStopAtTheSameByteAndSurviveACutInTheTicks) {
  RPMBlock rpm;
  rpm.header.SetLimit(7200.0);
  rpm.SetPlugDegrees(180);
  rpm.ticks = {10, 20, 30};
  DrumBlock drum;
  drum.header.SetLimit(168.0);
  drum.record.serial = 42;
  drum.ticks = {1000, 2000};
  ByteWriter w;
  rpm.Write(w);
  drum.Write(w);
  const std::vector<std::uint8_t> bytes = w.Take();

  ByteReader r(bytes);
  // Write puts the kind byte in front of a block, while ReadHead starts after it.
  r.U8();
  const RPMBlock rpmHead = RPMBlock::ReadHead(r);
  EXPECT_EQ(rpmHead.header.Limit(), 7200.0);
  EXPECT_EQ(rpmHead.PlugDegrees(), 180);
  // SkipRest goes on from where ReadHead stopped, so the two must be called in this order on the
  // same reader.
  RPMBlock::SkipRest(r);
  const std::size_t drumStart = r.Pos();
  r.U8();
  const DrumBlock drumHead = DrumBlock::ReadHead(r);
  EXPECT_EQ(drumHead.header.Limit(), 168.0);
  EXPECT_EQ(drumHead.record.serial, 42u);
  DrumBlock::SkipRest(r);
  EXPECT_TRUE(r.AtEnd());

  // Cut after the first tick of the drum block.
  const std::size_t cut = drumStart + 1 + kMeasureHeaderSize + 2 + kDrumRecordSize + 12 + 4;
  // The reader is given cut as its size, though the vector goes on. The 12 bytes after the record
  // end with a tick count of 2, which asks for 8 bytes of ticks where only 4 remain.
  ByteReader shortReader(bytes.data(), cut);
  shortReader.Seek(drumStart + 1);
  EXPECT_EQ(DrumBlock::ReadHead(shortReader).header.Limit(), 168.0);
  EXPECT_THROW(DrumBlock::SkipRest(shortReader), EndsInside);
}

TEST(RunFileLayout, TitleAndNotesWithOrWithoutACountedZeroReadTheSame) {
  for (bool counted : {true, false}) {
    RunFileBuilder b;
    b.countTerminators = counted;
    b.title = "Same";
    b.notes = "a\r\nb";
    std::vector<std::uint8_t> file = b.Build();
    ByteReader r(file);
    Prologue p = Prologue::Read(r, true);
    // The stored length differs, 5 with the zero and 4 without, yet StoredText gives the same text
    // because it stops at the first zero.
    EXPECT_EQ(p.header.titleLength, counted ? 5 : 4);
    EXPECT_EQ(StoredText(p.title), "Same");
    EXPECT_EQ(StoredText(p.notes), "a\r\nb");
  }
}

TEST(RunFileLayout, MH703StampIsNeverSearchedForStepBlocks) {
  RunFileBuilder b;
  b.version = RunFileVersion::MH703;
  b.stepCountOverride = 1;  // G = 1, but no step block follows
  std::vector<std::uint8_t> file = b.Build();
  TagLine tag = ReadTagLine(file, kTagLineLoadBytes);
  ASSERT_EQ(RecognizeTagLine(tag.text), RunFileVersion::MH703);
  ByteReader r(file);
  // The stamp decides the flag. With false, the step count of 1 in the run block is not acted on,
  // and the reader goes straight on to the CPU info.
  Prologue p = Prologue::Read(r, RecognizeTagLine(tag.text) == RunFileVersion::MH704);
  EXPECT_FALSE(p.step);
  EXPECT_EQ(p.cpuInfoOffset, b.LastOffsets().cpuInfo);
  EXPECT_EQ(p.counts.dataBlocks, 0);
}

TEST(RunFileLayout, FurtherStepBlocksAreSkippedWithTheirArrays) {
  RunFileBuilder b;
  StepBlock first;
  first.kind = 2;
  StepBlock second;
  second.kind = 1;
  // Two targets and one duration: the arrays differ in length, so skipping has to add up both
  // counts, 12 bytes here, to land on the first data block.
  second.targets = {1, 2};
  second.durations = {3};
  b.steps = {first, second};
  b.AddBlock(WeatherBlock(kHumidity, 50));
  std::vector<std::uint8_t> file = b.Build();
  ByteReader r(file);
  Prologue p = Prologue::Read(r, true);
  ASSERT_TRUE(p.step);
  EXPECT_EQ(p.step->kind, 2);
  EXPECT_EQ(p.dataOffset, b.LastOffsets().blocks[0]);
}

TEST(RunFileLayout, VersionRecognitionByTheFirstLine) {
  struct Case {
    std::string start;
    RunFileVersion version;
  };
  // M301 and MH100 must match the line with its carriage return and nothing extra. A line that
  // starts with MH70 is taken as MH703 unless it is MH704, whatever follows and even without a
  // carriage return. Case matters, and MH7 alone is too short.
  const Case cases[] = {
      {"M301\r\nrest", RunFileVersion::M301},      {"M301 \r\n", RunFileVersion::NotRunFile},
      {"MH100\r\n", RunFileVersion::MH100},        {"MH100\n", RunFileVersion::NotRunFile},
      {"MH704\r\nQuendal", RunFileVersion::MH704}, {"MH703\r\n", RunFileVersion::MH703},
      {"MH70x\n", RunFileVersion::MH703},          {"MH70\n", RunFileVersion::MH703},
      {"MH7\r\n", RunFileVersion::NotRunFile},     {"mh704\r\n", RunFileVersion::NotRunFile},
      {"\n", RunFileVersion::NotRunFile},
  };
  for (const auto& c : cases) {
    std::vector<std::uint8_t> bytes(c.start.begin(), c.start.end());
    TagLine t = ReadTagLine(bytes, kTagLineCheckBytes);
    // A line feed was found in each case, which doesn't count as reaching the end even when it is
    // the last byte.
    EXPECT_FALSE(t.reachedEnd) << c.start;
    EXPECT_EQ(RecognizeTagLine(t.text), c.version) << c.start;
  }
  // No line feed before the end of a short file: the read reached the end.
  std::vector<std::uint8_t> noLf{'M', 'H', '7', '0', '4'};
  EXPECT_TRUE(ReadTagLine(noLf, kTagLineCheckBytes).reachedEnd);
  // A long first line is cut at the limit and judged by what was read.
  std::vector<std::uint8_t> longLine(200, 'x');
  // The 200 bytes hold no line feed, so reading stops at the limit before the data runs out;
  // reachedEnd therefore stays false.
  std::memcpy(longLine.data(), "MH704", 5);
  TagLine t = ReadTagLine(longLine, kTagLineLoadBytes);
  EXPECT_FALSE(t.reachedEnd);
  EXPECT_EQ(t.text.size(), kTagLineLoadBytes);
  EXPECT_EQ(RecognizeTagLine(t.text), RunFileVersion::MH704);
}

TEST(RunFileLayout, CrcCoversTheWholeFileWithItsOwnFieldZeroed) {
  std::vector<std::uint8_t> file = CompleteMH704().Build();
  EXPECT_TRUE(CrcMatches(file));
  std::vector<std::uint8_t> zeroed = file;
  PutU32(zeroed.data() + kCrcOffset, 0);
  EXPECT_EQ(StoredCrc(file), CCrc32Dynamic::Compute(zeroed.data(), zeroed.size()));
  // The file and its zeroed copy differ only in the checksum field, so equal results show that
  // ComputeCrc ignores what is stored there.
  EXPECT_EQ(ComputeCrc(file), ComputeCrc(zeroed));

  // Any changed byte outside the field breaks it, the trailer included.
  for (std::size_t at : {std::size_t{0}, std::size_t{45}, std::size_t{50}, file.size() - 1}) {
    // Bytes 45 and 50 are the direct neighbours of the four-byte field at 46 to 49: the high byte
    // of the altitude and the first byte of the title. They show that the zeroed range is not too
    // wide.
    std::vector<std::uint8_t> bad = file;
    bad[at] ^= 0x01;
    EXPECT_FALSE(CrcMatches(bad)) << at;
    EXPECT_TRUE(PatchCrc(bad));
    EXPECT_TRUE(CrcMatches(bad));
  }
  // One byte short of the 50-byte header, so the checksum field doesn't fit; both calls have to
  // refuse rather than touch memory past the end.
  std::vector<std::uint8_t> tiny(49, 0);
  EXPECT_FALSE(CrcMatches(tiny));
  EXPECT_FALSE(PatchCrc(tiny));
}

TEST(RunFileLayout, ShortOrHostileCountsThrowBeforeAllocating) {
  std::vector<std::uint8_t> file = CompleteMH704().Build();
  const RunFileBuilder b = CompleteMH704();
  // Built again only to fill in the offsets: the builder that made the file above was a temporary
  // and is gone.
  b.Build();
  // Every cut inside the data blocks ends inside a block.
  std::size_t firstBlock = b.LastOffsets().blocks[0];
  // Starting one byte past the first block's start leaves the prologue whole, so only the loop
  // below can throw. Steps of 7 move the cut through heads, counts and arrays without trying every
  // byte.
  for (std::size_t cut = firstBlock + 1; cut < b.LastOffsets().trailer; cut += 7) {
    ByteReader r(file.data(), cut);
    Prologue::Read(r, true);
    EXPECT_THROW(
        {
          for (int i = 0; i < 4; ++i) {
            // The file has four blocks and the last is always cut, so the loop throws in the
            // fourth round at the latest.
            std::uint8_t kind = r.U8();
            if (kind == kSensorBlock) SensorBlock::Read(r);
            if (kind == kRPMBlock) RPMBlock::Read(r);
            if (kind == kDrumBlock) DrumBlock::Read(r);
            if (kind == kFloatBlock) FloatBlock::Read(r);
          }
        },
        EndsInside)
        << cut;
  }
  // A title length beyond the file, or negative.
  for (std::int32_t length : {0x7FFFFFFF, -5}) {
    std::vector<std::uint8_t> bad = file;
    // The value -5 is stored as 0xFFFFFFFB. Either length must be reported as EndsInside, not end
    // in a failed allocation.
    PutU32(bad.data() + 32, static_cast<std::uint32_t>(length));
    ByteReader r(bad);
    EXPECT_THROW(Prologue::Read(r, true), EndsInside);
  }
}

TEST(RunFileLayout, MeasureHeaderViewsShareTheBytes) {
  MeasureHeader h = WriterHeader(kTorqueCell, 2, 0x0F);
  EXPECT_EQ(h.MeasureId(), 0x00020105u);
  // The sensor id counts instances from 0 in its high half while the measure id counts from 1, so
  // 0x20105 becomes 0x10105.
  EXPECT_EQ(h.SensorId(), 0x10105u);
  h.SetLowWarning(0.95 * 7100.0);
  // The doubles start at offset 6, which puts parameter 3 at 6 + 3 * 8 = 30, the place of the low
  // warning.
  EXPECT_EQ(h.Parameter(3), 0.95 * 7100.0);
  // So the word at 32 can hold part of a warning value. SensorId may use it only when there is no
  // measure id at offset 0.
  EXPECT_NE(h.WordAt32(), 0u);  // offset 32 lies inside the double at 30
  // A header without the writer's id gives the word at offset 32.
  MeasureHeader old;
  PutU32(old.bytes.data() + 32, 258);
  EXPECT_EQ(old.SensorId(), 258u);
  // Instance 0 is taken as the first instance.
  MeasureHeader zeroInstance;
  zeroInstance.SetMeasureId(257, 0);
  // Subtracting one from instance 0 would wrap the high half; the id has to stay 257.
  EXPECT_EQ(zeroInstance.SensorId(), 257u);
}

TEST(RunFileLayout, StoredTextsBecomeUtf8) {
  auto text = [](std::initializer_list<std::uint8_t> b) { return StoredText(std::vector<std::uint8_t>(b)); };
  EXPECT_EQ(text({'a', 0, 'b'}), "a");
  EXPECT_EQ(text({0xC3, 0xA9, 't', 0xC3, 0xA9}), "\xC3\xA9t\xC3\xA9");  // already UTF-8
  // A lone 0xB0 is not valid UTF-8, so the whole text is converted from Windows-1252.
  EXPECT_EQ(text({'2', '5', 0xB0, 'C'}),
            "25\xC2\xB0"
            "C");                           // Windows-1252 degree sign
  EXPECT_EQ(text({0x80}), "\xE2\x82\xAC");  // euro sign
  EXPECT_EQ(text({0xC3}), "\xC3\x83");      // cut UTF-8 is taken as 1252
}

TEST(RunFileLayout, WriterHeadMatchesTheBuiltFile) {
  RunFileBuilder b;
  b.title = "Writer";
  b.notes = "Notes";
  StepBlock step;
  step.kind = StepBlock::kLoadApplied;
  step.channelId = 9;
  b.steps.push_back(step);
  b.AddBlock(WeatherBlock(kHumidity, 50.0));
  const std::vector<std::uint8_t> built = b.Build();

  ByteWriter w;
  Header h;
  h.stamp = Stamp(RunFileVersion::MH704);
  h.code = b.code;
  h.altitude = b.altitude;
  RunBlock rb = b.runBlock;
  // WriteHead is given one step block, and the count in the run block has to say so, or a reader
  // would not look for it.
  rb.stepBlockCount = 1;
  // The header's text lengths were not set above; they come from the byte vectors passed here,
  // whose counted zeros match the builder's.
  WriteHead(w, h, StoredTextBytes("Writer"), StoredTextBytes("Notes"), rb, &step, b.cpuInfo);
  BlockCounts{1, 0, 0}.Write(w);
  WeatherBlock(kHumidity, 50.0).Write(w);
  std::vector<std::uint8_t> written = w.Take();
  // The checksum comes last because it covers the counts and blocks as well; a later change to any
  // byte would make it wrong.
  ASSERT_TRUE(PatchCrc(written));
  EXPECT_EQ(written, built);
  EXPECT_EQ(StoredTextBytes("ab", false), (std::vector<std::uint8_t>{'a', 'b'}));
}
