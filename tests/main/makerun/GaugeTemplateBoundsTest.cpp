// Gauge templates read inside what a panel can show: each stored size,
// height, count, font and place inside its bound, the gauges together no
// larger than the panel's bound of area, and a file the reader takes saved
// and read again alike, whatever values it holds.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <optional>
#include <sstream>

#include "TempDir.h"
#include "TemplateFileParts.h"
#include "TestApplication.h"
#include "TimeBudget.h"
#include "gaugepanel/MakeRunPanel.h"
#include "gauges/G7SegDisp.h"
#include "gauges/GaugeLimits.h"

namespace talmik7::gaugepanel {
namespace {

using namespace templatefiles;

// A stream of class `cls` holding these whole-number properties alone.
std::vector<std::uint8_t> IntegerStream(const char* cls,
                                        std::initializer_list<std::pair<const char*, std::int32_t>> values) {
  ByteWriter w;
  TComponentWriter c(w);
  c.Begin(cls, "");
  for (const auto& [name, v] : values) c.Property(name, TPropType::Integer, v);
  c.End();
  return w.Take();
}

// `image` applied to a panel and saved, the saved bytes read back, applied
// to a fresh panel and saved again: read inside every bound, nothing made
// smaller, and the same bytes, the records and the logo's frame as well.
void ExpectSaveReadSaveAlike(const TTemplateImage& image, TMakeRunPanelEvents& events) {
  TMakeRunPanel first(events);
  first.resize(640, 480);
  first.ApplyTemplate(image);
  const std::vector<std::uint8_t> saved = first.TemplateBytes();
  TTemplateImage again;
  ASSERT_EQ(ParseTemplate(saved, again), "");
  EXPECT_EQ(again.Bounded, std::vector<std::string>{});
  TMakeRunPanel second(events);
  second.resize(640, 480);
  EXPECT_EQ(second.ApplyTemplate(again), std::vector<std::string>{});
  const std::vector<std::uint8_t> resaved = second.TemplateBytes();
  EXPECT_EQ(StreamDifferences(saved, resaved, {}), std::vector<std::string>{});
  EXPECT_TRUE(resaved == saved) << "the records and the logo's frame as well";
}

// The sizes, heights and counts that size a gauge's images or count the
// turns of its drawing loops are read inside what a panel can show: a value
// beyond is taken as the nearer end, the gauge and the value named (a
// readout's height of 20 or 100 times its gauge's size made digit images of
// gigabytes). Every bound names a stored property of the classes it lists.
TEST(GaugeTemplateBoundsTest, StoredSizesAndCountsBeyondWhatAPanelShowsAreTakenInsideAsRead) {
  test::EnsureApplication();
  TNoPanelEvents events;
  TMakeRunPanel probe(events);  // a gauge of each class, for the types of its properties
  probe.resize(640, 480);
  std::map<std::string, int> probed;
  TemplateBuilder b;
  b.streams = {FrameStream()};
  struct Expected {
    std::string cls, name;
    double stored, taken;
  };
  std::vector<Expected> expected;
  for (const TTemplateBound& bound : TemplateBounds()) {
    SCOPED_TRACE(bound.Name);
    EXPECT_NE(std::string(bound.Unit), "");
    EXPECT_NE(std::string(bound.Reason), "");
    EXPECT_LT(bound.Low, bound.High);
    if (!bound.Classes) continue;
    std::istringstream classes(bound.Classes);
    for (std::string cls; classes >> cls;) {
      SCOPED_TRACE(cls);
      if (cls == "TFrameDraw") continue;  // the logo's frame, not a gauge: a test of its own
      const std::int32_t kind = KindOfClass(cls);
      ASSERT_NE(kind, gaugeedit::gkNone) << "a class that a template stores";
      if (!probed.count(cls)) probed[cls] = probe.addGauge(gaugeedit::DrawnGaugeInfo(kind, 10, 10, 200, 150));
      const int k = probed[cls];
      TPropType type{};
      bool found = false;
      for (const TRow& row : RowsOf(probe.Control(k)))
        if (row.name == bound.Name) {
          type = row.type;
          found = row.type == TPropType::Integer || row.type == TPropType::Float;
        }
      ASSERT_TRUE(found) << "a number the class stores";
      const bool isFloat = type == TPropType::Float;
      std::vector<double> beyond = {bound.High * 20, bound.Low - 1};
      if (isFloat)
        beyond.push_back(std::numeric_limits<double>::quiet_NaN());
      else
        beyond.insert(beyond.end(), {2147483647.0, -2147483648.0});
      for (double v : beyond) {
        b.records.push_back(gaugeedit::DrawnGaugeInfo(kind, 10, 10, 200, 150));
        b.streams.push_back(
            OneProperty(cls, bound.Name, type, isFloat ? TPropValue(v) : TPropValue(static_cast<std::int32_t>(v))));
        expected.push_back({cls, bound.Name, v, v > bound.High ? bound.High : bound.Low});
      }
      // Inside the bound, a value is read as stored.
      b.records.push_back(gaugeedit::DrawnGaugeInfo(kind, 10, 10, 200, 150));
      b.streams.push_back(OneProperty(
          cls, bound.Name, type, isFloat ? TPropValue(bound.High) : TPropValue(static_cast<std::int32_t>(bound.High))));
      expected.push_back({cls, bound.Name, bound.High, bound.High});
    }
  }
  ASSERT_LE(b.records.size(), static_cast<std::size_t>(kTemplateMaxGauges));
  TTemplateImage image;
  ASSERT_EQ(ParseTemplate(b.Bytes(), image), "");
  ASSERT_EQ(image.Streams.size(), expected.size());
  std::size_t told = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const Expected& e = expected[i];
    SCOPED_TRACE(e.cls + " " + e.name + " " + std::to_string(e.stored));
    ASSERT_TRUE(image.Streams[i].has_value());
    EXPECT_EQ(NumberIn(image.Streams[i]->Properties.at(0).Value), e.taken);
    if (e.taken == e.stored) continue;
    // The operator is told the gauge (its place in the file and its class) and the value.
    ASSERT_LT(told, image.Bounded.size());
    EXPECT_EQ(image.Bounded[told].rfind("gauge " + std::to_string(i + 1) + " (" + e.cls + "): " + e.name + " ", 0), 0u)
        << image.Bounded[told];
    ++told;
  }
  EXPECT_EQ(told, image.Bounded.size());

