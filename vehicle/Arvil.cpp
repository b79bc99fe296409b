// libArvil.so: the exported functions over the library-wide state. Each one
// leaves its outcome in the error store; none lets an exception out.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Export.h"
#include "ExportGuard.h"
#include "Versioninfo.h"
#include "vehicle/Acquisition.h"
#include "vehicle/ArvilApi.h"
#include "vehicle/ArvilState.h"
#include "vehicle/Enhanced.h"
#include "vehicle/ErrorStore.h"
#include "vehicle/Firmware.h"
#include "vehicle/ObdProtocol.h"
#include "vehicle/PassThru.h"

using namespace arvil;

// The version record of this library (Versioninfo.h).
extern "C" TALMIK7_EXPORT const talmik7::TVersionRecord* TalmikFileVersion() { return &talmik7::kBuildVersion; }

namespace {
// Raised in its major or minor number whenever an export changes its meaning.
constexpr talmik7::TVersionRecord kInterfaceVersion{1, 0, 0, TALMIK7_VERSION_BUILD};
}  // namespace

TALMIK7_EXPORT const talmik7::TVersionRecord* ArvilVersion() { return &kInterfaceVersion; }

namespace arvil {

// The state is built on the first call, which C++ makes thread-safe for a local static, so it does
// not depend on the order in which other globals are set up.
ArvilState& State() {
  static ArvilState state;
  return state;
}

// Clears connected for this one code only; other driver failures leave the session open. Once it
// is cleared, the exports that start with DeviceReady answer 7 until Initialize opens the device
// again.
void NoteDriverResult(std::int32_t j2534Code) {
  if (j2534Code == j2534::ERR_DEVICE_NOT_CONNECTED) State().connected = false;
}

}  // namespace arvil

namespace {

constexpr int kChooserCancel = 2;  // the Cancel command of the device choice

// The host's callback and its context form a pair, so the lock covers writing both and reading
// both. Otherwise ChooseDevice could call a new function with an old context.
struct Chooser {
  std::mutex lock;
  ArvilDeviceChooser fn = nullptr;
  void* context = nullptr;
};
Chooser& TheChooser() {
  static Chooser c;
  return c;
}

// The common start of the exports that need the device: the error store
// names the export, and a lost device answers 7.
bool DeviceReady(const char* name) {
  // The reset comes first: it clears the previous export's text, and the lost-device text must be
  // set after it to survive.
  ResetError(name);
  if (State().connected) return true;
  SetErrorText("%s", kLostText);
  return false;
}

// kInternal is the result when the body throws. The bodies write int(kOk) and the like because a
// lambda with a deduced return type may not mix int and Result in its returns.
template <class F>
int Guarded(F&& body) {
  return talmik7::GuardExport(static_cast<int>(kInternal), std::forward<F>(body));
}

// Returning the code lets a caller set the text and leave in one statement.
int NullArgument(const char* text) {
  SetErrorText("%s", text);
  return kNullArgument;
}

// Copies at most size - 1 bytes and always terminates: "Mustang" into size 4 gives "Mus" and the
// zero byte. A size of 0 or less writes nothing, not even the terminator.
void CopyCut(char* to, const std::string& from, int size) {
  if (size <= 0) return;
  std::size_t n = std::min(from.size(), static_cast<std::size_t>(size) - 1);
  std::memcpy(to, from.data(), n);
  to[n] = '\0';
}

// A null text counts as empty, and a long one is cut so that it fits kVehicleTextSize with its
// terminator.
std::string Cut99(const char* text) {
  std::string s = text ? text : "";
  if (s.size() > kVehicleTextSize - 1) s.resize(kVehicleTextSize - 1);
  return s;
}

// Common body of the five single-text getters. The size is only read, never updated, and a text
// cut to fit still answers kOk.
int GetField(const char* name, int field, char* value, int* size, const char* nullText) {
  return Guarded([&] {
    if (!DeviceReady(name)) return int(kDeviceLost);
    if (!value) return NullArgument(nullText);
    if (!size) return NullArgument("size was NULL");
    CopyCut(value, State().search[field], *size);
    return int(kOk);
  });
}

// The four text lists; each keeps its texts until its next call.
int GetTextList(const char* name, int field, char** list, int* count) {
  // The caller receives pointers into these strings, so they have to outlive the call. The index
  // is the field number, 1 to 4, which keeps a GetModels call from invalidating the texts of
  // GetMakes.
  static std::vector<std::string> kept[5];
  return Guarded([&] {
    if (!DeviceReady(name)) return int(kDeviceLost);
    if (!count) return NullArgument("Parameter size was NULL");
    // A null list or a negative count is treated as room for no texts.
    const int capacity = list ? std::max(*count, 0) : 0;
    std::vector<std::string> texts;
    int rc = State().db.DistinctTexts(field, State().search, capacity, texts);
    // This frees the texts of the previous call for the same field. The new ones are handed out
    // whatever rc is, so a failing result can still come with a filled list and count.
    kept[field] = std::move(texts);
    for (std::size_t i = 0; i < kept[field].size(); ++i) list[i] = kept[field][i].data();
    *count = static_cast<int>(kept[field].size());
    return rc;
  });
}

// Common body of SetVehicleSearch and SetVehicle. The search texts steer the vehicle lists and the
// choice of ECU type, the chosen texts the parameter list that Connect loads.
int SetTexts(const char* name, bool alsoChosen, const char* year, const char* make, const char* model, const char* type,
             const char* subtype) {
  return Guarded([&] {
    if (!DeviceReady(name)) return int(kDeviceLost);
    // All five texts are cut before the state is touched, so an allocation failure here leaves the
    // old search whole.
    VehicleTexts t{Cut99(year), Cut99(make), Cut99(model), Cut99(type), Cut99(subtype)};
    State().search = t;
    if (alsoChosen) State().chosen = t;
    return int(kOk);
  });
}

}  // namespace

