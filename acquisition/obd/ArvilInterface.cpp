/*
 * Binds the vehicle library at run time and takes it through its states: loaded, initialized,
 * connected and acquiring. Load resolves and checks the exports, ConnectVehicle initializes the
 * library on the way and then fills in devices, VIN and channels, and Reset steps back down.
 * Methods test these state flags first and return a code when a step is missing. Library calls
 * mostly run under lock_, while the current vehicle and the device list have locks of their own,
 * so reading them need not wait for the library.
 */
#include "obd/ArvilInterface.h"

#include <dlfcn.h>

#include <QDateTime>
#include <QLocale>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "FileOps.h"
#include "Paths.h"
#include "ProgramFolder.h"
#include "Registry.h"
#include "SettingsWrite.h"
#include "framework/TroubleCode.h"
#include "vehicle/PassThru.h"

namespace talmik7::obd {

namespace {

constexpr std::size_t kErrorTextSize = 512;  // the library's error store holds 500 characters
constexpr std::size_t kFieldSize = 128;      // one vehicle-selection text
// 127 characters leave room for the terminating zero in a 128-byte field.
constexpr std::size_t kYearChars = 63, kFieldChars = 127;
constexpr int kListCapacity = 1024;  // entries of one vehicle list
// The library counts codes in one byte, so 255 is the most that one call can report.
constexpr int kMaxCodes = 255;
constexpr unsigned kCodeTextSize = 512;
constexpr std::size_t kVinSize = 20;
// Stands in for the VIN whenever none has been read.
constexpr const char* kNoVin = "---";

// An empty folder becomes "/", which is why SetActiveLocation tests for an empty one first.
std::string WithSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

// The text up to the buffer's terminating zero (the whole buffer when it has none).
std::string UpToZero(const char* buffer, std::size_t size) { return std::string(buffer, strnlen(buffer, size)); }

std::string Cut(const std::string& text, std::size_t chars) { return text.substr(0, chars); }

// With the error code a path that cannot be examined counts as missing and throws nothing.
bool FileExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

std::string FormatVersion(const TVersionRecord& v) {
  return std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.release) + "." +
         std::to_string(v.build);
}

// Multiplies the average time per finished item by the items left. With 6000 ms gone, 10 items in
// all and 4 remaining, six took 1000 ms each, so 4000 ms are left; a minimum of 1500 ms raises
// that to 6000.
std::int64_t EstimateRemaining(std::int64_t elapsedMs, unsigned total, unsigned remaining, std::uint16_t minimumMs) {
  // Before the first item is finished there is no average and the divisor would be 0, so 1 ms
  // stands in until the minimum applies.
  double perItem = total == remaining ? 1.0 : double(elapsedMs) / double(total - remaining);
  if (perItem < minimumMs) perItem = minimumMs;
  return static_cast<std::int64_t>(double(remaining) * perItem);
}

// 3725000 ms gives "1:02:05". Hours are neither padded nor wrapped at 24, and negative times show
// as "0:00:00".
std::string FormatHms(std::int64_t ms) {
  if (ms < 0) ms = 0;
  const std::int64_t s = ms / 1000;
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60));
  return text;
}

ArvilInterface::ArvilInterface(ArvilHost& host, std::string debugLogPath) : host_(host), log_(std::move(debugLogPath)) {
  // GetErrorText and CheckFiles test entries of the function table for null, so the table needs
  // defined contents before the first Load.
  ClearExports();
}

ArvilInterface::~ArvilInterface() { Unload(); }

void ArvilInterface::LogLine(const std::string& line) {
  log_.Add(line);
  host_.Logged(line);
}

void ArvilInterface::LogFailure(const std::string& prefix, int code) {
  LogLine(prefix + std::to_string(code) + "-" + GetErrorText());
}

// Takes the result of an io_ call directly as its argument, so the text from io_.error() belongs
// to that same call.
void ArvilInterface::ReportUserFileError(int result) {
  if (result != 0) LogLine("Error: " + io_.error());
}

