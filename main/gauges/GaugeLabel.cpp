#include "gauges/GaugeLabel.h"

#include <QFontMetrics>
#include <QPainter>
#include <QRegularExpression>
#include <algorithm>

namespace talmik7 {

namespace {

// Pixels kept free at either side of the longest word: a glyph may reach a
// little beyond its advance (the last letter of a serif face does).
constexpr int kSidePx = 2;

// Pixels of a font, whether it was sized in pixels or in points (at the 96
// dots per inch the forms are laid out at).
int PixelsOf(const QFont& f) {
  if (f.pixelSize() > 0) return f.pixelSize();
  return static_cast<int>(f.pointSizeF() * 96.0 / 72.0 + 0.5);
}

QFont AtPixels(QFont f, int pixels) {
  f.setPixelSize(pixels);
  return f;
}

}  // namespace

TGaugeLabel::TGaugeLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

bool TGaugeLabel::Fits(const QFont& f) const {
  const QRect r = contentsRect();
  if (r.width() <= 0 || r.height() <= 0) return true;
  const QFontMetrics fm(f);
  static const QRegularExpression kBlanks(QStringLiteral("\\s+"));
  for (const QString& word : text().split(kBlanks, Qt::SkipEmptyParts))
    if (fm.horizontalAdvance(word) > r.width() - 2 * kSidePx) return false;
  return fm.boundingRect(r, static_cast<int>(alignment()) | Qt::TextWordWrap, text()).height() <= r.height();
}

QFont TGaugeLabel::FittedFont() const {
  const QFont own = font();
  if (text().isEmpty() || Fits(own)) return own;
  const int ownPx = PixelsOf(own);
  for (int px = ownPx - 1; px > kSmallestPx; --px) {
    const QFont f = AtPixels(own, px);
    if (Fits(f)) return f;
  }
  return AtPixels(own, std::min(kSmallestPx, ownPx));
}

QString TGaugeLabel::ElidedWords(const QFont& f) const {
  const int width = contentsRect().width() - 2 * kSidePx;
  const QFontMetrics fm(f);
  QString out;
  QString word;
  const auto flush = [&] {
    out += fm.horizontalAdvance(word) > width ? fm.elidedText(word, Qt::ElideRight, width) : word;
    word.clear();
  };
  for (const QChar c : text()) {
    if (c.isSpace()) {
      flush();
      out += c;
    } else {
      word += c;
    }
  }
  flush();
  return out;
}

QString TGaugeLabel::FittedText() const {
  const QFont f = FittedFont();
  return Fits(f) ? text() : ElidedWords(f);
}

void TGaugeLabel::paintEvent(QPaintEvent* event) {
  if (text().isEmpty() || Fits(font())) return QLabel::paintEvent(event);
  const QFont f = FittedFont();
  QPainter p(this);
  drawFrame(&p);
  p.setFont(f);
  p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
  p.drawText(contentsRect(), static_cast<int>(alignment()) | Qt::TextWordWrap, Fits(f) ? text() : ElidedWords(f));
}

}  // namespace talmik7
