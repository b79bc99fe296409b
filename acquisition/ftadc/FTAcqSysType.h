// Acquisition type 4: the torque analog-to-digital converter on a COM port.
//
// No live channel and no settings. While a run records, every update takes
// the whole readings waiting on the port as samples; the save resamples
// them to a 10 ms grid and writes them as one float channel block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "AcqSysType.h"
#include "ftadc/FTProtocol.h"
#include "serial/SerialDevice.h"

namespace talmik7 {

struct FTSample {
  float time = 0.0f;   // milliseconds since the first sample; set when the run is saved
  float value = 0.0f;  // the reading
};

class FTAcqSysType : public AcqSysType {
 public:
  static constexpr const char* kChannelName = "FTADC 28.0";
  static constexpr double kPointsPerSecond = 100.0;
  static constexpr std::uint32_t kPointSpacingMs = 10;
  static constexpr std::size_t kPortNameChars = 5;  // "com99"
  // One hour of readings; later ones are dropped and counted.
  static constexpr std::size_t kMaxSamples = 3600u * 1000u / 28u;
  // The block's point count is 16 bits wide.
  static constexpr std::size_t kMaxPoints = 0xFFFF;

  // portText: the port name ("com7"); its first kPortNameChars characters are kept.
  FTAcqSysType(Cpu* owner, const std::string& portText);
  ~FTAcqSysType() override;

  // Drops the samples and opens the port again (results not looked at).
  void Reset() override;
  // With a port: purges it and starts recording.
  void BeginRun() override;
  void EndRun() override;
  // Writes the float block; true when every write succeeded. Without
  // samples writes nothing and returns true.
  bool SaveData() override;
  std::int16_t GetSaveCount() override;
  // Opens the port anew: 0, ComResult::kNotOpen or ComResult::kSetupFailed.
  std::int16_t Connect(const std::uint8_t* drumBytes) override;
  // Takes the bytes waiting and the readings they complete (a broken
  // group a gap); samples the stream later shows shifted become gaps, and
  // the save keeps none it has not confirmed. 2 without a port, else 0.
  std::int32_t Update() override;

  const std::vector<FTSample>& Samples() const { return samples_; }
  std::size_t DroppedSamples() const { return dropped_; }
  const std::string& PortName() const { return portName_; }
  SerialDevice* Port() const { return port_.get(); }
  bool IsRecording() const { return recording != 0; }

 private:
  void OpenPort();

  static constexpr float kGap = -std::numeric_limits<float>::infinity();
  ftadc::ReadingStream stream_;
  std::vector<FTSample> samples_;  // in arrival order
  std::size_t dropped_ = 0;
  ftadc::HeldReadings held_;  // the last samples a later read may still withdraw
  std::string portName_;
  std::unique_ptr<SerialDevice> port_;  // null until the first connect
};

// Numbers the samples (sample k at k * 28 ms) and returns the points of the
// 10 ms grid that their count covers, at most kMaxPoints: each the linear
// interpolation between the samples around it, negative infinity where a
// point has no sample after it.
std::vector<float> ResampleFTSamples(std::vector<FTSample>& samples);

}  // namespace talmik7
