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
#include "gauges/Gauge.h"
#include "makerun/GaugeEditForms.h"

namespace talmik7::makerun {

namespace {

// Edits a live gauge: each handler writes its new value straight to the gauge, or to the channel
// id in Args.Info, so the effect is there before OK is pressed. The constructor first takes a
// snapshot of the gauge, then builds the controls from its current state and connects the handlers
// last. Most handlers compare the control with the gauge first and call MarkChanged only for a
// real difference. Restore writes the snapshot back. The choice of channel also decides whether
// the titles can be typed and whether the set-point controls are enabled.
QString S(int id, const char* english) { return QString::fromStdString(StrId(id, english)); }
QLabel* Caption(int id, const char* english, QWidget* owner) { return new QLabel(S(id, english), owner); }
// The handler of the averaging box reads row i as a count of i + 1, so row 0 averages over 1 value
// and row 4 over 5.
constexpr int kHistory = 20;
// The gauge's fonts by number: label, upper title, lower title.
constexpr int kLabelFont = 0, kUpperFont = 1, kLowerFont = 2;  // the averaging counts offered: the gauge keeps 20 values

}  // namespace

// The form keeps a reference to the gauge, which must outlive it, and Args.Info must not be null.
// The snapshot has to come before anything can edit the gauge, and the connections come after the
// controls have their first values, so filling them in does not count as a change.
TGaugeEditForm::TGaugeEditForm(RGauge& gauge, const TGaugeEditArgs& args, QWidget* owner)
    : TGaugeEditFormBase(args, owner), gauge_(gauge) {
  setObjectName(QStringLiteral("GaugeEditForm"));
  setWindowTitle(S(101, "Gauge Property Editor"));
  GAUGE_INFO& info = *Args.Info;

  // What Cancel gives back.
  saved_ = {gauge.TitleUpper(), gauge.TitleLower(), gauge.MinimumValue(), gauge.MaximumValue(),
            gauge.DigitalDisplay().Height(), gauge.ShowDigitalDisp(), gauge.ShowHiCautionArc(),
            gauge.ShowHiDangerArc(), gauge.Averaging(), {}, info.ChannelId};
  // The braces in the list above leave the fonts empty; they are filled here, one entry for each
  // of the three fonts this form can change.
  saved_.fonts.Save(gauge, {"TitleLowerFont.", "TitleUpperFont.", "LabelValueFont."});

  Title1 = new QLineEdit(QString::fromStdString(gauge.TitleUpper()), this);
  Title1->setObjectName(QStringLiteral("Title1"));
  Title2 = new QLineEdit(QString::fromStdString(gauge.TitleLower()), this);
  Title2->setObjectName(QStringLiteral("Title2"));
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
  // The base class's name is needed: the member AverageBox hides the base function that makes the
  // box.
  AverageBox = TGaugeEditFormBase::AverageBox(kHistory, gauge.Averaging());
  ChannelComboBox = new QComboBox(this);
  ChannelComboBox->setObjectName(QStringLiteral("ChannelComboBox"));
  FillChannels(ChannelComboBox, info.ChannelId);
  SetPointLabel = Caption(66, "Set Point:", this);
  SetPointEdit = NumberEdit(Args.SetPoint);
  SetPointEdit->setObjectName(QStringLiteral("SetPointEdit"));
  StepSizeLabel = Caption(67, "Step Size:", this);
  StepSizeEdit = NumberEdit(Args.StepSize);
  StepSizeEdit->setObjectName(QStringLiteral("StepSizeEdit"));
  ShowCaution = new QCheckBox(S(106, "Show Caution"), this);
  ShowCaution->setObjectName(QStringLiteral("ShowCaution"));
  ShowCaution->setChecked(gauge.ShowHiCautionArc());
  ShowDanger = new QCheckBox(S(107, "Show Danger"), this);
  ShowDanger->setObjectName(QStringLiteral("ShowDanger"));
  ShowDanger->setChecked(gauge.ShowHiDangerArc());
  ShowDigital = new QCheckBox(S(60, "Show Digital Display"), this);
  ShowDigital->setObjectName(QStringLiteral("ShowDigital"));
  ShowDigital->setChecked(gauge.ShowDigitalDisp());
  DisplaySizeLabel = Caption(61, "Digital Display Size:", this);
  DigitalSize = DigitalSizeSlider(gauge.DigitalDisplay().Height());
  // The size means something only while the digital display is shown. The ShowDigital handler
  // keeps the slider and its label in step later on.
  DigitalSize->setEnabled(gauge.ShowDigitalDisp());
  DisplaySizeLabel->setEnabled(gauge.ShowDigitalDisp());
  QWidget* picture = nullptr;
  QLabel* legend = LoadControlLegend(picture);
  MakeButtons();
  // Channel id 0 means no channel. A title is locked only when its option is on and there is a
  // channel to follow: with UseDefaultTitles on and id 0, the upper title can still be typed.
  const bool channel = info.ChannelId != 0;
  Title1->setReadOnly(Args.UseDefaultTitles && channel);
  Title2->setReadOnly(Args.DisplayUnits && channel);
  EnableSetPoint();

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
  grid->addWidget(Caption(51, "Averaging:", this), 4, 0, Qt::AlignRight);
  grid->addWidget(AverageBox, 4, 1);
  grid->addWidget(Caption(52, "Data Channel:", this), 5, 0, Qt::AlignRight);
  grid->addWidget(ChannelComboBox, 5, 1, 1, 2);
  auto* legendRow = new QHBoxLayout;
  legendRow->addWidget(picture);
  legendRow->addWidget(legend, 1);
  grid->addLayout(legendRow, 6, 1, 1, 2);
  auto* checks = new QVBoxLayout;
  checks->addWidget(ShowCaution);
  checks->addWidget(ShowDanger);
  checks->addWidget(ShowDigital);
  // The check boxes span rows 7 to 9 in the two left columns, beside the set-point controls, which
  // run from row 7 to 10 in the third. The size slider therefore starts at row 11.
  grid->addLayout(checks, 7, 0, 3, 2);
  grid->addWidget(SetPointLabel, 7, 2);
  grid->addWidget(SetPointEdit, 8, 2);
  grid->addWidget(StepSizeLabel, 9, 2);
  grid->addWidget(StepSizeEdit, 10, 2);
  grid->addWidget(DisplaySizeLabel, 11, 0, Qt::AlignRight);
  grid->addWidget(DigitalSize, 11, 1, 1, 2);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  buttons->addStretch(1);
  auto* outer = new QVBoxLayout(this);
  outer->addLayout(grid);
  outer->addLayout(buttons);

  // editingFinished also comes when the focus leaves an edit that was not altered, so the title
  // and limit handlers have to compare before they write.
  connect(Title1, &QLineEdit::editingFinished, this, [this] { TitleExit(true); });
  connect(Title2, &QLineEdit::editingFinished, this, [this] { TitleExit(false); });
  connect(Min, &QLineEdit::editingFinished, this, [this] { LimitExit(true); });
  connect(Max, &QLineEdit::editingFinished, this, [this] { LimitExit(false); });
  // The face's name goes with the font, so that a template keeps it.
  const auto fontButton = [this](QPushButton* button, int font) {
    connect(button, &QPushButton::clicked, this, [this, font] {
      const QFont& now = font == kLabelFont ? gauge_.LabelValueFont()
                         : font == kUpperFont ? gauge_.TitleUpperFont()
                                              : gauge_.TitleLowerFont();
      ChooseFont(now, [this, font](const QFont& f) {
        // The name is set first, and the family is then read back from the gauge, so the font set
        // below carries the family the gauge holds for that name and not necessarily the one
        // picked. Size and style come from the picked font.
        gauge_.SetFontName(font, f.family().toStdString());
        QFont sized = f;
        sized.setFamily(font == kLabelFont ? gauge_.LabelValueFont().family()
                        : font == kUpperFont ? gauge_.TitleUpperFont().family()
                                             : gauge_.TitleLowerFont().family());
        if (font == kLabelFont) gauge_.SetLblValFont(sized);
        else if (font == kUpperFont) gauge_.SetTtlUprFont(sized);
        else gauge_.SetTtlLwrFont(sized);
      });
    });
  };
  fontButton(SetUpper, kUpperFont);
  fontButton(SetLower, kLowerFont);
  fontButton(SetLblFont, kLabelFont);
  connect(AverageBox, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (i + 1 == gauge_.Averaging()) return;
    gauge_.SetAveraging(i + 1);
    MarkChanged();
  });
  connect(ShowCaution, &QCheckBox::toggled, this, [this](bool on) {
    if (on == gauge_.ShowHiCautionArc()) return;
    gauge_.SetHiCautionArc(on);
    MarkChanged();
  });
  connect(ShowDanger, &QCheckBox::toggled, this, [this](bool on) {
    if (on == gauge_.ShowHiDangerArc()) return;
    gauge_.SetHiDangerArc(on);
    MarkChanged();
  });
  connect(ShowDigital, &QCheckBox::toggled, this, [this](bool on) {
    if (on == gauge_.ShowDigitalDisp()) return;
    gauge_.SetEnable7Seg(on);
    DigitalSize->setEnabled(on);
    DisplaySizeLabel->setEnabled(on);
    MarkChanged();
  });
  connect(DigitalSize, &QSlider::valueChanged, this, [this](int p) {
    // The slider works in whole steps, and the height is the position times the step. ReInit runs
    // even when the height is unchanged.
    const double h = p * kDigitalSizeStep;
    if (h != gauge_.DigitalDisplay().Height()) {
      gauge_.DigitalDisplay().SetFFracHeight(h);
      MarkChanged();
    }
    gauge_.ReInit();
  });
  // activated comes only from the user's own pick, so the setCurrentIndex call inside the handler
  // does not start it again. It also comes when the same row is picked twice, which the handler
  // has to allow for.
  connect(ChannelComboBox, &QComboBox::activated, this, [this](int row) { ChannelComboBoxChange(row); });
  BindNumber(SetPointEdit, Args.SetPoint);
  BindNumber(StepSizeEdit, Args.StepSize);
}

