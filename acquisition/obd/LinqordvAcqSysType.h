// Acquisition type 10, the OBD-II source: the engine parameters of a vehicle,
// read through the vehicle library and the interface device, become live
// channels of the dyno and float channels of every saved run.
//
// The module pulls the samples of every enabled parameter every 100 ms on a
// thread of its own. At the start and the end of a run it reads the device's
// clock; the samples between the two instants are kept, one more sample is
// interpolated at the stop instant, and the save puts each parameter on a
// regular grid and writes it as one float-channel block.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "AcqSysType.h"
#include "framework/PolledSource.h"
#include "framework/SampleResampling.h"
#include "obd/ArvilInterface.h"

namespace talmik7::obd {

// A device-clock time (ms) that wrapped below the reference during a run.
double WrapTime(double reference, double t);

// The samples of one channel (times relative to the run's start) on the
// source's own grid: half the smallest gap, at least 10 ms, straight lines
// between samples.
ResampledChannel ResampleRunSamples(ChannelList& samples);

// Pulls the samples on the add-on sources' polling base: a pull every
// 100 ms while the vehicle library acquires. The samples keep the
// interface's own clock, which also marks the run's start and stop.
class Linqordv : public PolledSource {
 public:
  static constexpr int kPullPeriodMs = 100;
  static constexpr int kStopWaitMs = 500;
  static constexpr double kClockWrapMs = 4294967295.0 / 1000.0;

  explicit Linqordv(ArvilHost& host);
  ~Linqordv();
  Linqordv(const Linqordv&) = delete;
  Linqordv& operator=(const Linqordv&) = delete;

  void Load();
  void Shutdown();
  void ConnectVehicle() { binding_.ConnectVehicle(); }
  bool IsConnected() const { return binding_.IsConnected(); }
  bool IsRunning() const { return IsPolling() && binding_.IsAcquiring(); }
  void StartThread();
  void StopThread();
  // One pass over the channels (the read thread's step; takes the lock).
  void PullSamples();
  void StartRecording();
  void StopRecording();
  void ClearRun();
  bool AllReachedStop();
  // The channel list becomes the binding's enabled channels (under the lock).
  ChannelList* TakeChannels();
  // Saves the enabled channels as the operator's selection; the enabled
  // list is refilled under the lock, as Update may read it meanwhile.
  void SaveSelection();

  ArvilInterface& Binding() { return binding_; }
  ChannelList* Channels() const { return channels_; }
  ChannelList& RunSamples() { return runSamples_; }
  std::mutex& Lock() { return lock_; }
  double StartTime() const { return startTime_; }
  double StopTime() const { return stopTime_; }
  bool Recording() const { return recording_; }

 private:
  PollResult PollOnce(std::uint32_t tick, std::vector<SourceSample>& out) override;
  bool LinkAlive() const override { return binding_.IsAcquiring(); }
  void PullLocked();

  ChannelList* channels_ = nullptr;  // the binding's enabled list
  ChannelList runSamples_;
  ArvilInterface binding_;
  std::mutex lock_;
  double startTime_ = -1.0, stopTime_ = -1.0;
  std::atomic<bool> recording_{false};
};

class LinqordvAcqSysType : public AcqSysType {
 public:
  static constexpr const char* kSystemName = "Quendal Obrix - OBDII";
  // Before every channel name in the run: says the source (the second a
  // maker's own parameter).
  static constexpr const char* kBlockMark = "OBD-";
  static constexpr const char* kEnhancedBlockMark = "OBD+";
  // The longest wait of a save for the stop samples.
  static constexpr int kStopSampleWaitMs = 2000;

  explicit LinqordvAcqSysType(AcqRunFile* owner);
  // With the host the binding reports to (the tests' recording host).
  LinqordvAcqSysType(AcqRunFile* owner, std::unique_ptr<ArvilHost> host);
  ~LinqordvAcqSysType() override;

  void Reset() override;
  void BeginRun() override;
  void EndRun() override;
  bool SaveData() override;
  std::int16_t GetSaveCount() override { return static_cast<std::int16_t>(channels.size()); }
  std::int16_t Connect(const std::uint8_t* drumBytes) override;
  std::int32_t Update() override;
  std::int32_t Configure(QWidget* parent) override;
  std::int32_t Shutdown() override;

  Linqordv* Module() const { return module_.get(); }
  void EnsureLoaded();
  // How long after a connect that found no vehicle a reset tries again (a
  // connect always tries).
  void SetRedetectInterval(std::chrono::milliseconds interval) { redetectAfter_ = interval; }

 private:
  // Tells the operator once why the source stays disconnected (files
  // missing), again only when that changes.
  void ReportMissingFiles(const std::vector<std::string>& missing);

  // Looking for a vehicle asks every bus in turn, several seconds when none
  // answers: a reset between runs does it again only this long after the last
  // look found none, so a car plugged in later is still found.
  static constexpr std::chrono::milliseconds kRedetectAfter{30000};

  bool loadTried_ = false;
  std::chrono::milliseconds redetectAfter_ = kRedetectAfter;
  std::optional<std::chrono::steady_clock::time_point> foundNoVehicleAt_;
  std::vector<std::string> reportedMissing_;
  std::unique_ptr<ArvilHost> host_;
  std::unique_ptr<Linqordv> module_;
};

}  // namespace talmik7::obd