  // Placed on a panel, no readout is taller than its gauge.
  TMakeRunPanel panel(events);
  panel.resize(640, 480);
  const std::vector<std::string> lines = panel.ApplyTemplate(image);
  EXPECT_EQ(lines, image.Bounded) << "the records' places were inside the panel's coordinates";
  for (int i = 0; i < panel.GaugeCount(); ++i) {
    QWidget* c = panel.Control(i);
    const TG7SegDisp* readout = nullptr;
    if (auto* g = qobject_cast<RGauge*>(c)) readout = &g->DigitalDisplay();
    if (auto* g = qobject_cast<TBarGauge*>(c)) readout = &g->DigitalDisplay();
    if (auto* g = qobject_cast<TQKTrend*>(c)) readout = &g->DigitalDisplay();
    if (readout) {
      EXPECT_LE(readout->Height(), StreamBound("RGauge", "DigitalDisplay.Height")->High) << "gauge " << i;
    }
  }

  // A record's place and size, as rescaled to the panel loading it, are
  // taken inside the coordinates and sizes a panel has.
  TemplateBuilder far;
  far.streams = {FrameStream()};
  far.records = {gaugeedit::DrawnGaugeInfo(gaugeedit::gkPanel, 2'000'000'000, -2'000'000'000, 2'000'000'000, 100)};
  ASSERT_EQ(ParseTemplate(far.Bytes(), image), "");
  EXPECT_EQ(panel.ApplyTemplate(image),
            (std::vector<std::string>{"gauge 1: Left 1600000000 on this panel taken as 32767 pixels",
                                      "gauge 1: Top -1600000000 on this panel taken as -32767 pixels",
                                      "gauge 1: Width 1600000000 on this panel taken as 4096 pixels"}));
}

// A template whose gauges are together larger than a panel shows (each one
// inside its own bound: 256 gauges of the largest size held the window for
// a minute and took gigabytes) has every gauge made smaller by one ratio,
// in its place: the whole area told, then each side it changed. The bound
// is of the gauges as placed, after the template is rescaled to the panel.
TEST(GaugeTemplateBoundsTest, GaugesLargerTogetherThanAPanelShowsAreMadeSmallerAlikeAndTold) {
  test::EnsureApplication();
  constexpr int kSide = kMaxGaugePixels;
  struct Case {
    const char* what;
    std::vector<QSize> sizes;
    QSize savedOn;     // the panel the template was saved on (loaded on 640 x 480)
    QSize expected;    // each gauge's size as placed (a small one stays 50 x 50)
    std::string area;  // the line told of the area; none when inside
  };
  const std::vector<QSize> largest64(64, QSize(kSide, kSide));
  std::vector<QSize> atBound(2, QSize(kSide, kSide)), overBound = atBound, manySmall = atBound;
  overBound.push_back(QSize(50, 50));
  manySmall.insert(manySmall.end(), 59, QSize(50, 50));
  const Case cases[] = {
      {"64 of the largest",
       largest64,
       {640, 480},
       {724, 724},
       "all 64 gauges: area 1073741824 on this panel taken as 33547264 square pixels"},
      {"256 of the largest",
       std::vector<QSize>(256, QSize(kSide, kSide)),
       {640, 480},
       {362, 362},
       "all 256 gauges: area 4294967296 on this panel taken as 33547264 square pixels"},
      {"long and flat",
       std::vector<QSize>(100, QSize(kSide, 1024)),
       {640, 480},
       {1158, 289},
       "all 100 gauges: area 419430400 on this panel taken as 33466200 square pixels"},
      {"the bound's area", atBound, {640, 480}, {kSide, kSide}, ""},
      // Two square pixels more; a gauge's smallest size stays.
      {"over by a small gauge",
       overBound,
       {640, 480},
       {4095, 4095},
       "all 3 gauges: area 33556932 on this panel taken as 33540550 square pixels"},
      // The ratio to the bound would leave the two 4,087 px wide, over it
      // with the small ones held at their smallest size: a save of it was
      // made smaller again when loaded.
      {"over with many held at their smallest size",
       manySmall,
       {640, 480},
       {4086, 4086},
       "all 61 gauges: area 33701932 on this panel taken as 33538292 square pixels"},
      // Eight of the largest saved on a panel twice as large: each half as
      // wide and as tall when placed, the bound's area together.
      {"rescaled to the bound", std::vector<QSize>(8, QSize(kSide, kSide)), {1280, 960}, {kSide / 2, kSide / 2}, ""},
  };
  TNoPanelEvents events;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TemplateBuilder b;
    b.width = c.savedOn.width();
    b.height = c.savedOn.height();
    b.streams = {FrameStream()};
    for (std::size_t i = 0; i < c.sizes.size(); ++i)
      b.records.push_back(gaugeedit::DrawnGaugeInfo(gaugeedit::gkPanel, static_cast<int>(i % 16) * 40,
                                                    static_cast<int>(i / 16) * 30, c.sizes[i].width(),
                                                    c.sizes[i].height()));
    TTemplateImage image;
    ASSERT_EQ(ParseTemplate(b.Bytes(), image), "");
    TMakeRunPanel panel(events);
    panel.resize(640, 480);
    const std::vector<std::string> told = panel.ApplyTemplate(image);
    ASSERT_EQ(panel.GaugeCount(), static_cast<int>(c.sizes.size()));
    long long area = 0;
    for (int i = 0; i < panel.GaugeCount(); ++i) {
      SCOPED_TRACE("gauge " + std::to_string(i + 1));
      const gaugeedit::GAUGE_INFO& g = panel.Gauge(i);
      area += static_cast<long long>(g.Width) * g.Height;
      EXPECT_EQ(QPoint(g.Left, g.Top), QPoint(i % 16 * 40, i / 16 * 30) * 640 / c.savedOn.width()) << "in its place";
      const bool small = c.sizes[static_cast<std::size_t>(i)] != c.sizes.front();
      EXPECT_EQ(QSize(g.Width, g.Height), small ? QSize(50, 50) : c.expected);
      QWidget* placed =
          panel.Control(i)->parentWidget() == &panel ? panel.Control(i) : panel.Control(i)->parentWidget();
      EXPECT_EQ(placed->size(), QSize(g.Width, g.Height));
    }
    EXPECT_LE(area, kMaxPanelGaugeArea);
    if (c.area.empty()) {
      EXPECT_EQ(told, std::vector<std::string>{});
      continue;
    }
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told[0], c.area);
    // Then each side it changed, gauge by gauge.
    std::size_t sides = 0;
    for (int i = 0; i < panel.GaugeCount(); ++i) {
      const gaugeedit::GAUGE_INFO& g = panel.Gauge(i);
      const QSize was = c.sizes[static_cast<std::size_t>(i)];
      const auto side = [&](const char* name, int stored, int placed) {
        if (placed == stored) return;
        ASSERT_LT(1 + sides, told.size());
        EXPECT_EQ(told[1 + sides++], "gauge " + std::to_string(i + 1) + ": " + name + " " + std::to_string(stored) +
                                         " on this panel taken as " + std::to_string(placed) + " pixels");
      };
      side("Width", was.width(), g.Width);
      side("Height", was.height(), g.Height);
    }
    EXPECT_EQ(told.size(), 1 + sides);
    // Saved and loaded again on the same panel, it is inside: nothing told.
    TTemplateImage again;
    ASSERT_EQ(ParseTemplate(panel.TemplateBytes(), again), "");
    TMakeRunPanel reloaded(events);
    reloaded.resize(640, 480);
    EXPECT_EQ(reloaded.ApplyTemplate(again), std::vector<std::string>{});
  }
}

// The logo frame's stored place and a trend's stored font heights are read
// inside their bounds as the gauges' values are, and told (a height of
// -2^31 was negated to make the font, and a place of 2^31 - 1 overflowed as
// the frame was moved there).
TEST(GaugeTemplateBoundsTest, TheLogosPlaceAndATrendsFontHeightsAreReadInsideTheirBounds) {
  test::EnsureApplication();
  constexpr std::int32_t kLeast = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t kMost = std::numeric_limits<std::int32_t>::max();
  TemplateBuilder b;
  b.streams = {IntegerStream("TFrameDraw", {{"Left", kMost}, {"Top", kLeast}}),
               IntegerStream("TQKTrend", {{"LabelValueFont.Height", kLeast}, {"TitleFont.Height", kMost}})};
  b.records = {gaugeedit::DrawnGaugeInfo(gaugeedit::gkTrend, 10, 10, 400, 250)};
  TTemplateImage image;
  ASSERT_EQ(ParseTemplate(b.Bytes(), image), "");
  EXPECT_EQ(image.Bounded, (std::vector<std::string>{
                               "the logo: Left 2147483647 taken as 32767 pixels",
                               "the logo: Top -2147483648 taken as -32767 pixels",
                               "gauge 1 (TQKTrend): LabelValueFont.Height -2147483648 taken as -4096 pixels",
                               "gauge 1 (TQKTrend): TitleFont.Height 2147483647 taken as 4096 pixels",
                           }));
  TNoPanelEvents events;
  TMakeRunPanel panel(events);
  panel.resize(640, 480);
  EXPECT_EQ(panel.ApplyTemplate(image), image.Bounded);
  EXPECT_TRUE(panel.rect().contains(panel.LogoFrame()->geometry())) << "the logo is brought onto the panel";
  const auto* trend = qobject_cast<const TQKTrend*>(panel.Control(0));
  ASSERT_NE(trend, nullptr);
  for (const QFont* f : {&trend->LabelQFont(), &trend->TitleQFont()}) {
    EXPECT_GT(f->pixelSize(), 0);
    EXPECT_LE(f->pixelSize(), kMaxGaugePixels * 2) << "the size stored, as the trend scales it to its own";
  }
}

// A readout's stored height that a panel can show (in its gauge's lower
// half) is read as stored, though the property dialogs make it a fifth of
// the gauge at most (0.2 was all a template kept); a taller one is taken as
// half its gauge and told.
TEST(GaugeTemplateBoundsTest, AReadoutHeightAPanelCanShowIsReadAsStored) {
  test::EnsureApplication();
  const std::pair<std::int32_t, const char*> owners[] = {{gaugeedit::gkRound, "RGauge"},
                                                         {gaugeedit::gkHBar, "TQKBar"},
                                                         {gaugeedit::gkVMultiBar, "TQKMultiBar"},
                                                         {gaugeedit::gkTrend, "TQKTrend"}};
  const double stored[] = {0.05, 0.2, 0.35, 0.5, 0.8, 20.0};
  TemplateBuilder b;
  b.streams = {FrameStream()};
  for (const auto& [kind, cls] : owners)
    for (double h : stored) {
      b.records.push_back(gaugeedit::DrawnGaugeInfo(kind, 10, 10, 300, 200));
      b.streams.push_back(OneProperty(cls, "DigitalDisplay.Height", TPropType::Float, h));
    }
  TTemplateImage image;
  ASSERT_EQ(ParseTemplate(b.Bytes(), image), "");
  TNoPanelEvents events;
  TMakeRunPanel panel(events);
  panel.resize(640, 480);
  const std::vector<std::string> told = panel.ApplyTemplate(image);
  std::vector<std::string> expected;
  for (int i = 0; i < panel.GaugeCount(); ++i) {
    const double h = stored[static_cast<std::size_t>(i) % std::size(stored)];
    const char* cls = owners[static_cast<std::size_t>(i) / std::size(stored)].second;
    SCOPED_TRACE(std::string(cls) + " " + std::to_string(h));
    QWidget* c = panel.Control(i);
    const TG7SegDisp* readout = nullptr;
    if (auto* g = qobject_cast<RGauge*>(c)) readout = &g->DigitalDisplay();
    if (auto* g = qobject_cast<TBarGauge*>(c)) readout = &g->DigitalDisplay();
    if (auto* g = qobject_cast<TQKTrend*>(c)) readout = &g->DigitalDisplay();
    ASSERT_NE(readout, nullptr);
    EXPECT_EQ(readout->Height(), std::min(h, 0.5));
    EXPECT_LE(readout->Bitmap().height(), std::max(c->width(), c->height())) << "no taller than its gauge";
    if (h > 0.5)
      expected.push_back("gauge " + std::to_string(i + 1) + " (" + cls + "): DigitalDisplay.Height " +
                         (h < 1 ? "0.8" : "20") + " taken as 0.5 times the gauge's size");
  }
  EXPECT_EQ(told, expected);
}

// Numbers a gauge's property may hold in a file, at the ends of what the
// stream's types carry: one for the floating-point properties, one for the
// whole-number ones.
struct TExtreme {
  const char* what;
  double number;
  std::int32_t integer;
};
using Lim = std::numeric_limits<double>;
using ILim = std::numeric_limits<std::int32_t>;
const TExtreme kExtremes[] = {
    {"minus-infinity", -Lim::infinity(), ILim::min()},
    {"plus-infinity", Lim::infinity(), ILim::max()},
    {"no-number", Lim::quiet_NaN(), 0},
    {"the-largest", Lim::max(), ILim::max()},
    {"the-most-negative", -Lim::max(), ILim::min()},
    {"the-smallest-float", std::numeric_limits<float>::min(), 1},
    {"the-smallest", Lim::denorm_min(), 1},
    {"zero", 0.0, 0},
    {"negative-zero", -0.0, -1},
};

// Where the numbers are stored: each number of every gauge class's stream
// in a gauge of its own (the others at their defaults, so left out of the
// stream), or all of a class's numbers in one gauge; the gauges small, or
// together beyond what a panel shows and draws, so that they are made
// smaller alike as read (2600 x 2100 saved on 800 x 600 is 2080 x 1680 on
// 640 x 480: a gauge of each class all at once is inside the bound of area
// and draws beyond the bound of drawing). The templates of all at once
// beyond are the template fuzz target's seeds as well.
struct TExtremeLayout {
  const char* what;
  bool alone;
  QSize gauge;
  bool seed;
};
const TExtremeLayout kExtremeLayouts[] = {
    {"each-alone", true, {100, 80}, false},
    {"all-at-once", false, {100, 80}, false},
    {"each-alone-beyond-what-a-panel-draws", true, {2600, 2100}, false},
    {"all-at-once-beyond-what-a-panel-draws", false, {2600, 2100}, true},
};
// The folder the seeds are written to when the test runs (the fuzz target's
// corpus, tests/fuzz/template-corpus); unset, none is written.
constexpr const char* kSeedFolderVariable = "TALMIK7_WRITE_TEMPLATE_SEEDS";

// A template of a gauge of each streamed class holding `value` as `layout` says.
std::vector<std::uint8_t> ExtremeTemplate(const TExtreme& value, const TExtremeLayout& layout) {
  TNoPanelEvents events;
  TMakeRunPanel probe(events);  // a gauge of each class, for the names and types of its properties
  probe.resize(640, 480);
  TemplateBuilder b;
  b.streams = {FrameStream()};
  for (const std::int32_t kind : kStreamedKinds) {
    std::vector<std::pair<std::string, TPropType>> numbers;
    for (const TRow& row : RowsOf(probe.Control(probe.addGauge(gaugeedit::DrawnGaugeInfo(kind, 10, 10, 200, 150)))))
      if (row.type == TPropType::Float || row.type == TPropType::Integer) numbers.emplace_back(row.name, row.type);
    const auto add = [&](std::size_t from, std::size_t to) {
      ByteWriter w;
      TComponentWriter stream(w);
      stream.Begin(gaugeedit::GaugeClassName(kind), "");
      for (std::size_t n = from; n < to; ++n)
        stream.Property(numbers[n].first, numbers[n].second,
                        numbers[n].second == TPropType::Float ? TPropValue(value.number) : TPropValue(value.integer));
      stream.End();
      b.records.push_back(gaugeedit::DrawnGaugeInfo(kind, 10 + 3 * static_cast<int>(b.records.size()), 10,
                                                    layout.gauge.width(), layout.gauge.height()));
      b.streams.push_back(w.Take());
    };
    if (!layout.alone) add(0, numbers.size());
    for (std::size_t n = 0; layout.alone && n < numbers.size(); ++n) add(n, n + 1);
  }
  return b.Bytes();
}

// Whatever numbers a file holds that the reader takes, what the panel saves
// of it reads back and saves again to the same bytes, nothing taken inside
// the second time, at each of a table of values and layouts (a dial of a
// maximum of -inf and the minimum left out read back as another range after
// a save; a readout height of no number, taken as 0 and so left out of the
// save, was counted as a new dial's readout when read again, and gauges
// made smaller to what a panel draws came back smaller still).
TEST(GaugeTemplateBoundsTest, ExtremeStoredNumbersSaveAndReadBackAlike) {
  test::EnsureApplication();
  TNoPanelEvents events;
  for (const TExtremeLayout& layout : kExtremeLayouts)
    for (const TExtreme& value : kExtremes) {
      SCOPED_TRACE(std::string(value.what) + ", " + layout.what);
      const std::vector<std::uint8_t> bytes = ExtremeTemplate(value, layout);
      if (const char* seeds = std::getenv(kSeedFolderVariable); seeds && layout.seed)
        test::WriteFile(std::string(seeds) + "/extreme-" + value.what + "-" + layout.what + ".tem", bytes);
      TTemplateImage image;
      ASSERT_EQ(ParseTemplate(bytes, image), "");
      ASSERT_LE(image.Records.size(), static_cast<std::size_t>(kTemplateMaxGauges));
      ExpectSaveReadSaveAlike(image, events);
    }
}

// Bytes resident in this process now.
long long ResidentBytes() {
  long size = 0, resident = 0;
  if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &size, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<long long>(resident) * sysconf(_SC_PAGESIZE);
}

// Templates inside every bound of one gauge and of the gauges' area that
// draw the most: 256 trends of 362 pixels with readouts half as tall
// (15 s and 1.3 GB) and two dials of the largest size (2.9 s). Loaded
// from a file as the operator's Load Template does, the gauges are made
// smaller alike to what a panel draws and keeps, told; the panel keeps no
// more than a few hundred megabytes more.
TEST(GaugeTemplateBoundsTest, TemplatesThatDrawTheMostAreMadeSmallerAlikeAndTold) {
  test::EnsureApplication();
  const QSize panelSize(1920, 1080);
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    int count;
  };
  const Case cases[] = {
      {"trends", templatefiles::TemplateOfSide(gaugeedit::gkTrend, 256, 362, panelSize, 0.5), 256},
      {"dials", templatefiles::TemplateOfSide(gaugeedit::gkRound, 2, kMaxGaugePixels, panelSize), 2},
  };
  // Bytes: what the load may add. Under the address checker freed memory
  // waits in its quarantine (256 MB) before it is used again.
#if defined(__SANITIZE_ADDRESS__)
  constexpr long long kMostGrown = (300LL + 256) << 20;
#else
  constexpr long long kMostGrown = 300LL << 20;
#endif
  test::TempDir dir;
  TNoPanelEvents events;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.File(std::string(c.what) + ".tem");
    test::WriteFile(path, c.bytes);
    TMakeRunPanel panel(events);
    panel.resize(panelSize);
    panel.show();
    QApplication::processEvents();
    const long long before = ResidentBytes();
    QElapsedTimer held;
    held.start();
    panel.setUpdatesEnabled(false);
    panel.HoldGaugeDrawing();
    std::string error;
    std::vector<std::string> told;
    ASSERT_TRUE(panel.loadTemplate(path, error, &told)) << error;
    panel.ResumeGaugeDrawing();
    panel.setUpdatesEnabled(true);
    panel.repaint();
    const long long grown = ResidentBytes() - before;
    EXPECT_LT(held.elapsed(), test::BudgetMs(20000)) << "a bound against a hang";
    EXPECT_LT(grown, kMostGrown);
    ASSERT_EQ(panel.GaugeCount(), c.count);
    ASSERT_FALSE(told.empty());
    // Each gauge keeps its place; all alike smaller; told first what they draw.
    EXPECT_EQ(told[0].rfind("all " + std::to_string(c.count) + " gauges: drawing ", 0), 0u) << told[0];
    EXPECT_NE(told[0].find(" pixels"), std::string::npos) << told[0];
    EXPECT_EQ(told.size(), 1u + 2 * static_cast<std::size_t>(c.count)) << "then each gauge's sides";
    for (int i = 1; i < panel.GaugeCount(); ++i)
      EXPECT_EQ(QSize(panel.Gauge(i).Width, panel.Gauge(i).Height), QSize(panel.Gauge(0).Width, panel.Gauge(0).Height));
    // Saved and loaded again, it is inside: nothing told.
    TTemplateImage again;
    ASSERT_EQ(ParseTemplate(panel.TemplateBytes(), again), "");
    TMakeRunPanel reloaded(events);
    reloaded.resize(panelSize);
    EXPECT_EQ(reloaded.ApplyTemplate(again), std::vector<std::string>{});
  }
}