// ---------------------------------------------------------------- life cycle

bool ArvilInterface::Load(const std::string& path) {
  // The user file locations are set before LoadUIDs, which reads from the default one. All of this
  // happens even if the library then cannot be loaded.
  LogLine(std::string("Loading ") + kArvilFile);
  const std::size_t slash = path.rfind('/');
  folder_ =
      !path.empty() && slash != std::string::npos ? path.substr(0, slash + 1) : WithSlash(platform::LibraryFolder());
  // The Default user file lives with the user's data, where a program
  // installed for everyone can still write it.
  defaultPath_ = WithSlash(platform::UserDataFolder()) + kUserFileName;
  io_.SetLocation(true, kDefaultLocation, defaultPath_, "Default");
  SetActiveLocation();
  LoadUIDs();
  // A repeated load first lets go of the earlier handle and its function pointers.
  if (library_) Unload();
  const std::string file = folder_ + kArvilFile;
  // RTLD_NOW makes an unresolved symbol fail here and not at a later call. RTLD_LOCAL keeps
  // general names such as Connect and Initialize from serving other libraries.
  library_ = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  // Cleared so that a failed load does not go on reporting the version of an earlier one.
  foundVersion_ = {};
  if (library_) {
    using VersionFn = const TVersionRecord* (*)();
    if (auto version = reinterpret_cast<VersionFn>(::dlsym(library_, "ArvilVersion")))
      if (const TVersionRecord* r = version()) foundVersion_ = *r;
    BindExports();
  }
  // The order matters: CheckFiles calls into the library, so the exports and the version have to
  // pass first. The first failure ends the checks, and Unload then undoes the partial load.
  const bool ok = library_ && CheckExports() && CheckVersion() && CheckFiles();
  if (ok)
    loaded_ = true;
  else
    Unload();
  return ok;
}

// The type of each slot gives the cast, so one helper serves every signature. A name the library
// lacks leaves null, which CheckExports looks for.
void ArvilInterface::BindExports() {
  auto bind = [&](auto& slot, const char* name) {
    slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(::dlsym(library_, name));
  };
  bind(fn_.Initialize, "Initialize");
  bind(fn_.GetInterfaces, "GetInterfaces");
  bind(fn_.Connect, "Connect");
  bind(fn_.GetTimestamp, "GetTimestamp");
  bind(fn_.GetParameters, "GetParameters");
  bind(fn_.CreateChannel, "CreateChannel");
  bind(fn_.DestroyChannel, "DestroyChannel");
  bind(fn_.StartAcq, "StartAcq");
  bind(fn_.StopAcq, "StopAcq");
  bind(fn_.ReadScalar, "ReadScalar");
  bind(fn_.ReadVector, "ReadVector");
  bind(fn_.Disconnect, "Disconnect");
  bind(fn_.Destroy, "Destroy");
  bind(fn_.GetYear, "GetYear");
  bind(fn_.GetMake, "GetMake");
  bind(fn_.GetModel, "GetModel");
  bind(fn_.GetType, "GetType");
  bind(fn_.GetSubtype, "GetSubtype");
  bind(fn_.GetYears, "GetYears");
  bind(fn_.GetMakes, "GetMakes");
  bind(fn_.GetModels, "GetModels");
  bind(fn_.GetTypes, "GetTypes");
  bind(fn_.GetSubtypes, "GetSubtypes");
  bind(fn_.SetVehicleSearch, "SetVehicleSearch");
  bind(fn_.SetVehicle, "SetVehicle");
  bind(fn_.ReadCodes, "ReadCodes");
  bind(fn_.ClearCodes, "ClearCodes");
  bind(fn_.CodeDesc, "CodeDesc");
  bind(fn_.GetArvilErr, "GetArvilErr");
  bind(fn_.ReadVIN, "ReadVIN");
  bind(fn_.PrepareVehicleDatabase, "PrepareVehicleDatabase");
}

