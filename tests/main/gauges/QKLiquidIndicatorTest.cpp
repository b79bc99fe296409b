// The digit-cell readout: the text of a value at each precision, automatic
// cells, the string mode, band colours, the stream defaults, and the cells
// as drawn.
#include <gtest/gtest.h>

#include <QPainter>

#include "GaugeTestSupport.h"
#include "gauges/QKLiquidIndicator.h"
#include "vcl/Format.h"

namespace talmik7 {
namespace {

// The period scope is a member, so it holds for the whole of each test and the expected texts do
// not depend on the system's decimal separator.
class QKLiquidIndicatorTest : public ::testing::Test {
 protected:
  void SetUp() override { test::EnsureApplication(); }
  TFormatSettingsScope period{TFormatSettings{".", ","}};
};

TEST_F(QKLiquidIndicatorTest, TextOfAValue) {
  struct Case {
    int precision;
    double x;
    const char* text;
    int cells;
  };
  // A sign takes a cell but the decimal point does not, so "-1.3" needs 3, and shorter texts still
  // get the minimum of 3. Halves go down: 2.5 gives "2" and -2.5 gives "-3". A value that rounds
  // to zero loses its sign, as -0.01 does.
  const Case cases[] = {
      {1, 12.34, "12.3", 3},   {1, 12.31, "12.3", 3},     {1, 12.36, "12.4", 3},
      {1, 12.30, "12.3", 3},   {1, -0.3, "-0.3", 3},      {1, -1.3, "-1.3", 3},
      {1, -0.01, "0.0", 3},    {0, 1234.4, "1234", 4},    {0, 2.5, "2", 3},
      {0, -2.5, "-3", 3},      {0, -0.4, "0", 3},         {2, 12, "12.00", 4},
      {3, 0.0004, "0.000", 4}, {3, 0.0006, "0.001", 4},   {0, 2147483647.4, "2147483647", 10},
      {1, 1e-9, "0.0", 3},     {4, 1.23456, "1.2346", 5},
  };
  TQKLiquidIndicator r;
  r.SetSignNumberAuto(true);
  for (const Case& c : cases) {
    r.SetPrecision(c.precision);
    r.SetCurValue(c.x);
    EXPECT_EQ(r.Indicatorstring(), c.text) << c.precision << " " << c.x;
    EXPECT_EQ(r.SignNumber(), c.cells) << c.precision << " " << c.x;
  }
  // Values whose rounded magnitude reaches 2^31 fill the cells with marks.
  r.SetPrecision(0);
  // This rounds to 2147483648, which is 2^31, while 2147483647.4 in the table rounds to one less
  // and is still shown. Tildes mark an overflow upwards, underscores one downwards.
  r.SetCurValue(2147483647.6);
  EXPECT_EQ(r.Indicatorstring(), std::string(static_cast<std::size_t>(r.SignNumber()), '~'));
  r.SetCurValue(-1e300);
  EXPECT_EQ(r.Indicatorstring(), std::string(static_cast<std::size_t>(r.SignNumber()), '_'));
  {
    // The inner scope replaces the period for this block only.
    TFormatSettingsScope comma(TFormatSettings{",", "."});
    r.SetPrecision(1);
    r.SetCurValue(7.5);
    EXPECT_EQ(r.Indicatorstring(), "7,5");
  }
  // A negative precision is raised to 0.
  r.SetPrecision(-2);
  EXPECT_EQ(r.Precision(), 0);
}

TEST_F(QKLiquidIndicatorTest, ANewReadoutAndThePanelSetUp) {
  TQKLiquidIndicator r;
  EXPECT_EQ(r.Indicatorstring(), "0.0");
  EXPECT_EQ(r.SignNumber(), 5);
  EXPECT_EQ(r.NumberForeColor(), clLime);
  EXPECT_EQ(r.BackColor(), clBlack);
  EXPECT_EQ(r.NumberBackColor(), 0x323738);
  EXPECT_EQ(r.OuterBevel(), bkNone);
  EXPECT_EQ(r.DisplayString(), "----");

  // Afterwards the readout has no decimals, automatic cells with a minimum of 3, and averaging on.
  r.PanelSetUp();
  EXPECT_EQ(r.Indicatorstring(), "0");
  EXPECT_EQ(r.SignNumber(), 3);
  EXPECT_TRUE(r.UseAveraging);
  EXPECT_EQ(r.minimumSize(), QSize(60, 30));
  // With averaging left on, the next value would be mixed with the history and the text would not
  // show it directly.
  r.UseAveraging = false;
  r.SetCurValue(12345.6);
  EXPECT_EQ(r.Indicatorstring(), "12346");
  EXPECT_EQ(r.SignNumber(), 5);
  r.SetCurValue(7);
  EXPECT_EQ(r.Indicatorstring(), "7");
  EXPECT_EQ(r.SignNumber(), 3);
  // A new minimum takes effect at once, without waiting for the next value.
  r.SetSignNumberAutoMin(4);
  EXPECT_EQ(r.SignNumber(), 4);

  // Turning automatic cells on sets the count without touching the text.
  TQKLiquidIndicator q;
  q.SetCurValue(12.4);
  q.SetSignNumberAuto(true);
  EXPECT_EQ(q.SignNumber(), 3);
  EXPECT_EQ(q.Indicatorstring(), "12.4");
}

TEST_F(QKLiquidIndicatorTest, StringModeAndBandColours) {
  TQKLiquidIndicator r;
  r.SetRng1(10);
  r.SetRng2(20);
  r.SetRng3(30);
  r.SetClr4(clFuchsia);
  struct Case {
    double v;
    TColor color;
  };
  for (const Case& c : {Case{5, clLime}, Case{15, clYellow}, Case{25, clRed}, Case{35, clFuchsia}}) {
    r.SetCurValue(c.v);
    EXPECT_EQ(r.NumberForeColor(), c.color) << c.v;
  }
  r.SetDisplayKind(dkString);
  EXPECT_EQ(r.Indicatorstring(), "----");
  // In string mode the value is still recorded, but neither text nor colour follows it. The return
  // to value mode below then shows 5.0 in the colour of band 1.
  r.SetCurValue(5);
  EXPECT_EQ(r.DisplayValue(), 5);
  EXPECT_EQ(r.Indicatorstring(), "----");
  EXPECT_EQ(r.NumberForeColor(), clFuchsia) << "text and colour stay in string mode";
  const int updates = r.ColourUpdates();
  r.SetDisplayString("----");
  EXPECT_EQ(r.ColourUpdates(), updates) << "the same text does nothing";
  r.SetDisplayKind(dkValue);
  EXPECT_EQ(r.Indicatorstring(), "5.0");
  EXPECT_EQ(r.NumberForeColor(), clLime);

  r.UseAveraging = true;
  r.SetAveraging(2);
  // The history holds 10 and a starting zero, not the 5 shown before, so the average is (10 + 0) /
  // 2.
  r.SetCurValue(10);
  EXPECT_EQ(r.DisplayValue(), 5) << "one zero in the history";
}

TEST_F(QKLiquidIndicatorTest, StreamDefaults) {
  const auto& table = TQKLiquidIndicator::Properties();
  TQKLiquidIndicator r;
  for (const auto& row : table) EXPECT_EQ(row.Get(r), row.Initial) << row.Name;
  EXPECT_TRUE(IsStored(*FindProp(table, "Precision"), r)) << "1 against the default 0";
  EXPECT_TRUE(IsStored(*FindProp(table, "SignNumberAutoMin"), r));
  EXPECT_TRUE(IsStored(*FindProp(table, "Color1"), r));
  // Once the colour equals the stream default, the property no longer needs storing, although the
  // constructor set another colour.
  r.SetClr1(clGreen);
  EXPECT_FALSE(IsStored(*FindProp(table, "Color1"), r)) << "clGreen is the default";
}

TEST_F(QKLiquidIndicatorTest, CellsAsDrawn) {
  struct Case {
    std::string text;
    std::vector<TDigitCells::Cell> cells;
  };
  using Cell = TDigitCells::Cell;
  // A point joins the cell of the character before it. A leading point, or a second one in a row,
  // has no such character and gets a blank cell of its own, and a character without a pattern
  // leaves its cell dark.
  for (const Case& c :
       {Case{"-1.5", {{0x40, false}, {0x06, true}, {0x6D, false}}}, Case{".5", {{0, true}, {0x6D, false}}},
        Case{"1..", {{0x06, true}, {0, true}}}, Case{"~_?", {{1, false}, {8, false}, {0, false}}}})
    EXPECT_EQ(TDigitCells::CellsOf(c.text), c.cells) << c.text;

  TQKLiquidIndicator r;
  // The text needs two cells of the four, so the first two stay blank and the 7 with its point
  // lands in cell 2.
  r.SetSignNumber(4);
  r.SetCurValue(7.25);
  const std::vector<Cell> shown = r.ShownCells();
  EXPECT_EQ(shown.front(), Cell{}) << "right-aligned";
  EXPECT_EQ(shown[2], (Cell{0x07, true}));
  r.SetDisplayKind(dkString);
  // Five characters for four cells: the leading E is dropped and the first r comes to stand in the
  // first cell.
  r.SetDisplayString("Err12");
  EXPECT_EQ(r.ShownCells().front().Segments, TDigitCells::SegmentsOf('r')) << "the last characters";

  // Two sizes, a value in each band colour.
  for (QSize size : {QSize(120, 40), QSize(260, 90)}) {
    QImage sheet(size.width() + 20, size.height() * 3 + 40, QImage::Format_RGB32);
    sheet.fill(QColor(0x30, 0x30, 0x30));
    QPainter p(&sheet);
    int y = 10;
    for (double v : {-12.34, 56.78, 1234.5}) {
      TQKLiquidIndicator g;
      g.resize(size);
      g.PanelSetUp();
      // PanelSetUp turns averaging on and sets the precision to 0, so this line and the next must
      // come after it.
      g.UseAveraging = false;
      g.SetPrecision(1);
      g.SetRng1(50);
      g.SetRng2(100);
      g.SetCurValue(v);
      const QImage img = g.grab().toImage();
      // A lit segment of the last cell shows the band colour.
      const QRect cell = g.CellRect(g.SignNumber() - 1);
      bool lit = false;
      for (int x = cell.left(); x <= cell.right() && !lit; ++x)
        for (int yy = cell.top(); yy <= cell.bottom() && !lit; ++yy)
          lit = (img.pixel(x, yy) & 0xFFFFFF) == (ToQColor(g.NumberForeColor()).rgb() & 0xFFFFFF);
      EXPECT_TRUE(lit) << v;
      p.drawImage(10, y, img);
      y += size.height() + 10;
    }
    p.end();
    test::SavePng(sheet, QString("readout_%1x%2").arg(size.width()).arg(size.height()));
  }
}

}  // namespace
}  // namespace talmik7
