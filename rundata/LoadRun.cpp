#include "rundata/LoadRun.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <limits>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "RunFileFormat.h"
#include "Solmet32.h"
#include "rundata/BlockDecoding.h"
#include "rundata/BlockWalk.h"
#include "rundata/FileDates.h"
#include "rundata/OldRunFiles.h"
#include "rundata/PowerChannels.h"
#include "rundata/SolmetOptions.h"

namespace talmik7 {

using namespace runfile;

namespace {

// An allocator that leaves the bytes a vector grows by uninitialised: a
// file's bytes are read straight over them.
template <class T>
struct LeftForRead : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = LeftForRead<U>;
  };
  LeftForRead() = default;
  template <class U>
  LeftForRead(const LeftForRead<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};
using FileBytes = std::vector<std::uint8_t, LeftForRead<std::uint8_t>>;

// A buffer for a whole file, kept per thread from one load to the next up to
// this size: a new buffer of a file's size for every load would be handed
// back to the system and faulted in again each time.
constexpr std::size_t kKeptImageBytes = std::size_t{4} << 20;
// A warmed thread's file buffer: a run of 60 s is about 85 KB.
constexpr std::size_t kWarmImageBytes = std::size_t{128} << 10;
// The blocks a warmed thread's heap grows by: about a drum array's size,
// well below where the allocator maps blocks of their own.
constexpr std::size_t kWarmBlockBytes = std::size_t{64} << 10;

// A regular file opened for reading from its start. Other kinds of files
// (folders, devices, pipes) cannot be opened as run files.
class RunFileReader {
 public:
  explicit RunFileReader(const char* path) {
    // Non-blocking, so that opening a pipe does not wait for a writer.
    fd_ = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) return;
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd_);
      fd_ = -1;
      return;
    }
    size_ = st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0;
  }
  ~RunFileReader() {
    if (fd_ >= 0) ::close(fd_);
  }
  RunFileReader(const RunFileReader&) = delete;
  RunFileReader& operator=(const RunFileReader&) = delete;

  // Reads on until `bytes` holds `limit` bytes or the file ends, straight
  // into the vector: sized once from the file's size, grown only when the
  // file has grown since it was opened.
  template <class Bytes>
  bool ReadUpTo(Bytes& bytes, std::size_t limit = std::numeric_limits<std::size_t>::max()) {
    if (fd_ < 0) return false;
    std::size_t have = bytes.size();
    const std::size_t room = std::max(have, std::min(limit, size_));
    bytes.resize(room);
    while (have < room) {
      const ssize_t got = ::read(fd_, bytes.data() + have, room - have);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        bytes.resize(have);
        return got == 0;
      }
      have += static_cast<std::size_t>(got);
    }
    // Whatever the file has grown by since it was opened.
    std::uint8_t piece[4096];
    while (have < limit) {
      const ssize_t got = ::read(fd_, piece, std::min(sizeof piece, limit - have));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return false;
      if (got == 0) break;
      bytes.insert(bytes.end(), piece, piece + got);
      have += static_cast<std::size_t>(got);
    }
    return true;
  }

 private:
  int fd_ = -1;
  std::size_t size_ = 0;
};

bool HasStepBlocks(const TRunData& run) { return RecognizeTagLine(run.TagLine) == RunFileVersion::MH704; }

void CopyStepBlock(const StepBlock& s, TRunData& run) {
  run.StepKind = s.kind;
  run.StepTargetCount = static_cast<std::uint16_t>(s.targets.size());
  run.StepTimeCount = static_cast<std::uint16_t>(s.durations.size());
  run.StepOption = s.option;
  run.StepReserved1 = s.reserved1;
  run.StepChannelId = ChannelId(s.channelId);
  run.StepTolerance = s.tolerance;
  run.StepSetting = s.setting;
  run.StepReserved2 = s.reserved2;
  run.StepTargets = s.targets;
  run.StepTimes = s.durations;
}

