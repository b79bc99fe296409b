#include "dyno/SaveRun.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <vector>

#include "ByteIO.h"
#include "FileOps.h"
#include "Makeruninfo.h"
#include "RunFileFormat.h"
#include "dyno/Dive.h"
#include "dyno/LibraryState.h"

namespace talmik7 {

namespace {

// Offsets in the 28-byte step header.
constexpr std::size_t kStepKind = 0;
constexpr std::size_t kStepOption = 6;
constexpr std::size_t kStepChannel = 12;
constexpr std::size_t kStepTolerance = 16;
constexpr std::size_t kStepSetting = 20;

void SetLoadRun(RunFileSections& file, std::uint16_t kind, std::uint16_t option, ChannelId channel, float tolerance,
                float setting) {
  PutU16(&file.runBlock[RunFileSections::kLoadTestCountOffset], 1);
  const auto stamp = runfile::Stamp(runfile::RunFileVersion::MH704);
  std::copy(stamp.begin(), stamp.end(), file.header.begin());
  ByteWriter w(runfile::kStepHeaderSize);
  w.Zeros(runfile::kStepHeaderSize);
  w.U16At(kStepKind, kind);
  w.U16At(RunFileSections::kTargetCountOffset, GetU16(&file.loadTestHeader[RunFileSections::kTargetCountOffset]));
  w.U16At(RunFileSections::kDurationCountOffset, GetU16(&file.loadTestHeader[RunFileSections::kDurationCountOffset]));
  w.U16At(kStepOption, option);
  w.U32At(kStepChannel, channel.Value());
  w.F32At(kStepTolerance, tolerance);
  w.F32At(kStepSetting, setting);
  std::copy(w.Buffer().begin(), w.Buffer().end(), file.loadTestHeader.begin());
}

// True when every data block the file announces lies whole in it, of a
// kind the run-data library reads: a partial run is kept only when it
// loads with what came.
bool DataBlocksLoad(const std::vector<std::uint8_t>& file) {
  using namespace runfile;
  try {
    ByteReader r(file.data(), file.size());
    const TagLine tag = ReadTagLine(file, kStampSize);
    const Prologue p = Prologue::Read(r, RecognizeTagLine(tag.text) == RunFileVersion::MH704);
    for (std::uint16_t i = 0; i < p.counts.dataBlocks; ++i) {
      switch (r.U8()) {
        case kSensorBlock:
          if (!SensorBlock::Read(r).Readable()) return false;
          break;
        case kRPMBlock:
          RPMBlock::ReadSkippingTicks(r);
          break;
        case kDrumBlock:
          DrumBlock::ReadSkippingTicks(r);
          break;
        case kFloatBlock:
          FloatBlock::Skip(r);
          break;
        default:
          return false;
      }
    }
  } catch (const EndsInside&) {
    return false;
  }
  return true;
}

}  // namespace

namespace {

// The stop's bits of the record.
constexpr std::uint16_t kStopStatus = TMakeRun::kStatusCountsUnknown | TMakeRun::kStatusLostAtStop;

void SetStatus(TMakeRun* run, std::uint16_t bits, bool on) {
  if (run) run->status = static_cast<std::uint16_t>(on ? run->status | bits : run->status & ~bits);
}

}  // namespace

void StartRun(TMakeRun* run) {
  KavrinState& s = State();
  s.heldRun.reset();
  SetStatus(run, kStopStatus, false);
  if (!s.connected || !s.dive) return;
  s.loadedUpdates = 0;
  if (run) run->flags = static_cast<std::uint16_t>(run->flags & ~TMakeRun::kFlagLoadApplied);
  const bool began = s.dive->BeginRun();
  SetStatus(run, TMakeRun::kStatusNotBegun, !began);
}

std::uint32_t StopRun(TMakeRun* run) {
  KavrinState& s = State();
  s.heldRun.reset();
  SetStatus(run, kStopStatus, false);
  if (!s.connected || !s.dive) return 0;
  const Dive::EndCounts end = s.dive->EndRun();
  SetStatus(run, TMakeRun::kStatusCountsUnknown, end.countsUnknown);
  SetStatus(run, TMakeRun::kStatusLostAtStop, end.linkLost);
  std::uint32_t samples = static_cast<std::uint32_t>(std::max(end.samples, 0));
  // A count missing is no count of 0: the pull is not let go for it.
  if (end.countsUnknown || end.linkLost) samples = std::max(samples, endrun::kFewestKept);
  return std::min(samples, endrun::kMostSamples);
}

std::string ReplaceRunExtension(const std::string& path, const std::string& ext) {
  const std::size_t name = path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1;
  const std::size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || dot < name || dot + 1 == path.size()) {
    return (dot != std::string::npos && dot >= name ? path.substr(0, dot) : path) + "." + ext;
  }
  return path.substr(0, dot + 1) + ext;
}