// Takes over a typed title, unless that title follows the channel. In that case the titles are
// made anew, the edit is locked and shows the gauge's own title again, and nothing is marked as
// changed.
void TGaugeEditForm::TitleExit(bool upper) {
  QLineEdit* edit = upper ? Title1 : Title2;
  const std::string text = edit->text().toStdString();
  const std::string& now = upper ? gauge_.TitleUpper() : gauge_.TitleLower();
  if (text == now) return;
  const bool follows = (upper ? Args.UseDefaultTitles : Args.DisplayUnits) && Args.Info->ChannelId != 0;
  if (follows) {
    // The title follows the channel: the typed text is refused.
    Args.Titles->GaugeTitles(*Args.Info);
    edit->setReadOnly(true);
    edit->setText(QString::fromStdString(upper ? gauge_.TitleUpper() : gauge_.TitleLower()));
    return;
  }
  edit->setReadOnly(false);
  if (upper)
    gauge_.SetUpperTitle(text);
  else
    gauge_.SetLowerTitle(text);
  MarkChanged();
}

// Takes over a typed limit. Text that does not read as a number leaves the gauge untouched, and so
// does a value equal to the present limit.
void TGaugeEditForm::LimitExit(bool minimum) {
  QLineEdit* edit = minimum ? Min : Max;
  double v = 0;
  if (!ReadNumber(edit, v)) return;
  if (v == (minimum ? gauge_.MinimumValue() : gauge_.MaximumValue())) return;
  if (minimum)
    gauge_.SetMinValue(v);
  else
    gauge_.SetMaxValue(v);
  // Both edits are written from the gauge, so they show the limits it really holds after the call.
  // setText does not raise editingFinished, so this does not come back here.
  Min->setText(Num(gauge_.MinimumValue()));
  Max->setText(Num(gauge_.MaximumValue()));
  MarkChanged();
}

