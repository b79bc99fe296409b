// A world for the vehicle library binding: a program folder of its own with
// the vehicle library (a stand-in with scripted results, or the real one) and
// the simulated interface driver beside it, fresh data and config folders,
// and a host that records what the binding logs and shows.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "TempDir.h"
#include "obd/ArvilHost.h"

namespace talmik7::test {

class RecordingHost : public obd::ArvilHost {
 public:
  void ShowStatus(const std::string& text) override { shown.push_back(text); }
  void HideStatus() override { ++hidden; }
  void Logged(const std::string& line) override { lines.push_back(line); }
  std::string Text(int, const char* english) override { return english; }

  std::vector<std::string> shown, lines;
  int hidden = 0;
};

// The stand-in's controls (ArvilStub.cpp).
class ArvilStub {
 public:
  explicit ArvilStub(const std::string& libraryPath);
  ~ArvilStub();
  void SetResult(const char* name, int rc);
  int Calls(const char* name) const;
  void SetDbPath(const std::string& path);
  void SetError(const char* text);
  void Feed(int chanId, std::uint32_t timestamp, double value);
  void SetClock(std::uint32_t micros);
  // The interface devices the stand-in discovers: one "name address number" line each.
  void SetDevices(const char* lines);

 private:
  void* handle_ = nullptr;
};

class ObdWorld {
 public:
  // library: "full", "noreadvin", "v11" (the stand-ins), "real" (libArvil.so
  // of the build) or "" (none).
  explicit ObdWorld(const std::string& library, bool withDatabase = true);
  ~ObdWorld();
  std::string Program() const { return dir.File("prog/Talmik7"); }
  std::string ProgramFolder() const { return dir.File("prog"); }
  std::string DataFolder() const { return dir.File("data/talmik7"); }

  TempDir dir;
  std::unique_ptr<ArvilStub> stub;  // the stand-in's controls, when one is used
};

// The simulated driver's configuration call (the driver the library loads).
void ConfigureSimulatedVehicle(const std::string& text);
// Another vehicle behind the driver's open device (a car plugged in).
void PlugSimulatedVehicle(const std::string& text);
// What the simulated driver passed to the vehicle since the last take.
std::string TakeSimulatedCapture();

}  // namespace talmik7::test