// The last time of a block, when it has one.
void ConsiderLastTime(const std::vector<double>& times, double step, double& points) {
  if (times.empty()) return;
  const double t = times.back();
  if (!HasValue(t) || !std::isfinite(t)) return;
  const double n = std::trunc(t / step);
  if (n > points) points = n;
}

// The sensor ids that give a channel, with the channel's type, unit type and name.
struct SensorChannel {
  std::uint32_t sensorId;
  ChannelId type;
  std::int32_t unitType;
  const char* name;
  bool internal;
};
constexpr SensorChannel kSensorChannels[] = {
    {256, ChannelType::AirTemperature, 11, "Air Temperature", false},
    {257, ChannelType::Humidity, 0, "Humidity", false},
    {258, ChannelType::AirPressure, 12, "Air Pressure", false},
    {260, ChannelType::AirFuel, 6, "Air/Fuel", false},
    {1028, ChannelType::AirFuel, 6, "Air/Fuel", false},
    {261, ChannelType::MeasuredTorque, 10, "Measured Torque", true},
};

}  // namespace

std::uint16_t CheckRunFile(const char* path) {
  if (!path || !*path) return SolmetResult::CannotOpen;
  std::vector<std::uint8_t> start;
  RunFileReader file(path);
  if (!file.ReadUpTo(start, kTagLineCheckBytes)) return SolmetResult::CannotOpen;
  TagLine tag = ReadTagLine(start, kTagLineCheckBytes);
  if (tag.reachedEnd) return SolmetResult::NotRunFile;
  return RecognizeTagLine(tag.text) == RunFileVersion::NotRunFile ? SolmetResult::NotRunFile : SolmetResult::Ok;
}

namespace {

// The file information; `image` is left holding the whole file when it is a
// run file, read once for the header pass, the CRC check and the data.
std::uint16_t LoadRunInfoImage(const char* path, TRunData& run, FileBytes& image) {
  run.CreateTime = run.AccessTime = run.WriteTime = 0.0;
  TFileTimes times;
  if (path && *path && GetFileTimes(path, times)) {
    run.CreateTime = times.Create;
    run.AccessTime = times.Access;
    run.WriteTime = times.Write;
  }
  run.DateText = DateTimeText(run.WriteTime);
  if (!path || !*path) return SolmetResult::CannotOpen;

  image.clear();
  RunFileReader file(path);
  if (!file.ReadUpTo(image, kTagLineLoadBytes)) return SolmetResult::CannotOpen;
  TagLine tag = ReadTagLine(image, kTagLineLoadBytes);
  run.TagLine = tag.text;
  run.Path = path;
  run.FileName = std::filesystem::path(path).filename().string();
  if (tag.reachedEnd) return SolmetResult::NotRunFile;
  const RunFileVersion version = RecognizeTagLine(tag.text);
  if (version == RunFileVersion::NotRunFile) return SolmetResult::NotRunFile;
  // The header passes (and the CRC check) need the whole file.
  if (!file.ReadUpTo(image)) return SolmetResult::CannotOpen;
  // No mark of an earlier file outlives this one.
  run.Flags &= ~TRunData::kFlagsNoWeather;
  std::uint16_t result = SolmetResult::NotRunFile;
  switch (version) {
    case RunFileVersion::MH703:
    case RunFileVersion::MH704:
      return ReadMH70Header(image, run);
    case RunFileVersion::M301:
      result = LoadRunHeaderM301(image, run);
      break;
    case RunFileVersion::MH100:
      result = LoadRunHeaderMH100(image, run);
      break;
    case RunFileVersion::NotRunFile:
      break;
  }
  // The older versions' headers hold the barometer: no number is none.
  if (!std::isfinite(run.Barometer)) {
    run.Barometer = 0.0;
    run.Flags |= TRunData::kFlagNoBarometer;
  }
  return result;
}

// The calling thread's kept buffer, lent for one load and returned after it
// (dropped when it grew beyond kKeptImageBytes).
class KeptImage {
 public:
  KeptImage() { bytes.swap(Kept()); }
  ~KeptImage() {
    bytes.clear();
    if (bytes.capacity() <= kKeptImageBytes) bytes.swap(Kept());
  }
  KeptImage(const KeptImage&) = delete;
  KeptImage& operator=(const KeptImage&) = delete;

