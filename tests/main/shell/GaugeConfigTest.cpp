// Tools > Gauge Config: every gauge of the panel in one grid. Labels have
// no row, multi-bar gauges and trend charts a head row and a row per bar or
// line; a cell applies when it is left, numbers that are no numbers or that
// belong to a bar's row are refused, averaging is held to 1..20, the values
// follow the gauges, and Cancel gives back every record and gauge.
#include <QLabel>
#include <QTableWidget>

#include "GaugeDialogFixture.h"
#include "gaugeedit/GaugeConfigForm.h"
#include "gauges/QKLED.h"
#include "gauges/QKTrend.h"
#include "makerun/MakeRunCommands.h"

namespace talmik7::shell {
namespace {

using gaugeedit::TGaugeConfigForm;

class GaugeConfigTest : public GaugePropertiesTest {
 protected:
  // Gauge Config is offered while the gauges are edited (Tools > Edit Mode).
  void SetUp() override {
    GaugePropertiesTest::SetUp();
    Main().Action(TCommand::EditMode)->trigger();
    ASSERT_TRUE(Main().Action(TCommand::ConfigGauge)->isEnabled());
  }
  // Opens the grid with Tools > Gauge Config and lets `act` work it.
  bool RunGrid(const std::function<void(TGaugeConfigForm&)>& act) {
    return RunForm<TGaugeConfigForm>(TCommand::ConfigGauge, act);
  }
  static QString Text(TGaugeConfigForm& f, int row, int col) { return f.SG->item(row, col)->text(); }
  // What the operator's edit of a cell leaves in it.
  static void Type(TGaugeConfigForm& f, int row, int col, const QString& text) {
    f.SG->setCurrentCell(row, col);
    f.SG->item(row, col)->setText(text);
  }
};

TEST_F(GaugeConfigTest, RowsByKindLabelsHaveNoneBarsAndLinesHaveTheirOwn) {
  // An empty panel says so instead of opening an empty grid.
  const std::size_t before = PromptTexts().size();
  Main().Action(TCommand::ConfigGauge)->trigger();
  ASSERT_EQ(PromptTexts().size(), before + 1);
  EXPECT_EQ(PromptTexts().back(), "The panel holds no gauges to configure.");
  Add(gaugeedit::gkLabel, 100, 30, ChannelType::None);
  Add(gaugeedit::gkLED, 40, 40, kSpeed);
  const int multi = Add(gaugeedit::gkHMultiBar, 300, 200, ChannelType::None);
  qobject_cast<TQKMultiBar*>(Panel()->Control(multi))->SetNumBars(4);
  Panel()->Gauge(multi).LineIds[2] = kHumidity;
  EXPECT_TRUE(Main().Action(TCommand::ConfigGauge)->isEnabled());
  ASSERT_TRUE(RunGrid([&](TGaugeConfigForm& f) {
    f.adjustSize();
    f.grab().save(ShotFile("gauge-config"));
    ASSERT_EQ(f.SG->rowCount(), 6);
    EXPECT_EQ(Text(f, 0, TGaugeConfigForm::colGauge), "LED");
    EXPECT_EQ(Text(f, 0, TGaugeConfigForm::colChannel), "Speed");
    EXPECT_EQ(Text(f, 0, TGaugeConfigForm::colTitle1), "N/A");
    EXPECT_EQ(Text(f, 0, TGaugeConfigForm::colMax), "N/A");
    EXPECT_EQ(Text(f, 1, TGaugeConfigForm::colGauge), "M Horz Bar");
    EXPECT_EQ(f.RowLine(1), TGaugeConfigForm::kHeadRow);
    for (int j = 0; j < 4; ++j) {
      EXPECT_EQ(Text(f, 2 + j, TGaugeConfigForm::colGauge), QStringLiteral("-- Bar %1").arg(j + 1));
      EXPECT_EQ(f.RowLine(2 + j), j);
    }
    EXPECT_EQ(Text(f, 4, TGaugeConfigForm::colChannel), "Humidity");
    // The numbers of a bar's row are refused.
    Type(f, 3, TGaugeConfigForm::colMin, "5");
    EXPECT_EQ(Text(f, 3, TGaugeConfigForm::colMin), "");
    f.reject();
  }));
}

TEST_F(GaugeConfigTest, CellsApplyByColumnAndKindAndCancelRestoresEveryGauge) {
  const int dial = Add(gaugeedit::gkRound, 200, 200, kRpm);
  const int bar = Add(gaugeedit::gkVBar, 100, 200, kSpeed);
  const int multi = Add(gaugeedit::gkVMultiBar, 200, 200, ChannelType::None);
  auto* g = qobject_cast<RGauge*>(Panel()->Control(dial));
  auto* b = qobject_cast<TQKBar*>(Panel()->Control(bar));
  auto* m = qobject_cast<TQKMultiBar*>(Panel()->Control(multi));
  ASSERT_TRUE(g && b && m);
  b->SetMaxValue(100), b->SetRng1(50), b->SetRng2(70), b->SetRng3(90);
  m->SetNumBars(2);
  m->SetTitle2({"A", "B"});
  Panel()->Gauge(multi).LineIds[0] = kRpm;
  const auto dialBefore = Snapshot(*g);
  const auto barBefore = Snapshot(*b);
  const auto multiBefore = Snapshot(*m);
  std::vector<GAUGE_INFO> records;
  for (int i = 0; i < Panel()->GaugeCount(); ++i) records.push_back(Panel()->Gauge(i));
  Panel()->FModified = false;
  // Rows: dial 0, bar 1, multi-bar head 2, its bars 3 and 4.
  ASSERT_TRUE(RunGrid([&](TGaugeConfigForm& f) {
    using F = TGaugeConfigForm;
    ASSERT_EQ(f.SG->rowCount(), 5);
    // Averaging is a whole number of 1 to 20.
    for (auto [typed, shown] : {std::pair{"0", "1"}, {"35", "20"}, {"7.9", "7"}}) {
      Type(f, 1, F::colAveraging, typed);
      EXPECT_EQ(Text(f, 1, F::colAveraging), shown) << typed;
      EXPECT_EQ(Panel()->Gauge(bar).AverageCount, Text(f, 1, F::colAveraging).toInt());
      EXPECT_EQ(b->Averaging(), Text(f, 1, F::colAveraging).toInt());
    }
    // Not a number gives the cell back; a number where the kind has none changes only the cell.
    Type(f, 0, F::colMin, "low");
    EXPECT_EQ(Text(f, 0, F::colMin), "0");
    EXPECT_EQ(g->MinimumValue(), 0.0);
    Type(f, 0, F::colRange1, "50");
    EXPECT_EQ(Text(f, 0, F::colRange1), "50");
    Type(f, 0, F::colMax, "7000");
    EXPECT_EQ(g->MaximumValue(), 7000.0);
    Type(f, 1, F::colMin, "-10");
    EXPECT_EQ(b->MinimumValue(), -10.0);
    // An edge above the next drops the higher ones; the row shows the gauge's edges.
    Type(f, 1, F::colRange1, "80");
    EXPECT_EQ(b->Range1(), 80.0);
    EXPECT_EQ(Text(f, 1, F::colRange2).toDouble(), b->Range2());
    Type(f, 0, F::colTitle1, "Engine");
    EXPECT_EQ(g->TitleUpper(), "Engine");
    Type(f, 2, F::colTitle1, "Temps");
    EXPECT_EQ(m->TitlePrimary(), "Temps");
    Type(f, 2, F::colMin, "-40");
    EXPECT_EQ(m->MinimumValue(), -40.0);
    Type(f, 4, F::colTitle2, "Second");
    EXPECT_EQ(m->TitleSecondary()[1], "Second");
    // A bar's channel from the list over its cell; "None" empties a gauge's channel.
    f.SG->setCurrentCell(4, F::colChannel);
    ASSERT_TRUE(f.CBox->isVisible());
    emit f.CBox->activated(2);
    EXPECT_EQ(Panel()->Gauge(multi).LineIds[1], kHumidity);
    EXPECT_EQ(Text(f, 4, F::colChannel), "Humidity");
    f.SG->setCurrentCell(0, F::colChannel);
    EXPECT_EQ(f.CBox->currentIndex(), 1);
    emit f.CBox->activated(f.CBox->count() - 1);
    EXPECT_EQ(Panel()->Gauge(dial).ChannelId, ChannelId(0));
    EXPECT_EQ(Text(f, 0, F::colChannel), "");
    f.SG->setCurrentCell(2, F::colChannel);
    EXPECT_FALSE(f.CBox->isVisible()) << "a head row has no channel";
    f.CancelBtn->click();
  }));
  ExpectSameProperties(*g, dialBefore);
  ExpectSameProperties(*b, barBefore);
  ExpectSameProperties(*m, multiBefore);
  for (int i = 0; i < Panel()->GaugeCount(); ++i)
    EXPECT_EQ(Panel()->Gauge(i), records[static_cast<std::size_t>(i)]) << i;
  EXPECT_FALSE(Panel()->FModified);

  // OK keeps the change and marks the template changed; the cell being typed in counts.
  ASSERT_TRUE(RunGrid([&](TGaugeConfigForm& f) {
    Type(f, 1, TGaugeConfigForm::colMax, "150");
    f.OKBtn->click();
  }));
  EXPECT_EQ(b->MaximumValue(), 150.0);
  EXPECT_TRUE(Panel()->FModified);
}

TEST_F(GaugeConfigTest, DefaultTitlesFollowTheChannelAndTypingOverThemIsReplaced) {
  Main().MakeRun().Connection()->GaugeDefaultTitles = true;
  const int bar = Add(gaugeedit::gkHBar, 200, 80, ChannelType::None);
  auto* b = qobject_cast<TQKBar*>(Panel()->Control(bar));
  ASSERT_TRUE(RunGrid([&](TGaugeConfigForm& f) {
    using F = TGaugeConfigForm;
    f.SG->setCurrentCell(0, F::colChannel);
    emit f.CBox->activated(1);
    EXPECT_EQ(b->Title1(), "Engine Speed");
    EXPECT_EQ(Text(f, 0, F::colTitle1), "Engine Speed");
    Type(f, 0, F::colTitle1, "Mine");
    EXPECT_EQ(b->Title1(), "Engine Speed");
    EXPECT_EQ(Text(f, 0, F::colTitle1), "Engine Speed");
    f.OKBtn->click();
  }));
  EXPECT_EQ(Panel()->Gauge(bar).ChannelId, kRpm);
}

TEST_F(GaugeConfigTest, ValuesFollowTheGaugesAndManyTrendLinesFit) {
  const int led = Add(gaugeedit::gkLED, 40, 40, kSpeed);
  auto* l = qobject_cast<TQKLED*>(Panel()->Control(led));
  l->UseAveraging = false;
  l->SetCurValue(1234.5);
  // Six trend charts of 20 lines: 126 rows, every line with its own row.
  std::vector<TQKTrend*> trends;
  for (int i = 0; i < 6; ++i) {
    const int t = Add(gaugeedit::gkTrend, 200, 120, ChannelType::None);
    trends.push_back(qobject_cast<TQKTrend*>(Panel()->Control(t)));
    trends.back()->SetNumLines(20);
    for (int j = 0; j < 20; ++j) Panel()->Gauge(t).LineIds[static_cast<std::size_t>(j)] = j % 2 ? kRpm : kSpeed;
  }
  ASSERT_TRUE(RunGrid([&](TGaugeConfigForm& f) {
    using F = TGaugeConfigForm;
    ASSERT_EQ(f.SG->rowCount(), 1 + 6 * 21);
    EXPECT_TRUE(f.UpdateTimer->isActive());
    EXPECT_EQ(f.UpdateTimer->interval(), 150);
    EXPECT_EQ(Text(f, 0, F::colValue), QLocale().toString(1234.5, 'f', 2));
    l->SetCurValue(7);
    QElapsedTimer clock;
    clock.start();
    while (Text(f, 0, F::colValue) != QLocale().toString(7.0, 'f', 2) && clock.elapsed() < 2000)
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(Text(f, 0, F::colValue), QLocale().toString(7.0, 'f', 2));
    // The last line of the last chart.
    const int last = f.SG->rowCount() - 1;
    EXPECT_EQ(Text(f, last, F::colGauge), "-- Line 20");
    EXPECT_EQ(Text(f, last, F::colChannel), "Engine Speed");
    Type(f, last, F::colTitle2, "Twenty");
    EXPECT_EQ(trends.back()->TitleSecondary().size(), 20u);
    EXPECT_EQ(trends.back()->TitleSecondary()[19], "Twenty");
    f.OKBtn->click();
  }));
  EXPECT_FALSE(Main().findChild<TGaugeConfigForm*>());
}

TEST_F(GaugeConfigTest, TheGridInJapanese) {
  SetLangOffset(kJapaneseLangId);
  Add(gaugeedit::gkRound, 200, 200, kRpm);
  Add(gaugeedit::gkTrend, 200, 120, ChannelType::None);
  ASSERT_TRUE(RunGrid([&](TGaugeConfigForm& f) {
    EXPECT_NE(f.font().family(), QApplication::font().family());
    EXPECT_EQ(f.SG->horizontalHeaderItem(TGaugeConfigForm::colGauge)->text(), QString::fromStdString(StrId(289, "")));
    f.grab().save(ShotFile("gauge-config-ja"));
    f.reject();
  }));
  SetLangOffset(kEnglishLangId);
}

}  // namespace
}  // namespace talmik7::shell
