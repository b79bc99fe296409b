#include "makerun/SimulatedDyno.h"

#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "CryptData.h"
#include "FileOps.h"
#include "Graphinfo.h"
#include "Paths.h"
#include "ProgramFolder.h"
#include "Registry.h"
#include "Resource.h"
#include "SerialPort.h"
#include "SettingsKeys.h"
#include "SimDyno.h"
#include "vcl/Format.h"

namespace talmik7::makerun {

namespace {

// The torque cell's channel id, and the gain the acquisition library
// stores for a cell it has never seen calibrated.
constexpr double kLibraryFirstGain = 500.0;

// True when the file at `path` holds exactly the simulator's record of `drum`.
bool IsSimulatorsFile(const std::string& path, int drum) {
  std::string bytes;
  if (platform::ReadWholeFile(path, bytes) != 0) return false;
  const ConfigRecordBytes ours = sim::SealConfigRecord(sim::SimDynoSetup{}.ConfigRecord(drum));
  return bytes.size() == ours.size() && std::memcmp(bytes.data(), ours.data(), ours.size()) == 0;
}

// The load-cell calibration of torque cell k as the acquisition library
// keeps it (machine-wide, by the cell's channel id): a straight line of two
// coefficients, ft-lb at no reading and per full-scale reading.
std::string CalibrationName(const char* value, int cell) {
  return std::string(value) +
         std::to_string(ChannelType::Make(ChannelType::MeasuredTorque, static_cast<std::uint32_t>(cell)).Value());
}

// True when cell k holds no calibration of an operator's: none at all, or
// the library's own untouched first one, or the simulator's.
bool CellFreeForSimulator(const platform::Registry& reg, int cell, double span) {
  if (!reg.ValueExists(CalibrationName("NumCoefs", cell))) return true;
  if (reg.ReadInteger(CalibrationName("NumCoefs", cell), 0) != 2) return false;
  if (reg.ReadFloat(CalibrationName("Coefs0", cell), -1.0) != 0.0) return false;
  const double gain = reg.ReadFloat(CalibrationName("Coefs1", cell), -1.0);
  return gain == kLibraryFirstGain || gain == span;
}

}  // namespace

bool TSimulatedDyno::WriteCellCalibration(const sim::SimDynoSetup& setup, std::string& error) {
  try {
    platform::Registry reg(platform::Hive::LocalMachine);
    if (!reg.OpenKey(settingskeys::kKavrinKey, true)) throw platform::RegistryError("the key cannot be made");
    for (int cell = 0; cell < setup.drums; ++cell) {
      if (!CellFreeForSimulator(reg, cell, setup.torqueCellSpan)) {
        error = StrId(2200, "A load cell is calibrated for a real dyno: the simulated dyno is not started.");
        return false;
      }
    }
    for (int cell = 0; cell < setup.drums; ++cell) {
      reg.WriteInteger(CalibrationName("NumCoefs", cell), 2);
      reg.WriteFloat(CalibrationName("Coefs0", cell), 0.0);
      reg.WriteFloat(CalibrationName("Coefs1", cell), setup.torqueCellSpan);
    }
    reg.Flush();
  } catch (const std::exception& ex) {
    error = Format(StrId(2201, "The simulated dyno's load-cell calibration cannot be stored: %s"), ex.what());
    return false;
  }
  return true;
}

void TSimulatedDyno::RemoveCellCalibration(const sim::SimDynoSetup& setup) {
  try {
    platform::Registry reg(platform::Hive::LocalMachine);
    if (!reg.OpenKey(settingskeys::kKavrinKey, false)) return;
    for (int cell = 0; cell < setup.drums; ++cell) {
      if (reg.ReadFloat(CalibrationName("Coefs1", cell), -1.0) != setup.torqueCellSpan) continue;
      for (const char* value : {"NumCoefs", "Coefs0", "Coefs1", "Mass", "Calib"})
        reg.DeleteValue(CalibrationName(value, cell));
    }
    reg.Flush();
  } catch (const std::exception&) {
    // Left as it is: the calibration is the simulator's, and a real dyno's
    // calibration wizard writes its own over it.
  }
}

TSimulatedDyno::TSimulatedDyno() = default;

TSimulatedDyno::~TSimulatedDyno() { Stop(); }

std::string TSimulatedDyno::RealDynoInTheWay(int port, const std::string& portMapping) {
  namespace fs = std::filesystem;
  for (int drum = 1; drum <= 4; ++drum) {
    const std::string name = DiveConfigFileName(drum);
    for (const std::string& folder : {platform::UserDataFolder(), platform::ShippedDataFolder()}) {
      const std::string path = folder + "/" + name;
      std::error_code ec;
      if (fs::exists(path, ec) && !IsSimulatorsFile(path, drum))
        return Format(StrId(2203, "the dyno configuration %s"), path);
    }
  }
  if (!portMapping.empty()) return Format(StrId(2204, "the port mapping of com%d to %s"), port, portMapping);
  return {};
}

bool TSimulatedDyno::Start(int port, const std::string& portMapping, std::string& error) {
  if (dyno_) return true;
  if (const std::string real = RealDynoInTheWay(port, portMapping); !real.empty()) {
    error = Format(StrId(2202, "A dyno is configured (%s): the simulated dyno is not started."), real);
    return false;
  }
  std::unique_ptr<sim::SimDyno> dyno;
  try {
    dyno = std::make_unique<sim::SimDyno>();
  } catch (const std::exception& ex) {
    error = Format(StrId(2205, "The simulated dyno cannot start: %s"), ex.what());
    return false;
  }
  const std::string folder = platform::UserDataFolder();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (!WriteCellCalibration(dyno->Setup(), error)) return false;
  if (const int err = dyno->WriteConfigFiles(folder)) {
    RemoveCellCalibration(dyno->Setup());
    error = Format(StrId(2206, "The simulated dyno's configuration cannot be written in %s: %s"), folder,
                   std::strerror(err));
    return false;
  }
  dyno->Start();
  platform::SetPortOverride(static_cast<unsigned>(port), dyno->DevicePath());
  dyno_ = std::move(dyno);
  port_ = port;
  return true;
}

void TSimulatedDyno::SetDriverPulls(bool own) {
  if (dyno_) dyno_->SetDriverPulls(own);
}

void TSimulatedDyno::Stop() {
  if (!dyno_) return;
  platform::SetPortOverride(static_cast<unsigned>(port_), "");
  dyno_->Stop();
  const std::string folder = platform::UserDataFolder();
  for (int drum = 1; drum <= dyno_->Setup().drums; ++drum) {
    const std::string path = folder + "/" + DiveConfigFileName(drum);
    std::error_code ec;
    if (IsSimulatorsFile(path, drum)) std::filesystem::remove(path, ec);
  }
  RemoveCellCalibration(dyno_->Setup());
  dyno_.reset();
  port_ = 0;
}

}  // namespace talmik7::makerun
