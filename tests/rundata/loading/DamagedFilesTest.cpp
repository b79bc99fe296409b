/*
 * Feeds cut, patched and randomly altered run files to the loading passes and checks the result
 * codes and what the run still holds. A test typically builds well-formed bytes first, then
 * damages a chosen place and calls LoadFileInfo, LoadFileData or both. The builder's offsets
 * describe its latest Build, so they are read after it. Result codes are bits that can be
 * combined, for example an early end together with a CRC mismatch.
 */
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "LoadHelpers.h"
#include "rundata/LoadRun.h"

using namespace talmik7;
using namespace talmik7::runfile;
using namespace talmik7::fixtures;

namespace {

class DamagedFile : public test::Loading {};

// A short MH704 run with one block of each kind and a step block.
RunFileBuilder SmallRun() {
  RunFileBuilder b;
  StepBlock s;
  s.kind = 1;
  s.targets = {1.0f, 2.0f};
  s.durations = {3.0f, 4.0f};
  b.steps.push_back(s);
  // The order of the blocks matters to the test that patches counts: blocks[1] is the logged
  // sensor, blocks[2] the RPM block and blocks[4] the float block.
  b.AddBlock(WeatherBlock(kAirTemperature, 21.0));
  b.AddBlock(LoggedSensorBlock(kAirFuel, 1, 10.0, {0.0, 20.0}, 1000, std::vector<std::uint16_t>(12, 600)));
  b.AddBlock(RPMBlockFor(720, 1, 1e-6, std::vector<std::uint32_t>(24, 20000)));
  b.AddBlock(DrumBlockFor(TypicalDrumRecord(), 1, 1e-6, std::vector<std::uint32_t>(24, 6250)));
  b.AddBlock(FloatBlockFor("EGT", 10.0, std::vector<float>(12, 600.0f)));
  b.trailer = {1, 2, 3};
  return b;
}

}  // namespace

TEST_F(DamagedFile, EveryCutEndsInsideABlock) {
  RunFileBuilder b = SmallRun();
  std::vector<std::uint8_t> whole = b.Build();
  const auto& o = b.LastOffsets();
  std::string path = dir.File("cut.drf");
  for (std::size_t cut = 0; cut < o.trailer; ++cut) {
    std::vector<std::uint8_t> part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
    test::WriteFile(path, part);
    TRunData run;
    std::uint16_t info = LoadFileInfo(path.c_str(), &run);
    std::uint16_t data = LoadFileData(path.c_str(), &run, nullptr);
    if (cut < 7) {  // not even the tag line
      EXPECT_EQ(info, SolmetResult::NotRunFile) << cut;
      EXPECT_EQ(data, SolmetResult::NotRunFile) << cut;
      continue;
    }
    // The header pass walks every block, so it finds the cut before the data pass runs.
    EXPECT_EQ(info, SolmetResult::EndsInside | SolmetResult::CrcMismatch) << cut;
    EXPECT_EQ(data, info) << cut;
    // Even where earlier blocks are whole, no channels are made from them.
    EXPECT_EQ(run.ChannelCount(), 0u) << cut;
  }
  // The trailer is never read.
  test::WriteFile(path,
                  std::vector<std::uint8_t>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(o.trailer)));
  std::uint16_t result;
  auto run = Load(path, &result);
  // A completed data pass returns 0 although the missing trailer upsets the CRC; the mismatch
  // shows in the flags alone.
  EXPECT_EQ(result, 0);
  // Its weather module's block of air temperature stands alone.
  EXPECT_EQ(run->Flags, TRunData::kFlagCrcMismatch | TRunData::kFlagNoHumidity | TRunData::kFlagNoBarometer);
  EXPECT_EQ(run->FloatCount(), 1u);
}

