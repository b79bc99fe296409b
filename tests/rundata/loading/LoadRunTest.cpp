#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "LoadHelpers.h"
#include "rundata/FileDates.h"
#include "rundata/LoadRun.h"

using namespace talmik7;
using namespace talmik7::runfile;
using namespace talmik7::fixtures;

namespace {

class LoadRun : public test::Loading {};

RunFileBuilder LoadTestRun() {
  RunFileBuilder b = TypicalRun(2.0);
  b.title = "Load test";
  b.notes = "Gear 3\r\nFull throttle";
  b.code = "LC";
  b.altitude = 1234;
  StepBlock s;
  s.kind = StepBlock::kLoadTest;
  s.option = 2;
  s.channelId = 9;
  s.tolerance = 0.5f;
  s.setting = 7.5f;
  s.targets = {3000.0f, 4000.0f};
  s.durations = {2.5f, 0.0f};
  b.steps.push_back(s);
  return b;
}

// A float block whose last sample lies at (count - 1) / rate seconds.
RunFileBuilder RunOfLength(double rate, std::size_t count) {
  RunFileBuilder b;
  b.AddBlock(FloatBlockFor("Len", rate, std::vector<float>(count, 1.0f)));
  return b;
}

}  // namespace

TEST_F(LoadRun, CheckForRunFileByTheFirstLine) {
  struct Case {
    std::string content;
    std::uint16_t result;
  };
  const Case cases[] = {
      {"M301\r\nrest", 0}, {"MH100\r\n", 0}, {"MH704\r\nQuendal", 0},           {"MH70?\nx", 0}, {"MH704", 2}, {"", 2},
      {"Hello\r\n", 2},    {"M301\n", 2},    {std::string(100, 'M') + "\n", 2},
  };
  int k = 0;
  for (const Case& c : cases) {
    std::string path = dir.File("f" + std::to_string(k++));
    test::WriteFile(path, c.content);
    EXPECT_EQ(CheckForRunFile(path.c_str()), c.result) << c.content;
  }
  EXPECT_EQ(CheckForRunFile(nullptr), 1);
  EXPECT_EQ(CheckForRunFile(""), 1);
  EXPECT_EQ(CheckForRunFile(dir.File("missing").c_str()), 1);
  EXPECT_EQ(CheckForRunFile(dir.Path().c_str()), 1);  // a folder
  ASSERT_EQ(::mkfifo(dir.File("pipe").c_str(), 0600), 0);
  EXPECT_EQ(CheckForRunFile(dir.File("pipe").c_str()), 1);  // returns at once, no writer needed
  TRunData fromPipe;
  EXPECT_EQ(LoadFileData(dir.File("pipe").c_str(), &fromPipe, nullptr), 1);
  EXPECT_EQ(CheckForRunFile("/dev/zero"), 1);
  std::string locked = Write(TypicalRun(0.5), "locked.drf");
  ::chmod(locked.c_str(), 0);
  if (::access(locked.c_str(), R_OK) != 0) {
    EXPECT_EQ(CheckForRunFile(locked.c_str()), 1);
  }
  ::chmod(locked.c_str(), 0644);
  EXPECT_EQ(CheckForRunFile(locked.c_str()), 0);
}