void ArvilInterface::Unload() {
  if (library_) {
    LogLine(std::string("Releasing ") + kArvilFile);
    ::dlclose(library_);
    library_ = nullptr;
    // After dlclose the pointers lead nowhere, so the table is emptied with the handle.
    ClearExports();
  }
  // Nothing to keep when the table was never read.
  if (!uids_.empty()) ReportUserFileError(io_.SaveUIDs(uids_, kDefaultLocation));
  // The flags are only cleared here. Reset is what stops, disconnects and destroys, and it needs
  // the library still loaded.
  loaded_ = false;
  initialized_ = false;
  connected_ = false;
  acquiring_ = false;
}

// Repeats the names bound in BindExports: a function added there needs its line here too, or its
// absence goes unnoticed until it is called.
bool ArvilInterface::CheckExports() {
  const ArvilFunctions& f = fn_;
  const void* bound[] = {reinterpret_cast<const void*>(f.Initialize),
                         reinterpret_cast<const void*>(f.GetInterfaces),
                         reinterpret_cast<const void*>(f.Connect),
                         reinterpret_cast<const void*>(f.GetTimestamp),
                         reinterpret_cast<const void*>(f.GetParameters),
                         reinterpret_cast<const void*>(f.CreateChannel),
                         reinterpret_cast<const void*>(f.DestroyChannel),
                         reinterpret_cast<const void*>(f.StartAcq),
                         reinterpret_cast<const void*>(f.StopAcq),
                         reinterpret_cast<const void*>(f.ReadScalar),
                         reinterpret_cast<const void*>(f.ReadVector),
                         reinterpret_cast<const void*>(f.Disconnect),
                         reinterpret_cast<const void*>(f.Destroy),
                         reinterpret_cast<const void*>(f.GetYear),
                         reinterpret_cast<const void*>(f.GetMake),
                         reinterpret_cast<const void*>(f.GetModel),
                         reinterpret_cast<const void*>(f.GetType),
                         reinterpret_cast<const void*>(f.GetSubtype),
                         reinterpret_cast<const void*>(f.GetYears),
                         reinterpret_cast<const void*>(f.GetMakes),
                         reinterpret_cast<const void*>(f.GetModels),
                         reinterpret_cast<const void*>(f.GetTypes),
                         reinterpret_cast<const void*>(f.GetSubtypes),
                         reinterpret_cast<const void*>(f.SetVehicleSearch),
                         reinterpret_cast<const void*>(f.SetVehicle),
                         reinterpret_cast<const void*>(f.ReadCodes),
                         reinterpret_cast<const void*>(f.ClearCodes),
                         reinterpret_cast<const void*>(f.CodeDesc),
                         reinterpret_cast<const void*>(f.GetArvilErr),
                         reinterpret_cast<const void*>(f.ReadVIN),
                         reinterpret_cast<const void*>(f.PrepareVehicleDatabase)};
  for (const void* s : bound)
    if (!s) {
      LogLine("Error: Arvil Function Verification Failed.");
      return false;
    }
  return true;
}

bool ArvilInterface::CheckVersion() {
  // Release and build may differ; only major and minor have to match.
  if (foundVersion_.major == kExpectedVersion.major && foundVersion_.minor == kExpectedVersion.minor) return true;
  LogLine("Error: Arvil version is not compatible.");
  return false;
}

// Goes on after a missing file, so that missing_ names all of them at once.
bool ArvilInterface::CheckFiles() {
  const std::string program = WithSlash(platform::LibraryFolder());
  bool ok = true;
  missing_.clear();
  for (const char* name : {kArvilFile, kDriverFile})
    if (!FileExists(program + name)) {
      LogLine(std::string("Error: ") + name + " does not exist.");
      missing_.push_back(program + name);
      ok = false;
    }
  if (library_ && fn_.PrepareVehicleDatabase) {
    char path[4096] = "";
    std::lock_guard g(lock_);
    // The library may prepare the database itself and tell its path. If it does not, a path found
    // earlier stays, and failing that the user's data folder is assumed.
    if (fn_.PrepareVehicleDatabase(path, sizeof path) == arvil::kOk) dbPath_ = path;
  }
  if (dbPath_.empty()) dbPath_ = WithSlash(platform::UserDataFolder()) + kDatabaseName;
  if (!FileExists(dbPath_)) {
    LogLine(std::string("Error: ") + kDatabaseName + " does not exist.");
    missing_.push_back(dbPath_);
    ok = false;
  }
  return ok;
}

