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
#include "gauges/QKMultiBar.h"
#include "makerun/GaugeEditForms.h"

namespace talmik7::makerun {

namespace {

QString S(int id, const char* english) { return QString::fromStdString(StrId(id, english)); }
QLabel* Caption(int id, const char* english, QWidget* owner) { return new QLabel(S(id, english), owner); }
constexpr int kColumnBars = 10;  // channel lists per column: bars 1-10 left, 11-20 right

}  // namespace

// Edits made in this form go straight to the live gauge, so the constructor first copies the
// gauge's settings into saved_ for Restore, and only then builds the controls from the same
// values. The handlers that write to the gauge are connected after their controls are filled, so
// that filling them does not count as an edit. A new control should keep that order and, if it
// changes something new, needs a field in saved_ and a line in Restore.
TQKMultiBarEditForm::TQKMultiBarEditForm(TQKMultiBar& bar, const TGaugeEditArgs& args, QWidget* owner)
    : TGaugeEditFormBase(args, owner), bar_(bar) {
  setObjectName(QStringLiteral("QKMultiBarEditForm"));
  setWindowTitle(S(90, "Bar Graph Property Editor"));
  GAUGE_INFO& info = *Args.Info;
  saved_.primary = bar.TitlePrimary();
  saved_.secondary = bar.TitleSecondary();
  saved_.min = bar.MinimumValue();
  saved_.max = bar.MaximumValue();
  saved_.digitalHeight = bar.DigitalDisplay().Height();
  for (int k = 0; k < 3; ++k) saved_.ranges[static_cast<std::size_t>(k)] = BandEdge(bar, k);
  for (int k = 0; k < 4; ++k) saved_.colors[static_cast<std::size_t>(k)] = BandColour(bar, k);
  saved_.numBars = bar.NumBars();
  saved_.showDigital = bar.ShowDigitalDisp();
  saved_.fonts.Save(bar, {"TitleFont.", "LabelValueFont."});
  saved_.lines = info.LineIds;
  saved_.averaging = bar.Averaging();

  Min = NumberEdit(bar.MinimumValue());
  Min->setObjectName(QStringLiteral("Min"));
  Max = NumberEdit(bar.MaximumValue());
  Max->setObjectName(QStringLiteral("Max"));
  // The qualified name is needed because the member AverageBox hides the base class method of the
  // same name.
  AverageBox = TGaugeEditFormBase::AverageBox(bar.HistoryLength, bar.Averaging());
  ShowDigital = new QCheckBox(S(60, "Show Digital Display"), this);
  ShowDigital->setObjectName(QStringLiteral("ShowDigital"));
  ShowDigital->setChecked(bar.ShowDigitalDisp());
  DisplaySizeLabel = Caption(61, "Digital Display Size:", this);
  DigitalSize = DigitalSizeSlider(bar.DigitalDisplay().Height());
  DigitalSize->setEnabled(bar.ShowDigitalDisp());
  DisplaySizeLabel->setEnabled(bar.ShowDigitalDisp());
  SetTtlFont = new QPushButton(S(58, "Set Title Font"), this);
  SetTtlFont->setObjectName(QStringLiteral("SetTtlFont"));
  SetLblFont = new QPushButton(S(59, "Set Label Font"), this);
  SetLblFont->setObjectName(QStringLiteral("SetLblFont"));
  Title1 = new QLineEdit(QString::fromStdString(bar.TitlePrimary()), this);
  Title1->setObjectName(QStringLiteral("Title1"));
  Title2 = new QPlainTextEdit(this);
  Title2->setObjectName(QStringLiteral("Title2"));
  Title2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Title2->setLineWrapMode(QPlainTextEdit::NoWrap);
  Title2->setReadOnly(Args.UseDefaultTitles);
  // QPlainTextEdit has no editingFinished signal, so the end of an edit is caught as a FocusOut
  // event in eventFilter.
  Title2->installEventFilter(this);
  ShowSecondaryTitles();
  BarsBox = new QComboBox(this);
  BarsBox->setObjectName(QStringLiteral("BarsBox"));
  for (int i = 1; i <= kBars; ++i) BarsBox->addItem(QString::number(i));
  // The list starts at 1, so the index is one below the count: 8 bars select index 7.
  BarsBox->setCurrentIndex(bar.NumBars() - 1);
  QWidget* picture = nullptr;
  QLabel* legend = LoadControlLegend(picture);
  MakeButtons();

  // Left: limits, averaging, bands, readout.
  auto* left = new QGridLayout;
  int row = 0;
  left->addWidget(Caption(56, "Min:", this), row, 0, Qt::AlignRight);
  left->addWidget(Min, row++, 1);
  left->addWidget(Caption(57, "Max:", this), row, 0, Qt::AlignRight);
  left->addWidget(Max, row++, 1);
  left->addWidget(Caption(51, "Averaging:", this), row, 0, Qt::AlignRight);
  left->addWidget(AverageBox, row++, 1);
  const int colourIds[] = {62, 63, 64, 65}, rangeIds[] = {53, 54, 55};
  const char* colourTexts[] = {"Color 1", "Color 2", "Color 3", "Color 4"};
  const char* rangeTexts[] = {"Range 1:", "Range 2:", "Range 3:"};
  // Four colours are separated by three edges, so the rows alternate: Color 1 in row 3, Range 1 in
  // row 4, and so on to Color 4 in row 9, where the loop leaves before it would ask for a fourth
  // edge.
  for (int k = 0; k < 4; ++k) {
    auto* c = new QPushButton(S(colourIds[k], colourTexts[k]), this);
    c->setObjectName(QStringLiteral("Color%1").arg(k + 1));
    ShowColor(c, BandColour(bar, k));
    Color[static_cast<std::size_t>(k)] = c;
    left->addWidget(c, row++, 0, 1, 2);
    connect(c, &QPushButton::clicked, this, [this, k] {
      TColor colour = BandColour(bar_, k);
      // The dialog changes its argument, a local copy; the gauge and the button are touched only
      // when a colour was chosen.
      if (!ChooseColor(colour)) return;
      SetBandColour(bar_, k, colour);
      ShowColor(Color[static_cast<std::size_t>(k)], colour);
      MarkChanged();
    });
    if (k == 3) break;
    QLineEdit* e = NumberEdit(BandEdge(bar, k));
    e->setObjectName(QStringLiteral("Range%1").arg(k + 1));
    Range[static_cast<std::size_t>(k)] = e;
    left->addWidget(Caption(rangeIds[k], rangeTexts[k], this), row, 0, Qt::AlignRight);
    left->addWidget(e, row++, 1);
    connect(e, &QLineEdit::editingFinished, this, [this, k] { RangeExit(k); });
  }
  left->addWidget(ShowDigital, row++, 0, 1, 2);
  left->addWidget(DisplaySizeLabel, row++, 0, 1, 2);
  left->addWidget(DigitalSize, row++, 0, 1, 2);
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
  auto* right = new QGridLayout;
  right->addWidget(Caption(91, "Number of Bars:", this), 0, 0, 1, 2, Qt::AlignRight);
  right->addWidget(BarsBox, 0, 2);
  right->addWidget(Caption(87, "Data Channels:", this), 1, 0, 1, 4);
  for (int k = 0; k < kBars; ++k) {
    auto* box = new QComboBox(this);
    box->setObjectName(QStringLiteral("Channel%1").arg(k + 1));
    box->setProperty("Tag", k);
    FillChannels(box, info.LineIds[static_cast<std::size_t>(k)]);
    Channel[static_cast<std::size_t>(k)] = box;
    // Each column takes two grid columns, number and list. For example k = 12 is bar 13: row 2 +
    // 12 % 10 = 4, number in column 2, list in column 3.
    const int col = k < kColumnBars ? 0 : 2;
    auto* number = new QLabel(QStringLiteral("%1:").arg(k + 1), this);
    number->setObjectName(QStringLiteral("Label%1").arg(k + 11));
    right->addWidget(number, 2 + k % kColumnBars, col, Qt::AlignRight);
    right->addWidget(box, 2 + k % kColumnBars, col + 1);
    // The activated signal comes only from a choice by the user, so the setCurrentIndex(-1) in
    // ChannelChange does not call back into it.
    connect(box, &QComboBox::activated, this, [this, k](int r) { ChannelChange(k, r); });
  }
  auto* legendRow = new QHBoxLayout;
  legendRow->addWidget(picture);
  legendRow->addWidget(legend, 1);
  right->addLayout(legendRow, 2 + kColumnBars, 0, 1, 4);

  auto* columns = new QHBoxLayout;
  columns->addLayout(left);
  columns->addSpacing(8);
  columns->addLayout(middle);
  columns->addSpacing(8);
  columns->addLayout(right);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  buttons->addStretch(1);
  auto* outer = new QVBoxLayout(this);
  outer->addLayout(columns);
  outer->addLayout(buttons);

  // editingFinished also comes when the box loses focus without an edit, so the text is compared
  // with the gauge first; otherwise merely tabbing through would mark the gauge as changed.
  connect(Title1, &QLineEdit::editingFinished, this, [this] {
    const std::string text = Title1->text().toStdString();
    if (text == bar_.TitlePrimary()) return;
    bar_.SetTitle1(text);
    MarkChanged();
  });
  connect(Min, &QLineEdit::editingFinished, this, [this] { LimitExit(true); });
  connect(Max, &QLineEdit::editingFinished, this, [this] { LimitExit(false); });
  connect(SetTtlFont, &QPushButton::clicked, this,
          [this] { ChooseFont(bar_.TitleFont(), [this](const QFont& f) { bar_.SetTtlFont(f); }); });
  connect(SetLblFont, &QPushButton::clicked, this,
          [this] { ChooseFont(bar_.LabelValueFont(), [this](const QFont& f) { bar_.SetLblValFont(f); }); });
  connect(AverageBox, &QComboBox::currentIndexChanged, this, [this](int i) {
    // Index 0 stands for an averaging of 1, so the value is always the index plus one; the number
    // of bars below works the same way.
    if (i + 1 == bar_.Averaging()) return;
    bar_.SetAveraging(i + 1);
    MarkChanged();
  });
  connect(BarsBox, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (i + 1 == bar_.NumBars()) return;
    bar_.SetNumBars(i + 1);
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
    // The slider holds whole steps; the gauge holds the height as a fraction, step count times
    // kDigitalSizeStep. ReInit follows the new height here, as it does in Restore.
    const double h = p * kDigitalSizeStep;
    if (h == bar_.DigitalDisplay().Height()) return;
    bar_.DigitalDisplay().SetFFracHeight(h);
    bar_.ReInit();
    MarkChanged();
  });
}

