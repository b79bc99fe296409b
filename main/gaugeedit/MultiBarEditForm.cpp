// "Bar Graph Property Editor" of the multi-bar gauge: primary and secondary
// titles, limits, band edges and colours, fonts, readouts, averaging, the
// number of bars and the data channel of each bar.
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include "Hwchannel.h"
#include "Resource.h"
#include "gaugeedit/GaugeEditForms.h"
#include "gauges/QKMultiBar.h"

namespace talmik7::gaugeedit {

// The form edits the bar in place while it is open, so the values Restore needs are copied into
// saved_ before a control is built or connected. The bar is held by reference and has to outlive
// the form.
TQKMultiBarEditForm::TQKMultiBarEditForm(TQKMultiBar& bar, const TGaugeEditArgs& args, QWidget* owner)
    : TLineChannelsEditForm(args, owner), bar_(bar) {
  setObjectName(QStringLiteral("QKMultiBarEditForm"));
  setWindowTitle(S(90, "Bar Graph Property Editor"));
  GAUGE_INFO& info = *Args.Info;
  saved_.primary = bar.TitlePrimary();
  saved_.secondary = bar.TitleSecondary();
  saved_.min = bar.MinimumValue();
  saved_.max = bar.MaximumValue();
  saved_.digitalHeight = bar.DigitalDisplay().Height();
  saved_.bands.Save(bar);
  saved_.numBars = bar.NumBars();
  saved_.showDigital = bar.ShowDigitalDisp();
  saved_.fonts.Save(bar, {"TitleFont.", "LabelValueFont."});
  // The channel ids live in the gauge's info record, not in the bar, so they are copied from there
  // and Restore writes them back there.
  saved_.lines = info.LineIds;
  saved_.averaging = bar.Averaging();

  Min = NumberEdit(bar.MinimumValue(), "Min");
  Max = NumberEdit(bar.MaximumValue(), "Max");
  BindLimits(bar, Min, Max);
  // The form's own field of the same name hides the base's function, hence the qualified call.
  AverageBox = TGaugeEditFormBase::AverageBox(bar.HistoryLength, bar.Averaging());
  BindAveraging(AverageBox, bar);
  ShowDigital = new QCheckBox(S(60, "Show Digital Display"), this);
  ShowDigital->setObjectName(QStringLiteral("ShowDigital"));
  DisplaySizeLabel = Caption(61, "Digital Display Size:", this);
  DigitalSize = DigitalSizeSlider(bar.DigitalDisplay().Height());
  BindReadout(bar, ShowDigital, DigitalSize, DisplaySizeLabel);
  MakeBands(bar, Color, Range);
  MakeLineFields();
  SetTtlFont = new QPushButton(S(58, "Set Title Font"), this);
  SetTtlFont->setObjectName(QStringLiteral("SetTtlFont"));
  SetLblFont = new QPushButton(S(59, "Set Label Font"), this);
  SetLblFont->setObjectName(QStringLiteral("SetLblFont"));
  Title1 = new QLineEdit(QString::fromStdString(bar.TitlePrimary()), this);
  Title1->setObjectName(QStringLiteral("Title1"));
  BarsBox = new QComboBox(this);
  BarsBox->setObjectName(QStringLiteral("BarsBox"));
  for (int i = 1; i <= kBars; ++i) BarsBox->addItem(QString::number(i));
  // The list index starts at 0 and the count of bars at 1, so 4 bars select index 3. This runs
  // before the box is connected, so showing the current count does not count as an edit.
  BarsBox->setCurrentIndex(bar.NumBars() - 1);
  MakeButtons();

  // Left: limits, averaging, bands, readout.
  auto* left = new QGridLayout;
  int row = LayLimitsAndBands(left, Min, Max, AverageBox, Color, Range);
  left->addWidget(ShowDigital, row++, 0, 1, 2);
  left->addWidget(DisplaySizeLabel, row++, 0, 1, 2);
  left->addWidget(DigitalSize, row++, 0, 1, 2);
  // After the last row++ this is the first free row. The stretch there takes up spare height and
  // keeps the controls together at the top.
  left->setRowStretch(row, 1);

  // Middle: fonts and titles.
  auto* middle = new QVBoxLayout;
  middle->addWidget(SetTtlFont);
  middle->addWidget(SetLblFont);
  middle->addWidget(Caption(85, "Primary Title:", this));
  middle->addWidget(Title1);
  middle->addWidget(Caption(86, "Secondary Titles:", this));
  middle->addWidget(Title2, 1);

  // Right: number of bars and each bar's channel.
  QLayout* right = ChannelColumns(Caption(91, "Number of Bars:", this), BarsBox);

  auto* columns = new QHBoxLayout;
  columns->addLayout(left);
  columns->addSpacing(8);
  columns->addLayout(middle);
  columns->addSpacing(8);
  columns->addLayout(right);
  auto* outer = new QVBoxLayout(this);
  outer->addLayout(columns);
  outer->addLayout(ButtonRow());

  // Qt also sends editingFinished when the field merely loses the focus. Comparing with the bar's
  // title first keeps tabbing through the field from marking the form as changed.
  connect(Title1, &QLineEdit::editingFinished, this, [this] {
    const std::string text = Title1->text().toStdString();
    if (text == bar_.TitlePrimary()) return;
    bar_.SetTitle1(text);
    MarkChanged();
  });
  // ChooseFont is given the font the bar has at the moment of the click and a function that puts
  // the chosen one on the bar, so a second choice starts from the first.
  connect(SetTtlFont, &QPushButton::clicked, this,
          [this] { ChooseFont(bar_.TitleFont(), [this](const QFont& f) { bar_.SetTtlFont(f); }); });
  connect(SetLblFont, &QPushButton::clicked, this,
          [this] { ChooseFont(bar_.LabelValueFont(), [this](const QFont& f) { bar_.SetLblValFont(f); }); });
  // Index i stands for i + 1 bars: with 3 bars shown, index 2 returns at once and index 4 sets 5.
  connect(BarsBox, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (i + 1 == bar_.NumBars()) return;
    bar_.SetNumBars(i + 1);
    MarkChanged();
  });
}

const std::vector<std::string>& TQKMultiBarEditForm::SecondaryTitles() const { return bar_.TitleSecondary(); }

// The bar is initialised again after the secondary titles are replaced, so this order has to stay:
// titles first, then ReInit.
void TQKMultiBarEditForm::SetSecondaryTitles(const std::vector<std::string>& lines) {
  bar_.SetTitle2(lines);
  bar_.ReInit();
}

// Undoes the live edits by writing the copies the constructor made back through the bar's setters.
// A property added to the form needs a copy in saved_ and a line here, or it keeps its edited
// value.
void TQKMultiBarEditForm::Restore() {
  TQKMultiBar& b = bar_;
  saved_.fonts.Restore(b);
  b.SetTitle2(saved_.secondary);
  b.SetTitle1(saved_.primary);
  b.SetMinValue(saved_.min);
  b.SetMaxValue(saved_.max);
  b.DigitalDisplay().SetFFracHeight(saved_.digitalHeight);
  saved_.bands.Restore(b);
  b.SetNumBars(saved_.numBars);
  b.SetShwDigital(saved_.showDigital);
  b.SetAveraging(saved_.averaging);
  Args.Info->LineIds = saved_.lines;
  // Comes last, so that the bar initialises itself once with all the old values, the channel ids
  // included.
  b.ReInit();
}

}  // namespace talmik7::gaugeedit