int ArvilInterface::InitializeLibrary() {
  if (!loaded_) return kArvilNotLoaded;
  if (initialized_) return kArvilDone;
  {
    std::lock_guard g(vinLock_);
    // A VIN from an earlier session must not show while the new one is being set up.
    current_.readVin = kNoVin;
  }
  LogLine("Attempting to Initialize");
  int rc;
  {
    std::lock_guard g(lock_);
    // The path was settled by CheckFiles during Load.
    rc = fn_.Initialize(0, dbPath_.c_str());
  }
  if (rc != 0) {
    LogFailure("Initialize Error #", rc);
    return kArvilFailed;
  }
  LogLine("Initialization Successful");
  initialized_ = true;
  return kArvilDone;
}

// Callers need not initialize first. A repeated call while connected returns at once, without
// reading the VIN or the channels again.
int ArvilInterface::ConnectVehicle() {
  if (!loaded_) return kArvilNotLoaded;
  InitializeLibrary();
  if (!initialized_) return kArvilNotInitialized;
  if (connected_) return kArvilDone;
  // Read from the settings again, since the run folder may have changed since Load; the last
  // vehicle comes from there.
  SetActiveLocation();
  Vehicle last;
  ReportUserFileError(io_.LoadLastVehicle(last, kActiveLocation));
  {
    std::lock_guard g(vinLock_);
    current_ = last;
  }
  // The library must know the vehicle before Connect is called.
  SetVehicleForConnect();
  LogLine("Attemping to Connect");
  int rc;
  {
    std::lock_guard g(lock_);
    rc = fn_.Connect(0);
  }
  if (rc != 0) {
    LogFailure("Connection Error #", rc);
    return kArvilFailed;
  }
  LogLine("Connection Successful");
  // Set before the calls below, because ReadVin and EnumerateChannels return early without it.
  connected_ = true;
  DiscoverDevices();
  // Read into a local first, so that vinLock_ is not held during the exchange with the vehicle and
  // ReadVinText stays quick.
  const std::string vin = ReadVin();
  {
    std::lock_guard g(vinLock_);
    current_.readVin = vin;
  }
  // The result is not passed on: the connection stands even when the channels cannot be listed.
  EnumerateChannels();
  return kArvilDone;
}

// Needs an initialized library but no connected vehicle.
int ArvilInterface::ReadTimestamp(std::uint32_t* ts) {
  if (!loaded_) return kArvilNotLoaded;
  if (!initialized_) return kArvilNotInitialized;
  int rc;
  {
    std::lock_guard g(lock_);
    rc = fn_.GetTimestamp(ts);
  }
  if (rc != 0) {
    LogFailure("Timestamp Error #", rc);
    return kArvilFailed;
  }
  return kArvilDone;
}

int ArvilInterface::StartLive() {
  LogLine("Starting Live Acquisition");
  if (!loaded_) return kArvilNotLoaded;
  if (!connected_) return kArvilNotConnected;
  // Starting twice is no error; the library is asked only once.
  if (acquiring_) return kArvilDone;
  std::lock_guard g(lock_);
  if (fn_.StartAcq() != 0) return kArvilFailed;
  acquiring_ = true;
  return kArvilDone;
}