  FileBytes bytes;

 private:
  static FileBytes& Kept() {
    thread_local FileBytes kept;
    return kept;
  }
};

}  // namespace

std::uint16_t LoadRunInfo(const char* path, TRunData& run) {
  KeptImage image;
  return LoadRunInfoImage(path, run, image.bytes);
}

std::uint16_t ReadMH70Header(std::span<const std::uint8_t> image, TRunData& run) {
  std::uint16_t result = 0;
  if (!CrcMatches(image)) {
    result |= SolmetResult::CrcMismatch;
    run.Flags |= TRunData::kFlagCrcMismatch;
  }
  try {
    ByteReader r(image.data(), image.size());
    Header h = Header::Read(r);
    std::vector<std::uint8_t> code(h.code.begin(), h.code.end());
    run.Code = StoredText(code);
    run.Altitude = h.altitude;
    for (std::int32_t length : {h.titleLength, h.notesLength})
      if (length < 0) throw EndsInside(r.Pos(), 0, r.Size());
    run.Title = StoredText(r.View(static_cast<std::size_t>(h.titleLength)));
    run.Notes = StoredText(r.View(static_cast<std::size_t>(h.notesLength)));

    RunBlock rb = RunBlock::Read(r);
    r.Skip(std::size_t{rb.legacyCount} * kLegacyRecordSize);
    if (rb.stepBlockCount != 0 && HasStepBlocks(run)) {
      CopyStepBlock(StepBlock::Read(r), run);
      for (std::uint16_t i = 1; i < rb.stepBlockCount; ++i) StepBlock::Skip(r);
    } else {
      run.ClearStepBlock();
    }
    r.Skip(kCpuInfoSize);
    const BlockCounts counts = BlockCounts::Read(r);
    WalkBlocks(r, counts.dataBlocks, HeaderPass(run, TakeDrumHead), result);
  } catch (const EndsInside&) {
    result |= SolmetResult::EndsInside;
  }
  return result;
}

std::uint16_t ReadMH70Data(std::span<const std::uint8_t> image, TRunData& run, TDrumTabWindow& drumTabWindow,
                           std::vector<std::size_t>* drumBlocks) {
  // The blocks of an earlier load give way to those of this one, with the work formed from them.
  run.Work.reset();
  run.Drums.clear();
  run.RPMs.clear();
  run.Sensors.clear();
  run.Floats.clear();
  std::uint16_t result = 0;
  std::uint32_t weatherNamed = 0;
  bool weatherModuleNamed = false;
  BeginWeather(run);
  try {
    ByteReader r(image.data(), image.size());
    Prologue p = Prologue::Read(r, HasStepBlocks(run));
    if (p.step) {
      CopyStepBlock(*p.step, run);
      run.LoadKind = static_cast<std::int16_t>(p.step->kind);
    } else {
      run.LoadKind = 0;
    }
    // The position of each drum block that gives the run a drum, for the
    // rewrite of reaction times.
    BlockPass pass = DataPass(run, [drumBlocks, &drumTabWindow](TRunData& into, ByteReader& block) {
      const std::size_t start = block.Pos();
      const std::uint16_t bits = ReadDrumBlock(into, block, drumTabWindow);
      if (drumBlocks && !into.Drums.empty() && !into.Drums.back()->Ticks.empty()) drumBlocks->push_back(start);
      return bits;
    });
    pass.sensor = [&run, &weatherNamed](ByteReader& block) { return ReadSensorBlockNaming(run, block, &weatherNamed); };
    pass.unknownKind = SolmetResult::BadBlock;
    pass.stopAtFault = true;
    WalkBlocks(r, p.counts.dataBlocks, pass, result);
    // The trailer names the dyno's weather module even when the box gave
    // none of its three values (each block was left out).
    if (result == 0) weatherModuleNamed = TrailerNamesWeatherModule(r);
  } catch (const EndsInside&) {
    result |= SolmetResult::EndsInside;
  }
  run.VaporPressure = SaturationPressure(static_cast<float>(run.AirTemp)) * run.Humidity * 0.01;
  EndWeather(run, weatherNamed, weatherModuleNamed);
  return result;
}

