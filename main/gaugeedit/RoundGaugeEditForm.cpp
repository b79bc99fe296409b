// "Gauge Property Editor": titles and their fonts, label font, range, the
// caution and danger bands, the readout and its size, averaging, the data
// channel and, for a load-control channel, set point and step size.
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
#include "gauges/Gauge.h"

namespace talmik7::gaugeedit {

namespace {

constexpr int kHistory = 20;  // the averaging counts offered: the gauge keeps 20 values
// The gauge's fonts by number: label, upper title, lower title.
constexpr int kLabelFont = 0, kUpperFont = 1, kLowerFont = 2;

}  // namespace

// Takes its copies first, then builds the controls from the gauge's present values, lays them out
// and connects them last. Filling a control before its signal is connected keeps the opening of
// the form from acting as an edit.
TGaugeEditForm::TGaugeEditForm(RGauge& gauge, const TGaugeEditArgs& args, QWidget* owner)
    : TSingleChannelEditForm(args, owner), gauge_(gauge) {
  setObjectName(QStringLiteral("GaugeEditForm"));
  setWindowTitle(S(101, "Gauge Property Editor"));
  GAUGE_INFO& info = *Args.Info;

  // What Cancel gives back.
  saved_ = {gauge.TitleUpper(),
            gauge.TitleLower(),
            gauge.MinimumValue(),
            gauge.MaximumValue(),
            gauge.DigitalDisplay().Height(),
            gauge.ShowDigitalDisp(),
            gauge.ShowHiCautionArc(),
            gauge.ShowHiDangerArc(),
            gauge.Averaging(),
            {},
            info.ChannelId};
  // The list above fills saved_ by position and leaves an empty pair of braces where the fonts go.
  // They are saved here, so a field moved in the struct has to move in that list as well.
  saved_.fonts.Save(gauge, {"TitleLowerFont.", "TitleUpperFont.", "LabelValueFont."});

  MakeChannelFields();
  SetUpper = new QPushButton(S(104, "Set Upper Font"), this);
  SetUpper->setObjectName(QStringLiteral("SetUpper"));
  SetLower = new QPushButton(S(105, "Set Lower Font"), this);
  SetLower->setObjectName(QStringLiteral("SetLower"));
  SetLblFont = new QPushButton(S(59, "Set Label Font"), this);
  SetLblFont->setObjectName(QStringLiteral("SetLblFont"));
  Min = NumberEdit(gauge.MinimumValue());
  Min->setObjectName(QStringLiteral("Min"));
  Max = NumberEdit(gauge.MaximumValue());
  Max->setObjectName(QStringLiteral("Max"));
  // Qualified because the form's field AverageBox hides the base's function of that name. The
  // function gets the largest count and the gauge's present one.
  AverageBox = TGaugeEditFormBase::AverageBox(kHistory, gauge.Averaging());
  ShowCaution = new QCheckBox(S(106, "Show Caution"), this);
  ShowCaution->setObjectName(QStringLiteral("ShowCaution"));
  ShowCaution->setChecked(gauge.ShowHiCautionArc());
  ShowDanger = new QCheckBox(S(107, "Show Danger"), this);
  ShowDanger->setObjectName(QStringLiteral("ShowDanger"));
  ShowDanger->setChecked(gauge.ShowHiDangerArc());
  ShowDigital = new QCheckBox(S(60, "Show Digital Display"), this);
  ShowDigital->setObjectName(QStringLiteral("ShowDigital"));
  DisplaySizeLabel = Caption(61, "Digital Display Size:", this);
  DigitalSize = DigitalSizeSlider(gauge.DigitalDisplay().Height());
  BindReadout(gauge, ShowDigital, DigitalSize, DisplaySizeLabel);
  MakeButtons();

  auto* grid = new QGridLayout;
  grid->addWidget(Caption(102, "Upper Title:", this), 0, 0, Qt::AlignRight);
  grid->addWidget(Title1, 0, 1);
  grid->addWidget(SetUpper, 0, 2);
  grid->addWidget(Caption(103, "Lower Title:", this), 1, 0, Qt::AlignRight);
  grid->addWidget(Title2, 1, 1);
  grid->addWidget(SetLower, 1, 2);
  grid->addWidget(Caption(56, "Min:", this), 2, 0, Qt::AlignRight);
  grid->addWidget(Min, 2, 1);
  grid->addWidget(SetLblFont, 2, 2);
  grid->addWidget(Caption(57, "Max:", this), 3, 0, Qt::AlignRight);
  grid->addWidget(Max, 3, 1);
  DialEndNote = new QLabel(this);
  DialEndNote->setObjectName(QStringLiteral("DialEndNote"));
  DialEndNote->setWordWrap(true);
  // The grid places widgets by row number and not by order of adding, so the note stands in row
  // 12, below the readout size in row 11, across all three columns.
  grid->addWidget(DialEndNote, 12, 0, 1, 3);
  grid->addWidget(Caption(51, "Averaging:", this), 4, 0, Qt::AlignRight);
  grid->addWidget(AverageBox, 4, 1);
  grid->addWidget(Caption(52, "Data Channel:", this), 5, 0, Qt::AlignRight);
  grid->addWidget(ChannelComboBox, 5, 1, 1, 2);
  grid->addLayout(LoadControlLegend(), 6, 1, 1, 2);
  auto* checks = new QVBoxLayout;
  checks->addWidget(ShowCaution);
  checks->addWidget(ShowDanger);
  checks->addWidget(ShowDigital);
  // The three boxes share one cell over rows 7 to 9 and columns 0 and 1. The set-point and
  // step-size fields use column 2 of rows 7 to 10, so the two groups stand side by side without
  // overlapping.
  grid->addLayout(checks, 7, 0, 3, 2);
  grid->addWidget(SetPointLabel, 7, 2);
  grid->addWidget(SetPointEdit, 8, 2);
  grid->addWidget(StepSizeLabel, 9, 2);
  grid->addWidget(StepSizeEdit, 10, 2);
  grid->addWidget(DisplaySizeLabel, 11, 0, Qt::AlignRight);
  grid->addWidget(DigitalSize, 11, 1, 1, 2);
  auto* outer = new QVBoxLayout(this);
  outer->addLayout(grid);
  outer->addLayout(ButtonRow());

  BindLimits(gauge, Min, Max);
  // Qt calls the slots of a signal in the order they were connected. ShowDialEnd reads the limits
  // from the gauge and not from the fields, so it is connected after BindLimits has had both
  // fields.
  connect(Min, &QLineEdit::editingFinished, this, &TGaugeEditForm::ShowDialEnd);
  connect(Max, &QLineEdit::editingFinished, this, &TGaugeEditForm::ShowDialEnd);
  // Sets the note for the gauge as it is when the form opens, before a limit has been touched.
  ShowDialEnd();
  // The face's name goes with the font, so that a template keeps it.
  const auto fontButton = [this](QPushButton* button, int font) {
    connect(button, &QPushButton::clicked, this, [this, font] {
      const QFont& now = font == kLabelFont   ? gauge_.LabelValueFont()
                         : font == kUpperFont ? gauge_.TitleUpperFont()
                                              : gauge_.TitleLowerFont();
      ChooseFont(now, [this, font](const QFont& f) {
        // The name is set first and the family then read back from the gauge. The font handed over
        // below thus has the size and style chosen in the dialog but the family the gauge reports
        // for that name, which may differ from the one picked.
        gauge_.SetFontName(font, f.family().toStdString());
        QFont sized = f;
        sized.setFamily(font == kLabelFont   ? gauge_.LabelValueFont().family()
                        : font == kUpperFont ? gauge_.TitleUpperFont().family()
                                             : gauge_.TitleLowerFont().family());
        if (font == kLabelFont)
          gauge_.SetLblValFont(sized);
        else if (font == kUpperFont)
          gauge_.SetTtlUprFont(sized);
        else
          gauge_.SetTtlLwrFont(sized);
      });
    });
  };
  fontButton(SetUpper, kUpperFont);
  fontButton(SetLower, kLowerFont);
  fontButton(SetLblFont, kLabelFont);
  BindAveraging(AverageBox, gauge);
  connect(ShowCaution, &QCheckBox::toggled, this, [this](bool on) {
    // A box that already agrees with the gauge changes nothing, so setting it from code does not
    // mark the form as changed.
    if (on == gauge_.ShowHiCautionArc()) return;
    gauge_.SetHiCautionArc(on);
    MarkChanged();
  });
  connect(ShowDanger, &QCheckBox::toggled, this, [this](bool on) {
    if (on == gauge_.ShowHiDangerArc()) return;
    gauge_.SetHiDangerArc(on);
    MarkChanged();
    // Switching the danger band can move the end of the dial, so the note is worked out again. The
    // caution box has no such call because the note does not depend on that band.
    ShowDialEnd();
  });
}

void TGaugeEditForm::ShowDialEnd() {
  // The dial ends on a whole step; with the danger band on it runs past Max to give the band room.
  const double end = gauge_.HiDangerEndVal();
  // Both conditions are needed. With Max 100 and a danger end of 120 the note names 120 while the
  // band is on; with the band off, or an end of exactly 100, the text is empty and the label
  // hidden.
  const bool past = gauge_.ShowHiDangerArc() && end > gauge_.MaximumValue();
  DialEndNote->setText(past ? S(2394, "The dial runs on to %1, past Max, to show the danger band.").arg(Num(end))
                            : QString());
  DialEndNote->setVisible(past);
}

std::string TGaugeEditForm::GaugeTitle(bool upper) const { return upper ? gauge_.TitleUpper() : gauge_.TitleLower(); }

void TGaugeEditForm::SetGaugeTitle(bool upper, const std::string& text) {
  if (upper)
    gauge_.SetUpperTitle(text);
  else
    gauge_.SetLowerTitle(text);
}

// Puts back what the constructor saved, fonts first and ReInit last, so that the gauge initialises
// itself with the old titles, limits and bands in place.
void TGaugeEditForm::Restore() {
  RGauge& g = gauge_;
  saved_.fonts.Restore(g);
  g.SetUpperTitle(saved_.upper);
  g.SetLowerTitle(saved_.lower);
  g.SetMinValue(saved_.min);
  g.SetMaxValue(saved_.max);
  g.DigitalDisplay().SetFFracHeight(saved_.digitalHeight);
  // The counterpart of ShowDigitalDisp, from which the saved flag was read.
  g.SetEnable7Seg(saved_.showDigital);
  g.SetHiCautionArc(saved_.caution);
  g.SetHiDangerArc(saved_.danger);
  g.SetAveraging(saved_.averaging);
  // The channel belongs to the info record and not to the gauge, so the gauge's setters would not
  // bring it back.
  Args.Info->ChannelId = saved_.channel;
  g.ReInit();
}

}  // namespace talmik7::gaugeedit