int ArvilInterface::StopLive() {
  LogLine("Stopping Live Acquisition");
  if (!loaded_) return kArvilNotLoaded;
  if (!connected_) return kArvilNotConnected;
  if (!acquiring_) return kArvilDone;
  std::lock_guard g(lock_);
  const int rc = fn_.StopAcq();
  // A lost device cannot be acquiring any more, so the flag is cleared although the call reports a
  // failure. Otherwise the next StartLive would return at once without starting anything.
  if (rc == 0 || rc == arvil::kDeviceLost) acquiring_ = false;
  return rc == 0 ? kArvilDone : kArvilFailed;
}

int ArvilInterface::ReadSamples(int chanId, ChannelSample* buf, unsigned* count) {
  if (!loaded_) return kArvilNotLoaded;
  if (!connected_) return kArvilNotConnected;
  std::lock_guard g(lock_);
  return fn_.ReadVector(chanId, buf, count) == 0 ? kArvilDone : kArvilFailed;
}

int ArvilInterface::Disconnect() {
  LogLine("Disconnecting");
  if (!loaded_) return kArvilNotLoaded;
  // Being disconnected already counts as success, which lets Reset call this in any state.
  if (!connected_) return kArvilDone;
  int rc;
  {
    std::lock_guard g(lock_);
    rc = fn_.Disconnect();
  }
  // On a failure the connected state, devices and VIN all stay, so the call can be repeated.
  if (rc != 0) {
    LogLine("Disconnect Error #" + std::to_string(rc));
    return kArvilFailed;
  }
  connected_ = false;
  {
    std::lock_guard d(devicesLock_);
    devices_.clear();
  }
  std::lock_guard g(vinLock_);
  current_.readVin = kNoVin;
  return kArvilDone;
}

void ArvilInterface::DiscoverDevices() {
  // More interface devices than any shop has on one network.
  constexpr int kMostDevices = 32;
  std::vector<DiscoveredDevice> found;
  DeviceInfo infos[kMostDevices] = {};
  // Capacity going in, number of devices coming out.
  int count = kMostDevices;
  int rc = 0;
  {
    std::lock_guard g(lock_);
    rc = fn_.GetInterfaces(infos, &count);
  }
  // A buffer that is too small is not logged as an error: the entries that fit are still used, and
  // the loop stops at the array's end even if count is larger.
  if (rc != 0 && rc != arvil::kBufferTooSmall) LogFailure("Interface Discovery Error #", rc);
  for (int i = 0; i < count && i < kMostDevices; ++i) {
    // The library's record behind the entry: the driver file's text first,
    // then the device's texts (vehicle/PassThru.h).
    const auto* record = static_cast<const arvil::PtDevice*>(infos[i].entry);
    if (record == nullptr) continue;
    // The length is bounded because a text may fill its field without a terminating zero.
    found.push_back({std::string(record->Name, strnlen(record->Name, arvil::kDeviceTextSize)),
                     std::string(record->Address, strnlen(record->Address, arvil::kDeviceTextSize)), record->Number});
  }
  // Held just for the exchange, so readers of the list do not wait for the discovery.
  std::lock_guard d(devicesLock_);
  devices_ = std::move(found);
}

std::vector<DiscoveredDevice> ArvilInterface::DiscoveredDevices() const {
  std::lock_guard d(devicesLock_);
  return devices_;
}

int ArvilInterface::DestroyLibrary() {
  LogLine("Destroying");
  if (!loaded_) return kArvilNotLoaded;
  if (!initialized_) return kArvilDone;
  std::lock_guard g(lock_);
  if (fn_.Destroy() != 0) return kArvilFailed;
  initialized_ = false;
  return kArvilDone;
}

int ArvilInterface::ClearTroubleCodes() {
  if (!loaded_) return kArvilNotLoaded;
  if (!connected_) return kArvilNotConnected;
  std::lock_guard g(lock_);
  return fn_.ClearCodes() == 0 ? kArvilDone : kArvilFailed;
}

// Goes down in the reverse order of connecting. Each step returns by itself when its state was not
// reached, and a failed step does not keep the next from being tried.
int ArvilInterface::Reset() {
  LogLine("Reseting");
  StopLive();
  Disconnect();
  DestroyLibrary();
  return kArvilDone;
}