void RemoveEmptyDrums(TRunData& run) {
  for (std::uint32_t i = run.DrumCount(); i-- > 0;)
    if (run.Drums[i]->Ticks.empty()) run.RemoveDrumData(i);
}

bool LayOutTimeBase(TRunData& run) {
  run.Points = 0;
  run.TimeStep = kBaseTimeStep;
  for (;;) {
    double points = 0.0;
    for (const auto& d : run.Drums)
      if (d->Count >= 1) ConsiderLastTime(d->PulseTimes, run.TimeStep, points);
    for (const auto& b : run.RPMs) ConsiderLastTime(b->Times, run.TimeStep, points);
    for (const auto& b : run.Sensors) ConsiderLastTime(b->Times, run.TimeStep, points);
    for (const auto& b : run.Floats) ConsiderLastTime(b->Times, run.TimeStep, points);
    if (points < kMaxPoints) {
      if (points * run.TimeStep > std::numeric_limits<float>::max()) return false;
      run.Points = static_cast<std::uint32_t>(points);
      return true;
    }
    run.TimeStep *= 2.0;
  }
}

void BuildChannelList(TRunData& run, const TSolmetOptions& o) {
  run.SetChannelCount(0);
  const bool drums = run.DrumCount() > 0;
  const bool manyDrums = run.DrumCount() > 1;
  const bool rpm = run.RPMCount() > 0;
  const std::uint8_t numbered = manyDrums ? 1 : 0;

  run.AddChannel(ChannelType::Time, 1, "Time");
  if (drums) {
    if (o.ShowInternalChannels) run.AddChannel(ChannelType::Force, 8, "Force");
    run.AddChannel(ChannelType::Power, 9, "Power");
    if (o.ClutchPower && DetectClutch(run)) run.AddChannel(ChannelType::ClutchPower, 9, "Clutch Power");
    if (rpm) run.AddChannel(ChannelType::Torque, 10, "Torque");
  }
  if (o.ShowCompleteList && manyDrums) {
    for (std::uint32_t k = 0; k < run.DrumCount(); ++k) {
      if (o.ShowInternalChannels) run.AddNumberedChannel(ChannelType::DrumForce, 8, 1, "Drum Force");
      run.AddNumberedChannel(ChannelType::DrumPower, 9, 1, "Drum Power");
      if (rpm) run.AddNumberedChannel(ChannelType::DrumTorque, 10, 1, "Drum Torque");
    }
  }
  for (std::uint32_t k = 0; k < run.DrumCount(); ++k) run.AddNumberedChannel(ChannelType::Speed, 2, numbered, "Speed");
  if (o.ShowInternalChannels)
    for (std::uint32_t k = 0; k < run.DrumCount(); ++k)
      run.AddNumberedChannel(ChannelType::Distance, 3, numbered, "Distance");
  if (rpm) {
    const std::uint32_t n = drums ? run.DrumCount() : 1;
    for (std::uint32_t k = 0; k < n; ++k) run.AddChannel(ChannelType::RPM, 5, "RPM");
    for (std::uint32_t k = 0; k < run.DrumCount(); ++k) run.AddNumberedChannel(ChannelType::Gear, 7, numbered, "Gear");
  }
  for (const auto& s : run.Sensors) {
    for (const SensorChannel& c : kSensorChannels) {
      if (c.sensorId != s->SensorId) continue;
      if (!c.internal || o.ShowInternalChannels) run.AddChannel(c.type, c.unitType, c.name);
      break;
    }
  }
  for (const auto& f : run.Floats) run.AddChannel(f->Id, 0, f->Name);
}

namespace {

std::uint16_t LoadRunDataWith(const char* path, TRunData& run, TUnitList* units, const TSolmetOptions& options,
                              TDrumTabWindow& drumTabWindow);

}  // namespace

