// The graph control suites' fixture: a run as loading leaves it, and a sink
// that stores the graph's settings under the graph key.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "GraphTestSupport.h"
#include "graph/view/RVGraph.h"

namespace talmik7::test {

inline constexpr const char* kKey = "\\Software\\Quendal Research Inc.\\Talmik7\\Graph";

// Stores what the graph hands it under the graph key, as the graph page does.
class KeySink final : public TRVGraphSettingsSink {
 public:
  void StoreGraphSettings(const TRVGraphSettings& changed) override {
    ++stores;
    changed.Write(kKey);
  }
  int stores = 0;
};

// A run as the data set holds it after loading; with a ratio, its X channel
// has two gears and the second one is selected.
inline std::unique_ptr<TRunData> MakeRun(const std::string& name, std::optional<float> ratio = std::nullopt) {
  auto r = std::make_unique<TRunData>();
  r->FileName = name;
  r->Path = "/runs/" + name;
  r->Title = "Title of " + name;
  r->DateText = "12/12/2026 10:00:00";
  r->WriteTime = 46368.0 + 10.0 / 24;  // the same moment
  r->Code = "RO";
  r->CleanRPM = 0;
  if (ratio) {
    TChannel* x = r->Channels[r->AddChannel(ChannelType::Time, 0, "Time")].get();
    x->ResetGears(2);
    x->Gears->Ratio[1] = *ratio;
    x->Gears->SelectedGear = 1;
    r->XChannels.push_back(x);
  }
  return r;
}

class RVGraphTest : public ::testing::Test {
 protected:
  void SetUp() override { test::EnsureApplication(); }

  void Add(TRVGraph& g, const std::string& name, std::optional<float> ratio = std::nullopt) {
    ASSERT_TRUE(g.GetData()->AppendRun(MakeRun(name, ratio), &g));
  }
  static std::uint32_t SlotOf(TRVGraph& g, int run) {
    const TRunData& r = *g.GetData()->Runs.at(static_cast<std::size_t>(run));
    for (const TPen& p : r.Pens) EXPECT_EQ(p.Color, r.Pens[0].Color) << "pens of one run share its slot";
    return r.Pens[0].Color;
  }
};

}  // namespace talmik7::test
