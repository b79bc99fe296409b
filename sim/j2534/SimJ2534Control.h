// The control functions of the simulated pass-thru driver (libobd2obrix.so
// built from sim/j2534): beside the standard driver functions it exports
// these, so that a test, or an operator trying the vehicle features without a
// car, can choose the simulated vehicle, look at every message the library
// wrote and make the device fail.
//
// The vehicle comes from a configuration text: the file named by
// $OBD2OBRIX_SIM_CONFIG when set, else a built-in vehicle, until
// SimJ2534_Configure replaces it. One line per item, '#' starts a comment:
//
//   device <name> <address> <number>    an interface device the enumeration gives
//   vehicle <CAN11|CAN29|J1850VPW|J1850PWM|ISO9141|ISO14230|none>
//   ecu <address> [latency <ms>] [gap <ms>]
//                                        an ECU: CAN 11-bit answer id low byte (E8..EF),
//                                        CAN 29-bit source byte, serial source byte; its
//                                        answers come latency ms after the request and
//                                        gap ms apart
//   answer <request> = <answer> [| <answer> ...]
//                                        the ECU's answer messages to a request (bytes in
//                                        hexadecimal from the service byte on)
//   signal <pid> <offset> <amplitude> <period ms> <bytes>
//                                        mode $01 PID whose raw value follows a sine of
//                                        the device clock: raw = offset + amplitude *
//                                        sin(2 pi t / period), big-endian in <bytes> bytes
//   fault <open|version|write|fast_init|five_baud>   that call fails
//   fault lost_after <n>                the device is lost after n more calls
//
// The capture lists one line per call that reaches the vehicle side, for
// example "write 6 0x40 : 00 00 07 DF 01 00" or "ioctl CLEAR_RX_BUFFER".
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// Replaces the configuration (and clears the capture and all device state).
// 0 on success, else the number of the first line that could not be read.
int SimJ2534_Configure(const char* text);
// Puts another vehicle behind the open device (its "vehicle", "ecu",
// "answer" and "signal" lines; the rest is not looked at), as an operator
// plugs a car in: the device, its channels and the capture stay. 0, or the
// number of the first line that could not be read.
int SimJ2534_PlugVehicle(const char* text);
// The capture as text, one line each, into buffer (cut to size - 1 and
// terminated); returns the capture's full length.
std::size_t SimJ2534_Capture(char* buffer, std::size_t size);
void SimJ2534_ClearCapture();
// Makes the device lost (every call answers ERR_DEVICE_NOT_CONNECTED) or
// back (which also ends a configured loss).
void SimJ2534_SetDeviceLost(int lost);
// Sets the device clock so that it reads `micros` now (to force a wrap).
void SimJ2534_SetClock(std::uint32_t micros);
// Queues a message on the open protocol channel as if the vehicle sent it
// now, whatever the filters say. 0, or -1 when no channel is open.
int SimJ2534_Inject(std::uint32_t protocolId, std::uint32_t rxStatus, const std::uint8_t* data, std::uint32_t size,
                    std::uint32_t extraDataIndex);
// Arms a message to arrive right after the next write (so a clearing of the
// receive queue before the request does not remove it); the size and index
// are taken as given.
void SimJ2534_Arm(std::uint32_t protocolId, std::uint32_t rxStatus, const std::uint8_t* data, std::uint32_t size,
                  std::uint32_t extraDataIndex);
// Reads that return at once whatever their time-out (fuzzing drives time itself).
void SimJ2534_SetInstantReads(int instant);
// How often the periodic message `msgId` has been sent so far (0: none such).
std::uint32_t SimJ2534_PeriodicSent(std::uint32_t msgId);
// The raw value a signal PID has at device time `micros`; -1 when no ECU has it.
double SimJ2534_SignalRaw(std::uint8_t pid, std::uint32_t micros);
}
