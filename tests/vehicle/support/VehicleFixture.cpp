/*
 * Builds the surroundings a vehicle-library test runs in. SimDriver points the program folder at a
 * simulated driver, loads that driver and reaches its controls by symbol name, while FixtureDb
 * writes a keyed SQLite file. VehicleWorld joins the two: its constructor configures the simulator
 * and fills the database, Open then starts the library on that file, and its destructor shuts the
 * library down while driver and folder still exist. Most setup failures surface as
 * std::runtime_error, but Open returns the library's own result code.
 */
#include "VehicleFixture.h"

#include <dlfcn.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "ProgramFolder.h"
#include "vehicle/ArvilApi.h"

namespace talmik7::test {

namespace {
template <class F>
F Fn(void* handle, const char* name) {
  // The lookup runs on each call and the cast is unchecked, so F must match the driver's C
  // signature exactly.
  void* p = ::dlsym(handle, name);
  if (!p) throw std::runtime_error(std::string("the simulated driver lacks ") + name);
  return reinterpret_cast<F>(p);
}
}  // namespace

std::string SimDriver::Folder(const std::string& variant) {
  return std::string(TALMIK7_BIN_DIR) + "/../sim/obd2obrix/" + variant;
}

SimDriver::SimDriver(const std::string& variant) {
  const std::string folder = Folder(variant);
  // The vehicle library loads its driver from the program's folder.
  platform::SetProgramPathOverride(folder + "/Talmik7");
  // RTLD_NOW resolves the driver's undefined functions here, so a missing one fails the load
  // instead of a later call in mid-test.
  handle_ = ::dlopen((folder + "/libobd2obrix.so").c_str(), RTLD_NOW);
  if (!handle_) throw std::runtime_error(std::string("cannot load the simulated driver: ") + ::dlerror());
}

SimDriver::~SimDriver() {
  platform::SetProgramPathOverride("");
  if (handle_) ::dlclose(handle_);
}

void SimDriver::Configure(const std::string& text) {
  // Zero means the text was accepted; any other result is reported as the number of the offending
  // line.
  int bad = Fn<int (*)(const char*)>(handle_, "SimJ2534_Configure")(text.c_str());
  if (bad) throw std::runtime_error("simulated vehicle line " + std::to_string(bad) + " is wrong");
}

std::vector<std::string> SimDriver::Capture() const {
  auto capture = Fn<std::size_t (*)(char*, std::size_t)>(handle_, "SimJ2534_Capture");
  // A first call with no buffer obtains the length, and the extra byte leaves room for a
  // terminator.
  std::string text(capture(nullptr, 0) + 1, '\0');
  capture(text.data(), text.size());
  std::vector<std::string> lines;
  // Going through c_str() ends the text at its first NUL; the padding would otherwise come out as
  // one more line.
  std::istringstream in(text.c_str());
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

std::vector<std::string> SimDriver::Captured(const std::string& prefix) const {
  std::vector<std::string> out;
  for (auto& l : Capture())
    if (l.rfind(prefix, 0) == 0) out.push_back(l);
  return out;
}

void SimDriver::ClearCapture() { Fn<void (*)()>(handle_, "SimJ2534_ClearCapture")(); }
void SimDriver::SetLost(bool lost) { Fn<void (*)(int)>(handle_, "SimJ2534_SetDeviceLost")(lost ? 1 : 0); }
void SimDriver::SetClock(std::uint32_t micros) { Fn<void (*)(std::uint32_t)>(handle_, "SimJ2534_SetClock")(micros); }
int SimDriver::Inject(std::uint32_t protocolId, std::uint32_t rxStatus, const std::vector<std::uint8_t>& data,
                      std::uint32_t size, std::uint32_t extraDataIndex) {
  // `size` travels separately from the vector and is not checked against data.size().
  return Fn<int (*)(std::uint32_t, std::uint32_t, const std::uint8_t*, std::uint32_t, std::uint32_t)>(
      handle_, "SimJ2534_Inject")(protocolId, rxStatus, data.data(), size, extraDataIndex);
}
std::uint32_t SimDriver::PeriodicSent(std::uint32_t msgId) const {
  return Fn<std::uint32_t (*)(std::uint32_t)>(handle_, "SimJ2534_PeriodicSent")(msgId);
}
double SimDriver::SignalRaw(std::uint8_t pid, std::uint32_t micros) const {
  return Fn<double (*)(std::uint8_t, std::uint32_t)>(handle_, "SimJ2534_SignalRaw")(pid, micros);
}
// Unlike Fn, this returns null for a missing name, so a test can probe for it.
void* SimDriver::Symbol(const char* name) const { return ::dlsym(handle_, name); }

FixtureDb::FixtureDb(const std::string& path, const std::string& key) {
  if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) throw std::runtime_error("cannot make " + path);
  // The key has to be set before the first statement touches the file, because the tables below
  // are written with it.
  sqlite3_key(db_, key.data(), static_cast<int>(key.size()));
  // IF NOT EXISTS and OR IGNORE let an existing fixture file be opened again; the row inserters
  // use plain INSERT, so a repeated id throws.
  Exec(
      "CREATE TABLE IF NOT EXISTS Vehicles (VehicleID INTEGER PRIMARY KEY, Year TEXT, Make TEXT, Model TEXT, "
      "Type TEXT, Subtype TEXT);"
      "CREATE TABLE IF NOT EXISTS Converters (ConverterID INTEGER PRIMARY KEY);"
      "CREATE TABLE IF NOT EXISTS NewParameterList (ParameterID INTEGER PRIMARY KEY, UnitID INTEGER, Acronym TEXT, "
      "Description TEXT, Address INTEGER, ParamType INTEGER, Size INTEGER, Shift INTEGER, Mask INTEGER, "
      "Mnum INTEGER, Mden INTEGER, Bnum INTEGER, Bden INTEGER, ConverterID INTEGER, VehicleID INTEGER);"
      "CREATE TABLE IF NOT EXISTS TroubleCodes (TroubleCode INTEGER PRIMARY KEY, Description TEXT);"
      "INSERT OR IGNORE INTO Converters VALUES (1);");
}

FixtureDb::~FixtureDb() { sqlite3_close(db_); }

void FixtureDb::Exec(const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    // SQLite allocated the message, so it is copied before being freed and the exception carries
    // the copy.
    std::string e = error ? error : "?";
    sqlite3_free(error);
    throw std::runtime_error("fixture SQL failed: " + e);
  }
}

