// A stand-in for the vehicle library with scripted results: every export
// answers the code set for it (0 by default) and counts its calls, so the
// binding's tests see exactly which calls it makes. Built in three variants:
// complete with interface version 1.0.7.3, without ReadVIN, and version 1.1.
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "Export.h"
#include "Versioninfo.h"
#include "vehicle/ArvilApi.h"
#include "vehicle/PassThru.h"

namespace {

// The one state behind all exports, filled by the ArvilStub_ functions and read by the library's
// own. Every access holds the lock, since a test may script the stub while another thread calls
// it.
struct Script {
  std::mutex lock;
  std::map<std::string, int> results, calls;
  std::string dbPath, error = "stub error";
  std::uint32_t clock = 0;
  std::map<int, std::deque<ChannelSample>> samples;       // by channel id
  std::vector<std::unique_ptr<arvil::PtDevice>> devices;  // what GetInterfaces discovers
};

// Built on first use, which the language makes thread-safe, and kept for as long as the library
// stays loaded. Scripted results therefore outlive a test unless ArvilStub_Reset is called.
Script& S() {
  static Script s;
  return s;
}

// Counts the call before looking up its result, so scripted failures are counted too. It takes the
// lock itself, and the mutex is not recursive: an export must call it before taking its own lock,
// or it would block itself.
int Answer(const char* name) {
  std::lock_guard g(S().lock);
  ++S().calls[name];
  auto it = S().results.find(name);
  return it == S().results.end() ? 0 : it->second;
}

#ifdef STUB_VERSION_1_1
constexpr talmik7::TVersionRecord kVersion{1, 1, 0, 0};
#else
constexpr talmik7::TVersionRecord kVersion{1, 0, 7, 3};
#endif

// The interface wants char pointers, hence the casts, but these are literals and must not be
// written to. The empty third entry gives the binding something to skip.
const char* kMakes[] = {"Ford", "GM"};
char* kMakeList[] = {const_cast<char*>(kMakes[0]), const_cast<char*>(kMakes[1]), const_cast<char*>("")};

}  // namespace

