// Gauges for the load tests' headless suites.
#pragma once

#include <cstdint>
#include <vector>

#include "loadtest/LoadTesting.h"

namespace talmik7::loadtest {

// Gauges by channel id; each keeps the set point the test wrote or the
// operator chose, in internal units.
struct FakeGauges : TLoadTestGauges {
  bool GaugeEditMode() override { return editMode; }
  int FindLoadGauge(ChannelId id, bool byType) override {
    for (std::size_t i = 0; i < channels.size(); ++i) {
      const ChannelId c = ChannelId::FromStored(channels[i]);
      if (byType ? ChannelType::Of(c) == id : c == id) return static_cast<int>(i);
    }
    return -1;
  }
  double TakeLoadGaugeSetPoint(int gauge) override { return setPoints.at(static_cast<std::size_t>(gauge)); }
  void PutLoadGaugeTarget(int gauge, double target) override {
    setPoints.at(static_cast<std::size_t>(gauge)) = target;
    ++writes;
  }
  bool editMode = false;
  std::vector<std::int32_t> channels{2, 9};
  std::vector<double> setPoints{0.0, 0.0};
  int writes = 0;
};

}  // namespace talmik7::loadtest
