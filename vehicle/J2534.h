// The pass-thru interface (SAE J2534-1, version 04.04) as the vehicle library
// and the interface driver speak it: the message record, the result codes,
// protocol ids, ioctls, filter types and flags, and the driver's function
// types. Both sides of this interface are ours, so every 32-bit quantity of
// the standard is a 32-bit integer here on every platform.
#pragma once

#include <cstddef>
#include <cstdint>

namespace j2534 {

// One message: 4,152 bytes, the layout of the standard.
constexpr std::size_t kMaxData = 4128;
struct PASSTHRU_MSG {
  std::uint32_t ProtocolID;
  std::uint32_t RxStatus;
  std::uint32_t TxFlags;
  std::uint32_t Timestamp;  // microseconds on the device's clock; wraps at 2^32
  std::uint32_t DataSize;
  std::uint32_t ExtraDataIndex;
  std::uint8_t Data[kMaxData];
};
static_assert(sizeof(PASSTHRU_MSG) == 4152);

struct SCONFIG {
  std::uint32_t Parameter;
  std::uint32_t Value;
};
struct SCONFIG_LIST {
  std::uint32_t NumOfParams;
  SCONFIG* ConfigPtr;
};
struct SBYTE_ARRAY {
  std::uint32_t NumOfBytes;
  std::uint8_t* BytePtr;
};

// Protocol ids.
enum : std::uint32_t {
  J1850VPW = 1,
  J1850PWM = 2,
  ISO9141 = 3,
  ISO14230 = 4,
  CAN = 5,
  ISO15765 = 6,
};

// Result codes.
enum : std::int32_t {
  STATUS_NOERROR = 0,
  ERR_NOT_SUPPORTED = 1,
  ERR_INVALID_CHANNEL_ID = 2,
  ERR_INVALID_PROTOCOL_ID = 3,
  ERR_NULL_PARAMETER = 4,
  ERR_INVALID_IOCTL_VALUE = 5,
  ERR_INVALID_FLAGS = 6,
  ERR_FAILED = 7,
  ERR_DEVICE_NOT_CONNECTED = 8,
  ERR_TIMEOUT = 9,
  ERR_INVALID_MSG = 10,
  ERR_INVALID_TIME_INTERVAL = 11,
  ERR_EXCEEDED_LIMIT = 12,
  ERR_INVALID_MSG_ID = 13,
  ERR_DEVICE_IN_USE = 14,
  ERR_INVALID_IOCTL_ID = 15,
  ERR_BUFFER_EMPTY = 16,
  ERR_BUFFER_FULL = 17,
  ERR_BUFFER_OVERFLOW = 18,
  ERR_PIN_INVALID = 19,
  ERR_CHANNEL_IN_USE = 20,
  ERR_MSG_PROTOCOL_ID = 21,
  ERR_INVALID_FILTER_ID = 22,
  ERR_NO_FLOW_CONTROL = 23,
  ERR_NOT_UNIQUE = 24,
  ERR_INVALID_BAUDRATE = 25,
  ERR_INVALID_DEVICE_ID = 32,
};

// Ioctl ids.
enum : std::uint32_t {
  GET_CONFIG = 1,
  SET_CONFIG = 2,
  READ_VBATT = 3,
  FIVE_BAUD_INIT = 4,
  FAST_INIT = 5,
  CLEAR_TX_BUFFER = 7,
  CLEAR_RX_BUFFER = 8,
  CLEAR_PERIODIC_MSGS = 9,
  CLEAR_MSG_FILTERS = 10,
  CLEAR_FUNCT_MSG_LOOKUP_TABLE = 11,
  ADD_TO_FUNCT_MSG_LOOKUP_TABLE = 12,
  DELETE_FROM_FUNCT_MSG_LOOKUP_TABLE = 13,
  // The interface maker's addition: the device's current time stamp (a
  // 32-bit count of microseconds on the clock of the message time stamps),
  // asked on the device id.
  READ_TIMESTAMP = 0x10100,
};

// Configuration parameters.
enum : std::uint32_t {
  DATA_RATE = 1,
  LOOPBACK = 3,
  NODE_ADDRESS = 4,
  CAN_MIXED_FORMAT = 0x8000,  // SAE J2534-2
};

// Filter types.
enum : std::uint32_t { PASS_FILTER = 1, BLOCK_FILTER = 2, FLOW_CONTROL_FILTER = 3 };

// Transmit and connect flags.
enum : std::uint32_t { ISO15765_FRAME_PAD = 0x40, CAN_29BIT_ID = 0x100 };

// Receive status bits that mark a message not sent by the vehicle: transmit
// echo, start-of-message indication, break, transmit indication.
enum : std::uint32_t { TX_MSG_TYPE = 0x1, START_OF_MESSAGE = 0x2, RX_BREAK = 0x4, TX_INDICATION = 0x8 };
constexpr std::uint32_t kNotFromVehicleMask = 0xF;

// The driver's functions.
using PassThruOpenFn = std::int32_t (*)(const void* name, std::uint32_t* deviceId);
using PassThruCloseFn = std::int32_t (*)(std::uint32_t deviceId);
using PassThruConnectFn = std::int32_t (*)(std::uint32_t deviceId, std::uint32_t protocolId, std::uint32_t flags,
                                           std::uint32_t baudRate, std::uint32_t* channelId);
using PassThruDisconnectFn = std::int32_t (*)(std::uint32_t channelId);
using PassThruReadMsgsFn = std::int32_t (*)(std::uint32_t channelId, PASSTHRU_MSG* msgs, std::uint32_t* numMsgs,
                                            std::uint32_t timeoutMs);
using PassThruWriteMsgsFn = std::int32_t (*)(std::uint32_t channelId, const PASSTHRU_MSG* msgs, std::uint32_t* numMsgs,
                                             std::uint32_t timeoutMs);
using PassThruStartPeriodicMsgFn = std::int32_t (*)(std::uint32_t channelId, const PASSTHRU_MSG* msg,
                                                    std::uint32_t* msgId, std::uint32_t intervalMs);
using PassThruStopPeriodicMsgFn = std::int32_t (*)(std::uint32_t channelId, std::uint32_t msgId);
using PassThruStartMsgFilterFn = std::int32_t (*)(std::uint32_t channelId, std::uint32_t filterType,
                                                  const PASSTHRU_MSG* mask, const PASSTHRU_MSG* pattern,
                                                  const PASSTHRU_MSG* flowControl, std::uint32_t* filterId);
using PassThruStopMsgFilterFn = std::int32_t (*)(std::uint32_t channelId, std::uint32_t filterId);
using PassThruSetProgrammingVoltageFn = std::int32_t (*)(std::uint32_t deviceId, std::uint32_t pin,
                                                         std::uint32_t voltage);
// Three texts of 80 characters: firmware, driver and interface versions.
using PassThruReadVersionFn = std::int32_t (*)(std::uint32_t deviceId, char* firmware, char* driver, char* api);
// An 80-character text.
using PassThruGetLastErrorFn = std::int32_t (*)(char* description);
using PassThruIoctlFn = std::int32_t (*)(std::uint32_t id, std::uint32_t ioctlId, void* input, void* output);
// The interface maker's device enumeration: three null arguments restart it;
// then each call gives the next device's name, number and network address
// (texts owned by the driver), and a null name at the end.
using PassThruGetNextLinqorFn = std::int32_t (*)(char** name, std::uint32_t* number, char** address);
// The maker's other extensions, bound but not called.
using PassThruExtensionFn = std::int32_t (*)();

constexpr std::size_t kTextSize = 80;  // version and error texts, with the terminator

}  // namespace j2534