namespace {

// The channel a measure of the run configuration records (none for a
// position the configuration did not give one).
ChannelId ChannelOfMeasure(const KavrinState& s, int measure) {
  const std::pair<std::int32_t, ChannelId> single[] = {{s.humidityMeasure, ChannelType::Humidity},
                                                       {s.airTempMeasure, ChannelType::AirTemperature},
                                                       {s.pressureMeasure, ChannelType::AirPressure},
                                                       {s.afrMeasure, ChannelType::AirFuel}};
  for (const auto& [at, id] : single)
    if (at >= 0 && at == measure) return id;
  auto nth = [](ChannelId type, std::size_t k) { return ChannelType::Make(type, static_cast<std::uint32_t>(k)); };
  for (std::size_t d = 0; d < s.drumMeasure.size(); ++d)
    if (s.drumMeasure[d] >= 0 && s.drumMeasure[d] == measure) return nth(ChannelType::Speed, d);
  for (std::size_t k = 0; k < s.rpmList.size(); ++k)
    if (s.rpmList[k].measure >= 0 && s.rpmList[k].measure == measure) return nth(ChannelType::RPM, k);
  for (std::size_t k = 0; k < s.torqueList.size(); ++k)
    if (s.torqueList[k].measure >= 0 && s.torqueList[k].measure == measure) return nth(ChannelType::MeasuredTorque, k);
  if (s.firstAnalogMeasure >= 0 && measure >= s.firstAnalogMeasure &&
      measure < s.firstAnalogMeasure + static_cast<int>(kAnalogInputs))
    return nth(ChannelType::Analog, static_cast<std::size_t>(measure - s.firstAnalogMeasure));
  return ChannelType::None;
}

// What the pull just written lacks, "; " between the items: the channels
// that came short first, then what the dyno object names.
std::string LacksOf(const KavrinState& s, const Dive& dive) {
  std::vector<std::string> items;
  bool unnamed = false;
  for (const Dive::MissingMeasure& m : dive.MissingMeasures()) {
    const ChannelId id = ChannelOfMeasure(s, m.measure);
    if (!id)
      unnamed = true;
    else
      items.push_back((m.partKept ? saverun::kLacksChannelPart : saverun::kLacksChannel) + std::to_string(id.Value()));
  }
  if (unnamed) items.push_back(saverun::kLacksBoxData);
  items.insert(items.end(), dive.Lacks().begin(), dive.Lacks().end());
  std::string out;
  for (const std::string& item : items) out += (out.empty() ? "" : "; ") + item;
  return out;
}

// Stores the held pull under `path`: the save's answer; the pull stays held
// when the file could not be stored.
std::uint8_t StoreHeldRun(KavrinState& s, TMakeRun& run, const std::string& path) {
  const KavrinState::HeldRun& held = *s.heldRun;
  platform::FileOp failedAt = platform::FileOp::Open;
  // The run file takes the user's umask like any file the user makes.
  const int stored = platform::StoreNewFile(path, held.bytes.data(), held.bytes.size(), 0666, &failedAt);
  run.saveError = stored;
  if (stored != 0) return saverun::kFailed;
  const bool complete = held.complete;
  run.saveLacks = complete ? std::string() : held.lacks;
  s.heldRun.reset();
  return complete ? saverun::kComplete : saverun::kPartial;
}

}  // namespace

