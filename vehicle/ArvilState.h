// The library-wide state of the vehicle library: one interface device, one
// vehicle connection, one parameter list and one set of channels at a time.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "vehicle/ArvilApi.h"
#include "vehicle/VehicleDb.h"

namespace arvil {

struct ArvilState {
  // Set when the interface device was opened, cleared when opening fails or
  // a driver call reports the device lost.
  std::atomic<bool> connected{false};
  std::uint32_t deviceId = 0;
  std::uint32_t channelId = 0;
  std::atomic<int> obdProtocol{UNDETERMINDED_OBD};
  // The protocol the vehicle last answered on in this session: detection
  // tries it first (a reconnect at every run reset then costs one attempt).
  std::atomic<int> lastGoodProtocol{UNDETERMINDED_OBD};
  std::atomic<int> ecuType{OBD_GENERIC};

  VehicleTexts search;  // narrows the vehicle lists
  VehicleTexts chosen;  // the vehicle whose parameters Connect loads

  VehicleDb db;

  // Guards the parameter list, the channels and their rings, the request
  // groups and the response matchers, which the acquisition threads walk.
  std::mutex lock;
  ParamList params;
};

ArvilState& State();

// The text of a lost device; the exports that need the device answer 7 with it.
constexpr const char* kLostText = "Connection to Linqor was lost. Please disconnect and restart the Arvil session.";

struct PtDevice;
// Discovers the interface devices and takes one: the only one, or the one the
// host's chooser picks. 0, or 22 (none; no selection) or 6 (cancelled).
int ChooseDevice(const PtDevice*& device);

// Marks the device lost when a driver call answered ERR_DEVICE_NOT_CONNECTED.
void NoteDriverResult(std::int32_t j2534Code);

}  // namespace arvil
