// "Bar Graph Property Editor" of the single bar gauge: titles, limits, band
// edges and colours, fonts, readout, averaging, data channel and, for a
// load-control channel, set point and step size.
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include "Hwchannel.h"
#include "Resource.h"
#include "gaugeedit/GaugeEditForms.h"
#include "gauges/QKBar.h"

namespace talmik7::gaugeedit {

// The bar is edited live, so the order matters: its state is copied into saved_ before any control
// can change it, then the controls are made from the bar's current values and laid out, and this
// form's own handlers are connected last.
TQKBarEditForm::TQKBarEditForm(TQKBar& bar, const TGaugeEditArgs& args, QWidget* owner)
    : TSingleChannelEditForm(args, owner), bar_(bar) {
  setObjectName(QStringLiteral("QKBarEditForm"));
  setWindowTitle(S(70, "Bar Graph Property Editor"));
  GAUGE_INFO& info = *Args.Info;
  saved_.title1 = bar.Title1();
  saved_.title2 = bar.Title2();
  saved_.min = bar.MinimumValue();
  saved_.max = bar.MaximumValue();
  saved_.digitalHeight = bar.DigitalDisplay().Height();
  saved_.bands.Save(bar);
  saved_.showDigital = bar.ShowDigitalDisp();
  saved_.fonts.Save(bar, {"TitleFont.", "LabelValueFont."});
  // The channel is a field of the gauge's record, not of the bar, so it is read from Args.Info and
  // Restore writes it back there.
  saved_.channel = info.ChannelId;
  saved_.averaging = bar.Averaging();

  MakeChannelFields();
  Min = NumberEdit(bar.MinimumValue(), "Min");
  Max = NumberEdit(bar.MaximumValue(), "Max");
  BindMinimum(bar, Min);
  SetTtlFont = new QPushButton(S(58, "Set Title Font"), this);
  SetTtlFont->setObjectName(QStringLiteral("SetTtlFont"));
  SetLblFont = new QPushButton(S(59, "Set Label Font"), this);
  SetLblFont->setObjectName(QStringLiteral("SetLblFont"));
  ShowDigital = new QCheckBox(S(60, "Show Digital Display"), this);
  ShowDigital->setObjectName(QStringLiteral("ShowDigital"));
  DisplaySizeLabel = Caption(61, "Digital Display Size:", this);
  DigitalSize = DigitalSizeSlider(bar.DigitalDisplay().Height());
  BindReadout(bar, ShowDigital, DigitalSize, DisplaySizeLabel);
  // The form's AverageBox field hides the base method of the same name, hence the qualified call.
  AverageBox = TGaugeEditFormBase::AverageBox(bar.HistoryLength, bar.Averaging());
  BindAveraging(AverageBox, bar);
  MakeBands(bar, Color, Range);
  MakeButtons();

  // Left column: titles, limits, the bands lowest first, the readout.
  auto* left = new QGridLayout;
  // row advances with the last widget of a grid row. The titles take rows 0 and 1, the limits 2,
  // the four colours 3, 5, 7 and 9 with the edges at 4, 6 and 8 between them, and the readout 10
  // and 11.
  int row = 0;
  left->addWidget(Caption(71, "Title 1:", this), row, 0, Qt::AlignRight);
  left->addWidget(Title1, row++, 1, 1, 3);
  left->addWidget(Caption(72, "Title 2:", this), row, 0, Qt::AlignRight);
  left->addWidget(Title2, row++, 1, 1, 3);
  left->addWidget(Caption(56, "Min:", this), row, 0, Qt::AlignRight);
  left->addWidget(Min, row, 1);
  left->addWidget(Caption(57, "Max:", this), row, 2, Qt::AlignRight);
  left->addWidget(Max, row++, 3);
  for (int k = 0; k < 4; ++k) {
    left->addWidget(Color[static_cast<std::size_t>(k)], row++, 0, 1, 2);
    // Four colours have three edges between them, so the last colour is not followed by a range
    // field.
    if (k == 3) break;
    left->addWidget(RangeCaption(k, this), row, 1, Qt::AlignRight);
    left->addWidget(Range[static_cast<std::size_t>(k)], row++, 2);
  }
  left->addWidget(ShowDigital, row++, 0, 1, 4);
  left->addWidget(DisplaySizeLabel, row, 0, 1, 2, Qt::AlignRight);
  left->addWidget(DigitalSize, row++, 2, 1, 2);

  // Right column: fonts, averaging, channel, set point.
  auto* right = new QVBoxLayout;
  right->addWidget(SetTtlFont);
  right->addWidget(SetLblFont);
  right->addSpacing(8);
  right->addWidget(Caption(51, "Averaging:", this));
  right->addWidget(AverageBox);
  right->addWidget(Caption(52, "Data Channel:", this));
  right->addWidget(ChannelComboBox);
  right->addLayout(LoadControlLegend());
  right->addWidget(SetPointLabel);
  right->addWidget(SetPointEdit);
  right->addWidget(StepSizeLabel);
  right->addWidget(StepSizeEdit);
  right->addStretch(1);

  auto* columns = new QHBoxLayout;
  columns->addLayout(left, 3);
  columns->addSpacing(12);
  columns->addLayout(right, 2);
  auto* outer = new QVBoxLayout(this);
  outer->addLayout(columns);
  outer->addLayout(ButtonRow());

  // Leaving the maximum shows the whole bar with all its bands.
  connect(Max, &QLineEdit::editingFinished, this, [this] {
    double v = 0;
    if (!ReadNumber(Max, v)) return;
    // Returning early needs both the limit and the displayed value to equal v. With a maximum of
    // 100, a displayed 40 and 100 entered again, nothing is marked as changed, yet the bar is
    // still driven to 100.
    if (v == bar_.MaximumValue() && v == bar_.DisplayValue()) return;
    if (v != bar_.MaximumValue()) MarkChanged();
    bar_.SetMaxValue(v);
    // The limit is read back from the bar instead of using v, so the value shown matches what the
    // setter stored.
    bar_.SetValue(bar_.MaximumValue());
  });
  connect(SetTtlFont, &QPushButton::clicked, this, [this] {
    ChooseFont(bar_.TitleFont(), [this](const QFont& f) {
      bar_.SetTtlFont(f);
      bar_.ReInit();
    });
  });
  connect(SetLblFont, &QPushButton::clicked, this, [this] {
    ChooseFont(bar_.LabelValueFont(), [this](const QFont& f) {
      bar_.SetLblValFont(f);
      bar_.ReInit();
    });
  });
}

std::string TQKBarEditForm::GaugeTitle(bool first) const { return first ? bar_.Title1() : bar_.Title2(); }

void TQKBarEditForm::SetGaugeTitle(bool first, const std::string& text) {
  if (first)
    bar_.SetTitle1(text);
  else
    bar_.SetTitle2(text);
}

// Called by Execute when the dialog ends without OK. It goes through the bar's setters and calls
// ReInit once, after everything else is back.
void TQKBarEditForm::Restore() {
  TQKBar& b = bar_;
  saved_.fonts.Restore(b);
  b.SetTitle1(saved_.title1);
  b.SetTitle2(saved_.title2);
  // The minimum first: each setter moves the other limit only when they cross.
  b.SetMinValue(saved_.min);
  // With saved limits of 100 and 200 and edited ones of 0 and 50, the minimum of 100 first pushes
  // the old maximum away, then 200 replaces whatever that left.
  b.SetMaxValue(saved_.max);
  b.DigitalDisplay().SetFFracHeight(saved_.digitalHeight);
  saved_.bands.Restore(b);
  b.SetShwDigital(saved_.showDigital);
  b.SetAveraging(saved_.averaging);
  Args.Info->ChannelId = saved_.channel;
  b.ReInit();
}

}  // namespace talmik7::gaugeedit
