// Acquisition type 5: the handheld tuner. The PIDs the operator selected
// (and the vehicle supports) become live channels "*<name>" of the run
// screen and float channels of the run file; its settings dialog picks the
// serial port and the PIDs.
//
// Threads: the acquisition thread connects, updates and saves; the GUI
// thread shows the settings dialog. The device is held by one of them at a
// time: while the dialog has it, the acquisition side sees no link (no
// value, result 162) rather than wait.
#pragma once

#include <memory>
#include <mutex>

#include "AcqSysType.h"
#include "tuner/DiabloPredator.h"

namespace talmik7 {

class DPAcqSysType : public AcqSysType {
 public:
  static constexpr const char* kName = "DiabloSport Predator";
  // Before every channel name in the run: says the source.
  static constexpr const char* kBlockMark = "DP-";
  static constexpr const char* kConnectingText = "Connecting To Diablo Predator...";
  static constexpr const char* kPortValue = "DP Com Port";
  static constexpr std::int16_t kStatusBit = 0x0001;
  // A channel's id is an add-on's (ChannelType::AddOn) numbered by the
  // index of its PID in the list, and has room for this many PIDs: a PID
  // further down the list gets no channel.
  static constexpr std::size_t kMaxChannelIndex = 0xFF;

  explicit DPAcqSysType(AcqRunFile* owner);
  ~DPAcqSysType() override;

  // Connects when the stream has stopped, then ends a recording still open
  // and drops the recorded frames.
  void Reset() override;
  void BeginRun() override;
  void EndRun() override;
  // One float block per active PID; true when every block was written whole.
  bool SaveData() override;
  std::int16_t GetSaveCount() override;
  // Connects on the stored port, starts the stream and makes the channels:
  // 0 or the tuner's or the serial layer's error, which is named to the
  // operator (once, until the outcome changes).
  std::int16_t Connect(const std::uint8_t* drumBytes) override;
  // Takes in the frames: 0, or 162 when the link is lost.
  std::int32_t Update() override;
  // The settings dialog; the port chosen is stored when it closes with Close.
  std::int32_t Configure(QWidget* parent) override;

  int Port() const { return port_; }
  DiabloPredator& Device() { return *device_; }

 private:
  std::int16_t ConnectLocked();
  void ReportConnect(std::uint16_t result);
  void SetNoValues();

  std::mutex deviceLock_;
  int port_ = 0;  // 0: none chosen
  std::uint16_t lastConnectResult_ = 0;
  std::unique_ptr<DiabloPredator> device_;
};

}  // namespace talmik7