// ---------------------------------------------------------- vehicle selection

int ArvilInterface::GetLastSearch(Vehicle* v) {
  LogLine("Retrieving Last Search");
  if (!loaded_) return kArvilNotLoaded;
  if (!v) return kArvilFailed;
  std::lock_guard g(lock_);
  // A text the library cannot give becomes an empty string, so one failed field does not spoil the
  // others.
  auto field = [&](auto fn, std::string& out) {
    char buffer[kFieldSize] = "";
    int size = static_cast<int>(kFieldSize);
    out = fn(buffer, &size) == 0 ? UpToZero(buffer, kFieldSize) : std::string();
  };
  field(fn_.GetYear, v->year);
  field(fn_.GetMake, v->make);
  field(fn_.GetModel, v->model);
  field(fn_.GetType, v->type);
  field(fn_.GetSubtype, v->subtype);
  return kArvilDone;
}

int ArvilInterface::ApplyVehicleSearch(const Vehicle* v) {
  if (!loaded_) return kArvilNotLoaded;
  if (!v) return kArvilFailed;
  // Kept in named strings because the pointers passed below must stay valid during the call.
  const std::string year = Cut(v->year, kYearChars), make = Cut(v->make, kFieldChars),
                    model = Cut(v->model, kFieldChars), type = Cut(v->type, kFieldChars),
                    subtype = Cut(v->subtype, kFieldChars);
  std::lock_guard g(lock_);
  fn_.SetVehicleSearch(year.c_str(), make.c_str(), model.c_str(), type.c_str(), subtype.c_str());
  return kArvilDone;
}

// Runs with lock_ held by EnumerateVehicleLists. Each list starts with an empty entry, the one for
// no choice.
void ArvilInterface::ListVehicleField(int kind, Vehicle& search, const Vehicle& last) {
  std::vector<std::string>& list = lists_[kind];
  list.assign(1, std::string());
  int count = kListCapacity;
  if (kind == kYears) {
    // Zero years are left out: 2004, 0, 2006 gives an empty entry, "2004" and "2006".
    std::vector<int> years(kListCapacity, 0);
    if (fn_.GetYears(years.data(), &count) == 0)
      for (int i = 0; i < std::min(count, kListCapacity); ++i)
        if (years[i] != 0) list.push_back(std::to_string(static_cast<unsigned long>(years[i])));
  } else {
    // The library hands out pointers to its own texts; they are copied into strings while the lock
    // is still held.
    std::vector<char*> texts(kListCapacity, nullptr);
    auto fn = kind == kMakes    ? fn_.GetMakes
              : kind == kModels ? fn_.GetModels
              : kind == kTypes  ? fn_.GetTypes
                                : fn_.GetSubtypes;
    if (fn(texts.data(), &count) == 0)
      for (int i = 0; i < std::min(count, kListCapacity); ++i)
        if (texts[i] && *texts[i]) list.emplace_back(texts[i]);
  }
  // Indexed by kind, so the order must match the list constants from kYears to kSubtypes.
  std::string Vehicle::*fields[] = {&Vehicle::year, &Vehicle::make, &Vehicle::model, &Vehicle::type, &Vehicle::subtype};
  // Adds the last choice for this field to the search, which narrows the lists that follow.
  search.*fields[kind] = last.*fields[kind];
}

// The arguments give the order in which the lists are narrowed. With kYears and then kMakes and a
// last year of 2004, the years are listed under an empty search and the makes under 2004. A value
// outside the kinds is skipped, so fewer than five lists can be asked for.
int ArvilInterface::EnumerateVehicleLists(int k1, int k2, int k3, int k4, int k5) {
  LogLine("Enumerating Type Lists");
  if (!loaded_) return kArvilNotLoaded;
  if (!initialized_) return kArvilNotInitialized;
  for (auto& l : lists_) l.clear();
  std::lock_guard g(lock_);
  Vehicle last, search;
  // Has to come before the empty search is applied, which replaces the selection read here. lock_
  // is taken again inside both calls, so it must be a lock that one thread can take twice.
  GetLastSearch(&last);
  ApplyVehicleSearch(&search);
  for (int k : {k1, k2, k3, k4, k5}) {
    if (k < kYears || k > kSubtypes) continue;
    ListVehicleField(k, search, last);
    ApplyVehicleSearch(&search);
  }
  return kArvilDone;
}

