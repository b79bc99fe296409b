// The only way by which the acquisition library reaches the vehicle
// datalogging library libArvil.so: loads it by absolute path, checks its
// interface version and files, binds its functions, and wraps every call in
// one lock and in a wrapper that turns the library's result into a small set
// of codes (ArvilResult) and writes the debug log. On top it keeps the state
// of the vehicle link, the current vehicle, the five vehicle lists of the
// vehicle selection, the OBD-II channels and the UID table.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "SettingsKeys.h"
#include "Versioninfo.h"
#include "obd/ArvilHost.h"
#include "obd/DebugLog.h"
#include "obd/ObdChannel.h"
#include "obd/ObrixUserFile.h"
#include "vehicle/ArvilApi.h"

namespace talmik7::obd {

// Results of the wrappers.
enum ArvilResult : int {
  kArvilDone = 0,    // also: nothing to do
  kArvilFailed = 1,  // the library call returned a non-zero code
  kArvilNotLoaded = 2,
  kArvilNotInitialized = 3,
  kArvilNotConnected = 4,
};

// The kinds of the five vehicle lists.
enum VehicleListKind : int { kYears = 0, kMakes = 1, kModels = 2, kTypes = 3, kSubtypes = 4 };

// The file names the binding checks in the program's folder.
inline constexpr const char* kArvilFile = "libArvil.so";
inline constexpr const char* kDriverFile = "libobd2obrix.so";
inline constexpr const char* kDatabaseName = "arvildb.db";
// Where the run-file tree keeps the run folders the Active user file follows.
inline constexpr const char* kTreeKey = settingskeys::kTreeKey;
inline constexpr const char* kOptionsKey = "\\Software\\Quendal Research Inc.\\Acq Systems\\Obrix-OBDII";

// The functions bound from the library, by their exported names.
// One interface device as the vehicle library discovered it.
struct DiscoveredDevice {
  std::string name;
  std::string address;  // its network address: a dotted IPv4 address, a ":port" after it where there is one
  std::uint32_t number = 0;
};

struct ArvilFunctions {
  decltype(&::Initialize) Initialize = nullptr;
  decltype(&::GetInterfaces) GetInterfaces = nullptr;
  decltype(&::Connect) Connect = nullptr;
  decltype(&::GetTimestamp) GetTimestamp = nullptr;
  decltype(&::GetParameters) GetParameters = nullptr;
  decltype(&::CreateChannel) CreateChannel = nullptr;
  decltype(&::DestroyChannel) DestroyChannel = nullptr;
  decltype(&::StartAcq) StartAcq = nullptr;
  decltype(&::StopAcq) StopAcq = nullptr;
  decltype(&::ReadScalar) ReadScalar = nullptr;
  decltype(&::ReadVector) ReadVector = nullptr;
  decltype(&::Disconnect) Disconnect = nullptr;
  decltype(&::Destroy) Destroy = nullptr;
  decltype(&::GetYear) GetYear = nullptr;
  decltype(&::GetMake) GetMake = nullptr;
  decltype(&::GetModel) GetModel = nullptr;
  decltype(&::GetType) GetType = nullptr;
  decltype(&::GetSubtype) GetSubtype = nullptr;
  decltype(&::GetYears) GetYears = nullptr;
  decltype(&::GetMakes) GetMakes = nullptr;
  decltype(&::GetModels) GetModels = nullptr;
  decltype(&::GetTypes) GetTypes = nullptr;
  decltype(&::GetSubtypes) GetSubtypes = nullptr;
  decltype(&::SetVehicleSearch) SetVehicleSearch = nullptr;
  decltype(&::SetVehicle) SetVehicle = nullptr;
  decltype(&::ReadCodes) ReadCodes = nullptr;
  decltype(&::ClearCodes) ClearCodes = nullptr;
  decltype(&::CodeDesc) CodeDesc = nullptr;
  decltype(&::GetArvilErr) GetArvilErr = nullptr;
  decltype(&::ReadVIN) ReadVIN = nullptr;
  // The database's home: built from its SQL source on first use.
  decltype(&::PrepareVehicleDatabase) PrepareVehicleDatabase = nullptr;
};

// "1.0.0.21".
std::string FormatVersion(const TVersionRecord& v);
// The time the rest of a loop takes: elapsed / done per item, at least
// minimumMs (also when nothing is done yet), times the items remaining.
std::int64_t EstimateRemaining(std::int64_t elapsedMs, unsigned total, unsigned remaining, std::uint16_t minimumMs);
// "h:nn:ss" of a duration, hours without a leading zero.
std::string FormatHms(std::int64_t ms);

class ArvilInterface {
 public:
  explicit ArvilInterface(ArvilHost& host, std::string debugLogPath = DebugLog::DefaultPath());
  ~ArvilInterface();
  ArvilInterface(const ArvilInterface&) = delete;
  ArvilInterface& operator=(const ArvilInterface&) = delete;