// The header pass takes the redline, plug degrees and tire speed rating from
// a block's head, so a file cut inside the arrays of its last block still
// reports them with its 4.
TEST_F(DamagedFile, ACutInsideTheArraysOfTheLastBlockKeepsItsHeadValues) {
  struct Case {
    const char* what;
    bool rpmLast;
    std::size_t keepAfterHead;  // bytes kept after the block's head (kind byte, header, word, record or pickup)
  };
  const std::size_t rpmHead = 1 + kMeasureHeaderSize + 2 + kPickupRecordSize;
  const std::size_t drumHead = 1 + kMeasureHeaderSize + 2 + kDrumRecordSize;
  // 12 is the timer head in front of the ticks. 12 + 10 ends 10 bytes into the ticks; 12 + 24 * 4
  // + 50 passes all 24 four-byte ticks and ends 50 bytes into the drum block's second record.
  for (const Case& c : {Case{"rpm, no timer head", true, 0}, Case{"rpm, inside the ticks", true, 12 + 10},
                        Case{"drum, inside the ticks", false, 12 + 10},
                        Case{"drum, inside the second record", false, 12 + 24 * 4 + 50}}) {
    RunFileBuilder b;
    b.AddBlock(WeatherBlock(kAirTemperature, 21.0));
    const DrumBlock drum = DrumBlockFor(TypicalDrumRecord(), 1, 1e-6, std::vector<std::uint32_t>(24, 6250), 168.0);
    const RPMBlock rpm = RPMBlockFor(360, 1, 1e-6, std::vector<std::uint32_t>(24, 20000), 6800.0);
    // The block to be cut goes last and the other one stays whole, so all three head values are
    // expected in either order.
    if (c.rpmLast) {
      b.AddBlock(drum);
      b.AddBlock(rpm);
    } else {
      b.AddBlock(rpm);
      b.AddBlock(drum);
    }
    const std::vector<std::uint8_t> whole = b.Build();
    const std::size_t cut = b.LastOffsets().blocks.back() + (c.rpmLast ? rpmHead : drumHead) + c.keepAfterHead;
    ASSERT_LT(cut, whole.size()) << c.what;
    const std::string path =
        Write(std::vector<std::uint8_t>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)), "cut.drf");
    TRunData run;
    EXPECT_EQ(LoadFileInfo(path.c_str(), &run), SolmetResult::EndsInside | SolmetResult::CrcMismatch) << c.what;
    EXPECT_EQ(run.Redline, 6800.0) << c.what;
    EXPECT_EQ(run.PlugDegrees, 360u) << c.what;
    EXPECT_EQ(run.TireSpeedRating, 168.0) << c.what;
  }
}

TEST_F(DamagedFile, UnknownBlockKinds) {
  // Kind 0 (a plain frequency block) cannot be read: the data pass stops with
  // 0x10 and keeps what came before; the header pass takes the next byte as a kind.
  RunFileBuilder b;
  b.AddBlock(DrumBlockFor(TypicalDrumRecord(), 1, 1e-6, std::vector<std::uint32_t>(24, 6250), 180.0));
  b.AddRawBlock({0});
  b.AddBlock(FloatBlockFor("Late", 10.0, std::vector<float>(5, 1.0f)));
  std::string path = Write(b);
  TRunData run;
  // The header pass reports nothing wrong here; the tire speed rating comes from the drum block in
  // front of the unknown kind.
  EXPECT_EQ(LoadFileInfo(path.c_str(), &run), 0);
  EXPECT_EQ(run.TireSpeedRating, 180.0);
  EXPECT_EQ(LoadFileData(path.c_str(), &run, nullptr), SolmetResult::BadBlock);
  EXPECT_EQ(run.DrumCount(), 1u);
  EXPECT_EQ(run.FloatCount(), 0u);

  RunFileBuilder high;
  high.AddRawBlock({5});
  EXPECT_EQ(LoadFileData(Write(high, "high.drf").c_str(), &run, nullptr), SolmetResult::BadBlock);
}

TEST_F(DamagedFile, RPMBlockWithoutPlugDegreesStopsTheDataPass) {
  RunFileBuilder b;
  b.AddBlock(RPMBlockFor(0, 1, 1e-6, std::vector<std::uint32_t>(24, 20000)));
  b.AddBlock(FloatBlockFor("After", 10.0, std::vector<float>(5, 1.0f)));
  std::uint16_t result;
  auto run = Load(Write(b), &result);
  EXPECT_EQ(result, SolmetResult::BadBlock);
  EXPECT_EQ(run->RPMCount(), 1u);
  EXPECT_EQ(run->FloatCount(), 0u);
}

