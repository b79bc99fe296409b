// The vehicle library and the simulated pass-thru interface beside a test's
// program folder, with the library's database key, and a simulated car
// configured in the interface. Kept loaded until the object goes.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace talmik7::test {

class ObdBesideProgram {
 public:
  ObdBesideProgram() = default;
  ObdBesideProgram(const ObdBesideProgram&) = delete;
  ObdBesideProgram& operator=(const ObdBesideProgram&) = delete;
  ~ObdBesideProgram() {
    if (sim_ != nullptr) ::dlclose(sim_);
    ::unsetenv("TALMIK7_VEHICLE_DB_KEY");
  }

  // Links the library, the interface and the database source into
  // `programDir` and configures the interface with `vehicle` (its
  // configuration text). Use under ASSERT_NO_FATAL_FAILURE.
  void Load(const std::string& programDir, const std::string& vehicle) {
    namespace fs = std::filesystem;
    const std::string bin = TALMIK7_BIN_DIR;
    const std::string driver = bin + "/../sim/obd2obrix/full/libobd2obrix.so";
    fs::create_symlink(bin + "/libArvil.so", programDir + "/libArvil.so");
    fs::create_symlink(driver, programDir + "/libobd2obrix.so");
    fs::create_symlink(bin + "/arvildb.sql", programDir + "/arvildb.sql");
    ::setenv("TALMIK7_VEHICLE_DB_KEY", "arvil-test-key", 1);
    sim_ = ::dlopen(driver.c_str(), RTLD_NOW);
    ASSERT_NE(sim_, nullptr) << ::dlerror();
    auto configure = reinterpret_cast<int (*)(const char*)>(::dlsym(sim_, "SimJ2534_Configure"));
    ASSERT_NE(configure, nullptr);
    ASSERT_EQ(configure(vehicle.c_str()), 0);
  }

 private:
  void* sim_ = nullptr;
};

}  // namespace talmik7::test