std::vector<std::string> ArvilInterface::VehicleList(int kind) const {
  return kind >= kYears && kind <= kSubtypes ? lists_[kind] : std::vector<std::string>{};
}

// With vinOnly just the entered VIN changes and the rest of the current vehicle stays.
int ArvilInterface::SetCurrentVehicle(const Vehicle* v, bool vinOnly) {
  LogLine("Set Current Vehicle");
  if (!loaded_) return kArvilNotLoaded;
  if (!v) return kArvilFailed;
  Vehicle copy;
  {
    std::lock_guard g(vinLock_);
    if (vinOnly)
      current_.enteredVin = v->enteredVin;
    else
      current_ = *v;
    // The file is written from a copy, so vinLock_ is not held during disk work.
    copy = current_;
  }
  ReportUserFileError(io_.SaveLastVehicle(kUserName, copy, kActiveLocation));
  return kArvilDone;
}

int ArvilInterface::GetCurrentVehicle(Vehicle* out) {
  LogLine("Get Current Vehicle");
  if (!loaded_) return kArvilNotLoaded;
  if (!out) return kArvilFailed;
  std::lock_guard g(vinLock_);
  *out = current_;
  return kArvilDone;
}

void ArvilInterface::SetVehicleForConnect() {
  LogLine("Set Current Vehicle For Connect");
  if (!loaded_) return;
  Vehicle v;
  {
    std::lock_guard g(vinLock_);
    v = current_;
  }
  // Not under the binding's lock: the library takes its own.
  fn_.SetVehicle(v.year.c_str(), v.make.c_str(), v.model.c_str(), v.type.c_str(), v.subtype.c_str());
}

std::string ArvilInterface::ReadVin() {
  LogLine("Attempting to read Vin");
  if (!loaded_ || !connected_) return kNoVin;
  // One byte more than the VIN size, so a full-length text still ends in a zero.
  char vin[kVinSize + 1] = "";
  int rc;
  {
    std::lock_guard g(lock_);
    rc = fn_.ReadVIN(vin);
  }
  if (rc != 0) {
    LogLine("Read VIN Error #" + std::to_string(rc));
    return kNoVin;
  }
  return UpToZero(vin, kVinSize);
}

// Gives the VIN kept at connect time and does not ask the vehicle.
std::string ArvilInterface::ReadVinText() const {
  std::lock_guard g(vinLock_);
  return current_.readVin;
}

std::string ArvilInterface::GetErrorText() {
  // Works during Load as well, when the library is open but loaded_ is not yet set.
  if (!loaded_ && !library_) return {};
  if (!fn_.GetArvilErr) return {};
  char text[kErrorTextSize] = {};
  fn_.GetArvilErr(text, static_cast<int>(kErrorTextSize));
  return UpToZero(text, kErrorTextSize);
}

// -------------------------------------------------------------- trouble codes

int ArvilInterface::ReadTroubleCodes(std::vector<std::string>* list) {
  if (!loaded_ || !list) return kArvilNotLoaded;
  if (!connected_) return kArvilNotConnected;
  list->clear();
  std::lock_guard g(lock_);
  std::uint16_t codes[kMaxCodes] = {};
  std::uint8_t count = kMaxCodes;
  if (fn_.ReadCodes(codes, &count) != 0) return kArvilFailed;
  for (int i = 0; i < count && i < kMaxCodes; ++i) {
    std::string line = FormatTroubleCode(codes[i]);
    // Takes lock_ a second time on this thread, as the lists do. A code without a description is
    // listed by its number text alone.
    const std::string description = GetCodeDescription(codes[i]);
    if (!description.empty()) line += " - " + description;
    list->push_back(line);
  }
  return kArvilDone;
}