  // ---- life cycle
  // path: a file in the folder of the library (the program); empty: the
  // running program's folder.
  bool Load(const std::string& path);
  void Unload();
  bool CheckExports();
  bool CheckVersion();
  bool CheckFiles();
  // The files CheckFiles found missing, each with its full path; empty when
  // all are there.
  const std::vector<std::string>& MissingFiles() const { return missing_; }

  int InitializeLibrary();
  int ConnectVehicle();
  int ReadTimestamp(std::uint32_t* ts);
  int StartLive();
  int StopLive();
  int ReadSamples(int chanId, ChannelSample* buf, unsigned* count);
  int Disconnect();
  int DestroyLibrary();
  int ClearTroubleCodes();
  int Reset();

  // ---- vehicle selection
  int GetLastSearch(Vehicle* v);
  int ApplyVehicleSearch(const Vehicle* v);
  int EnumerateVehicleLists(int k1, int k2, int k3, int k4, int k5);
  std::vector<std::string> VehicleList(int kind) const;
  int SetCurrentVehicle(const Vehicle* v, bool vinOnly);
  int GetCurrentVehicle(Vehicle* out);
  void SetVehicleForConnect();
  std::string ReadVin();
  std::string GetErrorText();

  // ---- trouble codes
  int ReadTroubleCodes(std::vector<std::string>* list);
  std::string GetCodeDescription(std::uint16_t code);

  // ---- user files and report
  void SetActiveLocation();
  // Writes the diagnostic report; false when it cannot be stored.
  bool ExportInfo(const std::string& path);

  // ---- channels and the UID table (ArvilChannels.cpp)
  int EnumerateChannels();
  ChannelList& GetEnabledChannels();
  int EnableChannel(ChannelBase* c, bool verifyOnly);
  int DisableChannel(ChannelBase* c);
  int VerifyChannel(ChannelBase* c);
  void ConvertUnits(ChannelBase& c, double value) const;
  void LoadUIDs();
  int UserChannelLocation() const;
  int SaveEnabledChannels();
  void SaveTempChannels();
  void SaveUserFileState();

  // ---- state
  bool IsLoaded() const { return loaded_; }
  bool IsInitialized() const { return initialized_; }
  bool IsConnected() const { return connected_; }
  bool IsAcquiring() const { return acquiring_; }
  const TVersionRecord& FoundVersion() const { return foundVersion_; }
  const std::string& Folder() const { return folder_; }
  std::string ReadVinText() const;
  ChannelList& AllChannels() { return allChannels_; }
  UIDTable& UIDs() { return uids_; }
  LinqorIO& Locations() { return io_; }
  bool ChannelsDisabled() const { return channelsDisabled_; }
  void ClearChannelsDisabled() { channelsDisabled_ = false; }
  const DebugLog& Log() const { return log_; }
  ArvilHost& Host() { return host_; }
  const ArvilFunctions& Functions() const { return fn_; }
  std::string DatabasePath() const { return dbPath_; }
  std::recursive_mutex& Lock() { return lock_; }
  unsigned ChannelDepth() const { return kChannelDepth; }

  // The interface devices the library found when the vehicle was last
  // connected, with their network addresses; empty while not connected.
  std::vector<DiscoveredDevice> DiscoveredDevices() const;

  // Adds a line to the debug log and shows it in the debug window.
  void LogLine(const std::string& line);

  static constexpr unsigned kChannelDepth = 1024;
  static constexpr const char* kUserName = "User";
  static constexpr const char* kTempUserName = "Temp";
  static constexpr TVersionRecord kExpectedVersion{1, 0, 0, 0};

 private:
  void ClearExports() { fn_ = ArvilFunctions{}; }
  void BindExports();
  // "<prefix><code>-<error text>".
  void LogFailure(const std::string& prefix, int code);
  void ListVehicleField(int kind, Vehicle& search, const Vehicle& last);
  void ReportUserFileError(int result);
  // Asks the library for its discovered devices (after a connect).
  void DiscoverDevices();

  ArvilHost& host_;
  DebugLog log_;
  TVersionRecord foundVersion_{};
  LinqorIO io_;
  bool tempSaved_ = false, userSaved_ = false;
  std::atomic<bool> channelsDisabled_{false};
  std::string folder_;
  std::atomic<bool> loaded_{false};
  void* library_ = nullptr;
  Vehicle current_;
  mutable std::mutex vinLock_;  // the read VIN is read by the report and the form
  std::atomic<bool> initialized_{false}, connected_{false}, acquiring_{false};
  std::vector<std::string> lists_[5];
  ChannelList allChannels_, enabledChannels_, savedSelection_, savedSupport_;
  UIDTable uids_;
  std::string defaultPath_, activePath_;
  std::string dbPath_;
  std::recursive_mutex lock_;
  ArvilFunctions fn_;
  std::vector<std::string> missing_;  // by CheckFiles
  mutable std::mutex devicesLock_;
  std::vector<DiscoveredDevice> devices_;
};

}  // namespace talmik7::obd