std::uint8_t SaveRunData(TMakeRun* run) {
  KavrinState& s = State();
  if (!run) return saverun::kFailed;
  run->saveError = 0;
  run->saveLacks.clear();
  if (s.heldRun) {
    // A pull fetched before whose file could not be stored: written from
    // memory under the name asked now, with the extension of its kind.
    const std::string path = ReplaceRunExtension(run->RunPath(), s.heldRun->extension);
    run->SetRunPath(path);
    std::error_code ec;
    if (path.empty() || std::filesystem::exists(path, ec)) return saverun::kFailed;
    return StoreHeldRun(s, *run, path);
  }
  if (!s.connected || !s.dive) return saverun::kFailed;
  RunFileSections& file = s.dive->cpu().RunFile().Sections();
  file.loadTestHeader.fill(0);
  file.SetLoadTestTargets(0, nullptr);
  file.SetLoadTestDurations(0, nullptr);

  std::string path = run->RunPath();
  const bool applied = (run->flags & TMakeRun::kFlagLoadApplied) != 0;
  if (applied && (run->flags & TMakeRun::kFlagLoadTest)) {
    path = ReplaceRunExtension(path, "dsf");
    const std::uint16_t points = run->loadTestPoints();
    if (points > 0) {
      file.SetLoadTestTargets(points, run->loadTestTargets.data());
      file.SetLoadTestDurations(points, run->loadTestDurations.data());
    }
    SetLoadRun(file, saverun::kLoadTestKind, static_cast<std::uint16_t>(run->loadTestValue), run->setPointChannelId,
               run->loadTestTolerance, run->loadTestSetting);
  } else if (applied) {
    path = ReplaceRunExtension(path, "dlf");
    SetLoadRun(file, saverun::kLoadAppliedKind, 0, run->setPointChannelId, 0.0f, 0.0f);
  }
  run->SetRunPath(path);
  s.loadedUpdates = 0;
  run->flags = static_cast<std::uint16_t>(run->flags & ~TMakeRun::kFlagLoadApplied);

  std::error_code ec;
  // An existing run of that name stays as it is; the box keeps the run for
  // a save under another name.
  if (path.empty() || std::filesystem::exists(path, ec)) return saverun::kFailed;
  // A box that stopped sending, or sent more than it announced, leaves a
  // whole file of what came: it is kept as a partial run when it can be
  // loaded (every drum timed, every block whole). A file that cannot be
  // loaded is not kept.
  const bool complete = s.dive->WriteRunFile(path);
  RunFileWriter& writer = s.dive->cpu().RunFile();
  const bool loads = s.dive->DrumsTimed() && (complete || DataBlocksLoad(writer.Bytes()));
  if (loads) {
    writer.SealCrc();
    // The box has handed its blocks out: from here on the pull lives in
    // memory until its file is stored.
    const std::size_t dot = path.find_last_of('.');
    const std::size_t slash = path.find_last_of('/');
    const bool named = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    s.heldRun =
        KavrinState::HeldRun{writer.Bytes(), named ? path.substr(dot + 1) : "drf", complete, LacksOf(s, *s.dive)};
    s.dive->cpu().LetGoHandedOut();
  }
  // A file that cannot be loaded is discarded; what the box handed out for
  // it stays with the link, and a save made again writes it.
  writer.Discard();
  if (!loads) {
    run->saveError = ENODATA;
    run->saveLacks = LacksOf(s, *s.dive);
    return saverun::kFailed;
  }
  return StoreHeldRun(s, *run, path);
}

}  // namespace talmik7
