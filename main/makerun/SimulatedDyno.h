// The simulated dyno inside the program, for trying it without a dyno: its
// configuration file written into the user's data folder, the simulator
// running in real time on a pseudo-terminal, and the make-run screen's port
// pointed at it for this process only (nothing in the port mapping changes).
//
// A real dyno always wins: when a dyno configuration file other than the
// simulator's lies in the user's data folder or among the program's shipped
// files, or the port is mapped to a device in the settings, the simulator
// does not start.
// Its load cells' calibration is stored machine-wide while it runs, never
// over a calibration an operator made.
#pragma once

#include <memory>
#include <string>

namespace talmik7::sim {
class SimDyno;
struct SimDynoSetup;
}  // namespace talmik7::sim

namespace talmik7::makerun {

class TSimulatedDyno {
 public:
  TSimulatedDyno();
  ~TSimulatedDyno();
  TSimulatedDyno(const TSimulatedDyno&) = delete;
  TSimulatedDyno& operator=(const TSimulatedDyno&) = delete;

  // Why a real dyno stands in the way ("" when none does): names the file
  // or the port mapping (`portMapping`, the device the settings map port
  // "com<port>" to, "" when none).
  static std::string RealDynoInTheWay(int port, const std::string& portMapping);

  // Starts the simulator on port "com<port>": false with `error` set (a real
  // dyno in the way, a configuration file that cannot be written, no
  // pseudo-terminal). Starting while running does nothing.
  bool Start(int port, const std::string& portMapping, std::string& error);
  // Stops it, removes the port pointer and the configuration file it wrote
  // (when it is still the simulator's).
  void Stop();
  bool Running() const { return dyno_ != nullptr; }
  // The simulated driver makes pulls of his own (automatic start and stop)
  // or only while a run is recorded.
  void SetDriverPulls(bool own);
  int Port() const { return port_; }
  // The simulator while it runs (null when stopped): its drums, car and the
  // brake command it received.
  const sim::SimDyno* Dyno() const { return dyno_.get(); }

 private:
  // The simulator's load cells calibrated as its span (false with `error`
  // when a cell holds an operator's calibration), and taken away again.
  static bool WriteCellCalibration(const sim::SimDynoSetup& setup, std::string& error);
  static void RemoveCellCalibration(const sim::SimDynoSetup& setup);

  std::unique_ptr<sim::SimDyno> dyno_;
  int port_ = 0;
};

}  // namespace talmik7::makerun
