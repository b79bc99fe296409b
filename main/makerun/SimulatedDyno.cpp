#include "makerun/SimulatedDyno.h"

#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "CryptData.h"
#include "FileOps.h"
#include "ProgramFolder.h"
#include "SerialPort.h"
#include "SimDyno.h"
#include "Paths.h"

namespace talmik7::makerun {

namespace {

// True when the file at `path` holds exactly the simulator's record of `drum`.
bool IsSimulatorsFile(const std::string& path, int drum) {
  std::string bytes;
  if (platform::ReadWholeFile(path, bytes) != 0) return false;
  const ConfigRecordBytes ours = sim::SealConfigRecord(sim::SimDynoSetup{}.ConfigRecord(drum));
  return bytes.size() == ours.size() && std::memcmp(bytes.data(), ours.data(), ours.size()) == 0;
}

}  // namespace

TSimulatedDyno::TSimulatedDyno() = default;

TSimulatedDyno::~TSimulatedDyno() { Stop(); }

std::string TSimulatedDyno::RealDynoInTheWay(int port, const std::string& portMapping) {
  namespace fs = std::filesystem;
  for (int drum = 1; drum <= 4; ++drum) {
    const std::string name = DiveConfigFileName(drum);
    for (const std::string& folder : {platform::UserDataFolder(), platform::ShippedDataFolder()}) {
      const std::string path = folder + "/" + name;
      std::error_code ec;
      if (fs::exists(path, ec) && !IsSimulatorsFile(path, drum)) return "the dyno configuration " + path;
    }
  }
  if (!portMapping.empty()) return "the port mapping of com" + std::to_string(port) + " to " + portMapping;
  return {};
}

bool TSimulatedDyno::Start(int port, const std::string& portMapping, std::string& error) {
  if (dyno_) return true;
  if (const std::string real = RealDynoInTheWay(port, portMapping); !real.empty()) {
    error = "A dyno is configured (" + real + "): the simulated dyno is not started.";
    return false;
  }
  std::unique_ptr<sim::SimDyno> dyno;
  try {
    dyno = std::make_unique<sim::SimDyno>();
  } catch (const std::exception& ex) {
    error = std::string("The simulated dyno cannot start: ") + ex.what();
    return false;
  }
  const std::string folder = platform::UserDataFolder();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (const int err = dyno->WriteConfigFiles(folder)) {
    error = "The simulated dyno's configuration cannot be written in " + folder + ": " + std::strerror(err);
    return false;
  }
  dyno->Start();
  platform::SetPortOverride(static_cast<unsigned>(port), dyno->DevicePath());
  dyno_ = std::move(dyno);
  port_ = port;
  return true;
}

void TSimulatedDyno::Stop() {
  if (!dyno_) return;
  platform::SetPortOverride(static_cast<unsigned>(port_), "");
  dyno_->Stop();
  const std::string folder = platform::UserDataFolder();
  for (int drum = 1; drum <= dyno_->Spec().drums; ++drum) {
    const std::string path = folder + "/" + DiveConfigFileName(drum);
    std::error_code ec;
    if (IsSimulatorsFile(path, drum)) std::filesystem::remove(path, ec);
  }
  dyno_.reset();
  port_ = 0;
}

}  // namespace talmik7::makerun
