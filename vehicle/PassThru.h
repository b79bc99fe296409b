// The interface device's pass-thru driver: binding it by its fixed file name
// from the program's folder, one wrapper per driver call (one mutex for all,
// the driver bound again on demand), the discovery of interface devices and
// the names of the driver's result codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vehicle/J2534.h"

namespace arvil {

// "obd2obrix.dll" of the interface maker, as a library of this platform.
constexpr const char* kDriverFileName = "libobd2obrix.so";
constexpr std::size_t kDeviceTextSize = 50;  // device record texts, with the terminator

// One discovered interface device. `Library` comes first: the host sees the
// record through DeviceInfo::entry as a pointer to it.
struct PtDevice {
  const char* Library = nullptr;  // the driver file of the device; none for enumerated devices
  char Vendor[kDeviceTextSize] = "";
  char Product[kDeviceTextSize] = "";
  char Name[kDeviceTextSize] = "";
  char Address[kDeviceTextSize] = "";
  std::uint32_t Number = 0;
};

// The J2534 name of a result code ("ERR_TIMEOUT"; "?retval?", "?J2534-1?",
// "?J2534-2?" for codes the standard does not name).
const char* CodeName(std::int32_t code);

// The full path the driver is loaded from: the program's folder, never a
// search path.
std::string DriverPath();

// Binding: 0, or 1 when the driver cannot be loaded or lacks one of the
// fourteen standard functions.
int BindDriver();
void UnbindDriver();
bool DriverBound();

// The wrappers. Each binds the driver first when it is not bound (7,
// ERR_FAILED, when that fails or the driver lacks the function), holds the
// driver mutex for the call and returns the driver's result unchanged.
namespace pt {
std::int32_t Open(const char* name, std::uint32_t* deviceId);
std::int32_t Close(std::uint32_t deviceId);
std::int32_t Connect(std::uint32_t deviceId, std::uint32_t protocolId, std::uint32_t flags, std::uint32_t baud,
                     std::uint32_t* channelId);
std::int32_t Disconnect(std::uint32_t channelId);
std::int32_t ReadMsgs(std::uint32_t channelId, j2534::PASSTHRU_MSG* msgs, std::uint32_t* numMsgs,
                      std::uint32_t timeoutMs);
std::int32_t WriteMsgs(std::uint32_t channelId, const j2534::PASSTHRU_MSG* msgs, std::uint32_t* numMsgs,
                       std::uint32_t timeoutMs);
std::int32_t StartPeriodicMsg(std::uint32_t channelId, const j2534::PASSTHRU_MSG* msg, std::uint32_t* msgId,
                              std::uint32_t intervalMs);
std::int32_t StartMsgFilter(std::uint32_t channelId, std::uint32_t type, const j2534::PASSTHRU_MSG* mask,
                            const j2534::PASSTHRU_MSG* pattern, const j2534::PASSTHRU_MSG* flowControl,
                            std::uint32_t* filterId);
std::int32_t StopMsgFilter(std::uint32_t channelId, std::uint32_t filterId);
std::int32_t ReadVersion(std::uint32_t deviceId, char* firmware, char* driver, char* api);
std::int32_t GetLastError(char* description);
std::int32_t Ioctl(std::uint32_t id, std::uint32_t ioctlId, void* input, void* output);
std::int32_t GetNextLinqor(char** name, std::uint32_t* number, char** address);
}  // namespace pt

// The devices of the last discovery, in discovery order.
class DeviceList {
 public:
  // Discovers anew (the old records go): 0.
  int Discover();
  std::size_t Count() const { return devices_.size(); }
  // The record at `index`, or none.
  const PtDevice* At(std::size_t index) const;
  // The device choice list's texts: "<Product> <Name>" cut to 34 characters.
  std::vector<std::string> ChoiceEntries() const;

 private:
  std::vector<std::unique_ptr<PtDevice>> devices_;
};

DeviceList& Devices();

}  // namespace arvil