namespace arvil {

// The result pointer is set to null first and is non-null only when 0 is returned. Initialize
// relies on this when it uses the device's name and library without a further test.
int ChooseDevice(const PtDevice*& device) {
  device = nullptr;
  DeviceList& devices = Devices();
  devices.Discover();
  if (devices.Count() == 0) {
    SetErrorText("There are no passthru devices available");
    return kInternal;
  }
  // Index 0 stands when there is a single device or when the host has set no chooser.
  int index = 0;
  if (devices.Count() > 1) {
    ArvilDeviceChooser fn = nullptr;
    void* context = nullptr;
    {
      // The pair is copied out and the lock released before the call. The chooser may wait long
      // for the user, and calling SetDeviceChooser from inside it would otherwise deadlock on this
      // non-recursive mutex.
      std::lock_guard g(TheChooser().lock);
      fn = TheChooser().fn;
      context = TheChooser().context;
    }
    if (fn) {
      // The pointers in texts refer to the strings in entries, so entries must stay alive and
      // unchanged until the chooser returns.
      std::vector<std::string> entries = devices.ChoiceEntries();
      std::vector<const char*> texts;
      for (const auto& e : entries) texts.push_back(e.c_str());
      if (fn(context, texts.data(), static_cast<int>(texts.size()), &index) == kChooserCancel) {
        SetErrorText("The user clicked cancel in the selection dialog");
        return kFailed;
      }
    }
  }
  // A chooser that continues without a selection leaves -1, which becomes a null device and the
  // internal error below.
  device = index >= 0 ? devices.At(static_cast<std::size_t>(index)) : nullptr;
  if (!device) {
    SetErrorText("ptdevice_next() returned NULL for index %d of %d", index, static_cast<int>(devices.Count()));
    return kInternal;
  }
  return kOk;
}

}  // namespace arvil