// Only watches: the event still goes on to the base class, so the memo's own handling of losing
// focus is not cut off here.
bool TQKMultiBarEditForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Title2 && event->type() == QEvent::FocusOut) Title2Exit();
  return TGaugeEditFormBase::eventFilter(watched, event);
}

// Splits the memo into one title per line, where the line index is the bar index. Blank lines in
// between are kept, so "A", blank, "C" gives three entries and C stays with bar 3. An empty memo
// gives an empty list, whereas split alone would give one empty title.
std::vector<std::string> TQKMultiBarEditForm::MemoLines() const {
  std::vector<std::string> lines;
  const QString text = Title2->toPlainText();
  if (text.isEmpty()) return lines;
  for (const QString& l : text.split(QLatin1Char('\n'))) lines.push_back(l.toStdString());
  return lines;
}

// The reverse of MemoLines: replaces the memo's text with the titles the gauge holds, dropping
// whatever was typed and not yet stored.
void TQKMultiBarEditForm::ShowSecondaryTitles() {
  QStringList lines;
  for (const std::string& s : bar_.TitleSecondary()) lines << QString::fromStdString(s);
  Title2->setPlainText(lines.join(QLatin1Char('\n')));
}

// Runs when the memo loses focus. With default titles the typed text is not stored: the titles are
// made again and the memo is refilled from the gauge. Otherwise the lines go to the gauge, but
// only when they differ from what it holds, so leaving an untouched memo does not mark a change.
void TQKMultiBarEditForm::Title2Exit() {
  if (Args.UseDefaultTitles) {
    Args.Titles->GaugeTitles(*Args.Info);
    Title2->setReadOnly(true);
    ShowSecondaryTitles();
    return;
  }
  Title2->setReadOnly(false);
  const std::vector<std::string> lines = MemoLines();
  if (lines != bar_.TitleSecondary()) {
    bar_.SetTitle2(lines);
    bar_.ReInit();
    MarkChanged();
  }
  // With units shown, the titles are processed again even when the text was not edited, and the
  // memo then shows the gauge's result.
  if (Args.DisplayUnits) {
    Args.Titles->GaugeTitles(*Args.Info);
    ShowSecondaryTitles();
  }
}