// Handles three cases: the "none" row drops the channel and empties both titles, a different
// channel is taken over with its titles, and the present channel picked again changes nothing.
void TGaugeEditForm::ChannelComboBoxChange(int row) {
  GAUGE_INFO& info = *Args.Info;
  if (row == NoneIndex) {
    info.ChannelId = 0;
    // Index -1 leaves the box with no selection, so the "none" row does not stay displayed as if
    // it were a channel.
    ChannelComboBox->setCurrentIndex(-1);
    Title1->setReadOnly(false);
    Title2->setReadOnly(false);
    Title1->clear();
    Title2->clear();
    gauge_.SetUpperTitle("");
    gauge_.SetLowerTitle("");
    MarkChanged();
  } else if (const THWChannel* ch = ChannelAt(row); ch && ch->id != info.ChannelId) {
    // The new id must be in place before GaugeTitles is called, since the titles are made from
    // this info.
    info.ChannelId = ch->id;
    MarkChanged();
    if (Args.UseDefaultTitles) {
      Args.Titles->GaugeTitles(info);
      Title1->setReadOnly(true);
      Title1->setText(QString::fromStdString(gauge_.TitleUpper()));
    } else {
      // Without default titles the channel's name is only a starting text that the user may alter.
      // For a channel named "Torque" with DisplayUnits on, the upper title becomes "Torque" and
      // stays editable, while the lower one comes from GaugeTitles and is locked.
      Title1->setReadOnly(false);
      Title1->setText(QString::fromStdString(ch->name));
      gauge_.SetUpperTitle(ch->name);
      if (Args.DisplayUnits) Args.Titles->GaugeTitles(info);
    }
    Title2->setReadOnly(Args.DisplayUnits);
    // With DisplayUnits off, the lower title keeps its text across a change of channel.
    if (Args.DisplayUnits) Title2->setText(QString::fromStdString(gauge_.TitleLower()));
  }
  EnableSetPoint();
}

// Needed once the four controls exist and again after each pick in the channel box, as the answer
// depends on the channel.
void TGaugeEditForm::EnableSetPoint() {
  EnableForLoadChannel({SetPointLabel, SetPointEdit, StepSizeLabel, StepSizeEdit});
}

// Puts back the gauge and the channel id but does not refresh the form's controls, which go on
// showing the edited values.
void TGaugeEditForm::Restore() {
  RGauge& g = gauge_;
  saved_.fonts.Restore(g);
  g.SetUpperTitle(saved_.upper);
  g.SetLowerTitle(saved_.lower);
  g.SetMinValue(saved_.min);
  g.SetMaxValue(saved_.max);
  g.DigitalDisplay().SetFFracHeight(saved_.digitalHeight);
  g.SetEnable7Seg(saved_.showDigital);
  g.SetHiCautionArc(saved_.caution);
  g.SetHiDangerArc(saved_.danger);
  g.SetAveraging(saved_.averaging);
  // The channel id lives in the gauge's info and not in the gauge, so it is put back separately.
  Args.Info->ChannelId = saved_.channel;
  // Comes last, so that the gauge is set up again from the complete set of restored values.
  g.ReInit();
}

}  // namespace talmik7::makerun