TEST_F(LoadRun, FileInfoReadsTheHeaderValuesAndTheStepBlock) {
  std::string path = Write(LoadTestRun(), "pull_007.dsf");
  TRunData run;
  EXPECT_EQ(LoadFileInfo(path.c_str(), &run), 0);
  EXPECT_EQ(run.Path, path);
  EXPECT_EQ(run.FileName, "pull_007.dsf");
  EXPECT_EQ(run.TagLine, "MH704\r\n");
  EXPECT_EQ(run.Title, "Load test");
  EXPECT_EQ(run.Notes, "Gear 3\r\nFull throttle");
  EXPECT_EQ(run.Code, "LC");
  EXPECT_EQ(run.Altitude, 1234);
  EXPECT_EQ(run.PlugDegrees, 180u);
  EXPECT_EQ(run.Redline, 7000.0);
  EXPECT_EQ(run.TireSpeedRating, 150.0);
  EXPECT_EQ(run.StepKind, 1);
  EXPECT_EQ(run.StepOption, 2);
  EXPECT_EQ(run.StepChannelId, ChannelId(9));
  EXPECT_EQ(run.StepTolerance, 0.5f);
  EXPECT_EQ(run.StepSetting, 7.5f);
  EXPECT_EQ(run.StepTargetCount, 2);
  EXPECT_EQ(run.StepTargets, (std::vector<float>{3000.0f, 4000.0f}));
  EXPECT_EQ(run.StepTimes, (std::vector<float>{2.5f, 0.0f}));
  EXPECT_EQ(run.Flags, 0u);
  EXPECT_EQ(run.DrumCount(), 0u);  // the info pass reads no data
  EXPECT_EQ(run.LoadKind, 0);

  // The data pass copies the step kind.
  EXPECT_EQ(LoadFileData(path.c_str(), &run, nullptr), 0);
  EXPECT_EQ(run.LoadKind, 1);
}