// Stores one band edge when its box is left. Text that does not read as a number, or the value
// already held, leaves the gauge alone. All three boxes are then refilled, not just box k.
void TQKMultiBarEditForm::RangeExit(int k) {
  double v = 0;
  if (!ReadNumber(Range[static_cast<std::size_t>(k)], v) || v == BandEdge(bar_, k)) return;
  SetBandEdge(bar_, k, v);
  // The setter may have switched other bands off.
  for (int j = 0; j < 3; ++j) Range[static_cast<std::size_t>(j)]->setText(Num(BandEdge(bar_, j)));
  MarkChanged();
}

// One handler for both limits; the flag picks the box, the value to compare and the setter. An
// unreadable or unchanged number ends it early.
void TQKMultiBarEditForm::LimitExit(bool minimum) {
  double v = 0;
  if (!ReadNumber(minimum ? Min : Max, v)) return;
  if (v == (minimum ? bar_.MinimumValue() : bar_.MaximumValue())) return;
  if (minimum)
    bar_.SetMinValue(v);
  else
    bar_.SetMaxValue(v);
  // Both boxes are refilled from the gauge, so they show the limits it really holds after the
  // setter, not the text as typed.
  Min->setText(Num(bar_.MinimumValue()));
  Max->setText(Num(bar_.MaximumValue()));
  MarkChanged();
}

