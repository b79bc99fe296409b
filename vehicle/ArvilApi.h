// The interface of libArvil.so, the vehicle datalogging library: the records
// that cross it, its result codes and its exported functions. The acquisition
// library binds the functions by name at run time; the declarations below
// give their exact types.
#pragma once

#include <cstdint>

#include "Export.h"
#include "Versioninfo.h"

namespace arvil {

// Result codes of every export.
enum Result : int {
  kOk = 0,
  kNotSupported = 1,     // the parameter is not supported, or no ECU answered for it
  kBadChannel = 2,       // no channel with that id
  kNullArgument = 3,     // a required pointer argument is null
  kFailed = 6,           // cancelled, no answer from the vehicle, a failed exchange or upload
  kDeviceLost = 7,       // the interface device is not open or was lost
  kEcuTimeout = 8,       // an ECU did not answer in time
  kNoData = 15,          // no unread sample in the channel
  kBufferTooSmall = 17,  // the caller's buffer is too small
  kInternal = 22,        // allocation, no device, driver not loadable, unserved type or protocol
  kDatabase = 23,        // database failure
};

// The OBD-II transport of the connected vehicle.
enum ObdProtocol : int {
  UNDETERMINDED_OBD = 0,
  ISO15765_11_OBD = 1,
  ISO15765_29_OBD = 2,
  J1850PWM_OBD = 3,
  J1850VPW_OBD = 4,
  ISO9141_OBD = 5,
  ISO14230_OBD = 6,
};

// The kind of engine controller the vehicle's make and transport give.
enum EcuType : int {
  FORD_CAN = 0,
  FORD_SCP = 1,
  GM_GMLAN = 2,
  GM_CLASS2 = 3,
  OBD_GENERIC = 4,
};

}  // namespace arvil

extern "C" {

// One parameter of the loaded list (GetParameters). The texts belong to the
// library and stay valid until the list is loaded again or freed.
struct ParameterInfo {
  std::int32_t ParameterID;  // also the id of a channel created for it
  std::int32_t UnitID;
  std::uint8_t Enhanced;    // 0 generic OBD parameter, 1 maker-enhanced
  const char* Acronym;      // at most 19 characters
  const char* Description;  // at most 199 characters
};

// One sample of a channel (ReadScalar, ReadVector).
struct ChannelSample {
  std::uint32_t Timestamp;  // the interface device's clock in microseconds; wraps at 2^32
  double Value;
};

// One discovered interface device (GetInterfaces). The pointers stay valid
// until the next discovery.
struct DeviceInfo {
  const void* entry;  // the library's device record; its first member is the driver-file text
  const char* Vendor;
  const char* Product;
  const char* Name;
};

// The host's device choice, asked when more than one interface device is
// found: `entries` are the list texts in discovery order, entry 0 selected.
// The chooser stores the chosen index in `selected` (-1 for none) and answers
// 1 (Continue) or 2 (Cancel).
using ArvilDeviceChooser = int (*)(void* context, const char* const* entries, int count, int* selected);

// The version of this interface (not of the build): the acquisition library
// accepts 1.0 with any release and build number.
TALMIK7_EXPORT const talmik7::TVersionRecord* ArvilVersion();
TALMIK7_EXPORT int Initialize(int reserved, const char* dbFile);
TALMIK7_EXPORT int Destroy();
TALMIK7_EXPORT int GetInterfaces(DeviceInfo* ptDevice, int* num);
TALMIK7_EXPORT int Connect(int ecuType);
TALMIK7_EXPORT int Disconnect();
TALMIK7_EXPORT int GetYear(char* year, int* size);
TALMIK7_EXPORT int GetMake(char* make, int* size);
TALMIK7_EXPORT int GetModel(char* model, int* size);
TALMIK7_EXPORT int GetType(char* type, int* size);
TALMIK7_EXPORT int GetSubtype(char* subtype, int* size);
TALMIK7_EXPORT int SetVehicleSearch(const char* year, const char* make, const char* model, const char* type,
                                    const char* subtype);
TALMIK7_EXPORT int SetVehicle(const char* year, const char* make, const char* model, const char* type,
                              const char* subtype);
TALMIK7_EXPORT int GetYears(int* years, int* count);
// The texts stay valid until the next call of the same function.
TALMIK7_EXPORT int GetMakes(char** makes, int* count);
TALMIK7_EXPORT int GetModels(char** models, int* count);
TALMIK7_EXPORT int GetTypes(char** types, int* count);
TALMIK7_EXPORT int GetSubtypes(char** subtypes, int* count);
TALMIK7_EXPORT int GetParameters(ParameterInfo* list, int* count);
TALMIK7_EXPORT int CreateChannel(int* chanId, int paramId, int reserved, unsigned depth);
TALMIK7_EXPORT int DestroyChannel(int chanId);
TALMIK7_EXPORT int StartAcq();
TALMIK7_EXPORT int StopAcq();
TALMIK7_EXPORT int ReadScalar(int chanId, ChannelSample* sample);
TALMIK7_EXPORT int ReadVector(int chanId, ChannelSample* samples, unsigned* count);
TALMIK7_EXPORT int GetTimestamp(std::uint32_t* timestamp);
TALMIK7_EXPORT int ReadCodes(std::uint16_t* codes, std::uint8_t* count);
TALMIK7_EXPORT int ClearCodes();
TALMIK7_EXPORT int CodeDesc(unsigned code, char* text, unsigned size);
TALMIK7_EXPORT int ReadVIN(char* vin);
TALMIK7_EXPORT int UploadFirmware(int reserved, const char* file);
TALMIK7_EXPORT int GetArvilErr(char* text, int size);
// Makes sure the vehicle database exists in the user's data folder (built
// from the SQL source beside the program on first use) and gives its path for
// Initialize. 0, 17 when the buffer is too small, 23 when it cannot be built.
TALMIK7_EXPORT int PrepareVehicleDatabase(char* path, int size);
// Sets the host's device choice (none: the first device is taken).
TALMIK7_EXPORT void SetDeviceChooser(ArvilDeviceChooser chooser, void* context);
}
