/*
 * Makes a run folder in the user's home and copies the shipped sample runs into a subfolder of it.
 * FirstStartRunFolder finds both places and hands them to PrepareRunFolder, whose result is the
 * run folder, or empty with a text in `error`; when there is no usable home or sample folder, the
 * result is empty and `error` is left as it was. FirstSamplePull looks for one named sample in the
 * folder so prepared.
 */
#include "runfiles/SampleRunFolder.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "FileOps.h"
#include "Paths.h"
#include "ProgramFolder.h"
#include "Resource.h"
#include "SimDynoSetup.h"
#include "Solmet32.h"
#include "vcl/Format.h"

namespace talmik7 {

std::string UserRunFolder() {
  const std::string home = platform::UserHomeFolder();
  // A relative home would make the folder depend on the working directory.
  if (home.empty() || home.front() != '/') return {};
  return home + "/Talmik7 Runs";
}

std::string ShippedSampleFolder() { return platform::ShippedFile(sim::kSampleFolderName); }

std::string PrepareRunFolder(const std::string& runFolder, const std::string& samples, std::string& error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directories(runFolder, ec);
  if (ec || !fs::is_directory(runFolder, ec)) {
    error = Format(StrId(2184, "The run folder %s cannot be made: %s"), runFolder, ec.message());
    return {};
  }
  // In a folder of their own: the make-run screen names the next run after
  // the newest run of the run folder, which is then the operator's own.
  const fs::path into = fs::path(runFolder) / sim::kSampleFolderName;
  fs::create_directories(into, ec);
  if (ec) {
    error = Format(StrId(2185, "The folder %s cannot be made: %s"), into.string(), ec.message());
    return {};
  }
  for (const auto& entry : fs::directory_iterator(samples, ec)) {
    const std::string from = entry.path().string();
    if (!entry.is_regular_file(ec) || CheckForRunFile(from.c_str()) != 0) continue;
    const fs::path to = into / entry.path().filename();
    // The link itself is looked at, so even one that leads nowhere counts as taken and nothing
    // already there is replaced.
    if (fs::exists(fs::symlink_status(to, ec))) continue;
    // With its date: the sample's recording time, not the first start's.
    const int err = platform::CopyFileKeepingTimes(from, to.string());
    // EEXIST means the file appeared after the test above; it is kept and the copying goes on.
    if (err != 0 && err != EEXIST) {
      error = Format(StrId(2186, "The sample run %s cannot be copied to %s: %s"), from, into.string(),
                     std::generic_category().message(err));
      return {};
    }
  }
  return runFolder;
}

std::string FirstStartRunFolder(std::string& error) {
  std::error_code ec;
  const std::string samples = ShippedSampleFolder();
  const std::string folder = UserRunFolder();
  if (folder.empty() || !std::filesystem::is_directory(samples, ec)) return {};
  return PrepareRunFolder(folder, samples, error);
}

std::string FirstSamplePull(const std::string& runFolder) {
  if (runFolder.empty()) return {};
  const std::filesystem::path pull =
      std::filesystem::path(runFolder) / sim::kSampleFolderName / (std::string(sim::kFirstSampleName) + ".drf");
  std::error_code ec;
  return std::filesystem::is_regular_file(pull, ec) ? pull.string() : std::string();
}

}  // namespace talmik7