// A font that a gauge scales with its size stays inside its bound however
// much larger the gauge is placed than the template stored it (a trend of
// 50 pixels with titles of 4,000 placed at 400, a label's font of 4,096
// pixels on a panel ten times as large), so the panel saves a template
// that reads back as saved, nothing taken inside again.
TEST(GaugeTemplateBoundsTest, FontsScaledWithTheirGaugeSaveAndReadBackInsideTheirBounds) {
  test::EnsureApplication();
  TemplateBuilder b;
  b.width = 64;
  b.height = 48;
  b.streams = {FrameStream(), IntegerStream("TQKTrend", {{"Width", 50}, {"Height", 50}, {"TitleFont.Height", 4000}}),
               IntegerStream("TLabel", {{"Font.Height", -kMaxGaugePixels}})};
  b.records = {gaugeedit::DrawnGaugeInfo(gaugeedit::gkTrend, 0, 0, 40, 25),
               gaugeedit::DrawnGaugeInfo(gaugeedit::gkLabel, 10, 10, 20, 10)};
  TTemplateImage image;
  ASSERT_EQ(ParseTemplate(b.Bytes(), image), "");
  ASSERT_EQ(image.Bounded, std::vector<std::string>{}) << "each stored value inside its bound";
  TNoPanelEvents events;
  ExpectSaveReadSaveAlike(image, events);
}

