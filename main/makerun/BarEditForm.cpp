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
#include "gauges/QKBar.h"
#include "makerun/GaugeEditForms.h"

namespace talmik7::makerun {

namespace {

QString S(int id, const char* english) { return QString::fromStdString(StrId(id, english)); }
QLabel* Caption(int id, const char* english, QWidget* owner) { return new QLabel(S(id, english), owner); }

// One line of the band list: caption ids with their English texts. A null range marks a band
// without an edge field.
struct BandRow {
  int colourId, rangeId;
  const char* colour;
  const char* range;
};
// Four bands have only three edges between them, so the last row carries no range.
constexpr BandRow kBands[] = {
    {62, 53, "Color 1", "Range 1:"}, {63, 54, "Color 2", "Range 2:"}, {64, 55, "Color 3", "Range 3:"},
    {65, 0, "Color 4", nullptr}};

}  // namespace

// Saves the gauge's state first, then builds the fields from it, lays them out and connects the
// handlers. The handlers write straight to the gauge and its record, so what is on screen is
// already applied; Restore takes it back from the saved copy.
TQKBarEditForm::TQKBarEditForm(TQKBar& bar, const TGaugeEditArgs& args, QWidget* owner)
    : TGaugeEditFormBase(args, owner), bar_(bar) {
  setObjectName(QStringLiteral("QKBarEditForm"));
  setWindowTitle(S(70, "Bar Graph Property Editor"));
  // A reference into the panel's own record, which must exist: channel changes made here are
  // visible to the panel before OK.
  GAUGE_INFO& info = *Args.Info;
  saved_.title1 = bar.Title1();
  saved_.title2 = bar.Title2();
  saved_.min = bar.MinimumValue();
  saved_.max = bar.MaximumValue();
  saved_.digitalHeight = bar.DigitalDisplay().Height();
  for (int k = 0; k < 3; ++k) saved_.ranges[static_cast<std::size_t>(k)] = BandEdge(bar, k);
  for (int k = 0; k < 4; ++k) saved_.colors[static_cast<std::size_t>(k)] = BandColour(bar, k);
  saved_.showDigital = bar.ShowDigitalDisp();
  // The prefixes select rows of the gauge's property table, so every font property whose name
  // starts with one of them is kept.
  saved_.fonts.Save(bar, {"TitleFont.", "LabelValueFont."});
  saved_.channel = info.ChannelId;
  saved_.averaging = bar.Averaging();

  Title1 = new QLineEdit(QString::fromStdString(bar.Title1()), this);
  Title1->setObjectName(QStringLiteral("Title1"));
  Title2 = new QLineEdit(QString::fromStdString(bar.Title2()), this);
  Title2->setObjectName(QStringLiteral("Title2"));
  Min = NumberEdit(bar.MinimumValue());
  Min->setObjectName(QStringLiteral("Min"));
  Max = NumberEdit(bar.MaximumValue());
  Max->setObjectName(QStringLiteral("Max"));
  SetTtlFont = new QPushButton(S(58, "Set Title Font"), this);
  SetTtlFont->setObjectName(QStringLiteral("SetTtlFont"));
  SetLblFont = new QPushButton(S(59, "Set Label Font"), this);
  SetLblFont->setObjectName(QStringLiteral("SetLblFont"));
  ShowDigital = new QCheckBox(S(60, "Show Digital Display"), this);
  ShowDigital->setObjectName(QStringLiteral("ShowDigital"));
  ShowDigital->setChecked(bar.ShowDigitalDisp());
  DisplaySizeLabel = Caption(61, "Digital Display Size:", this);
  DigitalSize = DigitalSizeSlider(bar.DigitalDisplay().Height());
  DigitalSize->setEnabled(bar.ShowDigitalDisp());
  DisplaySizeLabel->setEnabled(bar.ShowDigitalDisp());
  // Qualified because the combo box member of the same name hides the base class's function.
  AverageBox = TGaugeEditFormBase::AverageBox(bar.HistoryLength, bar.Averaging());
  ChannelComboBox = new QComboBox(this);
  ChannelComboBox->setObjectName(QStringLiteral("ChannelComboBox"));
  FillChannels(ChannelComboBox, info.ChannelId);
  SetPointLabel = Caption(66, "Set Point:", this);
  SetPointEdit = NumberEdit(Args.SetPoint);
  SetPointEdit->setObjectName(QStringLiteral("SetPointEdit"));
  StepSizeLabel = Caption(67, "Step Size:", this);
  StepSizeEdit = NumberEdit(Args.StepSize);
  StepSizeEdit->setObjectName(QStringLiteral("StepSizeEdit"));
  // Filled in by LoadControlLegend through its reference parameter; picture and legend share one
  // row further down.
  QWidget* picture = nullptr;
  QLabel* legend = LoadControlLegend(picture);
  MakeButtons();
  const bool channel = info.ChannelId != 0;
  // A title is locked only when its option is on and a channel is set; without a channel there is
  // nothing to follow, and both stay editable.
  Title1->setReadOnly(Args.UseDefaultTitles && channel);
  Title2->setReadOnly(Args.DisplayUnits && channel);
  EnableSetPoint();

  // Left column: titles, limits, the bands lowest first, the readout.
  auto* left = new QGridLayout;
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
    const BandRow& b = kBands[k];
    QPushButton* c = new QPushButton(S(b.colourId, b.colour), this);
    c->setObjectName(QStringLiteral("Color%1").arg(k + 1));
    ShowColor(c, BandColour(bar, k));
    Color[static_cast<std::size_t>(k)] = c;
    left->addWidget(c, row++, 0, 1, 2);
    // k is captured by value, so each button keeps its own band after the loop has moved on.
    connect(c, &QPushButton::clicked, this, [this, k] {
      TColor colour = BandColour(bar_, k);
      // False on cancel and also when the same colour is confirmed, so neither marks a change.
      if (!ChooseColor(colour)) return;
      SetBandColour(bar_, k, colour);
      ShowColor(Color[static_cast<std::size_t>(k)], colour);
      MarkChanged();
    });
    // The top band stops here. Going on would bind a fourth field to the third edge, because
    // BandEdge treats every k above 1 as that edge.
    if (!b.range) continue;
    QLineEdit* e = NumberEdit(BandEdge(bar, k));
    e->setObjectName(QStringLiteral("Range%1").arg(k + 1));
    Range[static_cast<std::size_t>(k)] = e;
    left->addWidget(Caption(b.rangeId, b.range, this), row, 1, Qt::AlignRight);
    left->addWidget(e, row++, 2);
    connect(e, &QLineEdit::editingFinished, this, [this, k] {
      double v = 0;
      // editingFinished also comes when the field merely loses focus, so an unchanged number must
      // not set the modified flag.
      if (!ReadNumber(Range[static_cast<std::size_t>(k)], v) || v == BandEdge(bar_, k)) return;
      SetBandEdge(bar_, k, v);
      MarkChanged();
    });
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
  auto* legendRow = new QHBoxLayout;
  legendRow->addWidget(picture);
  legendRow->addWidget(legend, 1);
  right->addLayout(legendRow);
  right->addWidget(SetPointLabel);
  right->addWidget(SetPointEdit);
  right->addWidget(StepSizeLabel);
  right->addWidget(StepSizeEdit);
  right->addStretch(1);

  auto* columns = new QHBoxLayout;
  columns->addLayout(left, 3);
  columns->addSpacing(12);
  columns->addLayout(right, 2);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  buttons->addStretch(1);
  auto* outer = new QVBoxLayout(this);
  outer->addLayout(columns);
  outer->addLayout(buttons);

  connect(Title1, &QLineEdit::editingFinished, this, [this] { TitleExit(true); });
  connect(Title2, &QLineEdit::editingFinished, this, [this] { TitleExit(false); });
  connect(Min, &QLineEdit::editingFinished, this, [this] {
    double v = 0;
    if (!ReadNumber(Min, v) || v == bar_.MinimumValue()) return;
    bar_.SetMinValue(v);
    MarkChanged();
  });
  // Leaving the maximum shows the whole bar with all its bands.
  connect(Max, &QLineEdit::editingFinished, this, [this] {
    double v = 0;
    if (!ReadNumber(Max, v)) return;
    // Nothing to do only when the limit is the same and the bar already stands at it. With the
    // same limit but a lower bar, the bar is still filled, without marking a change.
    if (v == bar_.MaximumValue() && v == bar_.DisplayValue()) return;
    // Compared before SetMaxValue, since afterwards the old limit is gone.
    if (v != bar_.MaximumValue()) MarkChanged();
    bar_.SetMaxValue(v);
    // Reads the limit back from the gauge instead of using v, so the bar is filled to the limit
    // the gauge really holds.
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
  // Rows count from 0 and averaging from 1: row 4 sets an averaging of 5.
  connect(AverageBox, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (i + 1 == bar_.Averaging()) return;
    bar_.SetAveraging(i + 1);
    MarkChanged();
  });
  connect(ShowDigital, &QCheckBox::toggled, this, [this](bool on) {
    if (on == bar_.ShowDigitalDisp()) return;
    bar_.SetShwDigital(on);
    DigitalSize->setEnabled(on);
    DisplaySizeLabel->setEnabled(on);
    MarkChanged();
  });
  connect(DigitalSize, &QSlider::valueChanged, this, [this](int p) {
    // Position 20 gives 0.1 of the reference size; the slider's 1 to 40 cover 0.005 to 0.2.
    const double h = p * kDigitalSizeStep;
    if (h == bar_.DigitalDisplay().Height()) return;
    bar_.DigitalDisplay().SetFFracHeight(h);
    bar_.ReInit();
    MarkChanged();
  });
  // activated comes only from the operator's choice, so the handler can set the box's index itself
  // without being called again. It also comes when the current row is picked once more.
  connect(ChannelComboBox, &QComboBox::activated, this, [this](int r) { ChannelComboBoxChange(r); });
  // These two live in Args and not in the gauge, which is why Restore does not deal with them.
  BindNumber(SetPointEdit, Args.SetPoint);
  BindNumber(StepSizeEdit, Args.StepSize);
}

// Takes over an edited title, or rejects the edit when the title follows the channel. The text is
// compared with the gauge first, so leaving an untouched field does nothing.
void TQKBarEditForm::TitleExit(bool first) {
  QLineEdit* edit = first ? Title1 : Title2;
  const std::string text = edit->text().toStdString();
  if (text == (first ? bar_.Title1() : bar_.Title2())) return;
  // Title 1 follows the channel's name and title 2 its unit, each under its own option, and only
  // while a channel is set.
  const bool follows = (first ? Args.UseDefaultTitles : Args.DisplayUnits) && Args.Info->ChannelId != 0;
  if (follows) {
    // The owner re-applies the default titles to the gauge, and the field is then reloaded from
    // the gauge, which discards what was typed. No change is marked.
    Args.Titles->GaugeTitles(*Args.Info);
    edit->setReadOnly(true);
    edit->setText(QString::fromStdString(first ? bar_.Title1() : bar_.Title2()));
    return;
  }
  edit->setReadOnly(false);
  if (first)
    bar_.SetTitle1(text);
  else
    bar_.SetTitle2(text);
  MarkChanged();
}

// Switches the gauge to the channel of the chosen row and brings titles, their locks and the
// set-point fields in line with it.
void TQKBarEditForm::ChannelComboBoxChange(int row) {
  GAUGE_INFO& info = *Args.Info;
  if (row == NoneIndex) {
    info.ChannelId = 0;
    // No selection stands for no channel, so the box goes blank instead of showing the "None" row.
    ChannelComboBox->setCurrentIndex(-1);
    Title1->setReadOnly(false);
    Title2->setReadOnly(false);
    // Fields and gauge are cleared separately, because setting a field's text from code does not
    // trigger editingFinished and so would not reach the gauge.
    Title1->clear();
    Title2->clear();
    bar_.SetTitle1("");
    bar_.SetTitle2("");
    MarkChanged();
    EnableSetPoint();
    return;
  }
  // Picking the current channel again keeps the titles, including ones the operator typed.
  if (const THWChannel* ch = ChannelAt(row); ch && ch->id != info.ChannelId) {
    // The new id goes in before GaugeTitles is called, which works from this record and would
    // otherwise see the old channel.
    info.ChannelId = ch->id;
    MarkChanged();
    if (Args.UseDefaultTitles) {
      Args.Titles->GaugeTitles(info);
      Title1->setReadOnly(true);
      Title1->setText(QString::fromStdString(bar_.Title1()));
    } else {
      // Without default titles the channel's name is only a starting text: it is copied once and
      // stays editable.
      Title1->setReadOnly(false);
      Title1->setText(QString::fromStdString(ch->name));
      bar_.SetTitle1(ch->name);
      if (Args.DisplayUnits) Args.Titles->GaugeTitles(info);
    }
    // With units off, title 2 is unlocked and its field keeps its text.
    Title2->setReadOnly(Args.DisplayUnits);
    if (Args.DisplayUnits) Title2->setText(QString::fromStdString(bar_.Title2()));
  }
  EnableSetPoint();
}

void TQKBarEditForm::EnableSetPoint() {
  // The decision rests on the gauge's current channel, so this must run after every change of
  // ChannelId.
  EnableForLoadChannel({SetPointLabel, SetPointEdit, StepSizeLabel, StepSizeEdit});
}

// Puts back everything the handlers may have changed, for any end of the dialog other than OK.
void TQKBarEditForm::Restore() {
  TQKBar& b = bar_;
  saved_.fonts.Restore(b);
  b.SetTitle1(saved_.title1);
  b.SetTitle2(saved_.title2);
  // The minimum first: each setter moves the other limit only when they cross.
  b.SetMinValue(saved_.min);
  // Old limits 0 to 100, edited to 200 to 300: setting the minimum to 0 crosses nothing, then the
  // maximum returns to 100 above it. The maximum first would cross the minimum of 200.
  b.SetMaxValue(saved_.max);
  b.DigitalDisplay().SetFFracHeight(saved_.digitalHeight);
  for (int k = 0; k < 4; ++k) SetBandColour(b, k, saved_.colors[static_cast<std::size_t>(k)]);
  for (int k = 0; k < 3; ++k) SetBandEdge(b, k, saved_.ranges[static_cast<std::size_t>(k)]);
  b.SetShwDigital(saved_.showDigital);
  b.SetAveraging(saved_.averaging);
  // The record belongs to the panel and was edited live, so its channel has to be put back as
  // well.
  Args.Info->ChannelId = saved_.channel;
  // Comes last, so the gauge is set up again from the complete set of restored values.
  b.ReInit();
}

}  // namespace talmik7::makerun
