// The property dialogs of the trend chart, the lamp, the digit readout and
// the label, opened from the main window in edit mode: each field changes
// the live gauge (or the label) at once, OK keeps it and marks the
// template changed, Cancel gives back every property and channel.
#include <QLabel>

#include "GaugeDialogFixture.h"
#include "gauges/QKLED.h"
#include "gauges/QKLiquidIndicator.h"
#include "gauges/QKTrend.h"
#include "graph/model/GphData.h"
#include "makerun/MakeRunCommands.h"

namespace talmik7::shell {
namespace {

using GaugeDialogsTest = GaugePropertiesTest;

TEST_F(GaugeDialogsTest, TrendChartFieldsShowLiveAndCancelRestoresEverything) {
  const int i = Add(gaugeedit::gkTrend, 400, 260, ChannelType::None);
  auto* t = qobject_cast<TQKTrend*>(Panel()->Control(i));
  ASSERT_NE(t, nullptr);
  t->SetNumLines(3);
  t->SetTitle2({"A", "B", "C"});
  t->SetRng1(2);
  t->SetRng2(4);
  t->SetRng3(6);
  Panel()->Gauge(i).LineIds[0] = kSpeed;
  Panel()->Gauge(i).LineIds[2] = kHumidity;
  const TBeforeEdit before = EditGauge(t, i);

  ASSERT_TRUE(RunDialog<gaugeedit::TQKTrendEditForm>([&](gaugeedit::TQKTrendEditForm& f) {
    Grab(&f, "gauge-properties-trend");
    EXPECT_EQ(f.Channel[2]->currentIndex(), 2);
    // The window is whole time steps: 45 seconds becomes 50.
    Leave(f.Seconds, "45");
    EXPECT_EQ(t->Seconds(), 50.0);
    EXPECT_EQ(f.Seconds->text(), "50");
    // A fraction or no window at all is refused and marked.
    for (const char* text : {"2.5", "0", "ten"}) {
      Leave(f.Seconds, text);
      EXPECT_EQ(t->Seconds(), 50.0) << text;
      EXPECT_FALSE(f.Seconds->styleSheet().isEmpty()) << text;
    }
    Leave(f.Padding, "10");
    EXPECT_EQ(t->Padding(), 10.0);
    // An edge above the next drops the higher ones; the fields show it.
    Leave(f.Range[0], "5");
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(f.Range[static_cast<std::size_t>(k)]->text().toDouble(), gaugeedit::BandEdge(*t, k)) << k;
    // A maximum below the minimum moves the minimum; every line readout shows the new maximum.
    Leave(f.Max, "-5");
    EXPECT_EQ(t->MaximumValue(), -5.0);
    EXPECT_EQ(f.Min->text().toDouble(), t->MinimumValue());
    EXPECT_LT(t->MinimumValue(), -5.0);
    EXPECT_EQ(t->GetCurValue(2), -5.0);
    // "None" for line 3 clears its channel and its title.
    emit f.Channel[2]->activated(f.Channel[2]->count() - 1);
    EXPECT_EQ(Panel()->Gauge(i).LineIds[2], ChannelId(0));
    EXPECT_EQ(t->TitleSecondary()[2], "");
    emit f.Channel[1]->activated(1);
    EXPECT_EQ(Panel()->Gauge(i).LineIds[1], kRpm);
    EXPECT_EQ(t->TitleSecondary()[1], "Engine Speed");
    f.DigitalSize->setValue(40);
    EXPECT_DOUBLE_EQ(t->DigitalDisplay().Height(), 0.2);
    f.DigitalSize->setValue(1);
    EXPECT_DOUBLE_EQ(t->DigitalDisplay().Height(), 0.005);
    f.ShowDigital->toggle();
    EXPECT_EQ(t->ShowDigitalDisp(), f.ShowDigital->isChecked());
    f.Grid->toggle();
    EXPECT_EQ(t->ShowDashedGrid(), f.Grid->isChecked());
    f.LinesBox->setCurrentIndex(5);
    EXPECT_EQ(t->NumLines(), 6);
    f.AverageBox->setCurrentIndex(3);
    EXPECT_EQ(t->Averaging(), 4);
    Leave(f.Title1, "Temperatures");
    EXPECT_EQ(t->TitlePrimary(), "Temperatures");
    PickColour(f.Color[3], QColor(0, 0, 250));
    EXPECT_EQ(t->Color4(), FromQColor(QColor(0, 0, 250)));
    const QFont title = PickFont(f.SetTtlFont, 20);
    EXPECT_EQ(t->TitleFont().Name, title.family().toStdString());
    // Picked before the gauge is read: the order in which a call's arguments are
    // worked out is the compiler's.
    const QFont picked18 = PickFont(f.SetLblFont, 18);
    EXPECT_EQ(t->LabelValueFont().Name, picked18.family().toStdString());
    f.CancelBtn->click();
  }));
  ExpectGivenBack(*t, i, before);

  // Enter in a field applies it before OK closes the form.
  ASSERT_TRUE(RunDialog<gaugeedit::TQKTrendEditForm>([&](gaugeedit::TQKTrendEditForm& f) {
    f.Seconds->setFocus();
    f.Seconds->setText("30");
    f.OKBtn->click();
  }));
  EXPECT_EQ(t->Seconds(), 30.0);
  EXPECT_TRUE(Panel()->FModified);
}

TEST_F(GaugeDialogsTest, LampAndReadoutFieldsShowLiveAndCancelRestoresEverything) {
  TMain& main = Main();
  const int lamp = Add(gaugeedit::gkLED, 60, 60, kSpeed);
  const int readout = Add(gaugeedit::gkDigital, 160, 60, kRpm);
  auto* l = qobject_cast<TQKLED*>(Panel()->Control(lamp));
  auto* d = qobject_cast<TQKLiquidIndicator*>(Panel()->Control(readout));
  ASSERT_TRUE(l && d);
  l->SetRng1(10), l->SetRng2(20), l->SetRng3(30);
  d->SetRng1(10), d->SetRng2(20), d->SetRng3(30);
  main.Action(TCommand::EditMode)->trigger();
  Panel()->FModified = false;

  Select(l);
  const auto lampBefore = Snapshot(*l);
  ASSERT_TRUE(RunDialog<gaugeedit::TQKLEDEditForm>([&](gaugeedit::TQKLEDEditForm& f) {
    Grab(&f, "gauge-properties-led");
    EXPECT_FALSE(f.HaloSize->isVisibleTo(&f));
    EXPECT_EQ(f.ChannelComboBox->currentIndex(), 0);
    // Not a number keeps the edge; an edge above the next drops the higher ones to the minimum.
    Leave(f.Range[1], "x");
    EXPECT_EQ(l->Range2(), 20.0);
    Leave(f.Range[0], "25");
    EXPECT_EQ(l->Range1(), 25.0);
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(f.Range[static_cast<std::size_t>(k)]->text().toDouble(), gaugeedit::BandEdge(*l, k)) << k;
    Leave(f.Min, "-5");
    EXPECT_EQ(l->MinimumValue(), -5.0);
    // The band shows at once: a value in band 2 takes its colour and light.
    l->SetCurValue(5);
    PickColour(f.Color[0], QColor(0, 0, 200));
    EXPECT_EQ(l->Color1(), FromQColor(QColor(0, 0, 200)));
    f.ShowHalo[0]->setChecked(!l->Halo1On());
    EXPECT_EQ(l->Halo1On(), f.ShowHalo[0]->isChecked());
    EXPECT_EQ(l->LedOn(), l->Halo1On()) << "the lamp shows band 1's light at once";
    f.LEDStyle->setCurrentIndex(ialcTriangle);
    EXPECT_EQ(l->LedClass(), ialcTriangle);
    f.AverageBox->setCurrentIndex(6);
    EXPECT_EQ(l->Averaging(), 7);
    // "None" empties the channel and the list.
    emit f.ChannelComboBox->activated(f.ChannelComboBox->count() - 1);
    EXPECT_EQ(Panel()->Gauge(lamp).ChannelId, ChannelId(0));
    EXPECT_EQ(f.ChannelComboBox->currentIndex(), -1);
    f.reject();
  }));
  ExpectSameProperties(*l, lampBefore);
  EXPECT_EQ(Panel()->Gauge(lamp).ChannelId, kSpeed);
  EXPECT_FALSE(Panel()->FModified);

  Select(d);
  d->SetCurValue(12.345);
  const auto readoutBefore = Snapshot(*d);
  const int cells = d->SignNumber();
  ASSERT_TRUE(RunDialog<gaugeedit::TQKLiquidIndicatorEditForm>([&](gaugeedit::TQKLiquidIndicatorEditForm& f) {
    Grab(&f, "gauge-properties-readout");
    Leave(f.NumDigits, "3");
    EXPECT_EQ(d->Precision(), 3);
    Leave(f.NumDigits, "-2");
    EXPECT_EQ(d->Precision(), 0);
    EXPECT_EQ(f.NumDigits->text(), "0") << "the readout shows what it took";
    Leave(f.NumDigits, "1.5");
    EXPECT_EQ(d->Precision(), 0);
    EXPECT_FALSE(f.NumDigits->styleSheet().isEmpty());
    Leave(f.Min, "3");
    Leave(f.Range[2], "40");
    PickColour(f.Color[1], QColor(1, 2, 3));
    f.AverageBox->setCurrentIndex(1);
    emit f.ChannelComboBox->activated(2);
    EXPECT_EQ(Panel()->Gauge(readout).ChannelId, kHumidity);
    f.CancelBtn->click();
  }));
  ExpectSameProperties(*d, readoutBefore);
  EXPECT_EQ(d->SignNumber(), cells);
  EXPECT_EQ(Panel()->Gauge(readout).ChannelId, kRpm);

  ASSERT_TRUE(RunDialog<gaugeedit::TQKLiquidIndicatorEditForm>([&](gaugeedit::TQKLiquidIndicatorEditForm& f) {
    f.NumDigits->setFocus();
    f.NumDigits->setText("2");
    f.OKBtn->click();
  }));
  EXPECT_EQ(d->Precision(), 2);
  EXPECT_TRUE(Panel()->FModified);
}

TEST_F(GaugeDialogsTest, LabelCaptionFontAndChannelFollowTheTitleOptions) {
  TMain& main = Main();
  const int i = Add(gaugeedit::gkLabel, 160, 40, ChannelType::None);
  auto* label = qobject_cast<QLabel*>(Panel()->Control(i));
  ASSERT_NE(label, nullptr);
  label->setText("Front");
  // The humidity channel carries a unit.
  const TUnitList& units = main.GraphView().GraphData().Units;
  std::uint32_t unitType = 0;
  std::string unit;
  for (const auto& u : units)
    if (u && u->type > 0 && !u->shortName.empty()) {
      unitType = static_cast<std::uint32_t>(u->type);
      unit = u->shortName;
      break;
    }
  ASSERT_NE(unitType, 0u);
  channels_[2]->unitType = unitType;
  main.Action(TCommand::EditMode)->trigger();
  Select(label);
  const QFont font = label->font();
  Panel()->FModified = false;

  // Without the title options: a channel names the caption, "None" makes it "Label".
  ASSERT_TRUE(RunDialog<gaugeedit::TLabelEditForm>([&](gaugeedit::TLabelEditForm& f) {
    Grab(&f, "gauge-properties-label");
    EXPECT_EQ(f.ChannelComboBox->currentIndex(), -1);
    emit f.ChannelComboBox->activated(1);
    EXPECT_EQ(Panel()->Gauge(i).ChannelId, kRpm);
    EXPECT_EQ(label->text(), "Engine Speed");
    Leave(f.Title, "Rear");
    EXPECT_EQ(label->text(), "Rear");
    emit f.ChannelComboBox->activated(f.ChannelComboBox->count() - 1);
    EXPECT_EQ(Panel()->Gauge(i).ChannelId, ChannelId(0));
    EXPECT_EQ(label->text(), "Label");
    EXPECT_FALSE(f.Title->isReadOnly());
    EXPECT_EQ(f.Title->palette().color(QPalette::Base), QApplication::palette(f.Title).color(QPalette::Base));
    // A font chosen shows at once and stays when the font dialog is cancelled.
    const QFont chosen = PickFont(f.SetLblFont, 24);
    EXPECT_EQ(label->font().family(), chosen.family());
    EXPECT_EQ(label->property("FontName").toString(), chosen.family());
    f.CancelBtn->click();
  }));
  EXPECT_EQ(label->text(), "Front");
  EXPECT_EQ(label->font(), font);
  EXPECT_EQ(Panel()->Gauge(i).ChannelId, ChannelId(0));
  EXPECT_FALSE(Panel()->FModified);

  // Default titles: the caption follows the channel and typing over it is refused.
  main.MakeRun().Connection()->GaugeDefaultTitles = true;
  ASSERT_TRUE(RunDialog<gaugeedit::TLabelEditForm>([&](gaugeedit::TLabelEditForm& f) {
    emit f.ChannelComboBox->activated(2);
    EXPECT_EQ(label->text(), "Humidity");
    EXPECT_TRUE(f.Title->isReadOnly());
    // It looks it: the window's colour, not an edit field's.
    EXPECT_EQ(f.Title->palette().color(QPalette::Base), QApplication::palette(f.Title).color(QPalette::Window));
    Grab(&f, "gauge-properties-label-locked-title");
    f.Title->setText("Typed");
    emit f.Title->editingFinished();
    EXPECT_EQ(label->text(), "Humidity");
    EXPECT_EQ(f.Title->text(), "Humidity");
    f.reject();
  }));
  EXPECT_EQ(label->text(), "Front");

  // Units without default titles: the typed caption keeps the channel's unit.
  main.MakeRun().Connection()->GaugeDefaultTitles = false;
  main.MakeRun().Connection()->GaugeDisplayUnits = true;
  Panel()->Gauge(i).ChannelId = kHumidity;
  ASSERT_TRUE(RunDialog<gaugeedit::TLabelEditForm>([&](gaugeedit::TLabelEditForm& f) {
    EXPECT_FALSE(f.Title->isReadOnly());
    Leave(f.Title, "Wet");
    EXPECT_TRUE(label->text().contains(QString::fromStdString(unit))) << label->text().toStdString();
    EXPECT_TRUE(label->text().contains("Wet"));
    EXPECT_EQ(f.Title->text(), label->text());
    f.OKBtn->click();
  }));
  EXPECT_TRUE(label->text().contains("Wet"));
  EXPECT_TRUE(Panel()->FModified);
}

TEST_F(GaugeDialogsTest, TheNewDialogsInJapanese) {
  SetLangOffset(kJapaneseLangId);
  const std::pair<int, QString> shots[] = {
      {Add(gaugeedit::gkTrend, 300, 200, ChannelType::None), "gauge-properties-trend-ja"},
      {Add(gaugeedit::gkLED, 60, 60, kSpeed), "gauge-properties-led-ja"},
      {Add(gaugeedit::gkDigital, 160, 60, kRpm), "gauge-properties-readout-ja"},
      {Add(gaugeedit::gkLabel, 160, 40, ChannelType::None), "gauge-properties-label-ja"}};
  Main().Action(TCommand::EditMode)->trigger();
  for (const auto& [index, name] : shots) {
    Select(Panel()->Control(index));
    bool shown = false;
    WhenModalShows([&, name = name](QWidget* w) {
      shown = true;
      EXPECT_NE(w->font().family(), QApplication::font().family()) << name.toStdString();
      EXPECT_NE(w->windowTitle(), QString()) << name.toStdString();
      Grab(w, name);
      static_cast<QDialog*>(w)->reject();
    });
    Main().Action(TCommand::GaugeProperties)->trigger();
    EXPECT_TRUE(shown) << name.toStdString();
  }
  SetLangOffset(kEnglishLangId);
}

}  // namespace
}  // namespace talmik7::shell