// The numbers that count what a gauge draws (its readout's height, its bars
// and lines) are counted as the gauge the template makes holds them, for
// any stream: none (a stream that could not be read: a new gauge's), one
// that leaves the number out (at its default when saved: a readout height
// of no number, taken as 0 and so left out of the save, was counted as a
// new dial's readout, and a panel made smaller to what it draws loaded
// smaller again), one of a type or a class the gauge does not take, and
// one that names it twice (the last is taken).
TEST(GaugeTemplateBoundsTest, AGaugesNumbersAreCountedAsTheGaugeItMakesHoldsThem) {
  test::EnsureApplication();
  const auto stream = [](const char* cls, const std::vector<std::pair<const char*, TStreamValue>>& values) {
    TStreamComponent c;
    c.ClassName = cls;
    for (const auto& [name, v] : values) c.Properties.push_back({name, v});
    return c;
  };
  const auto number = [](double v) { return TStreamValue{vaExtended, 0, v, {}, {}}; };
  const auto whole = [](std::int64_t v) { return TStreamValue{vaInt8, v, 0, {}, {}}; };
  const TStreamValue text{vaString, 0, 0, "3", {}};
  struct Case {
    const char* what;
    std::optional<std::vector<std::pair<const char*, TStreamValue>>> values;  // none: no stream
    bool otherClass = false;
  };
  const Case cases[] = {
      {"no stream", std::nullopt},
      {"a stream that leaves them out", std::vector<std::pair<const char*, TStreamValue>>{}},
      {"each as stored", {{{"DigitalDisplay.Height", number(0.3)}, {"NumBars", whole(3)}, {"NumLines", whole(4)}}}},
      {"a whole number for a fraction", {{{"DigitalDisplay.Height", whole(0)}}}},
      {"fractions for whole numbers", {{{"NumBars", number(3)}, {"NumLines", number(4)}}}},
      {"text", {{{"DigitalDisplay.Height", text}, {"NumBars", text}, {"NumLines", text}}}},
      {"each twice",
       {{{"DigitalDisplay.Height", number(0.3)},
         {"NumBars", whole(3)},
         {"NumLines", whole(4)},
         {"DigitalDisplay.Height", number(0.15)},
         {"NumBars", whole(5)},
         {"NumLines", whole(2)}}}},
      {"a stream of another class", {{{"DigitalDisplay.Height", number(0.3)}, {"NumBars", whole(3)}}}, true},
  };
  TNoPanelEvents events;
  for (const Case& c : cases)
    for (const std::int32_t kind : {gaugeedit::gkRound, gaugeedit::gkHalf, gaugeedit::gkHBar, gaugeedit::gkVBar,
                                    gaugeedit::gkHMultiBar, gaugeedit::gkVMultiBar, gaugeedit::gkTrend}) {
      SCOPED_TRACE(std::string(c.what) + ", " + gaugeedit::GaugeClassName(kind) + " " + std::to_string(kind));
      std::optional<TStreamComponent> comp;
      if (c.values) comp = stream(c.otherClass ? "TQKLED" : gaugeedit::GaugeClassName(kind), *c.values);
      TemplateBuilder b;
      b.streams = {FrameStream()};
      b.records = {gaugeedit::DrawnGaugeInfo(kind, 0, 0, 200, 200)};
      TTemplateImage image;
      ASSERT_EQ(ParseTemplate(b.Bytes(), image), "");
      image.Streams = {comp};
      TMakeRunPanel panel(events);
      panel.resize(640, 480);
      panel.ApplyTemplate(image);
      ASSERT_EQ(panel.GaugeCount(), 1);
      for (const TRow& row : RowsOf(panel.Control(0))) {
        if (row.name != "DigitalDisplay.Height" && row.name != "NumBars" && row.name != "NumLines") continue;
        const TPropValue held = row.get();
        const double expected = row.type == TPropType::Float ? std::get<double>(held) : std::get<std::int32_t>(held);
        EXPECT_EQ(gaugeedit::StoredNumber(kind, comp ? &*comp : nullptr, row.name), expected) << row.name;
      }
    }
}

}  // namespace
}  // namespace talmik7::gaugepanel