namespace {
std::string Quoted(const std::string& s) {
  std::string out = "'";
  // Doubling a quote keeps it inside the SQL literal: O'Neil becomes 'O''Neil'.
  for (char c : s) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}
}  // namespace

void FixtureDb::Vehicle(int id, const std::string& year, const std::string& make, const std::string& model,
                        const std::string& type, const std::string& subtype) {
  Exec("INSERT INTO Vehicles VALUES (" + std::to_string(id) + "," + Quoted(year) + "," + Quoted(make) + "," +
       Quoted(model) + "," + Quoted(type) + "," + (subtype == "NULL" ? std::string("NULL") : Quoted(subtype)) + ");");
}

void FixtureDb::Parameter(const Param& p) {
  std::ostringstream s;
  // Values go in by position and must follow the column order of CREATE TABLE. The fixed 1 before
  // the vehicle is the ConverterID of the row the constructor inserts.
  s << "INSERT INTO NewParameterList VALUES (" << p.id << "," << p.unit << "," << Quoted(p.acronym) << ","
    << Quoted(p.description) << "," << p.address << "," << p.type << "," << p.size << "," << p.shift << "," << p.mask
    << "," << p.mnum << "," << p.mden << "," << p.bnum << "," << p.bden << ",1," << p.vehicle << ");";
  Exec(s.str());
}

void FixtureDb::Code(int code, const std::string& description) {
  Exec("INSERT INTO TroubleCodes VALUES (" + std::to_string(code) + "," + Quoted(description) + ");");
}

// Scaling is raw * Mnum / Mden + Bnum / Bden: a coolant byte of 123 gives 123 - 40 = 83, and an
// RPM word of 0x1AF8 (6904) gives 6904 / 4 = 1726.
std::vector<FixtureDb::Param> GenericParams(int vehicle) {
  // id, unit, acronym, description, PID, type 1, size, shift, mask, Mnum, Mden, Bnum, Bden
  return {
      {101, 4, "ECT", "Engine coolant temperature", 0x05, 1, 1, 0, 0xFF, 1, 1, -40, 1, vehicle},
      {102, 2, "RPM", "Engine speed", 0x0C, 1, 2, 0, 0xFFFF, 1, 4, 0, 1, vehicle},
      {103, 1, "VSS", "Vehicle speed", 0x0D, 1, 1, 0, 0xFF, 1, 1, 0, 1, vehicle},
      {104, 5, "TP", "Absolute throttle position", 0x11, 1, 1, 0, 0xFF, 100, 255, 0, 1, vehicle},
  };
}

VehicleWorld::VehicleWorld(const std::string& simConfig, const std::string& variant) : sim(variant) {
  ::setenv("XDG_CONFIG_HOME", dir.File("config").c_str(), 1);
  ::setenv("TALMIK7_VEHICLE_DB_KEY", kTestDbKey, 1);
  sim.Configure(simConfig);
  // This connection is local, so it is closed when the constructor ends, before Open hands the
  // same path to the library.
  FixtureDb db(DbPath());
  db.Vehicle(1, "", "", "", "", "");
  for (const auto& p : GenericParams(1)) db.Parameter(p);
  // 769 is 0x0301, the numeric form of trouble code P0301.
  db.Code(769, "Cylinder 1 misfire detected");
}

VehicleWorld::~VehicleWorld() {
  // Members are destroyed after this body, so the library shuts down with the simulated driver
  // still loaded.
  Destroy();
  ::unsetenv("TALMIK7_VEHICLE_DB_KEY");
}

int VehicleWorld::Open() { return Initialize(0, DbPath().c_str()); }

std::string VehicleWorld::LastError() const {
  char text[512];
  GetArvilErr(text, sizeof text);
  return text;
}

std::string Hex(const std::vector<std::uint8_t>& bytes) {
  std::string out;
  // Room for a space, two digits and the terminator; bytes 0x41 and 0x0C give "41 0C".
  char b[4];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(b, sizeof b, i ? " %02X" : "%02X", bytes[i]);
    out += b;
  }
  return out;
}

}  // namespace talmik7::test
