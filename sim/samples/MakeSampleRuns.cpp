// make_sample_runs FOLDER: records the sample runs on the simulated dyno into
// FOLDER (made when missing) and lists what the simulator saw in
// FOLDER/physics.txt. Settings, the dyno configuration and lock files go to
// a scratch folder that is removed at the end; the user's are never touched.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "ProgramFolder.h"
#include "SampleRuns.h"

// A sample the simulated dyno could not record whole (a busy build machine
// can starve its line) is recorded again this many times in all.
constexpr int kAttempts = 3;

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  using namespace talmik7;
  if (argc != 2) {
    std::fputs("usage: make_sample_runs FOLDER\n", stderr);
    return 2;
  }
  const fs::path out = fs::absolute(argv[1]);
  std::error_code ec;
  fs::create_directories(out, ec);
  if (ec) {
    std::fprintf(stderr, "make_sample_runs: cannot make %s: %s\n", out.c_str(), ec.message().c_str());
    return 1;
  }
  std::string scratchTemplate = (fs::temp_directory_path() / "talmik7-samples-XXXXXX").string();
  if (!::mkdtemp(scratchTemplate.data())) {
    std::perror("make_sample_runs: scratch folder");
    return 1;
  }
  const fs::path scratch = scratchTemplate;
  for (const char* sub : {"registry", "data", "runtime"}) fs::create_directories(scratch / sub, ec);
  ::setenv("TALMIK7_REGISTRY_DIR", (scratch / "registry").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (scratch / "data").c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", (scratch / "runtime").c_str(), 1);
  // The library names its registry keys after the program.
  platform::SetProgramPathOverride((scratch / "Talmik7").string());

  std::ofstream physics(out / sim::kSamplePhysicsFile, std::ios::trunc);
  int failed = 0;
  for (const sim::SampleRun& sample : sim::SampleRuns()) {
    double peak = 0.0;
    std::string path;
    for (int attempt = 1; attempt <= kAttempts && path.empty(); ++attempt) {
      for (const auto& entry : fs::directory_iterator(out, ec))
        if (entry.path().stem() == sample.name) fs::remove(entry.path(), ec);
      std::string error;
      path = sim::RecordSampleRun(sample, out.string(), peak, error);
      if (path.empty())
        std::fprintf(stderr, "make_sample_runs: %s (attempt %d of %d): %s\n", sample.name.c_str(), attempt, kAttempts,
                     error.c_str());
    }
    if (path.empty()) {
      ++failed;
      continue;
    }
    physics << sample.name << ' ' << peak << '\n';
  }
  physics.close();
  fs::remove_all(scratch, ec);
  if (!physics) {
    std::fprintf(stderr, "make_sample_runs: cannot write %s\n", (out / sim::kSamplePhysicsFile).c_str());
    return 1;
  }
  return failed == 0 ? 0 : 1;
}
