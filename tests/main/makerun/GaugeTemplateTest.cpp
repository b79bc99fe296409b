// Gauge templates: the component stream of every gauge class, template files
// built byte by byte, the files that are refused, and the rescaling of a
// template saved on a panel of another size.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "ByteIO.h"
#include "TempDir.h"
#include "TemplateFileParts.h"
#include "TestApplication.h"
#include "gaugeedit/GaugeInfo.h"
#include "gaugeedit/GaugeStreams.h"
#include "gaugepanel/GaugeTemplate.h"
#include "gaugepanel/MakeRunPanel.h"
#include "gauges/FrameDraw.h"
#include "gauges/G7SegDisp.h"
#include "gauges/Gauge.h"
#include "gauges/QKBar.h"
#include "gauges/QKLED.h"
#include "gauges/QKLiquidIndicator.h"
#include "gauges/QKMultiBar.h"
#include "gauges/QKTrend.h"
#include "vcl/Colors.h"
#include "vcl/ComponentStream.h"

namespace talmik7::gaugepanel {
namespace {

using namespace templatefiles;

// A value of the row's type other than `v`.
TPropValue Other(TPropType type, const TPropValue& v, std::size_t enumCount, int salt) {
  switch (type) {
    case TPropType::Bool:
      return !std::get<bool>(v);
    case TPropType::Integer:
      return std::get<std::int32_t>(v) + 3 + salt % 2;
    case TPropType::Color:
      return std::int32_t{std::get<std::int32_t>(v) == clPurple ? clOlive : clPurple};
    case TPropType::Float:
      return std::get<double>(v) * 0.5 + 0.125;
    case TPropType::String:
      return std::get<std::string>(v) + "Zx" + std::to_string(salt) + " é";
    case TPropType::Enum:
      return std::int32_t{
          static_cast<std::int32_t>((std::get<std::int32_t>(v) + 1) % std::max<std::size_t>(1, enumCount))};
    case TPropType::Set:
      return std::int32_t{std::get<std::int32_t>(v) ^ 1};
    case TPropType::StringList:
      return std::string("first\nsecond");
  }
  return v;
}

template <class C>
void ExpectRoundTrip(const char* cls, const TPropTable<C>& table, const std::function<std::unique_ptr<C>()>& make) {
  SCOPED_TRACE(cls);
  auto original = make();
  int salt = 0;
  for (const auto& row : table) {
    const TPropValue base = row.Default ? *row.Default : row.Get(*original);
    row.Set(*original, Other(row.Type, base, row.EnumNames.size(), ++salt));
  }
  ByteWriter out;
  WriteComponent(out, cls, "", *original, table);
  ByteReader in(out.Buffer());
  const TStreamComponent comp = ReadComponentStream(in);
  EXPECT_EQ(in.Remaining(), 0u);
  EXPECT_EQ(comp.ClassName, cls);
  auto copy = make();
  ApplyComponent(comp, *copy, table);
  int changed = 0;
  const auto fresh = make();
  for (const auto& row : table) {
    EXPECT_EQ(row.Get(*copy), row.Get(*original)) << row.Name;
    if (row.Get(*original) != row.Get(*fresh)) ++changed;
  }
  EXPECT_GT(changed, static_cast<int>(table.size()) / 2) << "most properties were changed";

  // At their defaults, only the properties without a default are written.
  // (Some setters cannot take the default, such as a size below the minimum: those stay stored.)
  auto plain = make();
  for (const auto& row : table)
    if (row.Default) row.Set(*plain, *row.Default);
  std::size_t always = 0, held = 0;
  for (const auto& row : table) {
    always += IsStored(row, *plain) ? 1 : 0;
    held += row.Default && IsStored(row, *plain) ? 1 : 0;
  }
  EXPECT_LE(held, table.size() / 4);
  ByteWriter plainOut;
  WriteComponent(plainOut, cls, "", *plain, table);
  ByteReader plainIn(plainOut.Buffer());
  EXPECT_EQ(ReadComponentStream(plainIn).Properties.size(), always);
}

template <class C>
void ExpectRoundTrip(const char* cls, const std::function<std::unique_ptr<C>()>& make) {
  ExpectRoundTrip<C>(cls, C::Properties(), make);
}

TEST(ComponentStreamTest, EveryGaugeClassRoundTripsWithEveryPropertyChanged) {
  test::EnsureApplication();
  ExpectRoundTrip<RGauge>("RGauge", [] { return std::make_unique<RGauge>(); });
  ExpectRoundTrip<TQKBar>("TQKBar", [] { return std::make_unique<TQKBar>(); });
  ExpectRoundTrip<TQKMultiBar>("TQKMultiBar", [] { return std::make_unique<TQKMultiBar>(); });
  ExpectRoundTrip<TQKTrend>("TQKTrend", [] { return std::make_unique<TQKTrend>(); });
  ExpectRoundTrip<TQKLED>("TQKLED", [] { return std::make_unique<TQKLED>(); });
  ExpectRoundTrip<TQKLiquidIndicator>("TQKLiquidIndicator", [] { return std::make_unique<TQKLiquidIndicator>(); });
  ExpectRoundTrip<TFrameDrawBase>("TFrameDraw", [] { return std::make_unique<TFrameDraw>(); });
  // The panel's title label: caption, alignment, font and wrapping.
  ExpectRoundTrip<QLabel>("TLabel", gaugeedit::LabelProperties(), [] { return std::make_unique<QLabel>(); });
}

TEST(ComponentStreamTest, ExtendedFloatsAndDamagedStreams) {
  for (double v : {0.0, 1.0, -2.5, 1e-310, 6.02e23, 1.0 / 3.0}) {
    std::uint8_t b[10];
    PutExtended(b, v);
    EXPECT_EQ(GetExtended(b), v);
  }
  // 1.0 as the class library writes it: mantissa 0x8000..., exponent 0x3FFF.
  std::uint8_t one[10];
  PutExtended(one, 1.0);
  const std::uint8_t expected[10] = {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F};
  EXPECT_EQ(std::memcmp(one, expected, 10), 0);

  ByteWriter w;
  w.Bytes("TPF0", 4);
  w.U8(6);
  w.Bytes("TQKLED", 6);
  w.U8(0);
  w.U8(7);
  w.Bytes("Caption", 7);
  w.U8(vaLString);
  w.U32(0x7FFFFFF0);  // a length far past the end
  ByteReader in(w.Buffer());
  EXPECT_THROW(ReadComponentStream(in), EStreamError);
}

TEST(GaugeTemplateTest, RefusesDamagedFilesAndKeepsKindZeroWithoutAStream) {
  test::EnsureApplication();
  TemplateBuilder good;
  good.records = {gaugeedit::DrawnGaugeInfo(gaugeedit::gkLED, 10, 10, 40, 40),
                  gaugeedit::DrawnGaugeInfo(gaugeedit::gkPanel, 100, 10, 60, 60),
                  gaugeedit::DrawnGaugeInfo(gaugeedit::gkLED, 200, 10, 40, 40)};
  good.setPoint = 2;
  good.streams = {FrameStream(), LedStream(1.5), LedStream(2.5)};
  TTemplateImage image;
  ASSERT_EQ(ParseTemplate(good.Bytes(), image), "");
  ASSERT_EQ(image.Records.size(), 3u);
  ASSERT_TRUE(image.Logo.has_value());
  EXPECT_FALSE(image.Streams[1].has_value()) << "a plain panel has no stream";
  ASSERT_TRUE(image.Streams[2].has_value()) << "the next stream follows directly";
  TQKLED led;
  ApplyComponent(*image.Streams[2], led, TQKLED::Properties());
  EXPECT_EQ(led.MinimumValue(), 2.5);
  EXPECT_EQ(image.SetPoint, 2);

  struct Case {
    const char* what;
    std::function<void(TemplateBuilder&)> spoil;
    std::function<void(std::vector<std::uint8_t>&)> cut;
  };
  const Case refused[] = {
      {"signature case", [](TemplateBuilder& b) { b.signature = "tem701\r\n"; }, nullptr},
      {"signature without CR", [](TemplateBuilder& b) { b.signature = "TEM701\n"; }, nullptr},
      {"short header", nullptr, [](std::vector<std::uint8_t>& f) { f.resize(20); }},
      {"short records", nullptr, [](std::vector<std::uint8_t>& f) { f.resize(28 + 348 + 100); }},
      {"zero width", [](TemplateBuilder& b) { b.width = 0; }, nullptr},
      {"zero height", [](TemplateBuilder& b) { b.height = 0; }, nullptr},
      {"huge count", [](TemplateBuilder& b) { b.countOverride = 0x7FFFFFFF; }, nullptr},
      {"negative count", [](TemplateBuilder& b) { b.countOverride = -5; }, nullptr},
  };
  for (const Case& c : refused) {
    TemplateBuilder b = good;
    if (c.spoil) c.spoil(b);
    std::vector<std::uint8_t> bytes = b.Bytes();
    if (c.cut) c.cut(bytes);
    EXPECT_NE(ParseTemplate(bytes, image), "") << c.what;
  }

  // A record of an unknown kind goes with its stream; the set-point index follows.
  TemplateBuilder odd = good;
  odd.records.insert(odd.records.begin(), gaugeedit::DrawnGaugeInfo(7, 0, 0, 50, 50));
  odd.streams.insert(odd.streams.begin() + 1, LedStream(9.0));
  odd.setPoint = 3;
  ASSERT_EQ(ParseTemplate(odd.Bytes(), image), "");
  EXPECT_EQ(image.Records.size(), 3u);
  EXPECT_EQ(image.SetPoint, 2);
  // A damaged stream leaves that gauge (and those after it) with their defaults.
  TemplateBuilder broken = good;
  broken.streams[1].resize(8);
  ASSERT_EQ(ParseTemplate(broken.Bytes(), image), "");
  EXPECT_FALSE(image.Streams[0].has_value());
  EXPECT_FALSE(image.Streams[2].has_value());
}

struct QuietPanelEvents : TMakeRunPanelEvents {
  void MakeRunPanel1Click() override {}
  void MakeRunPanel1LogoMouseDown() override {}
  void MakeRunPanel1GaugeClick(QWidget*) override {}
  void MakeRunPanel1GaugeDblClick(QWidget*) override {}
  void MakeRunPanel1GaugeMouseUp(QWidget*, Qt::MouseButton, int, int) override {}
};

TEST(GaugeTemplateTest, ATemplateIsRescaledToThePanelItIsLoadedOn) {
  test::EnsureApplication();
  EXPECT_EQ(ScaleTemplate(100, 1000, 800), 125);
  EXPECT_EQ(ScaleTemplate(200, 1000, 800), 250);
  EXPECT_EQ(ScaleTemplate(-7, 1, 2), -3) << "truncated toward zero";
  EXPECT_EQ(ScaleLabelFont(10, 100, 80, 200, 100), 5);
  EXPECT_EQ(ScaleLabelFont(10, 50, 25, 200, 100), 4);
  // A box stored without a height: the size stays, no smaller than a
  // ratio of 1 makes it (else the same template loaded twice differs).
  EXPECT_EQ(ScaleLabelFont(10, 100, 80, 100, 0), 10);
  EXPECT_EQ(ScaleLabelFont(1, 100, 80, 0, 80), ScaleLabelFont(1, 100, 80, 100, 80));

  test::TempDir dir;
  const std::string path = dir.Path() + "/layout.tem";
  QuietPanelEvents events;
  TMakeRunPanel saved(events);
  saved.resize(800, 600);
  saved.addGauge(gaugeedit::DrawnGaugeInfo(gaugeedit::gkRound, 100, 50, 200, 200));
  const int label = saved.addGauge(gaugeedit::DrawnGaugeInfo(gaugeedit::gkLabel, 300, 300, 200, 100));
  auto* l = qobject_cast<QLabel*>(saved.Control(label));
  l->setText("Drum speed");
  gaugeedit::SetLabelFontSize(*l, 10);
  const int bar = saved.addGauge(gaugeedit::DrawnGaugeInfo(gaugeedit::gkVBar, 500, 100, 80, 300));
  qobject_cast<TQKBar*>(saved.Control(bar))->SetTitle1("Torque");
  saved.GaugeSetPoint(qobject_cast<RGauge*>(saved.Control(0)));
  std::string error;
  ASSERT_TRUE(saved.saveTemplate(path, error)) << error;
  EXPECT_FALSE(saved.FModified);

  struct Case {
    int w, h;
    QRect round, label;
    int labelSize;
  };
  const Case cases[] = {
      {1000, 600, {125, 50, 250, 200}, {375, 300, 250, 100}, 10},
      {400, 480, {50, 40, 100, 160}, {150, 240, 100, 80}, 5},
      {200, 150, {25, 12, 50, 50}, {75, 75, 50, 25}, 4},
  };
  for (const Case& c : cases) {
    TMakeRunPanel loaded(events);
    loaded.resize(c.w, c.h);
    ASSERT_TRUE(loaded.loadTemplate(path, error)) << error;
    ASSERT_EQ(loaded.GaugeCount(), 3);
    const gaugeedit::GAUGE_INFO& g = loaded.Gauge(0);
    EXPECT_EQ(QRect(g.Left, g.Top, g.Width, g.Height), c.round) << c.w;
    EXPECT_EQ(loaded.Control(0)->geometry(), c.round);
    const gaugeedit::GAUGE_INFO& lg = loaded.Gauge(1);
    EXPECT_EQ(QRect(lg.Left, lg.Top, lg.Width, lg.Height), c.label);
    auto* ll = qobject_cast<QLabel*>(loaded.Control(1));
    EXPECT_EQ(ll->text(), "Drum speed");
    EXPECT_EQ(gaugeedit::LabelFontSize(*ll), c.labelSize);
    EXPECT_EQ(qobject_cast<TQKBar*>(loaded.Control(2))->Title1(), "Torque");
    EXPECT_EQ(loaded.SetPointGauge(), loaded.Control(0));
    EXPECT_FALSE(loaded.FModified);
  }

  // A refused file changes nothing.
  TMakeRunPanel kept(events);
  kept.resize(800, 600);
  kept.addGauge(gaugeedit::DrawnGaugeInfo(gaugeedit::gkLED, 10, 10, 20, 20));
  std::ofstream(dir.Path() + "/bad.tem", std::ios::binary) << "TEM701\r\n\x01";
  EXPECT_FALSE(kept.loadTemplate(dir.Path() + "/bad.tem", error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(kept.GaugeCount(), 1);
  EXPECT_FALSE(kept.loadTemplate(dir.Path() + "/missing.tem", error));
  EXPECT_EQ(kept.GaugeCount(), 1);
}

// A template's hostile positions and sizes put the gauge inside the
// coordinates a window can have, no larger than the largest screens (their
// sums overflowed before).
TEST(GaugeTemplateTest, HostilePositionsAndSizesAreBroughtInsideAWindowsCoordinates) {
  test::EnsureApplication();
  QuietPanelEvents events;
  TMakeRunPanel panel(events);
  panel.resize(640, 480);
  const int i = panel.addGauge(
      gaugeedit::DrawnGaugeInfo(gaugeedit::gkLabel, 2'000'000'000, -2'000'000'000, 2'000'000'000, 2'000'000'000));
  ASSERT_GE(i, 0);
  // A label stands in its frame, the frame on the panel.
  QWidget* placed = panel.Control(i)->parentWidget() == &panel ? panel.Control(i) : panel.Control(i)->parentWidget();
  EXPECT_EQ(placed->geometry(), QRect(32767, -32767, 4096, 4096)) << "no larger than the largest screens";
}

// A panel takes at most kTemplateMaxGauges gauges: a file that claims more
// (a damaged count, or a file padded to hold them) is refused with the count.
TEST(GaugeTemplateTest, AFileWithMoreGaugesThanAPanelTakesIsRefused) {
  test::EnsureApplication();
  TemplateBuilder full;
  for (std::int32_t i = 0; i < kTemplateMaxGauges; ++i)
    full.records.push_back(gaugeedit::DrawnGaugeInfo(gaugeedit::gkPanel, i % 16 * 40, i / 16 * 30, 40, 30));
  full.streams = {FrameStream()};
  TTemplateImage image;
  EXPECT_EQ(ParseTemplate(full.Bytes(), image), "");
  EXPECT_EQ(image.Records.size(), static_cast<std::size_t>(kTemplateMaxGauges));
  TemplateBuilder over = full;
  over.records.push_back(gaugeedit::DrawnGaugeInfo(gaugeedit::gkPanel, 0, 0, 40, 30));
  EXPECT_EQ(ParseTemplate(over.Bytes(), image), "it holds 257 gauges, more than a panel takes (256)");
  EXPECT_TRUE(image.Records.empty());
  over.countOverride = 0x7fffffff;
  EXPECT_EQ(ParseTemplate(over.Bytes(), image), "it holds 2147483647 gauges, more than a panel takes (256)");
}

// What the writer stores the reader gives back, field by field: each stored
// property of every gauge class, set in turn to each of a table of values,
// saved, read onto another panel and saved again. The trend's window is
// stored as the length asked for: a window of 6.3 s is drawn as 7 s in
// steps of 1 s, and 7 s asked for is drawn as 8 s in steps of 2 s, so a
// stored window changed with every save and load.
TEST(GaugeTemplateTest, EveryStoredFieldReadsBackAsItWasWritten) {
  test::EnsureApplication();
  const double numbers[] = {6.3, 0.3, 1.1, 45.0, -2.5, 0.001, 123456.789, 7.0, 0.0};
  const std::int32_t integers[] = {3, 0, -1, 17, 100, 1, 2, 7, 5};
  // Font heights in pixels: a label's font is rescaled to whole points as it
  // loads, at least 4 points (these are whole points at 96 dpi).
  const std::int32_t fontHeights[] = {-11, -13, -16, -19, -24, -32, -12, -15, -21};
  static_assert(std::size(numbers) == std::size(integers) && std::size(numbers) == std::size(fontHeights));
  // The panel's own settings of a gauge it places, whatever the stream says
  // (the geometry of its record, the value shown, the set-point marks, a
  // label's centred and wrapped text, ...), and what the value shown sets
  // (the colour and light of its band).
  const std::set<std::string> placedByThePanel = {
      "Width",        "Height",    "DisplayValue",    "TimeIndex", "ShowSelectRing", "ShowMarker",
      "UseAveraging", "Alignment", "LedPlasticDepth", "Mode",      "Orientation",    "Transparent",
      "ColorCaption", "WordWrap",  "LedPlasticColor", "LedOn",     "NumberForeColor"};
  TNoPanelEvents events;
  for (std::size_t set = 0; set < std::size(numbers); ++set) {
    SCOPED_TRACE("value set " + std::to_string(set));
    TMakeRunPanel saved(events);
    saved.resize(640, 480);
    for (std::int32_t kind : kStreamedKinds) {
      const int k = saved.addGauge(gaugeedit::DrawnGaugeInfo(kind, 10 * kind, 5 * kind, 200, 150));
      const char* cls = gaugeedit::GaugeClassName(kind);
      std::size_t n = set;
      // Odd sets change the properties last to first: a limit changed after
      // the band edges or the marker that it moved.
      std::vector<TRow> rows = RowsOf(saved.Control(k));
      if (set % 2) std::reverse(rows.begin(), rows.end());
      for (TRow& row : rows) {
        if (placedByThePanel.count(row.name)) continue;
        ++n;
        TPropValue v;
        switch (row.type) {
          case TPropType::Float:
            v = numbers[n % std::size(numbers)];
            break;
          case TPropType::Integer:
            v = row.name.ends_with("Font.Height") ? fontHeights[n % std::size(fontHeights)]
                                                  : integers[n % std::size(integers)];
            break;
          default:
            v = Other(row.type, row.get(), row.enumCount, static_cast<int>(n));
        }
        // A value beyond its bound is the other test's.
        if (const TTemplateBound* b = StreamBound(cls, row.name)) {
          if (auto* d = std::get_if<double>(&v)) *d = std::clamp(*d, b->Low, b->High);
          if (auto* i = std::get_if<std::int32_t>(&v))
            *i = std::clamp(*i, static_cast<std::int32_t>(b->Low), static_cast<std::int32_t>(b->High));
        }
        row.set(v);
      }
    }
    const std::vector<std::uint8_t> written = saved.TemplateBytes();
    TTemplateImage image;
    ASSERT_EQ(ParseTemplate(written, image), "");
    EXPECT_TRUE(image.Bounded.empty());
    TMakeRunPanel read(events);
    read.resize(640, 480);
    EXPECT_TRUE(read.ApplyTemplate(image).empty());
    ASSERT_EQ(read.GaugeCount(), saved.GaugeCount());
    for (int i = 0; i < saved.GaugeCount(); ++i) {
      const std::vector<TRow> was = RowsOf(saved.Control(i)), is = RowsOf(read.Control(i));
      ASSERT_EQ(was.size(), is.size());
      for (std::size_t r = 0; r < was.size(); ++r)
        if (!placedByThePanel.count(was[r].name)) {
          EXPECT_EQ(is[r].get(), was[r].get()) << gaugeedit::GaugeClassName(saved.Gauge(i).Kind) << " " << was[r].name;
        }
    }
    EXPECT_EQ(StreamDifferences(written, read.TemplateBytes(), placedByThePanel), std::vector<std::string>{});
    for (int i = 0; i < saved.GaugeCount(); ++i) EXPECT_EQ(read.Gauge(i), saved.Gauge(i));
  }
}

TEST(GaugeTemplateTest, ASavedTemplateSavesAgainToTheSameBytes) {
  test::EnsureApplication();
  test::TempDir dir;
  QuietPanelEvents events;
  TMakeRunPanel a(events);
  a.resize(640, 480);
  for (std::int32_t kind : {gaugeedit::gkRound, gaugeedit::gkHalf, gaugeedit::gkHBar, gaugeedit::gkVBar,
                            gaugeedit::gkHMultiBar, gaugeedit::gkVMultiBar, gaugeedit::gkLabel, gaugeedit::gkDigital,
                            gaugeedit::gkTrend, gaugeedit::gkLED, gaugeedit::gkPanel})
    a.addGauge(gaugeedit::DrawnGaugeInfo(kind, 10 * kind, 5 * kind, 80, 60));
  const std::vector<std::uint8_t> first = a.TemplateBytes();
  TTemplateImage image;
  ASSERT_EQ(ParseTemplate(first, image), "");
  TMakeRunPanel b(events);
  b.resize(640, 480);
  b.ApplyTemplate(image);
  EXPECT_EQ(b.TemplateBytes(), first);
}

// A property a gauge's stream leaves out was at its default when it was
// saved, and reads back so, not as a new gauge starts: a vacuum gauge of
// -30..0 came back as -30..8, and a reading of 0 as 5, so that a template
// read and saved changed again when read and saved a second time.
TEST(GaugeTemplateTest, PropertiesAtTheirDefaultReadBackAsSaved) {
  test::EnsureApplication();
  QuietPanelEvents events;
  const auto resaved = [&](const std::vector<std::uint8_t>& bytes, double* minimum, double* maximum) {
    TTemplateImage image;
    EXPECT_EQ(ParseTemplate(bytes, image), "");
    TMakeRunPanel panel(events);
    panel.resize(640, 480);
    panel.ApplyTemplate(image);
    const auto* g = qobject_cast<const RGauge*>(panel.Control(0));
    EXPECT_NE(g, nullptr);
    if (g && minimum) *minimum = g->MinimumValue();
    if (g && maximum) *maximum = g->MaximumValue();
    return panel.TemplateBytes();
  };

  TMakeRunPanel a(events);
  a.resize(640, 480);
  ASSERT_EQ(a.addGauge(gaugeedit::DrawnGaugeInfo(gaugeedit::gkRound, 20, 20, 200, 200)), 0);
  auto* vacuum = qobject_cast<RGauge*>(a.Control(0));
  ASSERT_NE(vacuum, nullptr);
  vacuum->SetMinValue(-30);
  vacuum->SetMaxValue(0);
  const std::vector<std::uint8_t> saved = a.TemplateBytes();
  double minimum = 0, maximum = 0;
  EXPECT_EQ(resaved(saved, &minimum, &maximum), saved);
  EXPECT_EQ(minimum, -30.0);
  EXPECT_EQ(maximum, 0.0);

  // A round gauge of range 0..0 whose streams are missing takes its range
  // from the record (and so a range of 0..1 and a reading of 0); what it
  // saves reads back to the same gauge.
  TemplateBuilder damaged;
  gaugeedit::GAUGE_INFO flat = gaugeedit::DrawnGaugeInfo(gaugeedit::gkRound, 20, 70, 300, 300);
  flat.MaxValue = 0;
  damaged.width = 1000;
  damaged.records = {flat};
  const std::vector<std::uint8_t> first = resaved(damaged.Bytes(), nullptr, nullptr);
  EXPECT_EQ(resaved(first, nullptr, nullptr), first);
}

TEST(GaugeTemplateTest, TheShippedTemplateHoldsTheOperatorsPanel) {
  test::EnsureApplication();
  QuietPanelEvents events;
  TMakeRunPanel panel(events);
  panel.resize(1000, 600);
  std::string error;
  std::vector<std::string> bounded;
  ASSERT_TRUE(panel.loadTemplate(std::string(TALMIK7_BIN_DIR) + "/Templates/Default.tem", error, &bounded)) << error;
  EXPECT_EQ(bounded, std::vector<std::string>{}) << "inside every bound";
  ASSERT_EQ(panel.GaugeCount(), 15);
  std::map<std::int32_t, int> kinds;
  std::set<std::uint32_t> channels;
  for (int i = 0; i < panel.GaugeCount(); ++i) {
    ++kinds[panel.Gauge(i).Kind];
    channels.insert(panel.Gauge(i).ChannelId.Value());
  }
  EXPECT_EQ(kinds[gaugeedit::gkRound], 2);
  EXPECT_EQ(kinds[gaugeedit::gkDigital], 5);
  EXPECT_EQ(kinds[gaugeedit::gkLabel], 5);
  EXPECT_EQ(kinds[gaugeedit::gkHBar], 2);
  EXPECT_EQ(kinds[gaugeedit::gkTrend], 1);
  // Speed, engine speed, air/fuel, the weather, the brake's share (a sweep
  // test asks for it), the pull's power and torque at the drums.
  for (std::uint32_t id : {2u, 3u, 4u, 6u, 7u, 8u, 9u, 15u, 23u}) EXPECT_TRUE(channels.count(id)) << id;
}

// The hand-set scale mark: read only behind its tag, so the bytes of a file
// that never had it read as no mark and are written back as they were.
TEST(GaugeTemplateTest, TheHandSetScaleMarkRoundTripsAndForeignReservedBytesStay) {
  constexpr std::size_t kReserved2At = 148;
  gaugeedit::GAUGE_INFO g = gaugeedit::DrawnGaugeInfo(gaugeedit::gkRound, 1, 2, 100, 100);
  g.ScaleByHand = true;
  auto bytes = gaugeedit::PackGaugeInfo(g);
  EXPECT_EQ(std::memcmp(&bytes[kReserved2At], "HSCL\1", 5), 0);
  EXPECT_TRUE(gaugeedit::UnpackGaugeInfo(bytes).ScaleByHand);
  // Cleared, the tag stays with the flag byte zero.
  gaugeedit::GAUGE_INFO cleared = gaugeedit::UnpackGaugeInfo(bytes);
  cleared.ScaleByHand = false;
  bytes = gaugeedit::PackGaugeInfo(cleared);
  EXPECT_FALSE(gaugeedit::UnpackGaugeInfo(bytes).ScaleByHand);
  EXPECT_EQ(bytes[kReserved2At + 4], 0);
  // Other bytes in that place are no mark and are kept.
  for (const char* foreign : {"HSCX\1", "\1\1\1\1\1"}) {
    std::memcpy(&bytes[kReserved2At], foreign, 5);
    const gaugeedit::GAUGE_INFO read = gaugeedit::UnpackGaugeInfo(bytes);
    EXPECT_FALSE(read.ScaleByHand) << foreign;
    EXPECT_EQ(gaugeedit::PackGaugeInfo(read), bytes) << foreign;
  }
}

}  // namespace
}  // namespace talmik7::gaugepanel
