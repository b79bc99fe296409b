// Fuzz target: any bytes as a run file, through the check, the header pass
// and the data pass (LoadFileData runs LoadFileInfo first).
//
// Built with libFuzzer by scripts/fuzz; the corpus replay of the suites feeds
// the same function every file of tests/fuzz/corpus.
//
// TALMIK7_FUZZ_DRUM_TAB sets the library's "Drum Tab Window" option (0 when
// unset), so a second fuzzing job covers merged drum intervals.
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Registry.h"
#include "Solmet32.h"
#include "rundata/SolmetOptions.h"

namespace {

int g_fd = -1;
std::string g_path;

void Prepare() {
  if (g_fd >= 0) return;
  // Settings go to a private folder, never to the user's own.
  std::string base = std::filesystem::temp_directory_path().string() + "/talmik7-fuzz-XXXXXX";
  if (!::mkdtemp(base.data())) std::abort();
  ::setenv("TALMIK7_REGISTRY_DIR", base.c_str(), 1);
  ::setenv("TALMIK7_LOCK_DIR", base.c_str(), 1);
  talmik7::platform::Registry::ResetCache();
  const char* q = std::getenv("TALMIK7_FUZZ_DRUM_TAB");
  talmik7::platform::Registry r(talmik7::platform::Hive::CurrentUser);
  r.OpenKey(talmik7::kSolmetKeyA, true);
  r.WriteInteger("Drum Tab Window", q ? std::atoi(q) : 0);
  InitSolmet32();
  // The run file lives in memory; the loaders open it by path like any file.
  g_fd = ::memfd_create("run.drf", 0);
  if (g_fd < 0) std::abort();
  g_path = "/proc/self/fd/" + std::to_string(g_fd);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Prepare();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Prepare();
  if (::ftruncate(g_fd, 0) != 0) std::abort();
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::pwrite(g_fd, data + done, size - done, static_cast<off_t>(done));
    if (n <= 0) std::abort();
    done += static_cast<std::size_t>(n);
  }
  CheckForRunFile(g_path.c_str());
  talmik7::TRunData run;
  LoadFileInfo(g_path.c_str(), &run);
  LoadFileData(g_path.c_str(), &run, nullptr);
  if (run.Points >= 16384) std::abort();
  // A weather value is a finite reading, or absent and 0.
  for (const auto& [flag, value] : {std::pair{talmik7::TRunData::kFlagNoAirTemp, run.AirTemp},
                                    {talmik7::TRunData::kFlagNoHumidity, run.Humidity},
                                    {talmik7::TRunData::kFlagNoBarometer, run.Barometer}})
    if (!std::isfinite(value) || ((run.Flags & flag) && value != 0.0)) std::abort();
  if (!std::isfinite(run.VaporPressure)) std::abort();
  // Names met in one input are not carried into the next.
  FreeSolmet32();
  return 0;
}