TEST_F(DamagedFile, CountsAndLengthsBeyondTheFile) {
  struct Case {
    const char* what;
    std::function<void(std::vector<std::uint8_t>&, const RunFileBuilder::Offsets&)> damage;
  };
  // The block positions add up the layout: 1 for the kind byte, 70 for the measure header, then
  // the fields in front of the count. For the samples, 16 is two coefficients of 8 bytes each, so
  // it must change if SmallRun gives that sensor more. 0xFFFFFFF0 is -16 when read as signed.
  const Case cases[] = {
      {"title length", [](auto& f, auto&) { PutU32(f.data() + 32, 0x7FFFFFF0u); }},
      {"negative notes length", [](auto& f, auto&) { PutU32(f.data() + 36, 0xFFFFFFF0u); }},
      {"legacy records", [](auto& f, auto& o) { PutU16(f.data() + o.runBlock + 12, 0xFFFF); }},
      {"step targets", [](auto& f, auto& o) { PutU16(f.data() + o.steps + 2, 0xFFFF); }},
      {"block count", [](auto& f, auto& o) { PutU16(f.data() + o.counts, 0xFFFF); }},
      {"coefficients", [](auto& f, auto& o) { PutU16(f.data() + o.blocks[1] + 1 + 70 + 4, 0xFFFF); }},
      {"samples", [](auto& f, auto& o) { PutU16(f.data() + o.blocks[1] + 1 + 70 + 6 + 16 + 10, 0xFFFF); }},
      {"rpm ticks", [](auto& f, auto& o) { PutU16(f.data() + o.blocks[2] + 1 + 70 + 2 + 26 + 10, 0xFFFF); }},
      {"float values", [](auto& f, auto& o) { PutU16(f.data() + o.blocks[4] + 1 + 90, 0xFFFF); }},
  };
  RunFileBuilder b = SmallRun();
  // Without a trailer, a block count of 0xFFFF runs straight into the end of the file instead of
  // taking trailer bytes for block kinds.
  b.trailer.clear();
  const std::vector<std::uint8_t> good = b.Build();
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bad = good;
    c.damage(bad, b.LastOffsets());
    std::uint16_t result;
    auto run = Load(Write(bad), &result);
    // The mask drops the CRC mismatch, which the damage causes too and which lies above the low
    // byte.
    EXPECT_EQ(result & 0xFF, SolmetResult::EndsInside) << c.what;
  }
}

TEST_F(DamagedFile, RandomDamageNeverBreaksTheLoader) {
  const std::vector<std::uint8_t> good = SmallRun().Build();
  // The fixed seed gives the same damage each time the test runs, so a failing round can be
  // repeated.
  std::mt19937 rng(20240601);
  std::string path = dir.File("random.drf");
  for (int round = 0; round < 300; ++round) {
    std::vector<std::uint8_t> bad = good;
    int flips = 1 + static_cast<int>(rng() % 8);
    // Positions run from 7 to the last byte, so the tag line survives and the loader goes on past
    // its first check.
    for (int i = 0; i < flips; ++i) bad[7 + rng() % (bad.size() - 7)] = static_cast<std::uint8_t>(rng());
    test::WriteFile(path, bad);
    TRunData run;
    std::uint16_t info = LoadFileInfo(path.c_str(), &run);
    std::uint16_t data = LoadFileData(path.c_str(), &run, nullptr);
    EXPECT_EQ(info & SolmetResult::CrcMismatch, SolmetResult::CrcMismatch);
    // Any bit but these three fails, so the loader may not answer NotRunFile to a file whose tag
    // line is intact.
    EXPECT_EQ(data & ~(SolmetResult::EndsInside | SolmetResult::BadBlock | SolmetResult::CrcMismatch), 0) << round;
    // Damaged rates and counts must not push the number of points up to the limit.
    EXPECT_LT(run.Points, kMaxPoints);
  }
}
