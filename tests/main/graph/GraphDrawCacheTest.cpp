// What the drawing pass keeps between passes: the background line, the graph
// masks and the ground left to the composites must follow every change of
// size, colour, corner radius and picture mode; grid dashes written straight
// into the pixels must match the painter's.
#include <gtest/gtest.h>

#include <QPainter>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "GraphTestSupport.h"
#include "graph/drawing/GraphCanvas.h"
#include "graph/view/RVGraph.h"

namespace talmik7 {
namespace {

// A graph on a page of its own with three runs over two stacked graphs.
struct Plotted {
  // The model goes after the page and the graph on it.
  std::unique_ptr<TGphData> model = std::make_unique<TGphData>();
  std::unique_ptr<QWidget> page;
  TRVGraph* g = nullptr;
  std::vector<std::vector<float>> xs;

  // `setup` runs before the graph is first shown, so nothing is drawn before it.
  explicit Plotted(QSize size, const std::function<void(TRVGraph&)>& setup = {}) : page(std::make_unique<QWidget>()) {
    g = new TRVGraph(page.get(), *model);
    g->Loaded();
    g->Scale().NumGraphs = 2;
    g->SetTitle("Pulls");
    const ChannelId ids[7] = {ChannelType::RPM, ChannelType::Power, ChannelType::None, ChannelType::Torque};
    g->SetAxisChannels(ids, 7);
    constexpr int n = 800;
    xs.resize(3);
    for (int r = 0; r < 3; ++r) {
      auto run = std::make_unique<TRunData>();
      run->FileName = "pull" + std::to_string(r) + ".drf";
      auto& x = xs[static_cast<std::size_t>(r)];
      for (int i = 0; i < n; ++i) x.push_back(2000.0f + 5000.0f * static_cast<float>(i) / n);
      for (int c = 0; c < 2; ++c) {
        TChannel* ch = run->Channels[run->AddChannel(ids[2 * c + 1], 0, "c")].get();
        ch->Id = ids[2 * c + 1];
        for (int i = 0; i < n; ++i)
          ch->Values.push_back(static_cast<float>(200 + 30 * r + 150 * std::sin(i * 0.005 + c)));
        ch->Count = n;
        ch->XValues = x.data();
        ch->LineIndex = 2 * c + 1;
        ch->Max = 400;
        ch->Min = 0;
        ch->XMax = 7000;
        ch->XMin = 2000;
        ch->ResetGears(1);
        ch->Gears->End[0] = n - 1;
        run->Selected[static_cast<std::size_t>(2 * c)] = ch;
        run->XChannels.push_back(ch);
      }
      g->GetData()->AppendRun(std::move(run), g);
    }
    page->resize(size);
    g->setGeometry(QRect(QPoint(0, 0), size));
    if (setup) setup(*g);
    page->show();
    g->ReInit();
  }
};

class GraphDrawCacheTest : public ::testing::Test {
 protected:
  void SetUp() override { test::EnsureApplication(); }
};

// One graph is changed step after step and redrawn; each picture must be the
// one a new graph draws for the same settings in its first pass.
TEST_F(GraphDrawCacheTest, ChangesRedrawAsAFreshGraphDraws) {
  using Change = std::function<void(TRVGraph&)>;
  const std::vector<std::pair<std::string, Change>> steps = {
      {"as built", [](TRVGraph&) {}},
      {"background", [](TRVGraph& g) { g.SetClrBkgnd(0x00203040); }},
      {"fade", [](TRVGraph& g) { g.SetClrFade(0x00F0E0D0); }},
      {"shadow colour", [](TRVGraph& g) { g.SetClrShadow(0x00008000); }},
      {"flat background", [](TRVGraph& g) { g.SetClrFade(g.View().ColorBackground); }},
      {"graph and grid colours",
       [](TRVGraph& g) {
         g.SetClrGraph(0x00E0FFFF);
         g.SetClrGrid(0x00FF0000);
       }},
      {"corner radius", [](TRVGraph& g) { g.SetRadius(24); }},
      {"no shadow", [](TRVGraph& g) { g.SetShowShadow(false); }},
      {"picture mode", [](TRVGraph& g) { g.SetEggMode(true); }},
      {"smaller in picture mode",
       [](TRVGraph& g) {
         // The picture is made again for the new size.
         g.resize(560, 330);
         g.ReInit();
       }},
      {"picture mode off", [](TRVGraph& g) { g.SetEggMode(false); }},
      {"shadow back", [](TRVGraph& g) { g.SetShowShadow(true); }},
      {"a subtitle",
       [](TRVGraph& g) {
         g.SetSubTitle("Second gear");
         g.DrawGraph();
       }},
      {"three graphs",
       [](TRVGraph& g) {
         g.Scale().NumGraphs = 3;
         g.ReInit();
       }},
      {"larger", [](TRVGraph& g) { g.resize(700, 460); }},
  };
  Plotted changed(QSize(640, 400));
  for (std::size_t i = 0; i < steps.size(); ++i) {
    steps[i].second(*changed.g);
    Plotted fresh(changed.g->size(), [&](TRVGraph& g) {
      for (std::size_t j = 0; j <= i; ++j) steps[j].second(g);
    });
    // The pass the change drew, and one more with whatever it kept.
    for (const char* pass : {"changed", "again"}) {
      if (pass[0] == 'a') changed.g->DrawGraph();
      ASSERT_EQ(changed.g->Picture().size(), fresh.g->Picture().size()) << steps[i].first;
      const bool same = changed.g->Picture() == fresh.g->Picture();
      EXPECT_TRUE(same) << steps[i].first << ", " << pass;
      if (!same) {
        test::SavePng(changed.g->Picture(), QString::fromStdString("cache_" + std::to_string(i) + pass));
        test::SavePng(fresh.g->Picture(), QString::fromStdString("cache_" + std::to_string(i) + "_fresh"));
      }
    }
  }
  test::SavePng(changed.g->grab().toImage(), "graph_after_cache_changes");
  // The shadow, filled only where it shows, still reaches its outline's last
  // pixel right of and below each graph.
  const QImage& img = changed.g->Picture();
  const QRgb shadow = ToQColor(changed.g->View().ColorShadow).rgb();
  for (int g = 0; g < changed.g->Scale().NumGraphs; ++g) {
    const QRect r = changed.g->Scale().GraphRects[static_cast<std::size_t>(g)];
    for (int d = 1; d <= 6; ++d) {
      EXPECT_EQ(img.pixel(r.right() + d, r.center().y()), shadow) << g << " " << d;
      EXPECT_EQ(img.pixel(r.center().x(), r.bottom() + d), shadow) << g << " " << d;
    }
    EXPECT_NE(img.pixel(r.right() + 7, r.center().y()), shadow) << g;
  }
}

// The grid's dashes written straight into an image against the painter's
// stroke of the same lines: along both axes, either way round, cut by the
// image's edges, and lines the painter keeps (slanted, a single point).
TEST_F(GraphDrawCacheTest, StrokedLinesMatchThePainter) {
  const std::vector<QLine> lines = {{3, 5, 6, 5},   {6, 7, 3, 7},   {9, 2, 9, 5},     {11, 6, 11, 3}, {-2, 0, 1, 0},
                                    {18, 3, 21, 3}, {0, -2, 0, 1},  {19, 17, 19, 21}, {-5, 9, 30, 9}, {4, -3, 4, -1},
                                    {25, 4, 28, 4}, {2, 12, 8, 16}, {14, 14, 14, 14}};
  for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied}) {
    QImage direct(20, 20, format), painted(20, 20, format);
    direct.fill(Qt::white);
    painted.fill(Qt::white);
    QPainter dp(&direct);
    dp.setPen(QColor(200, 30, 60));
    StrokeLines(dp, lines.data(), static_cast<int>(lines.size()));
    dp.end();
    QPainter pp(&painted);
    pp.setPen(QColor(200, 30, 60));
    pp.drawLines(lines.data(), static_cast<int>(lines.size()));
    pp.end();
    EXPECT_TRUE(direct == painted) << format;
  }
  // A clipped painter strokes the lines itself.
  QImage clipped(20, 20, QImage::Format_RGB32);
  clipped.fill(Qt::white);
  QPainter cp(&clipped);
  cp.setClipRect(0, 0, 5, 20);
  cp.setPen(Qt::black);
  const QLine across(0, 4, 19, 4);
  StrokeLines(cp, &across, 1);
  cp.end();
  EXPECT_EQ(clipped.pixel(4, 4), qRgb(0, 0, 0));
  EXPECT_EQ(clipped.pixel(5, 4), qRgb(255, 255, 255));
}

}  // namespace
}  // namespace talmik7