void WarmLoadThread(std::size_t heapBytes) {
  // The time zone (read from its file by the process's first conversion,
  // under a lock every conversion takes) and this thread's time locale.
  std::timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  (void)LocalDateTime(now);
  (void)DateTimeText(0.0);
  // This thread's kept file buffer, at the size of a minute's run, written.
  {
    KeptImage kept;
    kept.bytes.resize(std::max(kept.bytes.size(), kWarmImageBytes));
    std::fill(kept.bytes.begin(), kept.bytes.end(), std::uint8_t{0});
    asm volatile("" : : "r"(kept.bytes.data()) : "memory");
    kept.bytes.clear();
  }
  // Heap: grown in blocks of a load's size and written, then freed (the
  // allocator keeps it: see TuneAllocator). The compiler is told the
  // writes are read, or it drops blocks nobody reads.
  std::vector<std::unique_ptr<std::uint8_t[]>> blocks;
  for (std::size_t grown = 0; grown < heapBytes; grown += kWarmBlockBytes) {
    blocks.emplace_back(new std::uint8_t[kWarmBlockBytes]);
    std::uint8_t* block = blocks.back().get();
    std::fill_n(block, kWarmBlockBytes, std::uint8_t{0});
    asm volatile("" : : "r"(block) : "memory");
  }
  while (!blocks.empty()) blocks.pop_back();
}

std::uint16_t LoadRunData(const char* path, TRunData& run, TUnitList* units) {
  ReadShowCompleteList();
  const TSolmetOptions options = SolmetOptionsCopy();
  TDrumTabWindow drumTabWindow;
  return LoadRunDataWith(path, run, units, options, drumTabWindow);
}

std::uint16_t LoadRunData(const char* path, TRunData& run, TUnitList* units, const TLoadSettings& settings) {
  TDrumTabWindow drumTabWindow(settings.DrumTabWindow);
  return LoadRunDataWith(path, run, units, settings.Options, drumTabWindow);
}

TLoadSettings ReadLoadSettingsNow() {
  ReadShowCompleteList();
  TLoadSettings settings;
  settings.Options = SolmetOptionsCopy();
  settings.DrumTabWindow = ReadDrumTabWindow();
  return settings;
}

namespace {

std::uint16_t LoadRunDataWith(const char* path, TRunData& run, TUnitList* units, const TSolmetOptions& options,
                              TDrumTabWindow& drumTabWindow) {
  // Nothing formed from an earlier load's blocks survives this one.
  run.Work.reset();
  KeptImage kept;
  FileBytes& image = kept.bytes;
  std::uint16_t info = LoadRunInfoImage(path, run, image);
  if (info & 0xFF) return info;

  run.TimeStep = std::numeric_limits<double>::max();
  const RunFileVersion version = RecognizeTagLine(run.TagLine);
  if (version == RunFileVersion::NotRunFile) return SolmetResult::NotRunFile;
  std::uint16_t result = SolmetResult::NotRunFile;
  // Only the current files mark a weather value they do not hold absent
  // (ReadMH70Data): their weather module always writes its three blocks.
  // The older files never did, and their missing values read 0 as they
  // always have; any version's value that is no reading is absent (the
  // header pass above marked the older versions' barometer).
  switch (version) {
    case RunFileVersion::MH703:
    case RunFileVersion::MH704:
      result = ReadMH70Data(image, run, drumTabWindow);
      break;
    case RunFileVersion::M301:
      result = LoadRunDataM301(image, run, units);
      break;
    case RunFileVersion::MH100:
      result = LoadRunDataMH100(image, run);
      break;
    case RunFileVersion::NotRunFile:
      break;
  }
  ForgetUnreadWeather(run);
  // A drum block too short to give values gives the run no drum, whatever
  // the result: the rewrite of reaction times matches drums to blocks so.
  RemoveEmptyDrums(run);
  if (result != 0) return result;
  if (!LayOutTimeBase(run)) return SolmetResult::BadBlock;
  BuildChannelList(run, options);
  return SolmetResult::Ok;
}

}  // namespace

}  // namespace talmik7
