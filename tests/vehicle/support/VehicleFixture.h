// What the vehicle library's suites share: the simulated interface driver
// (the same library file the vehicle library loads, so a test configures the
// very driver the library talks to), a vehicle database built in the test
// with a test key, and a session that opens the library on both.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "TempDir.h"

struct sqlite3;

namespace talmik7::test {

// Only ever used for databases built by the tests.
constexpr const char* kTestDbKey = "arvil-test-key";

class SimDriver {
 public:
  // Points the program's folder at the simulated driver `variant` ("full",
  // "noextension", "noioctl") and loads its control functions.
  explicit SimDriver(const std::string& variant = "full");
  ~SimDriver();
  SimDriver(const SimDriver&) = delete;
  SimDriver& operator=(const SimDriver&) = delete;

  static std::string Folder(const std::string& variant);
  void Configure(const std::string& text);
  std::vector<std::string> Capture() const;
  // The captured lines that start with `prefix` ("write", "filter", ...).
  std::vector<std::string> Captured(const std::string& prefix) const;
  void ClearCapture();
  void SetLost(bool lost);
  void SetClock(std::uint32_t micros);
  int Inject(std::uint32_t protocolId, std::uint32_t rxStatus, const std::vector<std::uint8_t>& data,
             std::uint32_t size, std::uint32_t extraDataIndex);
  std::uint32_t PeriodicSent(std::uint32_t msgId) const;
  double SignalRaw(std::uint8_t pid, std::uint32_t micros) const;
  // Any function of the driver by name.
  void* Symbol(const char* name) const;

 private:
  void* handle_ = nullptr;
};

// A vehicle database file encrypted with the test key.
class FixtureDb {
 public:
  explicit FixtureDb(const std::string& path, const std::string& key = kTestDbKey);
  ~FixtureDb();
  FixtureDb(const FixtureDb&) = delete;
  FixtureDb& operator=(const FixtureDb&) = delete;

  void Exec(const std::string& sql);
  // A vehicle row; a subtype of "NULL" stores a null.
  void Vehicle(int id, const std::string& year, const std::string& make, const std::string& model,
               const std::string& type, const std::string& subtype);
  struct Param {
    int id, unit;
    std::string acronym, description;
    int address, type, size, shift;
    std::int64_t mask;
    int mnum, mden, bnum, bden;
    int vehicle;
  };
  void Parameter(const Param& p);
  void Code(int code, const std::string& description);

 private:
  ::sqlite3* db_ = nullptr;
};

// The generic mode $01 parameters the tests log: id, PID, size, scaling.
std::vector<FixtureDb::Param> GenericParams(int vehicle);

// A temporary world for one test: config folder, database key, a database
// with vehicles, the simulated driver, and the library opened on them.
class VehicleWorld {
 public:
  explicit VehicleWorld(const std::string& simConfig, const std::string& variant = "full");
  ~VehicleWorld();
  // Initialize on the database; the library's result.
  int Open();
  std::string DbPath() const { return dir.File("arvildb.db"); }
  std::string LastError() const;

  TempDir dir;
  SimDriver sim;
};

// The J2534 protocol ids as the capture shows them.
std::string Hex(const std::vector<std::uint8_t>& bytes);

}  // namespace talmik7::test
