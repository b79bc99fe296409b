/*
 * Wraps the run texts once, in the constructor, into text layouts stacked run by run; Draw only
 * paints them. Lines are placed relative to their run's top and runs relative to the block's top,
 * so Draw needs just a corner and can be repeated without wrapping again. Font and inset are
 * turned into paper pixels first, because the later measures build on them.
 */
#include "print/RunInfoText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace talmik7::print {

namespace {

// The text keeps this far (in pixels at 96 dots per inch) inside the
// frame's right edge.
constexpr int kRunInfoInset = 32;
// Points per inch.
constexpr double kPointsPerInch = 72.0;

// A run's text as paragraphs: line ends of either kind break it.
QStringList Paragraphs(const QString& text) {
  QString t = text;
  // The pair is replaced first; turning lone carriage returns into line feeds before it would make
  // two breaks of one "\r\n".
  t.replace("\r\n", "\n").replace('\r', '\n');
  return t.split('\n');
}

}  // namespace

QFont PaperFont(const QFont& font, int dpi) {
  QFont f = font;
  // 8 points at 600 dots per inch give 8 * 600 / 72 = 66.7, so 67 pixels. A font set in pixels
  // reports -1 here and keeps its size.
  if (font.pointSizeF() > 0)
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(font.pointSizeF() * dpi / kPointsPerInch))));
  // Lines laid out by the font's own measures, not those fitted to one
  // screen's pixels: the same breaks on paper and on any preview.
  f.setHintingPreference(QFont::PreferNoHinting);
  return f;
}

TRunInfoText::TRunInfoText(const TRunTexts& runs, TRunInfoShown shown, const QFont& font, int dpiX, int dpiY,
                           int width) {
  const QFont f = PaperFont(font, dpiY);
  lineHeight_ = static_cast<int>(std::ceil(QFontMetricsF(f).height()));
  textLeft_ = static_cast<int>(1.5 * lineHeight_);
  int textWidth = width - kRunInfoInset * std::max(dpiX, 1) / 96;
  // At 600 dots per inch the inset is 200 pixels; a frame no wider than that uses its full width,
  // since wrapping needs a positive one.
  if (textWidth <= 0) textWidth = std::max(1, width);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  option.setUseDesignMetrics(true);
  double y = 0;
  for (int d = 0; d < runs.Headings.size(); ++d) {
    const auto ud = static_cast<std::size_t>(d);
    TRun run;
    run.colour = runs.Colors.empty() ? QColor(Qt::black) : runs.Colors[std::min(ud, runs.Colors.size() - 1)];
    if (ud < runs.Images.size()) run.icon = runs.Images[ud];
    run.top = y;
    const auto at = [d](const QStringList& list) { return d < list.size() ? list[d] : QString(); };
    QStringList texts{runs.Headings[d]};
    if (shown.titles) texts << at(runs.Titles);
    if (shown.maxValues) texts << at(runs.MaxValues);
    if (shown.notes) texts << at(runs.Notes);
    double inRun = 0;
    for (const QString& raw : texts) {
      const QString text = raw.trimmed();
      if (text.isEmpty()) continue;
      for (const QString& paragraph : Paragraphs(text)) {
        auto layout = std::make_unique<QTextLayout>(paragraph, f);
        layout->setTextOption(option);
        layout->beginLayout();
        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
          // The width decides how much text the line takes, so it is set before the height is read
          // or the next line created.
          line.setLineWidth(textWidth);
          line.setPosition(QPointF(0, inRun));
          inRun += line.height();
        }
        layout->endLayout();
        run.paragraphs.push_back(std::move(layout));
      }
    }
    // Both terms are whole numbers, so runs start on whole pixels. The half-line gap after the
    // last run counts in the height too.
    y += std::ceil(inRun) + lineHeight_ / 2;
    runs_.push_back(std::move(run));
  }
  height_ = static_cast<int>(std::ceil(y));
}

TRunInfoText::~TRunInfoText() = default;

void TRunInfoText::Draw(QPainter& p, QPoint at) const {
  p.save();
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  for (const TRun& run : runs_) {
    const QPointF top(at.x(), at.y() + run.top);
    if (!run.icon.isNull()) p.drawImage(QRectF(top, QSizeF(lineHeight_, lineHeight_)), run.icon);
    p.setPen(run.colour);
    for (const auto& paragraph : run.paragraphs) paragraph->draw(&p, top + QPointF(textLeft_, 0));
  }
  p.restore();
}

}  // namespace talmik7::print
