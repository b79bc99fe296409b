// The handheld tuner on a serial port: the PID definitions it can stream,
// the connect at either of its two speeds, the query of the PIDs the vehicle
// supports, the stream of the selected PIDs in frames of up to five value
// bytes, a read thread that takes the frames off the line, and the frames of
// a recording kept for the run file. Its commands and frames are
// PredatorWire's; this class keeps the tuner's state.
//
// Threads: every operation runs on its caller's thread (one at a time); the
// read thread is the add-on sources' polling base: each poll takes the
// frames waiting on the line and decodes them with its own copies of the
// streamed PIDs, so it shares only the base's samples.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/PolledSource.h"
#include "serial/SerialDevice.h"
#include "tuner/PIDList.h"
#include "tuner/PredatorWire.h"

namespace talmik7 {

namespace tuner {
inline constexpr std::uint32_t kFirstBaud = 57600, kSecondBaud = 115200;
inline constexpr std::size_t kMaxStreamPids = 26;
inline constexpr std::size_t kMaxFrameValueBytes = 5;
// The read thread ends after this many polls in a row with nothing to read
// (at 5 ms each, about two seconds of silence).
inline constexpr int kMaxIdlePolls = 400;
inline constexpr std::uint32_t kIdlePollMs = 5;
// Pauses the tuner needs after a prepare, after a stop and after a connect.
inline constexpr std::uint32_t kPrepareWaitMs = 100, kStopWaitMs = 100, kConnectSettleMs = 150;
// The file of the PID definitions.
inline constexpr const char* kPidFileName = "PredatorPIDs.txt";

// The stream slots of the PIDs in order, each {frame number, offset}: a
// frame holds at most five value bytes.
struct StreamSlot {
  std::uint8_t frame = 0, offset = 0;
};
std::vector<StreamSlot> AssignSlots(const std::vector<std::uint8_t>& byteSizes);

// What a failed connect's result means, for the operator: "Error
// Connecting: 2" alone says nothing they can act on.
std::string ConnectFailureText(std::uint16_t result);

// The PID list is saved to the user's data folder and read from there; the
// copy shipped beside the program is read while the user has none.
std::string PidFilePath();
}  // namespace tuner

struct PidSample {
  std::uint32_t ms = 0;  // since the recording began
  float value = 0.0f;
};

class DiabloPredator : public SerialDevice, public PolledSource {
 public:
  // Loads the PID list (the user's, else the shipped one; none: empty).
  DiabloPredator();
  ~DiabloPredator() override;

  // Opens "com<port>" and probes the tuner, at 57600 baud and then 115200.
  std::uint16_t Connect(int port);
  // Stops the stream, tells the tuner to stop, closes the port and drops
  // every frame.
  void ClosePredator();
  // Queries the selected PIDs, sets up the stream and starts the read thread.
  std::uint16_t StartStreaming();
  std::uint16_t BeginRecording();
  std::uint16_t EndRecording();
  // Takes in the frames received: live values, frames of the recording.
  std::uint16_t Update();
  std::uint16_t SendCommand(std::uint8_t command, const std::vector<std::uint8_t>& payload) {
    return wire_.SendCommand(command, payload);
  }
  std::uint16_t SendPrepare();
  // Not acknowledged: the PID is not supported and the result is 0.
  std::uint16_t QueryPIDSupport(TPIDControl& pid);
  std::uint16_t SavePIDList();

  TPIDList& PidList() { return pids_; }
  TPIDControl* GetActivePID(std::size_t index) const { return index < active_.size() ? active_[index] : nullptr; }
  std::size_t ActiveCount() const { return active_.size(); }
  // The stream's PID numbers, in order (at most 26).
  const std::vector<std::uint16_t>& StreamPids() const { return streamPids_; }
  // The PID's samples over the recording, in time order; after the tuner
  // went quiet inside the recording, no value from then to its end.
  std::vector<PidSample> GetSamples(const TPIDControl& pid);

  bool IsStreaming() const { return IsPolling(); }
  int Port() const { return port_; }

 private:
  PollResult PollOnce(std::uint32_t tick, std::vector<SourceSample>& out) override;
  void StopThread();
  void Pause(std::uint32_t ms);

  tuner::PredatorWire wire_{*this};
  TPIDList pids_;
  std::vector<TPIDControl*> active_;
  std::vector<std::uint16_t> streamPids_;
  // The polling thread's own: the receive buffer and the streamed PIDs'
  // copies it decodes with (a sample's channel is the PID's active index).
  tuner::FrameReader reader_;
  std::vector<TPIDControl> decoders_;
  int port_ = 0;
};

}  // namespace talmik7
