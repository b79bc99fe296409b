// The lamp gauge: the band rule, the ordered edges, colours and lit flags
// per band, averaging, the status-lamp use of LedOn, and the lamp shapes.
#include <gtest/gtest.h>

#include <QPainter>
#include <memory>

#include "GaugeTestSupport.h"
#include "gauges/QKLED.h"

namespace talmik7 {
namespace {

TEST(QKLEDTest, BandRule) {
  TBandEdges e;
  // With each edge at 0, no edge is above the minimum, so no higher band can be chosen however
  // large the value.
  for (double v : {-100.0, 0.0, 5.0, 1e9}) EXPECT_EQ(e.BandOf(v), 1) << "all edges 0";
  e.Range = {10, 20, 30};
  struct Case {
    double v;
    int band;
  };
  // A value equal to an edge belongs to the band below it: 10 is still band 1, and 10.5 is band 2.
  for (const Case& c : {Case{10, 1}, Case{10.5, 2}, Case{20, 2}, Case{25, 3}, Case{30, 3}, Case{31, 4}, Case{-5, 1}})
    EXPECT_EQ(e.BandOf(c.v), c.band) << c.v;
  // A band whose lower edge is not above the edge below is never chosen.
  e.Range = {0, 20, 15};
  EXPECT_EQ(e.BandOf(5), 1) << "Range1 equal to the minimum";
  EXPECT_EQ(e.BandOf(25), 3) << "Range3 below Range2";
}

TEST(QKLEDTest, EdgesFallBackToTheMinimum) {
  TBandEdges e;
  e.Minimum = -1;
  e.Range = {10, 20, 30};
  // Edge numbers start at 0. Raising the first edge to 50 passes 20 and 30, and both drop to the
  // minimum -1.
  e.SetEdge(0, 50);
  EXPECT_EQ(e.Range, (std::array<double, 3>{50, -1, -1}));
  e.Range = {10, 20, 30};
  // An edge set below the one before it drops to the minimum itself: 15 is under 20 here, and in
  // the next case 5 is under 10 while the third edge keeps its 30.
  e.SetEdge(2, 15);
  EXPECT_EQ(e.Range, (std::array<double, 3>{10, 20, -1}));
  e.Range = {10, 20, 30};
  e.SetEdge(1, 5);
  EXPECT_EQ(e.Range, (std::array<double, 3>{10, -1, 30}));
  e.Range = {10, 20, 30};
  // Here 35 is above the first edge and stays, but it passes the third at 30, which drops.
  e.SetEdge(1, 35);
  EXPECT_EQ(e.Range, (std::array<double, 3>{10, 35, -1}));
}

TEST(QKLEDTest, ColoursLitFlagsAndRepaints) {
  test::EnsureApplication();
  QWidget grandparent;
  // The lamp sits two levels deep because its invalidations go to the parent of its parent.
  QWidget* frame = new QWidget(&grandparent);
  frame->setGeometry(20, 20, 60, 40);
  auto* led = new TQKLED(frame);
  EXPECT_EQ(led->GaloIntensity(), 10);
  EXPECT_EQ(led->LedPlasticColor(), clLime) << "the lamp's own colour until a band applies";
  // The value is 0, which lies in band 1. Switching any band's flag applies the current band, so
  // the colour turns green while the lamp stays dark, since only bands 2 and 4 are flagged as lit.
  led->SetHalo2On(true);
  led->SetHalo4On(true);
  EXPECT_EQ(led->LedPlasticColor(), clGreen);
  EXPECT_FALSE(led->LedOn());
  led->SetRng1(10);
  led->SetRng2(20);
  led->SetRng3(30);
  struct Case {
    double v;
    TColor color;
    bool lit;
  };
  // Bands 3 and 4 are both red, so the step from 25 to 40 changes only the lit flag.
  for (const Case& c :
       {Case{15, clYellow, true}, Case{25, clRed, false}, Case{40, clRed, true}, Case{0, clGreen, false}}) {
    led->SetCurValue(c.v);
    EXPECT_EQ(led->LedPlasticColor(), c.color) << c.v;
    EXPECT_EQ(led->LedOn(), c.lit) << c.v;
  }
  // The band already shown asks for no repaint.
  const int repaints = led->RepaintRequests(), parents = led->ParentInvalidations();
  // Going from 0 to 1 stays in band 1, and its colour is green already. The value 12 further down
  // crosses into band 2 and causes one invalidation.
  led->SetCurValue(1);
  led->SetClr1(clGreen);
  EXPECT_EQ(led->RepaintRequests(), repaints);
  EXPECT_EQ(led->ParentInvalidations(), parents);
  led->SetCurValue(12);
  EXPECT_EQ(led->ParentInvalidations(), parents + 1);
  // Without a grandparent nothing is invalidated.
  TQKLED alone;
  alone.SetHalo1On(true);
  EXPECT_EQ(alone.ParentInvalidations(), 0);
  EXPECT_TRUE(alone.LedOn());
}

TEST(QKLEDTest, AveragingAndSize) {
  test::EnsureApplication();
  TQKLED led;
  led.UseAveraging = true;
  led.SetAveraging(4);
  led.SetAveraging(0);
  led.SetAveraging(21);
  EXPECT_EQ(led.Averaging(), 4);
  std::vector<double> shown;
  for (int i = 0; i < 4; ++i) {
    led.SetCurValue(8);
    shown.push_back(led.DisplayValue());
  }
  // Four history places start at zero, so a steady 8 climbs as 8/4, 16/4, 24/4 and 32/4.
  EXPECT_EQ(shown, (std::vector<double>{2, 4, 6, 8}));
  led.SetWidth(3);
  EXPECT_EQ(led.GetWidth(), 10);
  led.SetHeight(40);
  EXPECT_EQ(led.GetHeight(), 40);
}

TEST(QKLEDTest, PropertyTable) {
  test::EnsureApplication();
  TQKLED led;
  const auto& table = TQKLED::Properties();
  for (const auto& row : table) EXPECT_EQ(row.Get(led), row.Initial) << row.Name;
  // The constructor value differs from the stream default, so the property must be written out.
  EXPECT_TRUE(IsStored(*FindProp(table, "GaloIntensity"), led)) << "10 differs from the lamp's 50";
  EXPECT_FALSE(IsStored(*FindProp(table, "Color1"), led));
  FindProp(table, "LedClass")->Set(led, TPropValue(std::int32_t{ialcTriangle}));
  EXPECT_EQ(led.LedClass(), ialcTriangle);
  FindProp(table, "LedClass")->Set(led, TPropValue(std::int32_t{17}));
  EXPECT_EQ(led.LedClass(), ialcTriangle) << "an unknown shape is ignored";
}

// Every shape lit and unlit, as the status bar shows them, at two sizes; the
// centre of a lit lamp is brighter than an unlit one.
TEST(QKLEDTest, LookAtTheShapes) {
  test::EnsureApplication();
  for (QSize size : {QSize(24, 14), QSize(64, 48)}) {
    // Room for six columns and two rows with gaps of 10 pixels: seven gaps across make 70, three
    // down make 30. The shape's number is used as its column.
    QImage sheet(size.width() * 6 + 70, size.height() * 2 + 30, QImage::Format_RGB32);
    sheet.fill(QColor(0x30, 0x30, 0x30));
    QPainter p(&sheet);
    for (int shape = ialcRect; shape <= ialcTrapezium; ++shape)
      for (int on = 0; on < 2; ++on) {
        TQKLED led;
        led.resize(size);
        led.SetLedClass(static_cast<TLedClass>(shape));
        led.SetLedPlasticDepth(1);
        led.SetGaloIntensity(60);
        led.SetHalo1On(on == 1);
        led.SetClr1(shape % 2 ? clRed : clLime);
        const QImage img = led.grab().toImage();
        const QRgb c = img.pixel(size.width() / 2, size.height() * 2 / 3);
        if (on) {
          // The same lamp is switched off directly, so shape, colour and size are equal in both
          // samples and only the light differs. The lit one must be more than 20 grey levels
          // brighter.
          led.SetLedOn(false);
          const QRgb off = led.grab().toImage().pixel(size.width() / 2, size.height() * 2 / 3);
          EXPECT_GT(qGray(c), qGray(off) + 20) << shape << " " << size.width();
        }
        p.drawImage(10 + shape * (size.width() + 10), 10 + on * (size.height() + 10), img);
      }
    p.end();
    test::SavePng(sheet, QString("led_shapes_%1x%2").arg(size.width()).arg(size.height()));
  }
}

}  // namespace
}  // namespace talmik7
