// The run graph at 1920 x 1080: a full drawing pass over 12 runs with 3
// selected channels of 16,000 points each, against two floors on the same
// image: a bare polyline of the same points (already in pixels), and the
// same curves drawn as a good renderer would, one vertical span per pixel
// column from the values (mapping included); and a pass that only
// re-composites the cached curve layers (what a cursor move costs).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPainter>
#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <vector>

#include "BenchApp.h"
#include "OverlaidRunsGraph.h"
#include "graph/view/RVGraph.h"

namespace {

using namespace talmik7;

constexpr int kRuns = 12, kChannels = 3, kPoints = 16000;

QApplication& App() { return talmik7::bench::Application("bench_graph_draw"); }

struct Fixture : bench::TOverlaidRunsGraph {
  Fixture() : TOverlaidRunsGraph((App(), Shape{kRuns, kPoints, 0.0004, "run", 1920, 1080})) {}

  // The same points in pixels of each graph, as the pass maps them.
  std::vector<QPolygon> Polylines() const {
    const TRVGraph& g = *graph;
    std::vector<QPolygon> out;
    for (const auto& run : g.GetData()->Runs)
      for (int c = 0; c < kChannels; ++c) {
        const TChannel* ch = run->Selected[static_cast<std::size_t>(2 * c)];
        const QRect rect = g.Scale().GraphRects[static_cast<std::size_t>(c)];
        const int a = 2 * c + 1;
        QPolygon poly;
        poly.reserve(kPoints);
        for (int i = 1; i < kPoints; ++i)
          poly.append(QPoint(
              rect.left() + static_cast<int>((ch->XValues[i] - g.Scale().PlotMin[0]) * g.Scale().PixelsPerUnit[0]),
              rect.top() +
                  static_cast<int>(rect.height() - (ch->Values[static_cast<std::size_t>(i)] - g.Scale().PlotMin[a]) *
                                                       g.Scale().PixelsPerUnit[a])));
        out.push_back(std::move(poly));
      }
    return out;
  }
};

Fixture& Shared() {
  static Fixture f;
  return f;
}

void BM_FullDrawGraph(benchmark::State& state) {
  Fixture& f = Shared();
  for (auto _ : state) {
    // A changed view: every curve layer is drawn anew.
    f.graph->ReInit();
    benchmark::DoNotOptimize(f.graph->Picture().constBits());
  }
  state.counters["points"] = kRuns * kChannels * kPoints;
}
BENCHMARK(BM_FullDrawGraph)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_BarePolyline(benchmark::State& state) {
  Fixture& f = Shared();
  const std::vector<QPolygon> lines = f.Polylines();
  QImage img = f.graph->Picture();  // a copy of the same size and format to draw on
  for (auto _ : state) {
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(Qt::blue, 0));
    for (const QPolygon& l : lines) p.drawPolyline(l);
    p.end();
    benchmark::DoNotOptimize(img.constBits());
  }
}
BENCHMARK(BM_BarePolyline)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Per curve and pixel column the lowest and highest point, joined to the
// previous column, written straight into the image's pixels: the least a
// pass can do and still show every peak. Needs a 32-bit image.
void BM_ColumnSpans(benchmark::State& state) {
  Fixture& f = Shared();
  const TRVGraph& g = *f.graph;
  QImage img = f.graph->Picture();  // a copy of the same size and format to draw on
  std::vector<QLine> spans;
  for (auto _ : state) {
    spans.clear();
    for (const auto& run : g.GetData()->Runs)
      for (int c = 0; c < kChannels; ++c) {
        const TChannel* ch = run->Selected[static_cast<std::size_t>(2 * c)];
        const QRect rect = g.Scale().GraphRects[static_cast<std::size_t>(c)];
        const int a = 2 * c + 1;
        const double xScale = g.Scale().PixelsPerUnit[0], yScale = g.Scale().PixelsPerUnit[a];
        const double x0 = g.Scale().PlotMin[0], y0 = g.Scale().PlotMin[a];
        const int bottom = rect.top() + rect.height();
        // `join`: the last point of the previous column, so the curve stays joined.
        int column = INT_MIN, lo = 0, hi = 0, join = 0, lastY = 0;
        for (int i = 1; i < kPoints; ++i) {
          const int x = rect.left() + static_cast<int>((ch->XValues[i] - x0) * xScale);
          const int y = bottom - static_cast<int>((ch->Values[static_cast<std::size_t>(i)] - y0) * yScale);
          if (x != column) {
            if (column != INT_MIN) spans.emplace_back(column, std::min(lo, join), column, std::max(hi, join));
            join = column == INT_MIN ? y : lastY;
            column = x;
            lo = hi = y;
          } else {
            lo = std::min(lo, y);
            hi = std::max(hi, y);
          }
          lastY = y;
        }
        if (column != INT_MIN) spans.emplace_back(column, std::min(lo, join), column, std::max(hi, join));
      }
    // Straight into the pixels: a span is a run of one column's words.
    const QRgb colour = qRgb(0, 0, 255);
    const qsizetype stride = img.bytesPerLine() / 4;
    auto* bits = reinterpret_cast<QRgb*>(img.bits());
    const int w = img.width(), h = img.height();
    for (const QLine& l : spans) {
      if (l.x1() < 0 || l.x1() >= w) continue;
      const int top = std::max(0, l.y1()), end = std::min(h - 1, l.y2());
      for (int y = top; y <= end; ++y) bits[y * stride + l.x1()] = colour;
    }
    benchmark::DoNotOptimize(img.constBits());
  }
  state.counters["spans"] = static_cast<double>(spans.size());
}
BENCHMARK(BM_ColumnSpans)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_CachedRedraw(benchmark::State& state) {
  Fixture& f = Shared();
  f.graph->DrawGraph();
  for (auto _ : state) {
    f.graph->DrawGraph();
    benchmark::DoNotOptimize(f.graph->Picture().constBits());
  }
}
BENCHMARK(BM_CachedRedraw)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
