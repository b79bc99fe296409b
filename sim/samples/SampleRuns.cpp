#include "SampleRuns.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "Clock.h"
#include "Graphinfo.h"
#include "Kavrin32.h"
#include "Makeruninfo.h"
#include "Paths.h"
#include "SimDyno.h"

namespace talmik7::sim {

namespace {

constexpr double kUpdateSeconds = 0.25;  // the make-run screen's tick
constexpr int kSettleUpdates = 6;        // updates before the run, as the screen's first ticks
// The operator ends a pull as the engine nears the redline, before the
// driver lifts: within one tick of the screen the engine gains less than this.
constexpr double kEndShortOfRedline = 250.0;  // RPM
constexpr double kLongestPullSeconds = 30.0;

SimDynoSetup TwoDrums() {
  SimDynoSetup s;
  s.drums = 2;
  s.serialNumber = 7801;
  // An all-wheel-drive car: the same engine, a little more driveline loss.
  s.car.drivelineEfficiency = 0.80;
  return s;
}

SimDynoSetup FourthGear() {
  SimDynoSetup s;
  s.car.pullGear = 4;
  s.designSpeed = 220.0;
  return s;
}

// The loaded sample is recorded without the brake's load cell: its power is
// what the drums take, as the graph computes it for a run without one.
SimDynoSetup WithoutLoadCell() {
  SimDynoSetup s;
  s.loadCells = false;
  return s;
}

std::string DataFolder() { return platform::UserDataFolder(); }

}  // namespace

const std::vector<SampleRun>& SampleRuns() {
  static const std::vector<SampleRun> runs = {
      {kFirstSampleName, "Simulated V8, full-throttle pull in third gear", SimDynoSetup{}, 0.0},
      {"Sample_Pull_4th", "Simulated V8, full-throttle pull in fourth gear", FourthGear(), 0.0},
      {"Sample_AWD_TwoDrums", "Simulated all-wheel drive on two drums, third gear", TwoDrums(), 0.0},
      {"Sample_LoadTest", "Simulated V8 against 20 % brake, third gear", WithoutLoadCell(), 20.0},
  };
  return runs;
}

std::string RecordSampleRun(const SampleRun& sample, const std::string& folder, double& peakDrumPower,
                            std::string& error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directories(DataFolder(), ec);
  for (int drum = 1; drum <= 2; ++drum) fs::remove(DataFolder() + "/" + DiveConfigFileName(drum), ec);
  SimDyno dyno(sample.setup);
  if (const int err = dyno.WriteConfigFiles(DataFolder())) {
    error = "cannot write the dyno configuration in " + DataFolder() + ": " + std::strerror(err);
    return {};
  }
  // The library stamps logged readings with its clock: it keeps pace with the simulation.
  platform::ManualClock clock(100000);
  platform::SetClock(&clock);
  struct Restore {
    ~Restore() {
      Detach();
      platform::SetClock(nullptr);
    }
  } restore;

  TMakeRun run;
  run.SetComPort(dyno.Box().RegisterAsComPort(1));
  run.redline = 7000.0;
  run.tireSpeedRating = 200.0;
  run.plugFiring = static_cast<std::int16_t>(sample.setup.car.degreesBetweenPulses);
  // The dyno's altitude, as its barometer gives it.
  run.altitude = static_cast<std::int16_t>(std::lround(sample.setup.weather.Altitude()));
  run.title = sample.title;
  run.notes = "Recorded on the simulated dyno that comes with the program.";
  run.SetRunType("RO");
  if (CardCheck(&run) != 0) {
    error = "the simulated dyno did not answer";
    return {};
  }
  const bool loaded = sample.brakePercent > 0.0;
  run.flags = loaded ? TMakeRun::kFlagLoadControlOn | TMakeRun::kFlagLoadTest : 0;
  run.SetRunPath(folder + "/" + sample.name + ".drf");
  ResetRun(&run);
  auto tick = [&] {
    dyno.Step(kUpdateSeconds);
    clock.Advance(static_cast<std::uint32_t>(kUpdateSeconds * 1000));
    return UpdateGauges(&run);
  };
  for (int i = 0; i < kSettleUpdates; ++i) tick();
  if (loaded) {
    const std::int32_t at = run.FindChannel(ChannelType::Braking);
    if (at < 0) {
      error = "the simulated dyno has no brake channel";
      return {};
    }
    run.setPointChannelId = ChannelType::Braking;
    run.channelIndex[static_cast<std::size_t>(at)]->setPoint = sample.brakePercent;
    // The brake comes on and the driver brings the car back to cruise against it.
    for (int i = 0; i < 24; ++i) tick();
  }
  BeginRun(&run);
  // The box samples from the moment it reads the request.
  for (int i = 0; i < 1000 && !dyno.Box().Sampling(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  if (!dyno.Box().Sampling()) {
    error = "the simulated dyno did not start sampling";
    return {};
  }
  const double endRpm = sample.setup.car.redline - kEndShortOfRedline;
  double t = 0.0;
  while (t < kLongestPullSeconds && dyno.Now().rpm < endRpm) {
    tick();
    t += kUpdateSeconds;
  }
  if (!dyno.Now().pulling) {
    error = "the driver lifted before the run was ended";
    return {};
  }
  peakDrumPower = dyno.Now().peakDrumPower;
  if (EndRun(&run) < 30) {
    error = "too few samples";
    return {};
  }
  // A partial save (a block the box sent too slowly on a busy machine) is no
  // sample: the caller records it again.
  if (const std::uint8_t saved = SaveData(&run); saved != saverun::kComplete) {
    error = saved == saverun::kPartial ? "the run was saved only in part in " + folder
                                       : "the acquisition library could not save the run in " + folder;
    return {};
  }
  return run.RunPath();
}

}  // namespace talmik7::sim
