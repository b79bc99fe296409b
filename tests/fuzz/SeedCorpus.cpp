// Writes the seed corpus of the run-file fuzz target: small run files of
// every block kind and version, built byte by byte.
#include <cstdio>
#include <string>

#include "RunFileBuilder.h"

using namespace talmik7::runfile;
using namespace talmik7::fixtures;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s folder\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  auto save = [&](const RunFileBuilder& b, const char* name) { b.WriteTo(dir + "/" + name); };

  save(TypicalRun(0.3, 1, true, 1), "typical.drf");
  save(TypicalRun(0.2, 2, true, 0), "two-drums.drf");

  RunFileBuilder load;
  load.title = "Load";
  StepBlock s;
  s.kind = 1;
  s.targets = {1000.0f, 2000.0f};
  s.durations = {1.0f, 0.0f};
  load.steps = {s, s};
  load.AddBlock(DrumBlockFor(TypicalDrumRecord(), 1, 1e-6, std::vector<std::uint32_t>(24, 6250)));
  save(load, "load-test.dsf");

  RunFileBuilder old;
  old.version = RunFileVersion::MH703;
  old.stepCountOverride = 1;
  old.countTerminators = false;
  old.legacyRecords.push_back(std::vector<std::uint8_t>(36, 1));
  old.AddBlock(WeatherBlock(kHumidity, 40.0));
  old.AddBlock(RPMBlockFor(720, 1, 1e-6, std::vector<std::uint32_t>(20, 20000)));
  save(old, "mh703.drf");

  RunFileBuilder sensors;
  std::vector<std::uint16_t> samples = {100, 200, 300, 400, 500, 600, 700, 5000};
  sensors.AddBlock(LoggedSensorBlock(kAirFuel, 1, 10.0, {0.0, 20.0, 1.0}, 1000, samples));
  sensors.AddBlock(LoggedSensorBlock(kTorqueCell, 1, 10.0, {0.0, 500.0}, 0, samples));
  sensors.AddBlock(FloatBlockFor("ABCDEFGHIJ", 50.0, {1.0f, 2.0f, 3.0f}));
  save(sensors, "sensors.drf");

  RunFileBuilder odd;
  odd.AddBlock(RPMBlockFor(0, 1, 1e-6, std::vector<std::uint32_t>(12, 1000)));
  odd.AddRawBlock({0});
  std::vector<std::uint32_t> wrap(12, 0x70000000u);
  wrap[8] = kTickEndMarker;
  odd.AddBlock(RPMBlockFor(90, 3, 1e-9, wrap));
  odd.AddBlock(DrumBlockFor(TypicalDrumRecord(), 1, 0.0, std::vector<std::uint32_t>(3, 1)));
  odd.blockCountOverride = 5;
  save(odd, "odd-blocks.drf");

  for (const char* tag : {"M301\r\n", "MH100\r\n"}) {
    std::FILE* f = std::fopen((dir + "/" + (tag[1] == '3' ? "m301.drf" : "mh100.drf")).c_str(), "wb");
    std::fputs(tag, f);
    std::fclose(f);
  }
  std::printf("seed corpus written to %s\n", dir.c_str());
  return 0;
}
