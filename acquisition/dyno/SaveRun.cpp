#include "dyno/SaveRun.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "ByteIO.h"
#include "Crc32.h"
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

void SetLoadRun(Cpu& cpu, std::uint16_t kind, std::uint16_t option, std::int32_t channel, float tolerance,
                float setting) {
  PutU16(&cpu.runBlock[Cpu::kLoadTestCountOffset], 1);
  const auto stamp = runfile::Stamp(runfile::RunFileVersion::MH704);
  std::copy(stamp.begin(), stamp.end(), cpu.runHeader.begin());
  ByteWriter w(runfile::kStepHeaderSize);
  w.Zeros(runfile::kStepHeaderSize);
  w.U16At(kStepKind, kind);
  w.U16At(Cpu::kTargetCountOffset, GetU16(&cpu.loadTestHeader[Cpu::kTargetCountOffset]));
  w.U16At(Cpu::kDurationCountOffset, GetU16(&cpu.loadTestHeader[Cpu::kDurationCountOffset]));
  w.U16At(kStepOption, option);
  w.U32At(kStepChannel, static_cast<std::uint32_t>(channel));
  w.F32At(kStepTolerance, tolerance);
  w.F32At(kStepSetting, setting);
  std::copy(w.Buffer().begin(), w.Buffer().end(), cpu.loadTestHeader.begin());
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

bool PatchRunFileCrc(const std::string& path) {
  CCrc32Dynamic crc32;
  std::uint32_t crc = 0;
  if (crc32.FileCrc32(path, crc) != 0) return false;
  const int fd = platform::fileops::Open(path.c_str(), O_RDWR);
  if (fd < 0) return false;
  std::uint8_t field[4];
  PutU32(field, crc);
  bool ok = ::lseek(fd, static_cast<off_t>(runfile::kCrcOffset), SEEK_SET) >= 0 &&
            platform::fileops::Write(fd, field, sizeof field) == static_cast<ssize_t>(sizeof field);
  ok = platform::fileops::Fsync(fd) == 0 && ok;
  ok = platform::fileops::Close(fd) == 0 && ok;
  return ok;
}

std::uint8_t SaveRunData(TMakeRun* run) {
  KavrinState& s = State();
  if (!s.connected || !s.dive || !run) return saverun::kFailed;
  Cpu& cpu = s.dive->cpu();
  cpu.loadTestHeader.fill(0);
  cpu.SetLoadTestTargets(0, nullptr);
  cpu.SetLoadTestDurations(0, nullptr);

  std::string path = run->RunPath();
  const bool applied = (run->flags & TMakeRun::kFlagLoadApplied) != 0;
  if (applied && (run->flags & TMakeRun::kFlagLoadTest)) {
    path = ReplaceRunExtension(path, "dsf");
    const std::uint16_t points = run->loadTestPoints();
    if (points > 0) {
      cpu.SetLoadTestTargets(points, run->loadTestTargets.data());
      cpu.SetLoadTestDurations(points, run->loadTestDurations.data());
    }
    SetLoadRun(cpu, saverun::kLoadTestKind, static_cast<std::uint16_t>(run->loadTestValue), run->setPointChannelId,
               run->loadTestTolerance, run->loadTestSetting);
  } else if (applied) {
    path = ReplaceRunExtension(path, "dlf");
    SetLoadRun(cpu, saverun::kLoadAppliedKind, 0, run->setPointChannelId, 0.0f, 0.0f);
  }
  run->SetRunPath(path);
  s.loadedUpdates = 0;
  run->flags = static_cast<std::uint16_t>(run->flags & ~TMakeRun::kFlagLoadApplied);

  namespace fs = std::filesystem;
  std::error_code ec;
  // An existing run of that name stays as it is.
  if (path.empty() || fs::exists(path, ec)) return saverun::kFailed;
  const fs::path target(path);
  std::string temp = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return saverun::kFailed;
  // The run file takes the user's umask like any file the user makes, not
  // the private mode of a temporary file.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, static_cast<mode_t>(0666 & ~mask));
  ::close(fd);

  // A box that stopped sending, or sent more than it announced, leaves a
  // whole file of what came: it is kept as a partial run when it can be
  // loaded (every drum timed). A file that is not whole is not.
  const bool complete = s.dive->SaveRun(temp);
  bool kept = s.dive->SavedFileWhole() && s.dive->DrumsTimed() && PatchRunFileCrc(temp);
  // A run whose name was taken while it was written is kept under neither.
  kept = kept && !fs::exists(path, ec) && platform::fileops::Rename(temp.c_str(), path.c_str()) == 0;
  if (!kept) ::unlink(temp.c_str());
  if (!kept) return saverun::kFailed;
  return complete ? saverun::kComplete : saverun::kPartial;
}

}  // namespace talmik7