std::string ArvilInterface::GetCodeDescription(std::uint16_t code) {
  if (!loaded_ || !connected_) return {};
  char text[kCodeTextSize] = "";
  std::lock_guard g(lock_);
  if (fn_.CodeDesc(code, text, kCodeTextSize) != 0) return {};
  return UpToZero(text, kCodeTextSize);
}

// ------------------------------------------------------ user files and report

void ArvilInterface::SetActiveLocation() {
  std::string folder;
  platform::ReadSettings(kTreeKey, [&folder](const platform::Registry& reg) {
    // The temporary run folder wins; the permanent one is read only when it is empty.
    folder = reg.ReadString("ExpansionPathTmp", "");
    if (folder.empty()) folder = reg.ReadString("ExpansionPath", "");
  });
  // Without a run folder the user's data folder stands in (never the root).
  activePath_ =
      folder.empty() ? WithSlash(platform::UserDataFolder()) + kUserFileName : WithSlash(folder) + kUserFileName;
  io_.SetLocation(true, kActiveLocation, activePath_, "Active");
}

bool ArvilInterface::ExportInfo(const std::string& path) {
  host_.ShowStatus(host_.Text(1760, "Exporting Obrix-OBDII information"));
  std::vector<std::string> lines;
  lines.push_back(QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat).toStdString());
  lines.insert(lines.end(), {"============", "Version Info", "============"});
  const std::string program = platform::ProgramFolder() + "/" + platform::ProgramName();
  lines.push_back(platform::ProgramName() + ": " + VersionTextOfFile(program.c_str()));
  for (const char* lib : {"libKavrin32.so", "libResource.so", "libSolmet32.so"})
    lines.push_back(std::string(lib) + ": " + VersionTextOfFile(lib));
  lines.push_back(std::string(kArvilFile) + ": " + FormatVersion(foundVersion_));
  lines.insert(lines.end(), {"==================", "Obrix-OBDII Specific", "=================="});
  lines.push_back(std::string("Loaded: ") + (loaded_ ? "1" : "0"));
  lines.push_back(std::string("Initialized: ") + (initialized_ ? "1" : "0"));
  lines.push_back(std::string("Connected:") + (connected_ ? "1" : "0"));
  Vehicle v;
  {
    std::lock_guard g(vinLock_);
    v = current_;
  }
  lines.push_back("Internal VIN:" + v.readVin);
  lines.push_back("Selected VIN:" + v.enteredVin);
  lines.push_back("Year:" + v.year);
  lines.push_back("Make:" + v.make);
  lines.push_back("Model:" + v.model);
  lines.push_back("Type:" + v.type);
  lines.push_back("Sub:" + v.subtype);
  lines.insert(lines.end(),
               {"========", "Channels", "========",
                "Name, Abrev, Enhanced, Enabled, Supported, UID, ChanID, ParamID, Unit, ArvilUnit, Visible"});
  // These are the channels of the last successful enumeration, so the section is empty before the
  // first connection.
  for (const auto& c : allChannels_) lines.push_back(c->ToText());
  lines.insert(lines.end(), {"========", "DebugLog", "========"});
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  std::string log;
  // A log that cannot be read is left out and the report is still written.
  if (platform::ReadWholeFile(log_.Path(), log) == 0) text += log;
  constexpr mode_t kReportMode = 0666;  // as the user's umask leaves it
  // The whole report is put together in memory first and handed over in one call.
  const int e = platform::ReplaceFile(path, text.data(), text.size(), kReportMode);
  // Comes before the result is examined, so the popup goes away on a failure too.
  host_.HideStatus();
  if (e != 0) {
    LogLine("Error: " + path + ": " + std::strerror(e));
    return false;
  }
  return true;
}

}  // namespace talmik7::obd
