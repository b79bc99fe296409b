// Loading older run files written into a temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "rundata/GenericIDList.h"
#include "rundata/SolmetOptions.h"
#include "rundata/SolmetTest.h"
#include "Solmet32.h"
#include "TempDir.h"

namespace talmik7::test {

// Both loaders write under the default name "old.drf", so a test that needs two files at once has
// to name them itself through Write.
class OldFiles : public SolmetTest {
 protected:

  std::string Write(const std::vector<std::uint8_t>& bytes, const std::string& name = "old.drf") {
    return SolmetTest::Write(bytes, name);
  }
  // The run comes back whatever `result` says, so a test can also look at what a failed load left
  // in it.
  std::unique_ptr<TRunData> Info(const std::vector<std::uint8_t>& bytes, std::uint16_t* result) {
    auto run = std::make_unique<TRunData>();
    *result = LoadFileInfo(Write(bytes).c_str(), run.get());
    return run;
  }
  // Without `units` the loader receives a null unit table.
  std::unique_ptr<TRunData> Load(const std::vector<std::uint8_t>& bytes, std::uint16_t* result,
                                 TUnitList* units = nullptr) {
    auto run = std::make_unique<TRunData>();
    *result = LoadFileData(Write(bytes).c_str(), run.get(), units);
    return run;
  }

};

}  // namespace talmik7::test
