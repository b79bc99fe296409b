#include "dyno/SaveRun.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <vector>

#include "ByteIO.h"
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

void SetLoadRun(RunFileSections& file, std::uint16_t kind, std::uint16_t option, std::int32_t channel, float tolerance,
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
  w.U32At(kStepChannel, static_cast<std::uint32_t>(channel));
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
          SensorBlock::Skip(r);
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

void StartRun(TMakeRun* run) {
  KavrinState& s = State();
  if (!s.connected || !s.dive) return;
  s.loadedUpdates = 0;
  if (run) run->flags = static_cast<std::uint16_t>(run->flags & ~TMakeRun::kFlagLoadApplied);
  s.dive->BeginRun();
}

std::int32_t StopRun() {
  KavrinState& s = State();
  return s.connected && s.dive ? s.dive->EndRun() : 0;
}

std::string ReplaceRunExtension(const std::string& path, const std::string& ext) {
  const std::size_t name = path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1;
  const std::size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || dot < name || dot + 1 == path.size()) {
    return (dot != std::string::npos && dot >= name ? path.substr(0, dot) : path) + "." + ext;
  }
  return path.substr(0, dot + 1) + ext;
}

std::uint8_t SaveRunData(TMakeRun* run) {
  KavrinState& s = State();
  if (!s.connected || !s.dive || !run) return saverun::kFailed;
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
  // An existing run of that name stays as it is.
  if (path.empty() || std::filesystem::exists(path, ec)) return saverun::kFailed;
  // A box that stopped sending, or sent more than it announced, leaves a
  // whole file of what came: it is kept as a partial run when it can be
  // loaded (every drum timed, every block whole). A file that could not be
  // stored whole, or whose name was taken while it was written, is not kept
  // at all.
  const bool complete = s.dive->WriteRunFile(path);
  RunFileWriter& writer = s.dive->cpu().RunFile();
  int stored = ENODATA;
  if (s.dive->DrumsTimed() && (complete || DataBlocksLoad(writer.Bytes()))) {
    writer.SealCrc();
    stored = writer.Store(RunFileWriter::Existing::Keep);
  }
  writer.Discard();
  if (stored != 0) return saverun::kFailed;
  return complete ? saverun::kComplete : saverun::kPartial;
}

}  // namespace talmik7
