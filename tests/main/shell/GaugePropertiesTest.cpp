// The gauge property dialogs reached from the main window: in edit mode the
// Gauge Properties command (and a double click on a gauge) opens the dialog
// of the selected gauge; every field changes the
// live gauge at once, OK keeps it and hands back the set point and step,
// Cancel gives back every property as it was. Outside edit mode, and on
// gauges without a dialog, nothing opens.
#include "GaugeDialogFixture.h"

namespace talmik7::shell {
namespace {

TEST_F(GaugePropertiesTest, TheCommandOpensOnlyInEditModeOnGaugesThatHaveADialog) {
  TMain& main = Main();
  const int dial = Add(gaugeedit::gkRound, 200, 200, kRpm);
  const int plain = Add(gaugeedit::gkPanel, 120, 60, ChannelType::None);
  QWidget* gauge = Panel()->Control(dial);
  Select(gauge);
  EXPECT_FALSE(main.Action(TCommand::GaugeProperties)->isEnabled()) << "not in edit mode";
  bool opened = false;
  const auto openedByDoubleClick = [&](QWidget* w) {
    QTimer::singleShot(0, [&] {
      if (QWidget* modal = QApplication::activeModalWidget()) {
        opened = true;
        modal->close();
      }
    });
    DoubleClick(w);
    QApplication::processEvents();
  };
  openedByDoubleClick(gauge);
  main.Action(TCommand::EditMode)->trigger();
  Select(Panel()->Control(plain));
  EXPECT_FALSE(main.Action(TCommand::GaugeProperties)->isEnabled()) << "a plain panel has no dialog";
  openedByDoubleClick(Panel()->Control(plain));
  EXPECT_FALSE(opened);
  Select(gauge);
  EXPECT_TRUE(main.Action(TCommand::GaugeProperties)->isEnabled());
  // A double click in edit mode opens the round gauge's dialog.
  bool round = false;
  std::string closed;
  WhenModalShows([&](QWidget* w) {
    round = qobject_cast<gaugeedit::TGaugeEditForm*>(w) != nullptr;
    closed = ModalText(w);
    w->close();
  });
  DoubleClick(gauge);
  EXPECT_TRUE(round) << closed;
  // And the dialog of every other kind.
  for (auto [kind, name] :
       {std::pair{gaugeedit::gkVBar, "QKBarEditForm"}, std::pair{gaugeedit::gkHMultiBar, "QKMultiBarEditForm"},
        std::pair{gaugeedit::gkTrend, "QKTrendEditForm"}, std::pair{gaugeedit::gkLED, "QKLEDEditForm"},
        std::pair{gaugeedit::gkDigital, "QKLiquidIndicatorEditForm"}, std::pair{gaugeedit::gkLabel, "LabelEditForm"}}) {
    const int i = Add(kind, 200, 200, kRpm);
    QString shown;
    std::string closed;
    WhenModalShows([&](QWidget* w) {
      shown = w->objectName();
      closed = ModalText(w);
      w->close();
    });
    DoubleClick(Panel()->Control(i));
    EXPECT_EQ(shown, QString::fromLatin1(name)) << closed;
  }
}

TEST_F(GaugePropertiesTest, RoundGaugeFieldsShowLiveOkKeepsAndCancelRestoresEverything) {
  const int i = Add(gaugeedit::gkRound, 240, 240, kRpm);
  auto* g = qobject_cast<RGauge*>(Panel()->Control(i));
  ASSERT_NE(g, nullptr);
  g->SetUpperTitle("Engine");
  const TBeforeEdit before = EditGauge(g, i);

  // Every field changes the gauge at once; Cancel gives all of it back.
  ASSERT_TRUE(RunDialog<gaugeedit::TGaugeEditForm>([&](gaugeedit::TGaugeEditForm& f) {
    Grab(&f, "gauge-properties-round");
    EXPECT_FALSE(f.SetPointEdit->isEnabled()) << "engine speed carries no set point";
    Leave(f.Title1, "Upper");
    EXPECT_EQ(g->TitleUpper(), "Upper");
    Leave(f.Title2, "Lower");
    EXPECT_EQ(g->TitleLower(), "Lower");
    Leave(f.Min, "20");
    EXPECT_EQ(g->MinimumValue(), 20.0);
    // A maximum below the minimum moves the minimum; both fields show the result.
    Leave(f.Max, "10");
    EXPECT_EQ(f.Max->text().toDouble(), g->MaximumValue());
    EXPECT_EQ(f.Min->text().toDouble(), g->MinimumValue());
    EXPECT_LT(g->MinimumValue(), g->MaximumValue());
    // Not a number: the value stays and the field is marked.
    const double max = g->MaximumValue();
    Leave(f.Max, "twelve");
    EXPECT_EQ(g->MaximumValue(), max);
    EXPECT_FALSE(f.Max->styleSheet().isEmpty());
    Leave(f.Max, "");
    EXPECT_EQ(g->MaximumValue(), max);
    // Too far from zero for a dial: kept as it was, the field marked and why.
    Leave(f.Max, "1e300");
    EXPECT_EQ(g->MaximumValue(), max);
    EXPECT_FALSE(f.Max->styleSheet().isEmpty());
    EXPECT_NE(f.Max->toolTip().indexOf("at most 100000"), -1) << f.Max->toolTip().toStdString();
    Leave(f.Min, "-100001");
    EXPECT_LT(g->MinimumValue(), g->MaximumValue());
    EXPECT_GE(g->MinimumValue(), -RGauge::kLargestScaleValue);
    f.AverageBox->setCurrentIndex(4);
    EXPECT_EQ(g->Averaging(), 5);
    f.ShowCaution->toggle();
    EXPECT_EQ(g->ShowHiCautionArc(), f.ShowCaution->isChecked());
    f.ShowDanger->toggle();
    EXPECT_EQ(g->ShowHiDangerArc(), f.ShowDanger->isChecked());
    f.DigitalSize->setValue(30);
    EXPECT_DOUBLE_EQ(g->DigitalDisplay().Height(), 0.15);
    f.ShowDigital->toggle();
    EXPECT_EQ(g->ShowDigitalDisp(), f.ShowDigital->isChecked());
    EXPECT_EQ(f.DigitalSize->isEnabled(), f.ShowDigital->isChecked());
    const QFont upper = PickFont(f.SetUpper, 31);
    EXPECT_EQ(g->TitleUpperFont().family(), upper.family());
    // A template keeps the chosen face by its name.
    EXPECT_EQ(FindProp(RGauge::Properties(), "TitleUpperFont.Name")->Get(*g), TPropValue(upper.family().toStdString()));
    // Picked before the gauge is read: the order in which a call's arguments are
    // worked out is the compiler's.
    const QFont picked29 = PickFont(f.SetLower, 29);
    EXPECT_EQ(g->TitleLowerFont().family(), picked29.family());
    const QFont picked27 = PickFont(f.SetLblFont, 27);
    EXPECT_EQ(g->LabelValueFont().family(), picked27.family());
    // The speed carries a set point: its fields open.
    emit f.ChannelComboBox->activated(0);
    EXPECT_EQ(Panel()->Gauge(i).ChannelId, kSpeed);
    EXPECT_EQ(g->TitleUpper(), "Speed");
    EXPECT_TRUE(f.SetPointEdit->isEnabled());
    // "None" empties the channel and the titles.
    emit f.ChannelComboBox->activated(f.ChannelComboBox->count() - 1);
    EXPECT_EQ(Panel()->Gauge(i).ChannelId, ChannelId(0));
    EXPECT_EQ(g->TitleUpper(), "");
    EXPECT_FALSE(f.SetPointEdit->isEnabled());
    f.CancelBtn->click();
  }));
  ExpectGivenBack(*g, i, before);

  // OK keeps the changes and hands back set point and step; Enter in a field counts it first.
  ASSERT_TRUE(RunDialog<gaugeedit::TGaugeEditForm>([&](gaugeedit::TGaugeEditForm& f) {
    emit f.ChannelComboBox->activated(0);
    Leave(f.SetPointEdit, "55");
    f.StepSizeEdit->setFocus();
    f.StepSizeEdit->setText("2.5");
    f.Max->setFocus();
    f.Max->setText("140");
    f.OKBtn->click();
  }));
  EXPECT_EQ(g->MaximumValue(), 140.0);
  EXPECT_EQ(Panel()->Gauge(i).ChannelId, kSpeed);
  EXPECT_EQ(Panel()->Gauge(i).Step, 2.5);
  EXPECT_EQ(g->MarkerValue(), 55.0);
  EXPECT_TRUE(Panel()->FModified);
}

// The number typed is the number shown: where the dial runs on past Max (the
// danger band's room, to the next whole step), the dialog says so and where.
TEST_F(GaugePropertiesTest, ADialThatRunsPastMaxSaysWhere) {
  const int i = Add(gaugeedit::gkRound, 240, 240, kRpm);
  auto* g = qobject_cast<RGauge*>(Panel()->Control(i));
  ASSERT_NE(g, nullptr);
  EditGauge(g, i);
  ASSERT_TRUE(RunDialog<gaugeedit::TGaugeEditForm>([&](gaugeedit::TGaugeEditForm& f) {
    if (!f.ShowDanger->isChecked()) f.ShowDanger->toggle();
    Leave(f.Min, "0");
    Leave(f.Max, "200");
    EXPECT_EQ(f.Max->text(), "200");
    ASSERT_GT(g->HiDangerEndVal(), 200.0);
    EXPECT_TRUE(f.DialEndNote->isVisibleTo(&f));
    EXPECT_NE(f.DialEndNote->text().indexOf(QString::number(g->HiDangerEndVal())), -1)
        << f.DialEndNote->text().toStdString();
    Grab(&f, "gauge-properties-round-dial-end");
    f.ShowDanger->toggle();
    EXPECT_EQ(g->HiDangerEndVal(), 200.0) << "without the band the dial ends at Max";
    EXPECT_FALSE(f.DialEndNote->isVisibleTo(&f));
    f.CancelBtn->click();
  }));
}

TEST_F(GaugePropertiesTest, BarGaugeFieldsShowLiveOkKeepsAndCancelRestoresEverything) {
  const int i = Add(gaugeedit::gkVBar, 140, 300, kSpeed);
  auto* b = qobject_cast<TQKBar*>(Panel()->Control(i));
  ASSERT_NE(b, nullptr);
  b->SetMaxValue(100);
  b->SetRng1(50);
  b->SetRng2(70);
  b->SetRng3(90);
  const TBeforeEdit before = EditGauge(b, i);

  ASSERT_TRUE(RunDialog<gaugeedit::TQKBarEditForm>([&](gaugeedit::TQKBarEditForm& f) {
    Grab(&f, "gauge-properties-bar");
    EXPECT_TRUE(f.SetPointEdit->isEnabled()) << "the speed carries a set point";
    Leave(f.Title1, "One");
    EXPECT_EQ(b->Title1(), "One");
    Leave(f.Title2, "Two");
    EXPECT_EQ(b->Title2(), "Two");
    Leave(f.Min, "-10");
    EXPECT_EQ(b->MinimumValue(), -10.0);
    // Leaving the maximum shows the whole bar.
    Leave(f.Max, "120");
    EXPECT_EQ(b->MaximumValue(), 120.0);
    EXPECT_EQ(b->DisplayValue(), 120.0);
    Leave(f.Range[0], "40");
    EXPECT_EQ(b->Range1(), 40.0);
    Leave(f.Range[1], "oops");
    EXPECT_EQ(b->Range2(), 70.0) << "not a number keeps the edge";
    Leave(f.Range[2], "95");
    EXPECT_EQ(b->Range3(), 95.0);
    for (int k = 0; k < 4; ++k) PickColour(f.Color[static_cast<std::size_t>(k)], QColor(10 * k, 200, 30));
    EXPECT_EQ(b->Color3(), FromQColor(QColor(20, 200, 30)));
    f.AverageBox->setCurrentIndex(9);
    EXPECT_EQ(b->Averaging(), 10);
    f.DigitalSize->setValue(12);
    EXPECT_DOUBLE_EQ(b->DigitalDisplay().Height(), 0.06);
    f.ShowDigital->toggle();
    EXPECT_EQ(b->ShowDigitalDisp(), f.ShowDigital->isChecked());
    const QFont picked25 = PickFont(f.SetTtlFont, 25);
    EXPECT_EQ(b->TitleFont().family(), picked25.family());
    const QFont picked23 = PickFont(f.SetLblFont, 23);
    EXPECT_EQ(b->LabelValueFont().family(), picked23.family());
    emit f.ChannelComboBox->activated(1);
    EXPECT_EQ(Panel()->Gauge(i).ChannelId, kRpm);
    EXPECT_EQ(b->Title1(), "Engine Speed");
    EXPECT_FALSE(f.SetPointEdit->isEnabled());
    f.reject();
  }));
  ExpectGivenBack(*b, i, before);
  EXPECT_EQ(Panel()->Gauge(i).ChannelId, kSpeed);

  ASSERT_TRUE(RunDialog<gaugeedit::TQKBarEditForm>([&](gaugeedit::TQKBarEditForm& f) {
    Leave(f.SetPointEdit, "33");
    Leave(f.StepSizeEdit, "0.5");
    Leave(f.Title1, "Drum");
    f.OKBtn->click();
  }));
  EXPECT_EQ(b->Title1(), "Drum");
  EXPECT_EQ(b->MarkerValue(), 33.0);
  EXPECT_EQ(Panel()->Gauge(i).Step, 0.5);
  EXPECT_TRUE(Panel()->FModified);
}

TEST_F(GaugePropertiesTest, MultiBarChannelsTitlesAndBandsAndCancelRestoresEverything) {
  const int i = Add(gaugeedit::gkVMultiBar, 300, 300, ChannelType::None);
  auto* m = qobject_cast<TQKMultiBar*>(Panel()->Control(i));
  ASSERT_NE(m, nullptr);
  m->SetNumBars(2);
  m->SetTitle2({"A", "B"});
  m->SetMaxValue(100);
  m->SetRng1(50);
  m->SetRng2(70);
  m->SetRng3(90);
  Panel()->Gauge(i).LineIds[0] = kSpeed;
  Panel()->Gauge(i).LineIds[1] = kRpm;
  const TBeforeEdit before = EditGauge(m, i);

  ASSERT_TRUE(RunDialog<gaugeedit::TQKMultiBarEditForm>([&](gaugeedit::TQKMultiBarEditForm& f) {
    Grab(&f, "gauge-properties-multibar");
    EXPECT_EQ(f.Channel[0]->currentIndex(), 0);
    EXPECT_EQ(f.Channel[1]->currentIndex(), 1);
    EXPECT_EQ(f.Channel[2]->currentIndex(), -1);
    // A channel for bar 5 while two titles exist: lines 3 and 4 come empty, line 5 names it.
    emit f.Channel[4]->activated(2);
    EXPECT_EQ(Panel()->Gauge(i).LineIds[4], kHumidity);
    EXPECT_EQ(m->TitleSecondary(), (std::vector<std::string>{"A", "B", "", "", "Humidity"}));
    EXPECT_EQ(f.Title2->toPlainText(), "A\nB\n\n\nHumidity");
    // "None" for bar 2 empties its title and its channel.
    emit f.Channel[1]->activated(f.Channel[1]->count() - 1);
    EXPECT_EQ(Panel()->Gauge(i).LineIds[1], ChannelId(0));
    EXPECT_EQ(m->TitleSecondary()[1], "");
    // An edge below the one under it switches its band off; the fields show it.
    Leave(f.Range[1], "40");
    EXPECT_EQ(f.Range[1]->text().toDouble(), m->Range2());
    Leave(f.Range[0], "x");
    EXPECT_EQ(m->Range1(), 50.0);
    Leave(f.Min, "-20");
    Leave(f.Max, "-30");
    EXPECT_EQ(f.Min->text().toDouble(), m->MinimumValue());
    EXPECT_EQ(f.Max->text().toDouble(), m->MaximumValue());
    Leave(f.Title1, "Temperatures");
    EXPECT_EQ(m->TitlePrimary(), "Temperatures");
    f.Title2->setFocus();
    f.Title2->setPlainText("x\ny");
    f.Title1->setFocus();
    EXPECT_EQ(m->TitleSecondary(), (std::vector<std::string>{"x", "y"}));
    f.BarsBox->setCurrentIndex(7);
    EXPECT_EQ(m->NumBars(), 8);
    f.AverageBox->setCurrentIndex(2);
    EXPECT_EQ(m->Averaging(), 3);
    f.DigitalSize->setValue(5);
    f.ShowDigital->toggle();
    for (int k = 0; k < 4; ++k) PickColour(f.Color[static_cast<std::size_t>(k)], QColor(200, 10 * k, 30));
    const QFont picked21 = PickFont(f.SetTtlFont, 21);
    EXPECT_EQ(m->TitleFont().family(), picked21.family());
    const QFont picked19 = PickFont(f.SetLblFont, 19);
    EXPECT_EQ(m->LabelValueFont().family(), picked19.family());
    f.CancelBtn->click();
  }));
  ExpectGivenBack(*m, i, before);

  ASSERT_TRUE(RunDialog<gaugeedit::TQKMultiBarEditForm>([&](gaugeedit::TQKMultiBarEditForm& f) {
    emit f.Channel[2]->activated(2);
    f.OKBtn->click();
  }));
  EXPECT_EQ(Panel()->Gauge(i).LineIds[2], kHumidity);
  EXPECT_TRUE(Panel()->FModified);
}

TEST_F(GaugePropertiesTest, TheDialogsInJapanese) {
  SetLangOffset(kJapaneseLangId);
  const int round = Add(gaugeedit::gkRound, 200, 200, kSpeed);
  const int bar = Add(gaugeedit::gkHBar, 300, 120, kRpm);
  const int multi = Add(gaugeedit::gkHMultiBar, 300, 200, ChannelType::None);
  Main().Action(TCommand::EditMode)->trigger();
  const std::pair<int, QString> shots[] = {
      {round, "gauge-properties-round-ja"}, {bar, "gauge-properties-bar-ja"}, {multi, "gauge-properties-multibar-ja"}};
  for (const auto& [index, name] : shots) {
    Select(Panel()->Control(index));
    bool shown = false;
    WhenModalShows([&, name = name](QWidget* w) {
      shown = true;
      EXPECT_NE(w->font().family(), QApplication::font().family()) << "the language's own face, " << name.toStdString();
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
