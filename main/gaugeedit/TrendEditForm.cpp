// "Trend Graph Property Editor" of the strip chart: limits, bands, the time
// window, readouts, fonts, titles and the channel of each line.
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <limits>

#include "gaugeedit/GaugeEditForms.h"
#include "gauges/QKTrend.h"
#include "vcl/Fonts.h"

namespace talmik7::gaugeedit {

namespace {

// The chart keeps a font as a face name, a cell height in pixels and a colour.
QFont ToFont(const TQKTrend::FontRecord& font) {
  // QFont accepts only pixel sizes above zero, so a record with height 0 becomes a font of 1
  // pixel. The record's colour has no place in a QFont and is lost here; ToFontRecord takes it
  // separately.
  QFont f(MapFontFamily(QString::fromStdString(font.Name)));
  f.setPixelSize(std::max(1, font.Height));
  return f;
}
TQKTrend::FontRecord ToFontRecord(const QFont& f, TColor colour) {
  // A QFont holds its size either in pixels or in points, and pixelSize() is -1 for one set in
  // points. Such a size is converted, so a font chosen as 12 points is stored by its height in
  // pixels.
  const int px = f.pixelSize() > 0 ? f.pixelSize() : PointsToPixels(f.pointSize());
  return {f.family().toStdString(), std::max(1, px), colour};
}

}  // namespace

// Copies the chart's state into saved_ before a control exists, because the edits then go straight
// to the chart. The signals connected here come after the controls are filled.
TQKTrendEditForm::TQKTrendEditForm(TQKTrend& trend, const TGaugeEditArgs& args, QWidget* owner)
    : TLineChannelsEditForm(args, owner), trend_(trend) {
  setObjectName(QStringLiteral("QKTrendEditForm"));
  setWindowTitle(S(94, "Trend Graph Property Editor"));
  TQKTrend& t = trend;
  saved_.primary = t.TitlePrimary();
  saved_.secondary = t.TitleSecondary();
  saved_.min = t.MinimumValue();
  saved_.max = t.MaximumValue();
  saved_.digitalHeight = t.DigitalDisplay().Height();
  // The window as it was asked for is saved, not the rounded one that the Seconds field shows, so
  // that Restore hands the chart the same request again.
  saved_.seconds = t.SecondsAsked();
  saved_.padding = t.Padding();
  saved_.bands.Save(t);
  saved_.numLines = t.NumLines();
  saved_.averaging = t.Averaging();
  saved_.showDigital = t.ShowDigitalDisp();
  saved_.grid = t.ShowDashedGrid();
  // The two fonts are kept as the chart's own records, so the colour comes back with them.
  saved_.titleFont = t.TitleFont();
  saved_.labelFont = t.LabelValueFont();
  saved_.lines = Args.Info->LineIds;

  Min = NumberEdit(t.MinimumValue(), "Min");
  Max = NumberEdit(t.MaximumValue(), "Max");
  BindLimits(t, Min, Max);
  AverageBox = TGaugeEditFormBase::AverageBox(TQKTrend::kMaxAveraging, t.Averaging());
  BindAveraging(AverageBox, t);
  MakeBands(t, Color, Range);
  Grid = new QCheckBox(S(98, "Show Dashed Grid"), this);
  Grid->setObjectName(QStringLiteral("Grid"));
  Grid->setChecked(t.ShowDashedGrid());
  ShowDigital = new QCheckBox(S(60, "Show Digital Display"), this);
  ShowDigital->setObjectName(QStringLiteral("ShowDigital"));
  DisplaySizeLabel = Caption(61, "Digital Display Size:", this);
  DigitalSize = DigitalSizeSlider(t.DigitalDisplay().Height());
  BindReadout(t, ShowDigital, DigitalSize, DisplaySizeLabel);
  SetTtlFont = new QPushButton(S(58, "Set Title Font"), this);
  SetTtlFont->setObjectName(QStringLiteral("SetTtlFont"));
  SetLblFont = new QPushButton(S(59, "Set Label Font"), this);
  SetLblFont->setObjectName(QStringLiteral("SetLblFont"));
  Seconds = NumberEdit(t.Seconds(), "Seconds");
  Padding = NumberEdit(t.Padding(), "Padding");
  Title1 = new QLineEdit(QString::fromStdString(t.TitlePrimary()), this);
  Title1->setObjectName(QStringLiteral("Title1"));
  MakeLineFields();
  LinesBox = new QComboBox(this);
  LinesBox->setObjectName(QStringLiteral("LinesBox"));
  for (int i = 1; i <= kLines; ++i) LinesBox->addItem(QString::number(i));
  // Index 0 stands for one line, so 3 lines select index 2. The box is connected further down, and
  // this first selection therefore sets nothing.
  LinesBox->setCurrentIndex(t.NumLines() - 1);
  MakeButtons();

  // Left: limits, averaging, bands, grid and readouts.
  auto* left = new QGridLayout;
  int row = LayLimitsAndBands(left, Min, Max, AverageBox, Color, Range);
  left->addWidget(Grid, row++, 0, 1, 2);
  left->addWidget(ShowDigital, row++, 0, 1, 2);
  left->addWidget(DisplaySizeLabel, row++, 0, 1, 2);
  left->addWidget(DigitalSize, row++, 0, 1, 2);
  left->setRowStretch(row, 1);

  // Middle: fonts, the time window, titles.
  auto* window = new QGridLayout;
  window->addWidget(Caption(96, "Seconds:", this), 0, 0, Qt::AlignRight);
  window->addWidget(Seconds, 0, 1);
  window->addWidget(Caption(97, "Padding:", this), 1, 0, Qt::AlignRight);
  window->addWidget(Padding, 1, 1);
  auto* middle = new QVBoxLayout;
  middle->addWidget(SetTtlFont);
  middle->addWidget(SetLblFont);
  middle->addLayout(window);
  middle->addWidget(Caption(85, "Primary Title:", this));
  middle->addWidget(Title1);
  middle->addWidget(Caption(86, "Secondary Titles:", this));
  middle->addWidget(Title2, 1);

  auto* columns = new QHBoxLayout;
  columns->addLayout(left);
  columns->addSpacing(8);
  columns->addLayout(middle);
  columns->addSpacing(8);
  columns->addLayout(ChannelColumns(Caption(95, "Number of Lines:", this), LinesBox));
  auto* outer = new QVBoxLayout(this);
  outer->addLayout(columns);
  outer->addLayout(ButtonRow());

  // After a new maximum every line's readout shows it at the next drawing.
  connect(Max, &QLineEdit::editingFinished, this, [this] {
    // This slot is connected after BindLimits was given the same field, so it follows whatever
    // BindLimits connected there and reads the maximum from the chart, not from the text. It runs
    // over the lines in use, not over kLines.
    for (int i = 0; i < trend_.NumLines(); ++i) trend_.SetCurValue(i, trend_.MaximumValue());
  });
  // The window is whole seconds of at least one, which the chart rounds up
  // to whole time steps; the padding whole seconds. Each field shows what
  // the chart kept.
  BindWholeSeconds(Seconds, 1, false);
  // The smallest int as the lower bound means the range test can never fail, so a negative padding
  // is passed on to the chart. Seconds has a bound of 1.
  BindWholeSeconds(Padding, std::numeric_limits<int>::min(), true);
  connect(Title1, &QLineEdit::editingFinished, this, [this] {
    const std::string text = Title1->text().toStdString();
    if (text == trend_.TitlePrimary()) return;
    trend_.SetTitle1(text);
    MarkChanged();
  });
  connect(Grid, &QCheckBox::toggled, this, [this](bool on) {
    if (on == trend_.ShowDashedGrid()) return;
    trend_.SetShwDashes(on);
    MarkChanged();
  });
  connect(LinesBox, &QComboBox::currentIndexChanged, this, [this](int i) {
    // A combo box reports index -1 when nothing is selected. Without the first test that would ask
    // the chart for 0 lines.
    if (i < 0 || i + 1 == trend_.NumLines()) return;
    trend_.SetNumLines(i + 1);
    MarkChanged();
  });
  connect(SetTtlFont, &QPushButton::clicked, this, [this] { ChooseTrendFont(true); });
  connect(SetLblFont, &QPushButton::clicked, this, [this] { ChooseTrendFont(false); });
}

// Serves both font buttons: title picks which of the chart's two fonts is shown in the dialog and
// replaced.
void TQKTrendEditForm::ChooseTrendFont(bool title) {
  const TQKTrend::FontRecord& now = title ? trend_.TitleFont() : trend_.LabelValueFont();
  ChooseFont(ToFont(now), [this, title](const QFont& f) {
    // The dialog's QFont carries no colour. It is read from the chart when the choice arrives and
    // stored again with the new face and height, so choosing a font leaves the colour as it was.
    const TColor colour = (title ? trend_.TitleFont() : trend_.LabelValueFont()).Color;
    if (title)
      trend_.SetTitleFont(ToFontRecord(f, colour));
    else
      trend_.SetLabelValueFont(ToFontRecord(f, colour));
  });
}

const std::vector<std::string>& TQKTrendEditForm::SecondaryTitles() const { return trend_.TitleSecondary(); }

// Replaces the titles and then initialises the chart again, in that order, so that ReInit works
// with the new lines.
void TQKTrendEditForm::SetSecondaryTitles(const std::vector<std::string>& lines) {
  trend_.SetTitle2(lines);
  trend_.ReInit();
}

// Returns the chart to the state saved by the constructor. The values go in through the setters,
// the channel ids into the info record, and ReInit follows once all of them are in place.
void TQKTrendEditForm::Restore() {
  TQKTrend& t = trend_;
  t.SetTitleFont(saved_.titleFont);
  t.SetLabelValueFont(saved_.labelFont);
  t.SetTitle2(saved_.secondary);
  t.SetTitle1(saved_.primary);
  t.SetMinValue(saved_.min);
  t.SetMaxValue(saved_.max);
  t.DigitalDisplay().SetFFracHeight(saved_.digitalHeight);
  saved_.bands.Restore(t);
  t.SetSeconds(saved_.seconds);
  t.SetPadding(saved_.padding);
  t.SetNumLines(saved_.numLines);
  t.SetShwDigital(saved_.showDigital);
  t.SetShwDashes(saved_.grid);
  t.SetAveraging(saved_.averaging);
  Args.Info->LineIds = saved_.lines;
  t.ReInit();
}

// Connects a whole-number field to the window or, with padding true, to the padding. A number
// below least marks the field as invalid and leaves the chart alone: 0 in Seconds, with its bound
// of 1, is refused.
void TQKTrendEditForm::BindWholeSeconds(QLineEdit* edit, int least, bool padding) {
  connect(edit, &QLineEdit::editingFinished, this, [this, edit, least, padding] {
    // Asks the chart each time it is called. Before the setter it gives the old value to compare
    // with, and afterwards the value the chart made of the request.
    const auto kept = [this, padding] { return padding ? trend_.Padding() : trend_.Seconds(); };
    int n = 0;
    // When the text cannot be read as a whole number, the chart keeps its value and the text is
    // not replaced.
    if (!ReadWhole(edit, n)) return;
    if (n < least) {
      edit->setStyleSheet(QString::fromLatin1(kInvalidStyle));
      return;
    }
    if (n != kept()) {
      if (padding) {
        trend_.SetPadding(n);
      } else {
        trend_.SetSeconds(n);
      }
      MarkChanged();
    }
    // Reached for an unchanged number too. If the chart turns a request for 45 seconds into 48,
    // the field then shows 48. Setting the text from code does not send editingFinished, so this
    // does not call itself.
    edit->setText(Num(kept()));
  });
}

}  // namespace talmik7::gaugeedit
