// What the acquisition library keeps between its exports: the one dyno
// object, the connection, the module positions the hardware check found,
// the dyno configuration records, the positions of the measures and
// controls of the current run configuration, the options read from the
// registry and the brake output scaling.
//
// All of it is touched from the caller's GUI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "CryptData.h"
#include "dyno/Cpu.h"
#include "dyno/PullPower.h"

namespace talmik7 {

namespace platform {
class Registry;
}

class Dive;

// A module of the RPM or torque list, with the positions of its control
// and measure in the run configuration (-1 while it has none).
struct ModuleEntry {
  std::uint16_t slot = 0;
  std::int32_t control = -1;
  std::int32_t measure = -1;
  std::uint16_t kind = 0;  // measure kind: 2 RPM; control kind 4 Trq, 5 HrTrq
};

// One torque cell's calibration, as kept in the registry.
struct TorqueCalibration {
  static constexpr std::uint16_t kMaxCoefs = 16;
  std::uint16_t state = 0;
  double mass = 0.0;
  std::uint16_t coefCount = 0;
  std::array<double, kMaxCoefs> coefs{};
  // A cell is used in a run when it has coefficients the record can hold.
  bool Calibrated() const { return coefCount > 0 && coefCount <= kMaxCoefs; }
};

// How a brake percentage becomes a DAC count and back.
struct BrakeScaling {
  double percentPerCount = -1.0 / 40.2;
  double countsPerPercent = -40.2;
  double percentOffset = 100.0;
  double dacOffset = 4020.0;
  bool cosineLaw = true;
  int holdOff = 0;
};

// Options of the run preparation (the in-memory defaults until read).
struct RunOptions {
  static constexpr float kSpeedDifferential = 29.4f;
  static constexpr std::int32_t kSpeedDifferentialStored = 29;
  bool speedDiffWarning = true;
  float speedDifferential = kSpeedDifferential;
  std::int32_t airFuelType = 1;
  double minAirFuel = 10.0;
  double maxAirFuel = 18.0;
  double stoic = 14.7;
};

// Options of the brake logic, read when the library is first used.
struct BrakeOptions {
  static constexpr float kBrakingThreshold = 29.4f;
  static constexpr std::int32_t kBrakingThresholdStored = 29;
  bool advancedBraking = false;
  float brakingThreshold = kBrakingThreshold;
  std::int32_t integralCount = 4;
  std::int32_t sampleButtonHoldMs = 2000;
  std::int32_t pidType = 0;
  std::int32_t ibLimit = 25;
};

// The live update's memory between calls: the buttons, the brake requests,
// the brake temperature state and the load-control loop.
struct LiveState {
  // Brake temperature states.
  static constexpr std::int32_t kTempNormal = 0;
  static constexpr std::int32_t kTempWarm = 2;
  static constexpr std::int32_t kTempOver = 3;
  static constexpr std::size_t kGearRing = 5;

  std::uint32_t samplePressTime = 0;  // tick count of the latched press, 0 none
  bool brakeRequestMemory = false;
  bool eBrakeMemory = false;
  bool brakeHold = false;
  bool overRedline = false;
  bool overRedlineProtection = false;
  std::int32_t temperatureState = kTempNormal;

  double dacValue = 4020.0;     // last DAC count of SetBrakeOutput; starts released
  double lagModel = 0.0;        // output the brake is modelled to have reached
  double currentPercent = 0.0;  // shown on "% Braking"
  double kp = 0.0, ki = 0.0, kd = 0.0;
  double setPoint = 0.0, measured = 0.0, previousMeasured = 0.0;
  double e1 = 0.0, e2 = 0.0, e3 = 0.0;  // newest first
  std::vector<float> integralWindow;    // empty: none
  std::size_t writePosition = 0;
  double integral = 0.0;
  std::int16_t holdOff = 0;
  std::int32_t setPointPosition = -1;  // position of the set-point channel at the last update
  std::array<float, kGearRing> gearRing{};
  std::size_t gearPosition = 0;
  live::PullMeter pull;  // the summed power and torque of the drums
};

inline constexpr std::size_t kMaxListedModules = 4;
inline constexpr std::size_t kAnalogInputs = 4;

struct KavrinState {
  // ---- the connection ----
  std::unique_ptr<Dive> dive;
  // The time-outs the dyno's link is opened with by the hardware check.
  StreamLink::Timing linkTiming = Cpu::kBoxTiming;
  std::uint8_t connected = 0;
  std::int32_t settleCountdown = 0;