// Keeps the channel id and the title line of bar k in step. Choosing the none entry sets the id to
// 0 and blanks that line if there is one, without shortening the list, so the titles of later bars
// do not move up. Choosing a channel stores its id and puts its name in the line.
void TQKMultiBarEditForm::ChannelChange(int k, int row) {
  GAUGE_INFO& info = *Args.Info;
  auto& id = info.LineIds[static_cast<std::size_t>(k)];
  std::vector<std::string> lines = MemoLines();
  if (row == NoneIndex) {
    id = 0;
    Channel[static_cast<std::size_t>(k)]->setCurrentIndex(-1);
    if (k < static_cast<int>(lines.size())) lines[static_cast<std::size_t>(k)].clear();
    bar_.SetTitle2(lines);
    ShowSecondaryTitles();
    bar_.ReInit();
    MarkChanged();
    return;
  }
  const THWChannel* ch = ChannelAt(row);
  // Choosing the channel already assigned ends here, which keeps a title the user has typed for
  // that bar.
  if (!ch || ch->id == id) return;
  // id is a reference into the gauge's LineIds, so this assignment changes the gauge's own record.
  id = ch->id;
  while (static_cast<int>(lines.size()) <= k) lines.emplace_back();
  // The list has been padded with empty lines up to k: with 2 titles and k = 4 it grows to 5, and
  // index 4 exists.
  lines[static_cast<std::size_t>(k)] = ch->name;
  bar_.SetTitle2(lines);
  bar_.ReInit();
  ShowSecondaryTitles();
  MarkChanged();
  // The plain channel name is already stored at this point. With default titles or units on,
  // LineTitle then runs for this bar alone, and the memo is filled once more from the gauge.
  if (Args.UseDefaultTitles) {
    Args.Titles->LineTitle(k, info);
    Title2->setReadOnly(true);
    ShowSecondaryTitles();
  } else {
    Title2->setReadOnly(false);
    if (Args.DisplayUnits) {
      Args.Titles->LineTitle(k, info);
      ShowSecondaryTitles();
    }
  }
}

// Puts back everything the constructor saved, in the gauge and in its info record. The form's own
// controls are not refreshed, so they go on showing the edited values.
void TQKMultiBarEditForm::Restore() {
  TQKMultiBar& b = bar_;
  saved_.fonts.Restore(b);
  b.SetTitle2(saved_.secondary);
  b.SetTitle1(saved_.primary);
  b.SetMinValue(saved_.min);
  b.SetMaxValue(saved_.max);
  b.DigitalDisplay().SetFFracHeight(saved_.digitalHeight);
  for (int k = 0; k < 4; ++k) SetBandColour(b, k, saved_.colors[static_cast<std::size_t>(k)]);
  // Lowest edge first: a lower edge can only switch higher ones off, whose
  // own setters then put back the saved values.
  for (int k = 0; k < 3; ++k) SetBandEdge(b, k, saved_.ranges[static_cast<std::size_t>(k)]);
  b.SetNumBars(saved_.numBars);
  b.SetShwDigital(saved_.showDigital);
  b.SetAveraging(saved_.averaging);
  Args.Info->LineIds = saved_.lines;
  // Comes last, once the fonts, titles, edges, digital height and channel ids are all back.
  b.ReInit();
}

}  // namespace talmik7::makerun
