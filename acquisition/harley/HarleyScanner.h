// The motorcycle engine computer (ECM) read through the maker's USB
// interface module, which bridges the ECM's J1850 VPW bus to USB HID.
//
// The scanner opens the module, polls the ECM for its diagnostic data
// packets, decodes the received frames into the parameter table, records
// timed samples of the logged parameters on its polling thread while a run
// is active, and runs the exchange that reads or clears the trouble codes.
//
// Threads: the HID layer's read thread fills the receive ring (each of the
// module's input reports is one packet, read whole); the polling
// thread runs UpdateDevice every 78 ms and appends samples; the acquisition
// thread's live update runs UpdateDevice too; the GUI thread's dialogs send
// the probe, ask for a trouble-code operation and reopen the module. One
// lock serialises every update, send, open and close, whichever thread.
// Error boxes of the polling thread are handed to the GUI thread without
// waiting for them.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "framework/PolledSource.h"
#include "harley/DiagTroubleCodes.h"
#include "harley/HarleyPids.h"
#include "hid/HIDDevice.h"

namespace talmik7::harley {

// Results on top of the HID layer's.
inline constexpr std::uint16_t kUpdateException = 1;
inline constexpr std::uint16_t kNoThread = 4;
inline constexpr std::uint16_t kNotConnected = 12;
inline constexpr std::uint16_t kNotPolling = 40;
inline constexpr std::uint16_t kNoRun = 41;

// Product ids of the module: the current one, else the older one.
inline constexpr std::uint16_t kProductModule = 0x0700;
inline constexpr std::uint16_t kProductModuleOld = 0x0102;

// Trouble-code operations.
inline constexpr int kOpNone = 0, kOpRead = 1, kOpClear = 17, kOpRunning = 2;
// Trouble-code exchange states beyond the request states 0 to 6 and 17.
inline constexpr int kStateDone = 255, kStateFailed = 238;

inline constexpr std::uint32_t kPollIntervalMs = 78;
// A request is sent again after this long without an answer, at most
// kMaxResends times.
inline constexpr std::uint32_t kResendMs = 500;
inline constexpr int kMaxResends = 3;
// The polling thread ends after this many failed updates in a row.
inline constexpr int kMaxFailures = 6;
inline constexpr std::uint32_t kStopWaitMs = 500;
// Entries queued beyond this many keep a busy module busy.
inline constexpr std::uint32_t kBusyQueueDepth = 5;
inline constexpr int kProgressStep = 30;

struct HarleySample {
  std::uint16_t id = 0;
  std::uint32_t ms = 0;  // since the run start
  float value = 0.0f;    // +infinity: the module did not answer
};

// Polls through the add-on sources' one polling base: an update every 78 ms,
// a sample of every logged parameter per update (no value while the module
// is not connected), six failed updates in a row end the thread.
class HarleyScanner : public HIDDevice, public PolledSource {
 public:
  // Loads the parameter choice from `selectionFile` (empty: the user's data
  // folder) and the trouble-code descriptions; lists the modules.
  explicit HarleyScanner(std::string selectionFile = {});
  ~HarleyScanner() override;

  void FindDevices();
  int GetDeviceCount() const;
  std::string GetDevicePath(int index) const;

  // Opens the module, sends start and the return-to-normal frame: the open's
  // result, or the start command's.
  std::uint16_t Open(const std::string& path);
  std::uint16_t Close() override;
  // Open, with its read thread still running (an unplugged module is not).
  bool IsConnected() const { return IsRunning(); }
  std::uint16_t SendCommand(std::uint16_t command, std::span<const std::uint8_t> payload);
  // A frame (its CRC added) by the transmit command.
  std::uint16_t SendFrame(std::span<const std::uint8_t> withoutCrc);
  std::uint16_t SendProbe();

  // One update step: 0, 1 after an internal exception, 12 when not connected.
  std::uint16_t UpdateDevice();
  // Decodes one received bus frame (its CRC last) into the parameter table.
  void ProcessPacket(std::span<const std::uint8_t> frame);
  // Takes one received packet as the update does: a checked bus frame goes
  // to the trouble-code exchange while an operation runs, else to
  // ProcessPacket; notes whether the module is busy. True for a good frame.
  bool HandlePacket(std::span<const std::uint8_t> packet);
  // One step of the trouble-code exchange (the update runs it while an
  // operation is set).
  void StepTroubleCode();

  std::uint16_t StartThread();
  void StopThread() { StopPolling(); }
  bool ThreadRunning() const { return IsPolling(); }
  std::uint16_t BeginRun();
  std::uint16_t EndRun();
  bool RunActive() const { return IsRecording(); }
  // The samples of the parameter in time order (so far, while the run is
  // active); empty when no run was begun or no sample exists. After the
  // module was lost inside the run, the parameter reads no value from the
  // loss to the run's end.
  std::vector<HarleySample> GetSamples(std::uint16_t id);

  // Asks for a trouble-code operation (kOpRead or kOpClear): progress 0,
  // failed cleared; the updates run it.
  void RequestOperation(int operation);
  int Operation() const { return operation_.load(); }
  bool Failed() const { return failed_.load(); }
  int Progress() const { return progress_.load(); }
  int RequestState() const { return requestState_.load(); }

  HarleyPIDS& Parameters() { return parameters_; }
  DiagTroubleCode& Store() { return store_; }
  const std::string& SelectionFile() const { return selectionFile_; }
  std::uint32_t GoodFrames() const { return goodFrames_.load(); }
  std::uint32_t Queued() const { return queued_.load(); }
  bool Busy() const { return busy_.load(); }
  // Takes the probe-answered flag and clears it.
  bool TakeProbeAnswered() { return probeAnswered_.exchange(false); }

 private:
  // The device's own open (path and baud rate) stays for this class alone.
  using HIDDevice::Open;
  std::uint16_t UpdateLocked();
  void AnswerTroubleCode(std::span<const std::uint8_t> frame);
  PollResult PollOnce(std::uint32_t tick, std::vector<SourceSample>& out) override;
  bool LinkAlive() const override { return opened_.load(); }
  // The module's own time: the real clock, whatever clock a test drives.
  std::uint32_t Now() const override;

  mutable std::recursive_mutex lock_;  // updates, sends, open and close
  HarleyPIDS parameters_;
  DiagTroubleCode store_;
  std::string selectionFile_;
  std::vector<std::string> devicePaths_;  // under lock_

  std::atomic<int> progress_{0};
  std::atomic<int> operation_{kOpNone};
  std::atomic<bool> failed_{false};
  std::atomic<std::uint32_t> queued_{0};
  std::atomic<std::uint32_t> goodFrames_{0};
  std::atomic<bool> probeAnswered_{false};
  std::atomic<bool> busy_{false};
  std::atomic<bool> opened_{false};  // between Open and Close, whatever the read thread does

  // Trouble-code exchange, under lock_.
  std::atomic<int> requestState_{0};
  int previousState_ = 0;
  bool waiting_ = false;
  std::uint32_t lastSend_ = 0;
  bool lastSendStamped_ = false;
  int retries_ = 0;
};

}  // namespace talmik7::harley
