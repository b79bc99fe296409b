// What the load tests keep between runs and start from. The make-run screen
// reads and stores it with the rest of its settings; the load-test logic is
// handed the values and the store and never reads the settings itself.
#pragma once

#include <cstdint>
#include <map>
#include <optional>

#include "ChannelId.h"

namespace talmik7::loadtest {

// The load-testing group as stored by the run configuration: what is
// missing (or of another type) is empty and the test takes its default.
struct TLoadTestStored {
  std::optional<std::int32_t> cycleTest;
  std::optional<ChannelId> stepChannel;
  // By channel id ("2StepStart" is stepStart[ChannelType::Speed]).
  std::map<ChannelId, double> stepStart, stepSize, holdTime;
  // The level of a sweep on the braking channel.
  std::optional<double> sweepLevel;
  // The custom test's x and y channels.
  std::optional<ChannelId> controlChannel, targetChannel;
};

class TLoadTestStore {
 public:
  virtual ~TLoadTestStore() = default;
  // "Turn Off Load Control When Run Starts" is held off while a test or
  // the load-control file drives the brake; `heldName` remembers that it
  // was taken away, also over a restart of the program.
  virtual bool LoadControlOffHeld(const char* heldName) = 0;
  virtual void SetLoadControlOffHeld(const char* heldName, bool held) = 0;
  // The level a sweep on channel `channelId` follows.
  virtual void StoreSweepLevel(ChannelId channelId, double level) = 0;
  // The channel a controlled run starts and stops on, with its limits.
  virtual void StoreControlRunLimits(ChannelId channelId, double start, double stop) = 0;
};

}  // namespace talmik7::loadtest
