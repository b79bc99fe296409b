// The simulated vehicle: which transport it answers on, its ECUs with their
// answers and signals, the devices the enumeration gives and the faults to
// play, read from the configuration text described in SimJ2534Control.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace simj2534 {

using Bytes = std::vector<std::uint8_t>;

// The transports a simulated vehicle can speak, as the library connects to them.
struct Transport {
  const char* name;
  std::uint32_t protocolId;
  std::uint32_t baud;
  std::uint32_t connectFlags;
  bool needsInit;        // ISO 9141 and ISO 14230 answer only after an initialisation
  std::uint8_t header0;  // first header byte of a serial answer (ISO 14230: format byte, length added)
};
extern const Transport kTransports[6];
struct Rule {
  Bytes request;
  std::vector<Bytes> answers;
};
struct Signal {
  std::uint8_t pid = 0;
  double offset = 0, amplitude = 0, periodMs = 1000;
  int bytes = 1;
};
struct Ecu {
  std::uint8_t address = 0;
  std::uint32_t latencyMs = 5;
  std::uint32_t gapMs = 1;
  std::vector<Rule> rules;
  std::vector<Signal> signals;
};
struct Device {
  std::string name, address;
  std::uint32_t number = 0;
};

struct VehicleConfig {
  std::vector<Device> devices;
  const Transport* vehicle = nullptr;
  std::vector<Ecu> ecus;
  bool failOpen = false, failVersion = false, failWrite = false, failFastInit = false, failFiveBaud = false;
  long lostAfter = -1;  // calls left before the device is lost; -1: never
};

// The vehicle an operator gets when no file is named.
extern const char* const kBuiltInVehicle;

// Reads a configuration; 0, or the number of the first line that is wrong.
int Parse(const std::string& text, VehicleConfig& out);

// The raw value of a signal at device time `micros` (its low 32 bits count).
double SignalRaw(const Signal& g, std::uint64_t micros);
// The answers of one ECU to one request payload (service byte on).
std::vector<Bytes> AnswersOf(const Ecu& e, const Bytes& payload, std::uint64_t dueMicros);

}  // namespace simj2534
