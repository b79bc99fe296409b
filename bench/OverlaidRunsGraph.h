// A run graph of overlaid pulls as the graph screen shows them: 3 stacked
// graphs (power, torque, speed against engine speed) of `runs` runs of
// `points` samples each, shown offscreen at the size given. The window
// benchmarks that draw or print a full graph share it.
#pragma once

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "graph/view/RVGraph.h"

namespace talmik7::bench {

struct TOverlaidRunsGraph {
  static constexpr int kChannels = 3;

  struct Shape {
    int runs = 12;
    int points = 16000;
    // How fast the curves rise and fall along the pull, in radians a sample.
    double waviness = 0.0004;
    const char* namePrefix = "run";
    int width = 1920, height = 1080;
  };

  std::vector<std::vector<float>> xs;
  TGphData model;
  std::unique_ptr<TRVGraph> graph;

  explicit TOverlaidRunsGraph(const Shape& shape) {
    graph = std::make_unique<TRVGraph>(nullptr, model);
    TRVGraph& g = *graph;
    g.Loaded();
    g.Scale().NumGraphs = kChannels;
    const ChannelId ids[7] = {ChannelType::RPM,  ChannelType::Power, ChannelType::None, ChannelType::Torque,
                              ChannelType::None, ChannelType::Speed, ChannelType::None};
    g.SetAxisChannels(ids, 7);
    xs.resize(static_cast<std::size_t>(shape.runs));
    const int n = shape.points;
    for (int r = 0; r < shape.runs; ++r) {
      auto run = std::make_unique<TRunData>();
      run->FileName = shape.namePrefix + std::to_string(r) + ".drf";
      auto& x = xs[static_cast<std::size_t>(r)];
      x.resize(static_cast<std::size_t>(n));
      for (int i = 0; i < n; ++i) x[static_cast<std::size_t>(i)] = 2000.0f + 5000.0f * i / n;
      for (int c = 0; c < kChannels; ++c) {
        TChannel* ch = run->Channels[run->AddChannel(ids[2 * c + 1], 0, "c")].get();
        ch->Id = ids[2 * c + 1];
        ch->Values.resize(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i)
          ch->Values[static_cast<std::size_t>(i)] =
              static_cast<float>(300 + 20 * r + 200 * std::sin(i * shape.waviness + c) + 1.5 * std::sin(i * 0.9 + r));
        ch->Count = n;
        ch->XValues = x.data();
        ch->LineIndex = 2 * c + 1;
        ch->Max = 600 + 20 * r;
        ch->Min = 80;
        ch->XMax = 7000;
        ch->XMin = 2000;
        ch->ResetGears(1);
        ch->Gears->End[0] = n - 1;
        run->Selected[static_cast<std::size_t>(2 * c)] = ch;
        run->XChannels.push_back(ch);
      }
      g.GetData()->AppendRun(std::move(run), &g);
    }
    g.resize(shape.width, shape.height);
    g.show();
    g.ReInit();
  }
};

}  // namespace talmik7::bench