namespace {

// Only the start is compared, so both "FORD" and "Ford Truck" match "Ford", and "GMC" matches
// "GM".
bool StartsWithNoCase(const std::string& s, const char* prefix) {
  std::size_t n = std::strlen(prefix);
  return s.size() >= n && strncasecmp(s.c_str(), prefix, n) == 0;
}

// The ECU type of the searched make on the detected protocol.
int ChooseEcuType() {
  // Ford and GM each allow two protocols; another one is an error and leaves ecuType as it was.
  // For example, a Ford on ISO15765_11_OBD becomes FORD_CAN, while a Ford on ISO15765_29_OBD is
  // refused.
  ArvilState& st = State();
  const std::string& make = st.search[1];
  // Read once from the atomic, so the comparisons and the error text speak of the same protocol.
  const int p = st.obdProtocol;
  if (StartsWithNoCase(make, "Ford")) {
    if (p == J1850PWM_OBD)
      st.ecuType = FORD_SCP;
    else if (p == ISO15765_11_OBD)
      st.ecuType = FORD_CAN;
    else {
      SetErrorText("Make is Ford, so %s (%d) is a bogus OBD protocol", ObdProtocolName(p), p);
      return kInternal;
    }
  } else if (StartsWithNoCase(make, "GM")) {
    if (p == J1850VPW_OBD)
      st.ecuType = GM_CLASS2;
    else if (p == ISO15765_11_OBD)
      st.ecuType = GM_GMLAN;
    else {
      SetErrorText("Make is GM, so %s (%d) is a bogus OBD protocol", ObdProtocolName(p), p);
      return kInternal;
    }
  } else {
    // Other makes, and an empty one, use generic OBD on whatever protocol was detected.
    st.ecuType = OBD_GENERIC;
  }
  return kOk;
}

}  // namespace