extern "C" {
TALMIK7_EXPORT void ArvilStub_Reset() {
  std::lock_guard g(S().lock);
  S().results.clear();
  S().calls.clear();
  S().dbPath.clear();
  S().error = "stub error";
  S().samples.clear();
  S().clock = 0;
  // Destroys the devices, and with them whatever GetInterfaces pointed its callers to.
  S().devices.clear();
}
// The discovered devices, one "name address number" line each.
TALMIK7_EXPORT void ArvilStub_SetDevices(const char* lines) {
  std::lock_guard g(S().lock);
  S().devices.clear();
  std::istringstream in(lines);
  std::string name, address;
  std::uint32_t number = 0;
  // Fields are split at white space, so a name cannot contain a blank. Reading stops at the first
  // entry that does not parse, and the devices before it are kept.
  while (in >> name >> address >> number) {
    auto d = std::make_unique<arvil::PtDevice>();
    // A longer name is cut to kDeviceTextSize - 1 characters; the last byte is not written and
    // keeps what make_unique put there.
    std::strncpy(d->Name, name.c_str(), arvil::kDeviceTextSize - 1);
    std::strncpy(d->Address, address.c_str(), arvil::kDeviceTextSize - 1);
    d->Number = number;
    S().devices.push_back(std::move(d));
  }
}
TALMIK7_EXPORT void ArvilStub_Feed(int chanId, std::uint32_t timestamp, double value) {
  std::lock_guard g(S().lock);
  // Samples queue up in the order fed, and ReadVector takes them out again.
  S().samples[chanId].push_back({timestamp, value});
}
TALMIK7_EXPORT void ArvilStub_SetClock(std::uint32_t micros) {
  std::lock_guard g(S().lock);
  S().clock = micros;
}
TALMIK7_EXPORT void ArvilStub_SetResult(const char* name, int rc) {
  std::lock_guard g(S().lock);
  S().results[name] = rc;
}
TALMIK7_EXPORT int ArvilStub_Calls(const char* name) {
  std::lock_guard g(S().lock);
  // A name that was never called gets a fresh entry of 0, so asking about it needs no special
  // case.
  return S().calls[name];
}
TALMIK7_EXPORT void ArvilStub_SetDbPath(const char* path) {
  std::lock_guard g(S().lock);
  S().dbPath = path;
}
TALMIK7_EXPORT void ArvilStub_SetError(const char* text) {
  std::lock_guard g(S().lock);
  S().error = text;
}

TALMIK7_EXPORT const talmik7::TVersionRecord* ArvilVersion() { return &kVersion; }
TALMIK7_EXPORT int Initialize(int, const char*) { return Answer("Initialize"); }
TALMIK7_EXPORT int Destroy() { return Answer("Destroy"); }
// On entry num is the room in the caller's array, on return the number of devices filled in. The
// array is filled even when the scripted result is a failure.
TALMIK7_EXPORT int GetInterfaces(DeviceInfo* devices, int* num) {
  const int rc = Answer("GetInterfaces");
  std::lock_guard g(S().lock);
  int n = 0;
  for (; n < *num && static_cast<std::size_t>(n) < S().devices.size(); ++n) {
    const arvil::PtDevice* d = S().devices[static_cast<std::size_t>(n)].get();
    // The entry points at the device held in the script and does not own it, so it is good only
    // until the devices are set anew or cleared.
    devices[n] = DeviceInfo{d, d->Vendor, d->Product, d->Name};
  }
  *num = n;
  return rc;
}
TALMIK7_EXPORT int Connect(int) { return Answer("Connect"); }
TALMIK7_EXPORT int Disconnect() { return Answer("Disconnect"); }
// This and the four getters after it write their text whatever result is scripted, so a caller has
// to go by the return value.
TALMIK7_EXPORT int GetYear(char* v, int*) {
  std::strcpy(v, "2004");
  return Answer("GetYear");
}
TALMIK7_EXPORT int GetMake(char* v, int*) {
  std::strcpy(v, "GM");
  return Answer("GetMake");
}
TALMIK7_EXPORT int GetModel(char* v, int*) {
  std::strcpy(v, "Corvette");
  return Answer("GetModel");
}
TALMIK7_EXPORT int GetType(char* v, int*) {
  std::strcpy(v, "Car");
  return Answer("GetType");
}
TALMIK7_EXPORT int GetSubtype(char* v, int*) {
  v[0] = 0;
  return Answer("GetSubtype");
}
TALMIK7_EXPORT int SetVehicleSearch(const char*, const char*, const char*, const char*, const char*) {
  return Answer("SetVehicleSearch");
}
TALMIK7_EXPORT int SetVehicle(const char*, const char*, const char*, const char*, const char*) {
  return Answer("SetVehicle");
}
TALMIK7_EXPORT int GetYears(int* years, int* count) {
  years[0] = 2004;
  // A year of 0 between two real ones, counted in the 3, for the binding to leave out.
  years[1] = 0;
  years[2] = 2005;
  *count = 3;
  return Answer("GetYears");
}
TALMIK7_EXPORT int GetMakes(char** list, int* count) {
  for (int i = 0; i < 3; ++i) list[i] = kMakeList[i];
  *count = 3;
  return Answer("GetMakes");
}
TALMIK7_EXPORT int GetModels(char**, int* count) {
  *count = 0;
  return Answer("GetModels");
}
TALMIK7_EXPORT int GetTypes(char**, int* count) {
  *count = 0;
  return Answer("GetTypes");
}
TALMIK7_EXPORT int GetSubtypes(char**, int* count) {
  *count = 0;
  return Answer("GetSubtypes");
}
TALMIK7_EXPORT int GetParameters(ParameterInfo* list, int* count) {
  static const ParameterInfo kParams[] = {{101, 5, 0, "ECT", "Engine coolant temperature"},
                                          {102, 32, 0, "RPM", "Engine speed"},
                                          {103, 36, 1, "VSS", "Vehicle speed"}};
  const int rc = Answer("GetParameters");
  // A scripted failure leaves the list and the count untouched, unlike GetYears and GetMakes,
  // which fill theirs in either case.
  if (rc) return rc;
  for (int i = 0; i < 3; ++i) list[i] = kParams[i];
  *count = 3;
  return 0;
}
// The channel gets its parameter's number, so a test can feed RPM samples to 102 without asking
// for the id.
TALMIK7_EXPORT int CreateChannel(int* chanId, int paramId, int, unsigned) {
  *chanId = paramId;
  // A failure can be scripted for one parameter, as "CreateChannel102", or for all. The two
  // results are joined bit by bit, so script one at a time to get a code back unchanged: 6 and 8
  // together would return 14.
  return Answer(("CreateChannel" + std::to_string(paramId)).c_str()) | Answer("CreateChannel");
}
TALMIK7_EXPORT int DestroyChannel(int) { return Answer("DestroyChannel"); }
TALMIK7_EXPORT int StartAcq() { return Answer("StartAcq"); }
TALMIK7_EXPORT int StopAcq() { return Answer("StopAcq"); }
TALMIK7_EXPORT int ReadScalar(int, ChannelSample*) { return Answer("ReadScalar"); }
// Hands out at most count samples, oldest first, and removes them. With 20 queued and room for 16,
// the calls give 16, then 4, then none with the code 15. A scripted failure still takes samples
// out of the queue.
TALMIK7_EXPORT int ReadVector(int chanId, ChannelSample* out, unsigned* count) {
  const int rc = Answer("ReadVector");
  std::lock_guard g(S().lock);
  auto& q = S().samples[chanId];
  if (q.empty()) {
    *count = 0;
    return rc ? rc : 15;
  }
  unsigned n = 0;
  while (n < *count && !q.empty()) {
    out[n++] = q.front();
    q.pop_front();
  }
  *count = n;
  return rc;
}
TALMIK7_EXPORT int GetTimestamp(std::uint32_t* ts) {
  // The clock stands still between calls of ArvilStub_SetClock, which keeps times in tests exact.
  const int rc = Answer("GetTimestamp");
  std::lock_guard g(S().lock);
  *ts = S().clock;
  return rc;
}
TALMIK7_EXPORT int ReadCodes(std::uint16_t* codes, std::uint8_t* count) {
  codes[0] = 0x4123;
  codes[1] = 0x0301;
  *count = 2;
  return Answer("ReadCodes");
}
TALMIK7_EXPORT int ClearCodes() { return Answer("ClearCodes"); }
TALMIK7_EXPORT int CodeDesc(unsigned code, char* text, unsigned size) {
  const int rc = Answer("CodeDesc");
  std::snprintf(text, size, "%s", code == 0x4123 ? "Chassis fault" : "");
  // Only 0x4123 has a description; any other code returns 8, whatever is scripted for CodeDesc.
  return code == 0x4123 ? rc : 8;
}
#ifndef STUB_WITHOUT_READVIN
// The variant that lacks this export is the one Load must refuse when it verifies the functions.
TALMIK7_EXPORT int ReadVIN(char* vin) {
  std::strcpy(vin, "1G1YY22G245100001");
  return Answer("ReadVIN");
}
#endif
TALMIK7_EXPORT int UploadFirmware(int, const char*) { return Answer("UploadFirmware"); }
// Does not go through Answer, so asking for the error text is neither counted nor able to fail.
TALMIK7_EXPORT int GetArvilErr(char* text, int size) {
  std::lock_guard g(S().lock);
  std::snprintf(text, static_cast<std::size_t>(size), "%s", S().error.c_str());
  return 0;
}
TALMIK7_EXPORT int PrepareVehicleDatabase(char* path, int size) {
  const int rc = Answer("PrepareVehicleDatabase");
  std::lock_guard g(S().lock);
  std::snprintf(path, static_cast<std::size_t>(size), "%s", S().dbPath.c_str());
  return rc;
}
TALMIK7_EXPORT void SetDeviceChooser(ArvilDeviceChooser, void*) {}
}