TEST_F(LoadRun, FileTimesAreLocalDateTimes) {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  std::string path = Write(TypicalRun(0.5));
  // 1 March 2024, 12:00:00 UTC
  struct timespec times[2] = {{1709294400, 0}, {1709294400 + 3600, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  TRunData run;
  LoadFileInfo(path.c_str(), &run);
  EXPECT_DOUBLE_EQ(run.AccessTime, 45352.5);
  EXPECT_DOUBLE_EQ(run.WriteTime, 45352.5 + 1.0 / 24);
  EXPECT_GT(run.CreateTime, 45000.0);  // the birth time where recorded, else the write time
  EXPECT_EQ(run.DateText, DateTimeText(run.WriteTime));
  ::setenv("LC_ALL", "C", 1);
  EXPECT_EQ(DateTimeText(45352.5 + 1.0 / 24), "03/01/24 13:00:00");
  EXPECT_EQ(DateTimeText(0.0), "12/30/99 00:00:00");
  ::unsetenv("LC_ALL");

  // The times and the date text are replaced even when the file is gone.
  TRunData missing;
  missing.DateText = "old";
  missing.WriteTime = 5.0;
  EXPECT_EQ(LoadFileInfo(dir.File("gone.drf").c_str(), &missing), 1);
  EXPECT_EQ(missing.WriteTime, 0.0);
  EXPECT_EQ(missing.DateText, DateTimeText(0.0));
  ::unsetenv("TZ");
  ::tzset();
}

TEST_F(LoadRun, CrcMismatchLoadsCompletelyAndIsReported) {
  RunFileBuilder b = TypicalRun(2.0, 2);
  b.crcOverride = 0x12345678;
  std::string path = Write(b);
  TRunData info;
  EXPECT_EQ(LoadFileInfo(path.c_str(), &info), SolmetResult::CrcMismatch);
  EXPECT_EQ(info.Flags & TRunData::kFlagCrcMismatch, TRunData::kFlagCrcMismatch);
  EXPECT_EQ(info.Title, "Typical run");

  std::uint16_t result;
  auto run = Load(path, &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(run->Flags & TRunData::kFlagCrcMismatch, TRunData::kFlagCrcMismatch);
  EXPECT_EQ(run->DrumCount(), 2u);
  EXPECT_EQ(run->RPMCount(), 1u);
  EXPECT_EQ(run->FloatCount(), 1u);
  EXPECT_GT(run->ChannelCount(), 5u);

  // The same file with its CRC in order.
  b.crcOverride.reset();
  auto good = Load(Write(b, "good.drf"), &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(good->Flags, 0u);
}

TEST_F(LoadRun, MH703IsNeverSearchedForStepBlocks) {
  RunFileBuilder b = TypicalRun(1.0);
  b.version = RunFileVersion::MH703;
  b.stepCountOverride = 1;
  std::string path = Write(b);
  TRunData run;
  run.StepKind = 2;
  run.StepTargets = {1.0f};
  EXPECT_EQ(LoadFileInfo(path.c_str(), &run), 0);
  EXPECT_EQ(run.StepKind, 0);
  EXPECT_TRUE(run.StepTargets.empty());
  EXPECT_EQ(run.TireSpeedRating, 150.0);  // the blocks were found where they are
  EXPECT_EQ(LoadFileData(path.c_str(), &run, nullptr), 0);
  EXPECT_EQ(run.LoadKind, 0);
  EXPECT_EQ(run.DrumCount(), 1u);
}

TEST_F(LoadRun, TimeBaseDoublesUntilTheLongestBlockFits) {
  struct Case {
    std::size_t samples;  // at 50 per second: the last at (samples - 1) * 0.02 s
    double timeStep;
    std::uint32_t points;
  };
  for (Case c : {Case{16384, 0.02, 16383}, Case{16385, 0.04, 8192}, Case{20001, 0.04, 10000}, Case{2, 0.02, 1},
                 Case{65535, 0.08, 16383}}) {
    std::uint16_t result;
    auto run = Load(Write(RunOfLength(50.0, c.samples)), &result);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(run->TimeStep, c.timeStep) << c.samples;
    EXPECT_EQ(run->Points, c.points) << c.samples;
  }
  // A block without times adds no points; so does a run without blocks.
  auto noTimes = Load(Write(RunOfLength(0.0, 500)));
  EXPECT_EQ(noTimes->TimeStep, 0.02);
  EXPECT_EQ(noTimes->Points, 0u);
  auto empty = Load(Write(RunFileBuilder{}));
  EXPECT_EQ(empty->Points, 0u);
  EXPECT_EQ(empty->ChannelCount(), 1u);  // Time
}

TEST_F(LoadRun, TimeBaseTakesTheLongestOfAllBlockKinds) {
  RunFileBuilder b = TypicalRun(10.0, 1, true, 0);
  b.AddBlock(LoggedSensorBlock(kAirFuel, 1, 10.0, {0.0, 20.0}, 1000, std::vector<std::uint16_t>(3001, 700)));
  auto run = Load(Write(b));
  EXPECT_EQ(run->TimeStep, 0.02);
  EXPECT_EQ(run->Points, 15000u);  // the air/fuel log ends at 300 s
  ASSERT_EQ(run->SensorCount(), 1u);
  EXPECT_NEAR(run->RPMs[0]->Times.back(), 10.0, 0.1);
}

TEST_F(LoadRun, WeatherValuesAndVapourPressure) {
  auto run = Load(Write(TypicalRun(1.0)));
  EXPECT_DOUBLE_EQ(run->AirTemp, 25.0);
  EXPECT_DOUBLE_EQ(run->Humidity, 40.0);
  EXPECT_DOUBLE_EQ(run->Barometer, 29.5);
  EXPECT_NEAR(run->VaporPressure, 0.4 * 3.1699 / 3.38639, 0.002);
}

// The weather module writes its three blocks together: one left out beside
// the others is marked absent; none at all is a dyno without the module.
// The same run is loaded each time, so no mark outlives the file it came from.
TEST_F(LoadRun, AWeatherValueIsAbsentOnlyBesideOthersOfItsModule) {
  struct Case {
    std::vector<std::uint16_t> sensors;
    std::uint32_t absent;
  };
  const Case cases[] = {
      {{kHumidity, kAirTemperature, kBarometer}, 0},
      {{kAirTemperature, kHumidity}, TRunData::kFlagNoBarometer},
      {{kAirTemperature}, TRunData::kFlagNoHumidity | TRunData::kFlagNoBarometer},
      {{kBarometer}, TRunData::kFlagNoAirTemp | TRunData::kFlagNoHumidity},
      {{}, 0},
  };
  TRunData run;
  int k = 0;
  for (const Case& c : cases) {
    RunFileBuilder b;
    for (std::uint16_t sensor : c.sensors) b.AddBlock(WeatherBlock(sensor, 30.0));
    b.AddBlock(FloatBlockFor("EGT", 10.0, std::vector<float>(12, 600.0f)));
    const std::string path = Write(b, "w" + std::to_string(k++) + ".drf");
    ASSERT_EQ(LoadFileData(path.c_str(), &run, nullptr), 0) << k;
    EXPECT_EQ(run.Flags & TRunData::kFlagsNoWeather, c.absent) << k;
  }
}

// A weather value the file holds no reading of is absent (0, and nothing
// is worked out from it), never a number: the module's blocks all left out
// while the trailer names the module, one left out, a value that is no
// number or infinite, samples that are all over full scale or none at all.
// The same run is loaded each time, so no mark outlives its file.
TEST_F(LoadRun, AWeatherValueWithoutAReadingIsAbsentNeverANumber) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  // Slots 1 to 3 as the acquisition library writes their identities
  // (slot, module type, revision): drum, weather (Atmo 2, Etp 7), RPM;
  // then an acquisition system's three bytes (connected, type, ready).
  const std::vector<std::uint8_t> atmo = {1, 1, 3, 2, 2, 1, 3, 3, 2, 1, 5, 1};
  const std::vector<std::uint8_t> etp = {1, 1, 3, 2, 7, 1};
  const std::vector<std::uint8_t> noWeather = {1, 1, 3, 2, 3, 2, 1, 2, 1};
  const auto block = [](std::uint16_t sensor, std::vector<double> coefs, std::vector<std::uint16_t> samples,
                        double rate = 0.0) { return LoggedSensorBlock(sensor, 1, rate, coefs, 1000, samples); };
  const std::vector<std::uint16_t> ten(10, 500);
  const SensorBlock temperature = WeatherBlock(kAirTemperature, 25.0), humidity = WeatherBlock(kHumidity, 40.0),
                    pressure = WeatherBlock(kBarometer, 29.5);
  constexpr std::uint32_t kAll = TRunData::kFlagsNoWeather;
  struct Case {
    const char* what;
    std::vector<SensorBlock> blocks;
    std::vector<std::uint8_t> trailer;
    std::uint32_t absent;
  };
  const Case cases[] = {
      {"all three left out, Atmo named", {}, atmo, kAll},
      {"all three left out, Etp named", {}, etp, kAll},
      {"no weather module at all", {}, noWeather, 0},
      {"no trailer and no weather", {}, {}, 0},
      {"all three held beside the module", {humidity, temperature, pressure}, atmo, 0},
      {"the temperature left out", {humidity, pressure}, {}, TRunData::kFlagNoAirTemp},
      {"the temperature left out, module named", {humidity, pressure}, atmo, TRunData::kFlagNoAirTemp},
      {"humidity of no number",
       {temperature, block(kHumidity, {nan, 0.0}, ten), pressure},
       {},
       TRunData::kFlagNoHumidity},
      {"infinite pressure",
       {temperature, humidity, block(kBarometer, {inf, 0.0}, ten)},
       {},
       TRunData::kFlagNoBarometer},
      {"pressure's samples all over full scale",
       {temperature, humidity, block(kBarometer, {19.36, 13.055}, std::vector<std::uint16_t>(10, 1001))},
       {},
       TRunData::kFlagNoBarometer},
      {"a logged pressure all over full scale",
       {temperature, humidity, block(kBarometer, {19.36, 13.055}, std::vector<std::uint16_t>(40, 4000), 10.0)},
       {},
       TRunData::kFlagNoBarometer},
      {"a temperature without samples",
       {block(kAirTemperature, {-25.803, 97.172}, {}), humidity, pressure},
       atmo,
       TRunData::kFlagNoAirTemp},
      {"no value of all three",
       {block(kAirTemperature, {nan}, ten), block(kHumidity, {inf}, ten), block(kBarometer, {1.0}, {})},
       {},
       kAll},
  };
  TRunData run;
  int k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunFileBuilder b;
    for (const SensorBlock& w : c.blocks) b.AddBlock(w);
    b.AddBlock(FloatBlockFor("EGT", 10.0, std::vector<float>(12, 600.0f)));
    b.systems = static_cast<std::uint16_t>(c.trailer.size() / 3);
    b.trailer = c.trailer;
    const std::string path = Write(b, "a" + std::to_string(k++) + ".drf");
    ASSERT_EQ(LoadFileData(path.c_str(), &run, nullptr), 0);
    EXPECT_EQ(run.Flags & kAll, c.absent);
    for (const auto& [flag, value] : {std::pair{TRunData::kFlagNoAirTemp, run.AirTemp},
                                      {TRunData::kFlagNoHumidity, run.Humidity},
                                      {TRunData::kFlagNoBarometer, run.Barometer}}) {
      EXPECT_TRUE(std::isfinite(value)) << flag;
      if (run.Flags & flag) {
        EXPECT_EQ(value, 0.0) << flag;
      }
    }
    // The vapour pressure is worked out from the air's temperature and humidity.
    if (run.Flags & (TRunData::kFlagNoAirTemp | TRunData::kFlagNoHumidity)) {
      EXPECT_EQ(run.VaporPressure, 0.0);
    } else if (c.absent == 0 && !c.blocks.empty()) {
      EXPECT_NEAR(run.VaporPressure, 0.4 * 3.1699 / 3.38639, 0.002);
    }
  }
}

TEST_F(LoadRun, EmptyDrumBlocksAreRemovedKeepingTheOrder) {
  RunFileBuilder b;
  DrumRecord first = TypicalDrumRecord(1), second = TypicalDrumRecord(2), third = TypicalDrumRecord(3);
  b.AddBlock(DrumBlockFor(first, 1, 1e-6, std::vector<std::uint32_t>(50, 6250)));
  b.AddBlock(DrumBlockFor(second, 2, 1e-6, std::vector<std::uint32_t>(3, 6250)));
  b.AddBlock(DrumBlockFor(third, 3, 1e-6, std::vector<std::uint32_t>(50, 6250)));
  auto run = Load(Write(b));
  ASSERT_EQ(run->DrumCount(), 2u);
  EXPECT_EQ(run->Drums[0]->SerialText, "1");
  EXPECT_EQ(run->Drums[1]->SerialText, "3");
}

TEST_F(LoadRun, LoadingAgainReplacesBlocksAndChannels) {
  std::string path = Write(TypicalRun(1.0, 2));
  TRunData run;
  ASSERT_EQ(LoadFileData(path.c_str(), &run, nullptr), 0);
  const std::uint32_t channels = run.ChannelCount();
  ASSERT_EQ(LoadFileData(path.c_str(), &run, nullptr), 0);
  EXPECT_EQ(run.DrumCount(), 2u);
  EXPECT_EQ(run.RPMCount(), 1u);
  EXPECT_EQ(run.ChannelCount(), channels);

  // A file that cannot be loaded leaves the blocks that were there.
  EXPECT_EQ(LoadFileData(dir.File("none.drf").c_str(), &run, nullptr), 1);
  EXPECT_EQ(run.DrumCount(), 2u);
  test::WriteFile(dir.File("text.drf"), std::string("not a run\r\n"));
  EXPECT_EQ(LoadFileData(dir.File("text.drf").c_str(), &run, nullptr), 2);
  EXPECT_EQ(run.DrumCount(), 2u);
  EXPECT_EQ(run.FileName, "text.drf");
}

TEST_F(LoadRun, OlderVersionsGoToTheirOwnReaders) {
  // The parameters are missing: the M301 data pass reports the file ending inside them.
  test::WriteFile(dir.File("old.drf"), std::string("M301\r\n<PARAMETERS>\r\n"));
  TRunData run;
  EXPECT_EQ(CheckForRunFile(dir.File("old.drf").c_str()), 0);
  EXPECT_EQ(LoadFileData(dir.File("old.drf").c_str(), &run, nullptr), 4);
  EXPECT_EQ(run.TagLine, "M301\r\n");
}