extern "C" {

// The context is stored as a bare pointer, so the host must keep its object alive until it sets
// another chooser.
TALMIK7_EXPORT void SetDeviceChooser(ArvilDeviceChooser chooser, void* context) {
  talmik7::GuardExport([&] {
    std::lock_guard g(TheChooser().lock);
    TheChooser().fn = chooser;
    TheChooser().context = context;
  });
}

// Needs no open device, since its path is meant for Initialize, which opens one.
TALMIK7_EXPORT int PrepareVehicleDatabase(char* path, int size) {
  return Guarded([&] {
    ResetError("PrepareVehicleDatabase");
    if (!path) return NullArgument("Parameter path was NULL");
    std::string built;
    if (int rc = PrepareVehicleDb(built)) return rc;
    // The terminator needs a byte too: a path of 20 characters needs a size of 21. Unlike the
    // vehicle texts, a path is refused rather than cut, because a shortened path would name
    // another file.
    if (size <= 0 || built.size() >= static_cast<std::size_t>(size)) {
      SetErrorText("Buffer too small");
      return int(kBufferTooSmall);
    }
    CopyCut(path, built, size);
    return int(kOk);
  });
}

// Opens the database, picks a device, binds its driver, opens the device and asks for its version,
// in this order, as each device step needs the one before. A failure at the device undoes the
// driver binding before returning.
TALMIK7_EXPORT int Initialize(int /*reserved*/, const char* dbFile) {
  return Guarded([&] {
    ResetError("Initialize");
    if (!dbFile) return NullArgument("Parameter dbFile was NULL");
    ArvilState& st = State();
    if (::access(dbFile, R_OK) != 0) {
      SetErrorText("No read access for dbFile: '%s'", dbFile);
      return int(kDatabase);
    }
    if (st.db.Open(dbFile) != 0) return int(kDatabase);
    const PtDevice* device = nullptr;
    if (int rc = ChooseDevice(device)) return rc;
    if (BindDriver() != 0) {
      SetErrorText("Failed to load selected driver '%s'", device->Library ? device->Library : "");
      return int(kInternal);
    }
    char text[j2534::kTextSize] = "";
    std::uint32_t deviceId = 0;
    if (std::int32_t rc = pt::Open(device->Name, &deviceId)) {
      // The driver's error text has to be fetched before UnbindDriver, after which the driver can
      // no longer be asked.
      pt::GetLastError(text);
      UnbindDriver();
      st.connected = false;
      SetErrorText("PTOpen: %d - '%s'", static_cast<int>(rc), text);
      return int(kDeviceLost);
    }
    st.deviceId = deviceId;
    st.connected = true;
    char firmware[j2534::kTextSize] = "", driver[j2534::kTextSize] = "", api[j2534::kTextSize] = "";
    // The three version texts are not used further; the call shows that the opened device really
    // answers.
    if (std::int32_t rc = pt::ReadVersion(deviceId, firmware, driver, api)) {
      // Fetched before pt::Close, because a later driver call may replace the last error.
      pt::GetLastError(text);
      pt::Close(deviceId);
      st.connected = false;
      UnbindDriver();
      SetErrorText("ReadVersion: %d - '%s'", static_cast<int>(rc), text);
      return int(kDeviceLost);
    }
    // A new session starts with unrestricted vehicle lists.
    st.search = VehicleTexts{};
    return int(kOk);
  });
}

// Does not ask for a connected device, so a session whose device was lost can still be torn down.
TALMIK7_EXPORT int Destroy() {
  return Guarded([&] {
    ResetError("Destroy");
    ArvilState& st = State();
    // Acquisition stops first because its threads walk the channels that are destroyed next. The
    // device is closed while its driver is still bound.
    StopAcquisition(false);
    DestroyAllChannels();
    // Forgotten here but kept by Disconnect, so a reconnect within the session tries the known
    // protocol first and a new session does not.
    st.lastGoodProtocol = UNDETERMINDED_OBD;
    st.db.Close();
    if (DriverBound()) pt::Close(st.deviceId);
    UnbindDriver();
    // Drops the messages that the teardown steps may have left, since the result is kOk
    // regardless.
    ResetError("Destroy");
    return int(kOk);
  });
}

// Lists devices without opening one. With three devices and *num = 2 it fills two records, leaves
// *num at 2 and answers 17; the total is not reported.
TALMIK7_EXPORT int GetInterfaces(DeviceInfo* ptDevice, int* num) {
  return Guarded([&] {
    ResetError("GetInterfaces");
    if (!ptDevice) return NullArgument("Parameter ptDevice is NULL");
    if (!num) return NullArgument("Parameter num is NULL");
    DeviceList& devices = Devices();
    devices.Discover();
    const int capacity = std::max(*num, 0);
    int n = 0;
    for (; n < capacity && static_cast<std::size_t>(n) < devices.Count(); ++n) {
      const PtDevice* d = devices.At(static_cast<std::size_t>(n));
      ptDevice[n] = DeviceInfo{d, d->Vendor, d->Product, d->Name};
    }
    *num = n;
    if (static_cast<std::size_t>(n) < devices.Count()) {
      SetErrorText("Buffer too small");
      return int(kBufferTooSmall);
    }
    return int(kOk);
  });
}

// Sets the ECU type, halts periodic packets and loads the chosen vehicle's parameters. An ecuType
// of 0 asks for detection, so FORD_CAN, whose value is also 0, is reached only that way.
TALMIK7_EXPORT int Connect(int ecuType) {
  return Guarded([&] {
    if (!DeviceReady("Connect")) return int(kDeviceLost);
    ArvilState& st = State();
    // A non-zero type is taken as given, without detection or EnhancedConnectSetup. A value
    // outside the known types is caught by HaltDpids.
    if (ecuType != 0) {
      st.ecuType = ecuType;
    } else {
      if (int rc = DetectObdProtocol()) {
        char dropped[j2534::kTextSize];
        pt::GetLastError(dropped);
        return rc;
      }
      if (int rc = ChooseEcuType()) return rc;
      // Has to follow both calls above: it uses the channel for its filters and the ECU type to
      // choose them.
      if (int rc = EnhancedConnectSetup()) return rc;
    }
    if (int rc = HaltDpids()) {
      SetErrorText("Failed to halt DPIDs during connect");
      return rc;
    }
    // The list is loaded into a local first, so the lock is held only for the exchange and not
    // during the database work.
    ParamList loaded;
    int rc = st.db.LoadParameterList(st.chosen, loaded);
    // A failed load that still gave parameters replaces the list; one that gave none keeps the old
    // list.
    if (rc == 0 || !loaded.empty()) {
      std::lock_guard g(st.lock);
      st.params = std::move(loaded);
    }
    // The failed detection attempts before the one that answered leave no message.
    if (rc == 0) ResetError("Connect");
    return rc;
  });
}

// Ends the vehicle connection but leaves the device open and the driver bound, so Connect can
// follow without Initialize.
TALMIK7_EXPORT int Disconnect() {
  return Guarded([&] {
    ResetError("Disconnect");
    ArvilState& st = State();
    StopAcquisition(false);
    // Channels are created from parameters, so they go before the parameter list is cleared.
    DestroyAllChannels();
    {
      std::lock_guard g(st.lock);
      st.params.clear();
    }
    // Both tests matter: there is nothing to call without a driver, and channel 0 stands for no
    // channel.
    if (DriverBound() && st.channelId) {
      pt::Ioctl(st.channelId, j2534::CLEAR_RX_BUFFER, nullptr, nullptr);
      pt::Ioctl(st.channelId, j2534::CLEAR_TX_BUFFER, nullptr, nullptr);
      pt::Disconnect(st.channelId);
    }
    st.channelId = 0;
    ResetError("Disconnect");
    return int(kOk);
  });
}

// The field numbers 0 to 4 follow the order year, make, model, type, subtype, the same order in
// which SetTexts fills VehicleTexts.
TALMIK7_EXPORT int GetYear(char* v, int* size) { return GetField("GetYear", 0, v, size, "year was NULL"); }
TALMIK7_EXPORT int GetMake(char* v, int* size) { return GetField("GetMake", 1, v, size, "make was NULL"); }
TALMIK7_EXPORT int GetModel(char* v, int* size) { return GetField("GetModel", 2, v, size, "model was NULL"); }
TALMIK7_EXPORT int GetType(char* v, int* size) { return GetField("GetType", 3, v, size, "type was NULL"); }
TALMIK7_EXPORT int GetSubtype(char* v, int* size) { return GetField("GetSubtype", 4, v, size, "subtype was NULL"); }

TALMIK7_EXPORT int SetVehicleSearch(const char* year, const char* make, const char* model, const char* type,
                                    const char* subtype) {
  return SetTexts("SetVehicleSearch", false, year, make, model, type, subtype);
}

// Sets the search as well, because ChooseEcuType takes the make from there during Connect.
TALMIK7_EXPORT int SetVehicle(const char* year, const char* make, const char* model, const char* type,
                              const char* subtype) {
  return SetTexts("SetVehicle", true, year, make, model, type, subtype);
}

// The years are copied into the caller's array, so they have no lifetime limit, unlike the texts
// of GetMakes and its siblings.
TALMIK7_EXPORT int GetYears(int* years, int* count) {
  return Guarded([&] {
    if (!DeviceReady("GetYears")) return int(kDeviceLost);
    if (!count) return NullArgument("Parameter size was NULL");
    const int capacity = years ? std::max(*count, 0) : 0;
    std::vector<int> found;
    int rc = State().db.DistinctYears(State().search, capacity, found);
    for (std::size_t i = 0; i < found.size(); ++i) years[i] = found[i];
    *count = static_cast<int>(found.size());
    return rc;
  });
}

TALMIK7_EXPORT int GetMakes(char** list, int* count) { return GetTextList("GetMakes", 1, list, count); }
TALMIK7_EXPORT int GetModels(char** list, int* count) { return GetTextList("GetModels", 2, list, count); }
TALMIK7_EXPORT int GetTypes(char** list, int* count) { return GetTextList("GetTypes", 3, list, count); }
TALMIK7_EXPORT int GetSubtypes(char** list, int* count) { return GetTextList("GetSubtypes", 4, list, count); }

// With 50 parameters and *count = 20 it fills 20 records and answers 17. A null list gives a count
// of 0 and also 17, unless there are no parameters at all.
TALMIK7_EXPORT int GetParameters(ParameterInfo* list, int* count) {
  return Guarded([&] {
    if (!DeviceReady("GetParameters")) return int(kDeviceLost);
    if (!count) return NullArgument("Parameter size was NULL");
    const int capacity = list ? std::max(*count, 0) : 0;
    ArvilState& st = State();
    // Held for the whole copy, so the list cannot be replaced or cleared while its nodes are read.
    std::lock_guard g(st.lock);
    int n = 0;
    for (; n < capacity && static_cast<std::size_t>(n) < st.params.size(); ++n) {
      const ParamNode& p = *st.params[static_cast<std::size_t>(n)];
      list[n] = ParameterInfo{p.ParameterID, p.UnitID, static_cast<std::uint8_t>(p.ParamType != PARAM_OBD), p.acronym,
                              p.name};
    }
    *count = n;
    if (static_cast<std::size_t>(n) < st.params.size()) {
      SetErrorText("Size was %d. There are more parameters.", capacity);
      return int(kBufferTooSmall);
    }
    return int(kOk);
  });
}

TALMIK7_EXPORT int CreateChannel(int* chanId, int paramId, int /*reserved*/, unsigned depth) {
  return Guarded([&] {
    if (!DeviceReady("CreateChannel")) return int(kDeviceLost);
    if (!chanId) return NullArgument("Parameter ChannelID was NULL");
    return CreateChannelFor(chanId, paramId, depth);
  });
}

// Skips the device check, so a channel can be removed after the device was lost.
TALMIK7_EXPORT int DestroyChannel(int chanId) {
  return Guarded([&] { return DestroyChannelById(chanId); });
}

TALMIK7_EXPORT int StartAcq() {
  return Guarded([&] {
    if (!DeviceReady("StartAcq")) return int(kDeviceLost);
    int rc = StartAcquisition();
    // Clears any text left on the way to a successful start.
    if (rc == kOk) ResetError("StartAcq");
    return rc;
  });
}

TALMIK7_EXPORT int StopAcq() {
  return Guarded([&] {
    ResetError("StopAcq");
    int rc = StopAcquisition(true);
    if (rc == kOk) ResetError("StopAcq");
    return rc;
  });
}

TALMIK7_EXPORT int ReadScalar(int chanId, ChannelSample* sample) {
  return Guarded([&] {
    if (!DeviceReady("ReadScalar")) return int(kDeviceLost);
    if (!sample) return NullArgument("Parameter sample was NULL");
    return ReadNewest(chanId, *sample);
  });
}

TALMIK7_EXPORT int ReadVector(int chanId, ChannelSample* samples, unsigned* count) {
  return Guarded([&] {
    if (!DeviceReady("ReadVector")) return int(kDeviceLost);
    if (!count) return NullArgument("Parameter count was NULL");
    // Without an array there is no room, so ReadPending is told 0.
    if (!samples) *count = 0;
    return ReadPending(chanId, samples, *count);
  });
}

// Asks the device itself, by its device id rather than the vehicle channel, so it works before
// Connect.
TALMIK7_EXPORT int GetTimestamp(std::uint32_t* timestamp) {
  return Guarded([&] {
    if (!DeviceReady("GetTimestamp")) return int(kDeviceLost);
    if (!timestamp) return NullArgument("Parameter timestamp was NULL");
    std::int32_t rc = pt::Ioctl(State().deviceId, j2534::READ_TIMESTAMP, nullptr, timestamp);
    if (rc == j2534::ERR_DEVICE_NOT_CONNECTED) {
      State().connected = false;
      SetErrorText("The Linqor is now disconnected");
      return int(kDeviceLost);
    }
    if (rc) {
      SetErrorText("PassThruIoctl returned %d", static_cast<int>(rc));
      return int(kInternal);
    }
    return int(kOk);
  });
}

TALMIK7_EXPORT int ReadCodes(std::uint16_t* codes, std::uint8_t* count) {
  return Guarded([&] {
    if (!DeviceReady("ReadCodes")) return int(kDeviceLost);
    if (!count) return NullArgument("Parameter numcodes was NULL");
    // One snapshot of the type decides the branch and appears in the error text.
    const int type = State().ecuType;
    if (type == OBD_GENERIC) return ReadCodesGeneric(codes, count);
    // Covers FORD_CAN (0) to GM_CLASS2 (3); OBD_GENERIC (4) has been handled above.
    if (type >= FORD_CAN && type < OBD_GENERIC) return ReadCodesEnhanced(codes, count);
    SetErrorText("Bad ecutype %s (%d)", EcuTypeName(type), type);
    return int(kInternal);
  });
}

// Uses the generic request for every ECU type, including those whose codes are read the enhanced
// way.
TALMIK7_EXPORT int ClearCodes() {
  return Guarded([&] {
    if (!DeviceReady("ClearCodes")) return int(kDeviceLost);
    return ClearCodesGeneric();
  });
}

// Only the low 16 bits of the code are looked up, so 0x10420 finds the description of 0x0420. A
// description too long for the buffer is cut and still answers kOk.
TALMIK7_EXPORT int CodeDesc(unsigned code, char* text, unsigned size) {
  return Guarded([&] {
    if (!DeviceReady("CodeDesc")) return int(kDeviceLost);
    if (!text) return NullArgument("Parameter text was NULL");
    // Only the low 16 bits of the size count, so a size of 0x10000 gives no room and is refused.
    const unsigned room = size & 0xFFFF;
    if (room == 0) {
      SetErrorText("Buffer too small");
      return int(kBufferTooSmall);
    }
    std::string description;
    if (int rc = State().db.CodeDescription(static_cast<std::uint16_t>(code & 0xFFFF), description)) return rc;
    CopyCut(text, description, static_cast<int>(room));
    return int(kOk);
  });
}

// The buffer carries no size. ReadVinClass2 writes 17 characters and a terminator, so the caller
// must provide at least 18 bytes.
TALMIK7_EXPORT int ReadVIN(char* vin) {
  return Guarded([&] {
    if (!DeviceReady("ReadVIN")) return int(kDeviceLost);
    if (!vin) return NullArgument("Parameter numcodes was NULL");
    const int type = State().ecuType;
    if (type < FORD_CAN || type > OBD_GENERIC) {
      SetErrorText("Bad ecutype %s (%d)", EcuTypeName(type), type);
      return int(kInternal);
    }
    if (type == GM_CLASS2) return ReadVinClass2(vin);
    return ReadVinGeneric(vin);
  });
}

// Needs no device opened by Initialize, hence the plain reset instead of DeviceReady.
TALMIK7_EXPORT int UploadFirmware(int /*reserved*/, const char* file) {
  return Guarded([&] {
    ResetError("UploadFirmware");
    if (!file) return NullArgument("Parameter szDownloadFileName was NULL");
    return UploadFirmwareFile(file);
  });
}

// Does not reset the error store as other exports do, since that would erase the very text being
// asked for.
TALMIK7_EXPORT int GetArvilErr(char* text, int size) {
  talmik7::GuardExport([&] { CopyErrorText(text, size); });
  return kOk;
}

}  // extern "C"
