// The generic OBD-II layer: which of the six transports the vehicle speaks,
// and per transport the same small set of services (a mode $01 PID read, the
// ECUs that answer a PID, a request sent without waiting, the stored trouble
// codes, clearing them, the VIN). The six transports differ only in the
// values of one descriptor table.
#pragma once

#include <cstdint>

namespace arvil {

constexpr int kMaxResponders = 8;  // ECUs a responder list and a request group hold

const char* ObdProtocolName();  // of the current protocol; "*unknown*" outside the table
const char* EcuTypeName();      // of the current ECU type
const char* ObdProtocolName(int protocol);
const char* EcuTypeName(int ecuType);

// Tries the six transports in order; the first that answers stays open.
// 0, or 6 with the ignition text when none answered.
int DetectObdProtocol();

// The services of the current protocol's family (22 with "Bad obdprotocol"
// when no protocol is current).
int ReadPid(std::uint8_t pid, std::uint32_t& value);
int CheckPid(std::uint8_t pid, std::uint32_t* count, std::uint8_t* responders);
int SendPid(std::uint8_t pid);
int ReadCodesGeneric(std::uint16_t* codes, std::uint8_t* count);
int ClearCodesGeneric();
int ReadVinGeneric(char* vin);
// The J1850 PWM family's mode $22 read of identifier $0200 from the engine module.
int J1850PwmReadMode22(std::uint32_t& value);
// The serial reads of one family by protocol (the Ford SCP and GM Class 2
// trouble-code reads use the J1850 ones).
int ReadPidOf(int protocol, std::uint8_t pid, std::uint32_t& value);

// The pause the current protocol's bus needs between the end of the
// answers and the next request, in ms: the K-line's P3 minimum (55 ms,
// ISO 9141-2 and ISO 14230-4), 0 on CAN and J1850.
std::uint32_t RequestPauseMs();

// Reports a failed driver call: "PassThru error <name> (<code>) '<driver text>'", 6.
int J2534Failure(std::int32_t code);

}  // namespace arvil
