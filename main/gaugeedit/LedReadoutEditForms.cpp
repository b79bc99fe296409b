// "LED Property Editor" and "7-Segment Display Property Editor": the lamp
// and the digit readout take their colour from four value bands above a
// minimum; both forms edit the bands, averaging and the data channel, the
// lamp also its shape and which bands light it, the readout its decimals.
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include "gaugeedit/GaugeEditForms.h"

namespace talmik7::gaugeedit {

namespace {

// The lamp's shapes in the order of TLedClass.
constexpr std::pair<int, const char*> kShapes[] = {{240, "Rectangle"},   {241, "Circle"},   {242, "Diamond"},
                                                   {243, "Half Circle"}, {244, "Triangle"}, {245, "Trapezoid"}};
constexpr int kHaloMax = 40;  // pixels of glow around the lamp

// Bands count from 0 here and from 1 in the lamp's methods. Callers pass 0 to 3; SetLit maps the
// numbers the same way, so a saved flag returns to its own band.
bool Lit(const TQKLED& l, int k) {
  return k == 0 ? l.Halo1On() : k == 1 ? l.Halo2On() : k == 2 ? l.Halo3On() : l.Halo4On();
}
void SetLit(TQKLED& l, int k, bool on) {
  if (k == 0)
    l.SetHalo1On(on);
  else if (k == 1)
    l.SetHalo2On(on);
  else if (k == 2)
    l.SetHalo3On(on);
  else
    l.SetHalo4On(on);
}

// The band rows as both forms show them: the minimum, then per band its
// colour (and `extra`, the lamp's lit box) with the edge above it between
// the rows.
template <class Extra>
void LayBands(QGridLayout* grid, int& row, QLineEdit* min, const std::array<QPushButton*, 4>& colour,
              const std::array<QLineEdit*, 3>& range, const Extra& extra, QWidget* owner) {
  // `row` comes in as the first free grid row and leaves as the next free one. The minimum takes
  // one row, the colours four and the edges three: the lamp's form starts at 4 and goes on at 12.
  grid->addWidget(TGaugeEditFormBase::Caption(56, "Min:", owner), row, 0, Qt::AlignRight);
  grid->addWidget(min, row++, 1);
  for (int k = 0; k < 4; ++k) {
    grid->addWidget(colour[static_cast<std::size_t>(k)], row, 0);
    // A null from `extra` leaves the second column empty beside the colour button.
    if (QWidget* w = extra(k)) grid->addWidget(w, row, 1);
    ++row;
    // The top band has no edge above it, and `range` has three entries, so the loop must leave
    // before it reads range[3].
    if (k == 3) break;
    grid->addWidget(TGaugeEditFormBase::RangeCaption(k, owner), row, 0, Qt::AlignRight);
    grid->addWidget(range[static_cast<std::size_t>(k)], row++, 1);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// The lamp.

TQKLEDEditForm::TQKLEDEditForm(TQKLED& led, const TGaugeEditArgs& args, QWidget* owner)
    : TGaugeEditFormBase(args, owner), led_(led) {
  setObjectName(QStringLiteral("QKLEDEditForm"));
  setWindowTitle(S(2170, "LED Property Editor"));
  // The form changes the lamp itself while it is open, so everything Restore needs is copied
  // before the controls are made and bound.
  saved_.min = led.MinimumValue();
  saved_.bands.Save(led);
  for (int k = 0; k < 4; ++k) saved_.lit[static_cast<std::size_t>(k)] = Lit(led, k);
  saved_.shape = led.LedClass();
  saved_.haloSize = led.GaloSize();
  saved_.averaging = led.Averaging();
  saved_.channel = Args.Info->ChannelId;

  LEDStyle = new QComboBox(this);
  LEDStyle->setObjectName(QStringLiteral("LEDStyle"));
  for (const auto& [id, english] : kShapes) LEDStyle->addItem(S(id, english));
  // The item's index serves as the TLedClass value, and the handler below casts it back. The list
  // must therefore not be sorted or filtered.
  LEDStyle->setCurrentIndex(led.LedClass());
  ChannelComboBox = PlainChannelBox();
  // The call is qualified because this form's member AverageBox hides the base function of the
  // same name.
  AverageBox = TGaugeEditFormBase::AverageBox(led.HistoryLength, led.Averaging());
  BindAveraging(AverageBox, led);
  Min = NumberEdit(led.MinimumValue(), "Min");
  BindMinimum(led, Min);
  // Color and Range are filled here; LayBands only places the widgets, so it has to come later.
  MakeBands(led, Color, Range);
  for (int k = 0; k < 4; ++k) {
    auto* box = new QCheckBox(S(76, "Turn LED On"), this);
    box->setObjectName(QStringLiteral("ShowHalo%1").arg(k + 1));
    box->setChecked(Lit(led, k));
    ShowHalo[static_cast<std::size_t>(k)] = box;
    // `k` is captured by value, so each box keeps its own band after the loop ends. The box got
    // its state before this connect, so that did not mark the form as changed.
    connect(box, &QCheckBox::toggled, this, [this, k](bool on) {
      // A box that already agrees with the lamp changes nothing and leaves the form unmarked.
      if (on == Lit(led_, k)) return;
      SetLit(led_, k, on);
      MarkChanged();
    });
  }
  // The glow's size is kept by the lamp but not offered: the panel's lamps
  // draw no glow.
  HaloSizeLabel = Caption(77, "Halo Size:", this);
  HaloSize = new QSlider(Qt::Horizontal, this);
  HaloSize->setObjectName(QStringLiteral("HaloSize"));
  HaloSize->setRange(0, kHaloMax);
  // QSlider holds its value within the range: a lamp with a size of 60 puts the slider at 40. The
  // lamp keeps 60, because valueChanged is connected only further down.
  HaloSize->setValue(led.GaloSize());
  HaloSizeLabel->setVisible(false);
  HaloSize->setVisible(false);
  MakeButtons();

  auto* grid = new QGridLayout;
  int row = 0;
  grid->addWidget(Caption(78, "LED Style:", this), row, 0, Qt::AlignRight);
  grid->addWidget(LEDStyle, row++, 1);
  grid->addWidget(Caption(52, "Data Channel:", this), row, 0, Qt::AlignRight);
  grid->addWidget(ChannelComboBox, row++, 1);
  grid->addWidget(Caption(51, "Averaging:", this), row, 0, Qt::AlignRight);
  grid->addWidget(AverageBox, row++, 1);
  grid->addLayout(LoadControlLegend(), row++, 0, 1, 2);
  LayBands(
      grid, row, Min, Color, Range, [this](int k) { return ShowHalo[static_cast<std::size_t>(k)]; }, this);
  grid->addWidget(HaloSizeLabel, row, 0);
  grid->addWidget(HaloSize, row++, 1);
  auto* outer = new QVBoxLayout(this);
  outer->addLayout(grid);
  outer->addLayout(ButtonRow());

  connect(LEDStyle, &QComboBox::currentIndexChanged, this, [this](int i) {
    // QComboBox reports -1 when nothing is selected, which must not be cast to a shape.
    if (i < 0 || i == led_.LedClass()) return;
    led_.SetLedClass(static_cast<TLedClass>(i));
    MarkChanged();
  });
  connect(HaloSize, &QSlider::valueChanged, this, [this](int p) {
    if (p == led_.GaloSize()) return;
    led_.SetGaloSize(p);
    MarkChanged();
  });
}

void TQKLEDEditForm::Restore() {
  TQKLED& l = led_;
  l.SetMinValue(saved_.min);
  saved_.bands.Restore(l);
  l.SetLedClass(saved_.shape);
  l.SetGaloSize(saved_.haloSize);
  // The lit flags are saved apart from saved_.bands and go back band by band, in the numbering of
  // Lit.
  for (int k = 0; k < 4; ++k) SetLit(l, k, saved_.lit[static_cast<std::size_t>(k)]);
  l.SetAveraging(saved_.averaging);
  // The channel belongs to the gauge's record, not to the lamp, so the lamp's setters do not bring
  // it back.
  Args.Info->ChannelId = saved_.channel;
}

// ---------------------------------------------------------------------------
// The digit readout.

TQKLiquidIndicatorEditForm::TQKLiquidIndicatorEditForm(TQKLiquidIndicator& indicator, const TGaugeEditArgs& args,
                                                       QWidget* owner)
    : TGaugeEditFormBase(args, owner), indicator_(indicator) {
  setObjectName(QStringLiteral("QKLiquidIndicatorEditForm"));
  setWindowTitle(S(2171, "7-Segment Display Property Editor"));
  TQKLiquidIndicator& d = indicator;
  // The form has no field for the sign number, yet it is saved so that Restore can set it along
  // with the precision.
  saved_.cells = d.SignNumber();
  saved_.precision = d.Precision();
  saved_.averaging = d.Averaging();
  saved_.min = d.MinimumValue();
  saved_.bands.Save(d);
  saved_.channel = Args.Info->ChannelId;

  NumDigits = new QLineEdit(QString::number(d.Precision()), this);
  NumDigits->setObjectName(QStringLiteral("NumDigits"));
  ChannelComboBox = PlainChannelBox();
  AverageBox = TGaugeEditFormBase::AverageBox(d.HistoryLength, d.Averaging());
  BindAveraging(AverageBox, d);
  Min = NumberEdit(d.MinimumValue(), "Min");
  BindMinimum(d, Min);
  MakeBands(d, Color, Range);
  MakeButtons();

  auto* grid = new QGridLayout;
  int row = 0;
  grid->addWidget(Caption(83, "Precision:", this), row, 0, Qt::AlignRight);
  grid->addWidget(NumDigits, row++, 1);
  grid->addWidget(Caption(52, "Data Channel:", this), row, 0, Qt::AlignRight);
  grid->addWidget(ChannelComboBox, row++, 1);
  grid->addWidget(Caption(51, "Averaging:", this), row, 0, Qt::AlignRight);
  grid->addWidget(AverageBox, row++, 1);
  grid->addLayout(LoadControlLegend(), row++, 0, 1, 2);
  // The readout has no box per band, so `extra` gives null and only the colour buttons and edges
  // are laid out.
  LayBands(
      grid, row, Min, Color, Range, [](int) -> QWidget* { return nullptr; }, this);
  auto* outer = new QVBoxLayout(this);
  outer->addLayout(grid);
  outer->addLayout(ButtonRow());

  // The readout shows the precision it took: a negative entry shows 0.
  connect(NumDigits, &QLineEdit::editingFinished, this, [this] {
    int n = 0;
    // An entry ReadWhole does not accept, or one equal to the present precision, leaves the
    // readout and the form's changed mark alone.
    if (!ReadWhole(NumDigits, n) || n == indicator_.Precision()) return;
    indicator_.SetPrecision(n);
    NumDigits->setText(QString::number(indicator_.Precision()));
    MarkChanged();
  });
}

void TQKLiquidIndicatorEditForm::Restore() {
  TQKLiquidIndicator& d = indicator_;
  // The precision goes back first and the sign number after it, so the saved sign number stands
  // even if setting the precision affects it.
  d.SetPrecision(saved_.precision);
  d.SetSignNumber(saved_.cells);
  d.SetMinValue(saved_.min);
  saved_.bands.Restore(d);
  d.SetAveraging(saved_.averaging);
  // Asks for a repaint once the values are back. Qt merges pending update() calls, so requests
  // made by the setters need not add more drawing.
  d.update();
  Args.Info->ChannelId = saved_.channel;
}

}  // namespace talmik7::gaugeedit
