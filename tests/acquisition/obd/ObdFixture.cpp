#include "ObdFixture.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "ProgramFolder.h"

namespace talmik7::test {

namespace fs = std::filesystem;

namespace {
// The cast is unchecked, so F has to match the function's real signature. A missing name throws
// here instead of leading to a call through null.
template <class F>
F Fn(void* handle, const char* name) {
  void* p = ::dlsym(handle, name);
  if (!p) throw std::runtime_error(std::string("the stand-in library lacks ") + name);
  return reinterpret_cast<F>(p);
}

std::string StubPath(const std::string& variant) {
  return std::string(TALMIK7_ARVIL_STUB_DIR) + "/" + variant + "/libArvil.so";
}

constexpr const char* kTestDbKey = "arvil-test-key";
}  // namespace

ArvilStub::ArvilStub(const std::string& libraryPath) {
  handle_ = ::dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) throw std::runtime_error(std::string("cannot load the stand-in: ") + ::dlerror());
  // dlopen does not load an already loaded library afresh, so state from an earlier test is
  // cleared here.
  Fn<void (*)()>(handle_, "ArvilStub_Reset")();
}
ArvilStub::~ArvilStub() { ::dlclose(handle_); }
void ArvilStub::SetResult(const char* name, int rc) {
  Fn<void (*)(const char*, int)>(handle_, "ArvilStub_SetResult")(name, rc);
}
int ArvilStub::Calls(const char* name) const { return Fn<int (*)(const char*)>(handle_, "ArvilStub_Calls")(name); }
void ArvilStub::SetDbPath(const std::string& path) {
  Fn<void (*)(const char*)>(handle_, "ArvilStub_SetDbPath")(path.c_str());
}
void ArvilStub::Feed(int chanId, std::uint32_t timestamp, double value) {
  Fn<void (*)(int, std::uint32_t, double)>(handle_, "ArvilStub_Feed")(chanId, timestamp, value);
}
void ArvilStub::SetClock(std::uint32_t micros) { Fn<void (*)(std::uint32_t)>(handle_, "ArvilStub_SetClock")(micros); }
void ArvilStub::SetError(const char* text) { Fn<void (*)(const char*)>(handle_, "ArvilStub_SetError")(text); }
void ArvilStub::SetDevices(const char* lines) { Fn<void (*)(const char*)>(handle_, "ArvilStub_SetDevices")(lines); }

ObdWorld::ObdWorld(const std::string& library, bool withDatabase) {
  fs::create_directories(ProgramFolder());
  fs::create_directories(DataFolder());
  ::setenv("XDG_DATA_HOME", dir.File("data").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", dir.File("config").c_str(), 1);
  ::setenv("TALMIK7_VEHICLE_DB_KEY", kTestDbKey, 1);
  const std::string bin = TALMIK7_BIN_DIR;
  const std::string driver = bin + "/../sim/obd2obrix/full/libobd2obrix.so";
  // create_symlink throws if the name is taken, so the program folder must be fresh.
  fs::create_symlink(driver, ProgramFolder() + "/libobd2obrix.so");
  if (library == "real") {
    fs::create_symlink(bin + "/libArvil.so", ProgramFolder() + "/libArvil.so");
    fs::create_symlink(bin + "/arvildb.sql", ProgramFolder() + "/arvildb.sql");
  } else if (!library.empty()) {
    fs::create_symlink(StubPath(library), ProgramFolder() + "/libArvil.so");
    // The link and this path lead to one file, so stub controls the very library the program
    // loads.
    stub = std::make_unique<ArvilStub>(StubPath(library));
    const std::string db = DataFolder() + "/arvildb.db";
    if (withDatabase) WriteFile(db, std::string("stand-in database"));
    stub->SetDbPath(db);
  }
  platform::SetProgramPathOverride(Program());
}

ObdWorld::~ObdWorld() {
  platform::SetProgramPathOverride("");
  ::unsetenv("TALMIK7_VEHICLE_DB_KEY");
}

namespace {

// Calls a control function of the simulated driver the library loads. The
// driver stays loaded for the rest of the process, so what the test set is
// what the library finds when it loads the driver later.
template <typename F, typename... A>
auto SimulatedDriver(const char* name, A... args) {
  // Each combination of template types has its own handle, but dlopen gives them all the same
  // library. If loading throws, the next call tries again.
  static void* const handle = [] {
    const std::string driver = std::string(TALMIK7_BIN_DIR) + "/../sim/obd2obrix/full/libobd2obrix.so";
    void* h = ::dlopen(driver.c_str(), RTLD_NOW);
    if (!h) throw std::runtime_error(::dlerror());
    return h;
  }();
  return Fn<F>(handle, name)(args...);
}

}  // namespace

void ConfigureSimulatedVehicle(const std::string& text) {
  // 0 means the text was accepted; otherwise the result is the number of the wrong line.
  const int bad = SimulatedDriver<int (*)(const char*)>("SimJ2534_Configure", text.c_str());
  if (bad) throw std::runtime_error("simulated vehicle line " + std::to_string(bad) + " is wrong");
}

void PlugSimulatedVehicle(const std::string& text) {
  const int bad = SimulatedDriver<int (*)(const char*)>("SimJ2534_PlugVehicle", text.c_str());
  if (bad) throw std::runtime_error("simulated vehicle line " + std::to_string(bad) + " is wrong");
}

std::string TakeSimulatedCapture() {
  using Capture = std::size_t (*)(char*, std::size_t);
  // A null buffer asks for the length alone. The text is fetched into one character more, which
  // resize cuts off, and clearing last makes the next call start from here.
  const std::size_t size = SimulatedDriver<Capture>("SimJ2534_Capture", static_cast<char*>(nullptr), std::size_t{0});
  std::string text(size + 1, '\0');
  SimulatedDriver<Capture>("SimJ2534_Capture", text.data(), text.size());
  text.resize(size);
  SimulatedDriver<void (*)()>("SimJ2534_ClearCapture");
  return text;
}

}  // namespace talmik7::test
