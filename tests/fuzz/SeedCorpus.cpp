// Writes the seed corpora of the fuzz targets, built byte by byte, into the
// given folder (tests/fuzz): run files of every block kind and version for
// the run-file, calculation and rewrite targets, and small valid records of
// each other stored format.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "AnalogChannel.h"
#include "ByteIO.h"
#include "CryptData.h"
#include "OldRunFileBuilders.h"
#include "Resource.h"
#include "RunFileBuilder.h"

using namespace talmik7;
using namespace talmik7::runfile;
using namespace talmik7::fixtures;

namespace {

// Set once by main from its argument. Every corpus folder hangs below it, and Units and Analog
// also put their temporary files straight into it.
std::string g_root;

// Makes the corpus folder on first use and replaces a seed of the same name, so a second run
// refreshes the seeds. Binary mode keeps line ends inside the records unchanged.
void Save(const std::string& corpus, const std::string& name, const std::vector<std::uint8_t>& bytes) {
  const std::string dir = g_root + "/" + corpus;
  std::filesystem::create_directories(dir);
  std::ofstream(dir + "/" + name, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Lets Units and Analog take their bytes from the library's own save functions instead of
// repeating the layout here. A file that cannot be opened gives an empty vector.
std::vector<std::uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A typical M301 file: drum records with RPM and temperature records, notes
// and a signal block behind the binary data.
std::vector<std::uint8_t> TypicalM301() {
  M301File m;
  m.noteLines = M301Notes({"Baseline pull", "", "Third"});
  std::vector<std::uint64_t> micros;
  // The times keep rising while the gaps shrink, from 19960 between the first two to 15320 between
  // the last two.
  for (int i = 0; i < 60; ++i) micros.push_back(1000 + i * 20000 - i * i * 40);
  std::vector<std::size_t> rpm, temperature;
  // RPM records sit at even places (2, 6, ... 58) and temperature records at odd ones (1, 11, ...
  // 51), so no place is claimed twice.
  for (std::size_t i = 2; i < 60; i += 4) rpm.push_back(i);
  for (std::size_t i = 1; i < 60; i += 10) temperature.push_back(i);
  m.drum = M301DrumRecords(micros, rpm, temperature);
  // One RPM record for each of the 15 places chosen above, falling from 18000 to 15200; the
  // temperatures below are sized from their own places in the same way.
  for (std::size_t k = 0; k < rpm.size(); ++k) m.rpm.push_back(M301RPMRecord(3, 18000 - k * 200));
  m.temperatures.assign(temperature.size(), 80);
  m.signalText = "NUM_SIGS 2\r\nSIGNAL Boost, Lambda\r\nINTERVAL 0.05\r\nDATA\r\n";
  for (int i = 0; i < 20; ++i) {
    // The values are interleaved, one Boost and one Lambda per pass, to agree with the two signals
    // named in the text.
    m.signalValues.push_back(1.0f + i * 0.1f);
    m.signalValues.push_back(0.9f - i * 0.01f);
  }
  return m.Build();
}

std::vector<std::uint8_t> TypicalMH100() {
  MH100File f;
  f.title = MH100File::Field("Old MH100 run");
  f.notes = MH100File::Field("Line one\r\nLine two");
  f.blocks.push_back(BlockBytes(WeatherBlock(kAirTemperature, 25.0)));
  f.blocks.push_back(BlockBytes(WeatherBlock(kHumidity, 40.0)));
  f.blocks.push_back(BlockBytes(RPMBlockFor(720, 1, 1e-6, std::vector<std::uint32_t>(40, 20000), 6500.0)));
  MH100Record drum;
  drum.pulsesPerRev = 2;
  std::vector<std::uint32_t> ticks;
  for (int i = 0; i < 40; ++i) ticks.push_back(12000 - i * 100);
  f.blocks.push_back(MH100DrumBlock(drum, 1e-6, ticks, 140.0));
  return f.Build();
}

// Writes one fixed set of run files, so main can fill several corpora with the same seeds by
// passing another folder name.
void RunFiles(const std::string& corpus) {
  auto save = [&](const RunFileBuilder& b, const char* name) { Save(corpus, name, b.Build()); };
  save(TypicalRun(0.3, 1, true, 1), "typical.drf");
  save(TypicalRun(0.2, 2, true, 0), "two-drums.drf");

  RunFileBuilder load;
  load.title = "Load";
  StepBlock s;
  s.kind = 1;
  s.targets = {1000.0f, 2000.0f};
  // The second step has a duration of zero, which puts that edge case into both steps of the load
  // test.
  s.durations = {1.0f, 0.0f};
  load.steps = {s, s};
  load.AddBlock(DrumBlockFor(TypicalDrumRecord(), 1, 1e-6, std::vector<std::uint32_t>(24, 6250)));
  save(load, "load-test.dsf");

  RunFileBuilder old;
  old.version = RunFileVersion::MH703;
  // The step count is set by hand to one, the number of 36-byte legacy records added below.
  old.stepCountOverride = 1;
  old.countTerminators = false;
  old.legacyRecords.push_back(std::vector<std::uint8_t>(36, 1));
  old.AddBlock(WeatherBlock(kHumidity, 40.0));
  old.AddBlock(RPMBlockFor(720, 1, 1e-6, std::vector<std::uint32_t>(20, 20000)));
  save(old, "mh703.drf");

  RunFileBuilder sensors;
  // The last sample, 5000, is above the full scale of 1000 given to the air/fuel block; the torque
  // block gets the same samples with a full scale of 0.
  std::vector<std::uint16_t> samples = {100, 200, 300, 400, 500, 600, 700, 5000};
  sensors.AddBlock(LoggedSensorBlock(kAirFuel, 1, 10.0, {0.0, 20.0, 1.0}, 1000, samples));
  sensors.AddBlock(LoggedSensorBlock(kTorqueCell, 1, 10.0, {0.0, 500.0}, 0, samples));
  sensors.AddBlock(FloatBlockFor("ABCDEFGHIJ", 50.0, {1.0f, 2.0f, 3.0f}));
  save(sensors, "sensors.drf");

  RunFileBuilder odd;
  odd.AddBlock(RPMBlockFor(0, 1, 1e-6, std::vector<std::uint32_t>(12, 1000)));
  // A block of a single zero byte, far shorter than any block built from a record.
  odd.AddRawBlock({0});
  // Three of these ticks already add up to 0x150000000, more than 32 bits hold, so a running total
  // has to wrap or widen. The end marker at index 8 leaves three more ticks behind it.
  std::vector<std::uint32_t> wrap(12, 0x70000000u);
  wrap[8] = kTickEndMarker;
  odd.AddBlock(RPMBlockFor(90, 3, 1e-9, wrap));
  // A drum block with a time step of zero and only three ticks.
  odd.AddBlock(DrumBlockFor(TypicalDrumRecord(), 1, 0.0, std::vector<std::uint32_t>(3, 1)));
  // The header claims five blocks while four were added, so a reader runs out of data looking for
  // the last.
  odd.blockCountOverride = 5;
  save(odd, "odd-blocks.drf");

  // The weather module named by the trailer's identities (slot, type,
  // revision; Atmo is type 2) while none of its three values was read.
  RunFileBuilder unread = TypicalRun(0.2, 1, true, 0);
  unread.blocks.erase(unread.blocks.begin(), unread.blocks.begin() + 3);
  // Read in threes: slot 1 type 1 revision 3, slot 2 type 2 revision 1 (the Atmo), slot 3 type 3
  // revision 2, slot 1 type 5 revision 1. That makes four identities, the number given to systems.
  unread.trailer = {1, 1, 3, 2, 2, 1, 3, 3, 2, 1, 5, 1};
  unread.systems = 4;
  save(unread, "weather-unread.drf");

  // Weather that is no reading: a temperature of no number, an infinite
  // humidity, a logged barometer all over full scale, one without samples.
  RunFileBuilder noReading = TypicalRun(0.2, 1, true, 0);
  // The three good weather blocks lead the run and must go first, or their readings would stand
  // beside the bad ones. The replacements are appended, so they come after the drum data.
  noReading.blocks.erase(noReading.blocks.begin(), noReading.blocks.begin() + 3);
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  noReading.AddBlock(WeatherBlock(kAirTemperature, nan));
  noReading.AddBlock(WeatherBlock(kHumidity, inf));
  noReading.AddBlock(
      LoggedSensorBlock(kBarometer, 1, 10.0, {19.36, 13.055}, 1000, std::vector<std::uint16_t>(20, 1001)));
  noReading.AddBlock(LoggedSensorBlock(kBarometer, 1, 0.0, {19.36, 13.055}, 1000, {}));
  save(noReading, "weather-no-reading.drf");

  Save(corpus, "m301.drf", TypicalM301());
  Save(corpus, "mh100.drf", TypicalMH100());
}

void Units() {
  TUnitList units;
  LoadDefaultUnits(units);
  const std::string path = g_root + "/units.tmp";
  SaveUnitsToFile(path.c_str(), units);
  std::vector<std::uint8_t> file = FileBytes(path);
  std::filesystem::remove(path);
  // The units target takes its first byte as the form: even for a file, odd for the registry.
  std::vector<std::uint8_t> asFile{0};
  asFile.insert(asFile.end(), file.begin(), file.end());
  Save("units-corpus", "file.bin", asFile);
  // The registry form: the count, then the records without it.
  std::vector<std::uint8_t> asRegistry{1};
  // The target reads a count right after the form byte. The file already begins with its count, so
  // its bytes serve unchanged.
  asRegistry.insert(asRegistry.end(), file.begin(), file.end());
  Save("units-corpus", "registry.bin", asRegistry);
  // A short list as well, saved through the same temporary path, which was removed after the first
  // use.
  units.resize(2);
  SaveUnitsToFile(path.c_str(), units);
  file = FileBytes(path);
  std::filesystem::remove(path);
  file.insert(file.begin(), 0);
  Save("units-corpus", "two.bin", file);
}

void Analog() {
  AnalogChannel a;
  a.name = "Boost";
  a.logging = 1;
  const float volts[] = {0.0f, 1.0f, 4.5f};
  const float values[] = {-14.7f, 0.0f, 30.0f};
  a.SetTable(3, volts, values);
  const std::string path = g_root + "/analog.tmp";
  a.SaveToFile(path);
  std::vector<std::uint8_t> file = FileBytes(path);
  std::filesystem::remove(path);
  std::vector<std::uint8_t> asFile{0};
  asFile.insert(asFile.end(), file.begin(), file.end());
  Save("analog-corpus", "file.bin", asFile);
  // The registry form: header, volts and values, each with a two-byte length.
  std::vector<std::uint8_t> asRegistry{1};
  // Appends n bytes of the saved file behind their length, low byte first: 12 becomes 0C 00. The
  // range must lie inside the file, since nothing here checks it.
  auto part = [&](std::size_t from, std::size_t n) {
    asRegistry.push_back(static_cast<std::uint8_t>(n));
    asRegistry.push_back(static_cast<std::uint8_t>(n >> 8));
    asRegistry.insert(asRegistry.end(), file.begin() + from, file.begin() + from + n);
  };
  part(0, AnalogChannel::kHeaderSize);
  // Three points of four-byte floats make 12 bytes of volts, and the 12 bytes of values follow
  // them. Another point count in SetTable changes both lengths and the second offset.
  part(AnalogChannel::kHeaderSize, 12);
  part(AnalogChannel::kHeaderSize + 12, 12);
  Save("analog-corpus", "registry.bin", asRegistry);
}

void Config() {
  DiveConfigRecord r;
  r.serialNumber = 70123;
  r.options = DiveConfigRecord::kOptionOverSpeedStop | DiveConfigRecord::kOptionEBrake;
  r.drumMass = 2500.0f;
  r.drumCircumference = 9.4f;
  r.drumConstant = 1.0f;
  r.designSpeed = 200.0f;
  r.tabs = 4;
  r.model = "248C";
  ConfigRecordBytes plain = r.ToPlain();
  // The check is worked out on the plain record, stored in it low byte first (0x11223344 as 44 33
  // 22 11), and only then is the record scrambled. Scrambling earlier would leave the check
  // outside the encoded bytes.
  const std::uint32_t check = ConfigRecordCheck(plain);
  for (int k = 0; k < 4; ++k) plain[DiveConfigRecord::kCheckOffset + k] = static_cast<std::uint8_t>(check >> (8 * k));
  ConfigRecordBytes scrambled = plain;
  CryptData().Encode(scrambled);
  // The record size goes into one byte with a zero behind it, so it has to stay below 256. The
  // same scrambled record follows twice, so both copies agree.
  std::vector<std::uint8_t> pair{static_cast<std::uint8_t>(kConfigRecordSize), 0};
  pair.insert(pair.end(), scrambled.begin(), scrambled.end());
  pair.insert(pair.end(), scrambled.begin(), scrambled.end());
  Save("config-corpus", "pair.bin", pair);
}

// Mixes good lines with odd ones: escaped quotes and backslashes, two spaces after an id, a CR LF
// line end among plain LF ones, an empty text, an unclosed quote, words after the closing quote
// and id 100 given twice.
void Strings() {
  Save("strings-corpus", "table.txt",
       Bytes("# comment\n100 \"Power\"\n101  \"Quote \\\" and \\\\ and\\r\\n\\t\"\r\n102 \"\"\n"
             "bad line\n103 \"unclosed\n104 \"x\" trailing\n100 \"twice\"\n"));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s tests/fuzz\n", argv[0]);
    return 2;
  }
  // Has to come before any writer. RunFiles also has to run before Units and Analog, because its
  // first Save creates the root folder they write their temporary files into.
  g_root = argv[1];
  RunFiles("corpus");
  RunFiles("calc-corpus");
  RunFiles("rewrite-corpus");
  Save("oldfiles-corpus", "m301.bin", TypicalM301());
  Save("oldfiles-corpus", "mh100.bin", TypicalMH100());
  Units();
  Analog();
  Config();
  Strings();
  std::printf("seed corpora written to %s\n", g_root.c_str());
  return 0;
}