  // ---- modules found by the hardware check (slots, -1 none) ----
  std::int32_t weatherModule = -1;
  std::int32_t drumModule = -1;
  std::int32_t afrModule = -1;
  std::int32_t auxModule = -1;
  std::vector<ModuleEntry> rpmList;     // at most kMaxListedModules
  std::vector<ModuleEntry> torqueList;  // at most kMaxListedModules

  // ---- dyno configuration records ----
  ConfigRecordBytes config1{};  // "data7.cfg"
  ConfigRecordBytes config2{};  // "data7-2.cfg"
  bool config1Valid = false;
  bool config2Valid = false;

  // ---- positions in the run configuration (-1 none) ----
  std::int32_t humidityMeasure = -1;
  std::int32_t airTempMeasure = -1;
  std::int32_t pressureMeasure = -1;
  std::array<std::int32_t, 2> drumMeasure = {-1, -1};
  std::int32_t afrMeasure = -1;
  std::int32_t firstAnalogMeasure = -1;
  std::int32_t brakeControl = -1;
  std::int32_t afrControl = -1;

  // ---- run preparation ----
  bool twoDrums = false;
  double tooColdThreshold = 1.0;
  std::int16_t brakeConfig = 0;
  double brakeTempTrip = 0.0;
  double brakeTempMax = 0.0;
  bool loadControlOn = false;
  std::int32_t loadedUpdates = 0;
  std::array<double, 6> afrCoefs{};
  std::array<TorqueCalibration, kMaxListedModules> torqueCalibration{};
  RunOptions options;
  BrakeOptions brakeOptions;
  BrakeScaling brake;
  LiveState live;
  // The bytes of the last run configuration handed to the dyno object.
  std::vector<std::uint8_t> lastRunConfig;

  // A pull fetched from the box whose file could not be stored: the box
  // hands each block out once, so the next save writes it from here. Held
  // until it is stored, the next run begins or ends, or the box is re-armed.
  struct HeldRun {
    std::vector<std::uint8_t> bytes;  // the run file, sealed
    std::string extension;            // of the kind of run
    bool complete = true;
    std::string lacks;
  };
  std::optional<HeldRun> heldRun;

  // Forgets the module positions of an earlier check.
  void ResetModuleIndexes();
  // Forgets the positions of an earlier run configuration.
  void ResetRunPositions();
};

// The library's one state.
KavrinState& State();

// Reads the brake options, writing each default that is absent. A
// threshold stored as something else than an integer gets the integer
// default back and the in-memory default stays.
void ReadBrakeOptions(BrakeOptions& options);

// Drops the dyno object and the connection (the port closes with it).
void Disconnect();

// An option of the library's key, the default stored for it and when.
struct OptionDefault {
  enum class Store { WhenMissing, WhenMissingOrOfAnotherType, Always };
  const char* name;
  std::variant<bool, std::int32_t, double> value;
  Store when = Store::WhenMissing;
};

// Stores the defaults of the options that call for it under the library's key, in one commit; creates the key.
void StoreOptionDefaults(const std::string& key, std::initializer_list<OptionDefault> defaults);

// Whether an option is stored but cannot be read as its type.
bool StoredNotAsInteger(const platform::Registry& reg, const std::string& name);
bool StoredNotAsFloat(const platform::Registry& reg, const std::string& name);

// "\Software\Quendal Research Inc.\<program name>\Kavrin32", or "" when the
// program name is empty.
std::string GetLibraryRegKey();

// Where a read-only data file of the dyno lies: the user's data folder when
// it holds the file, else the program's folder.
std::string DataFilePath(const std::string& name);

}  // namespace talmik7
