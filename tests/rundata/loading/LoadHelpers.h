// Loading byte-built run files for the suites of this folder.
#pragma once

#include <memory>
#include <string>

#include "Registry.h"
#include "RunFileBuilder.h"
#include "Solmet32.h"
#include "TempDir.h"
#include "rundata/SolmetOptions.h"
#include "rundata/SolmetTest.h"

namespace talmik7::test {

class Loading : public SolmetTest {
 protected:
  std::string Write(const fixtures::RunFileBuilder& b, const std::string& name = "run.drf") {
    return b.WriteTo(dir.File(name));
  }
  std::string Write(const std::vector<std::uint8_t>& bytes, const std::string& name = "run.drf") {
    return SolmetTest::Write(bytes, name);
  }
  // Loads a file; the result code goes to `result`.
  std::unique_ptr<TRunData> Load(const std::string& path, std::uint16_t* result = nullptr) {
    auto run = std::make_unique<TRunData>();
    std::uint16_t r = LoadFileData(path.c_str(), run.get(), nullptr);
    if (result) *result = r;
    return run;
  }
  static void SetSwitch(const char* key, const char* name, int value) {
    platform::Registry r(platform::Hive::CurrentUser);
    r.OpenKey(key, true);
    r.WriteInteger(name, value);
  }
};

}  // namespace talmik7::test
