/*
 * Shows a text as a row of seven-segment digits and repaints when the text, cell count, a colour
 * or the bevel changes. A setter stores its value and calls Changed, which asks Qt for a repaint.
 * paintEvent then takes the cells from ShownCells, which fits the output of CellsOf to the row,
 * and places them with CellRect. Masks from SegmentsOf hold segment a in bit 0 up to g in bit 6,
 * and the painting loop relies on that order.
 */
#include "gauges/DigitCells.h"

#include <QPainter>
#include <algorithm>
#include <cctype>

#include "gauges/G7SegDisp.h"

namespace talmik7 {

TDigitCells::TDigitCells(QWidget* owner) : QWidget(owner) {
  // With this attribute Qt does not erase the background first, so paintEvent has to cover the
  // widget itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  resize(120, 40);
}

void TDigitCells::Changed() {
  ++repaints_;
  update();
}

// Clamping comes before the comparison, so 0 is stored as 1 and asking for 0 again requests no
// repaint.
void TDigitCells::SetSignNumber(int n) {
  n = std::clamp(n, 1, kMaxCells);
  if (n == cells_) return;
  cells_ = n;
  Changed();
}
// The text is kept whole and cut in ShownCells, so a larger SignNumber set later brings hidden
// characters back.
void TDigitCells::SetIndicatorstring(const std::string& s) {
  if (s == text_) return;
  text_ = s;
  Changed();
}
void TDigitCells::SetNumberForeColor(TColor c) {
  if (c == fore_) return;
  fore_ = c;
  Changed();
}
void TDigitCells::SetNumberBackColor(TColor c) {
  if (c == back_) return;
  back_ = c;
  Changed();
}
void TDigitCells::SetBackColor(TColor c) {
  if (c == bkgnd_) return;
  bkgnd_ = c;
  Changed();
}
void TDigitCells::SetOuterBevel(TOuterBevel b) {
  if (b == bevel_) return;
  bevel_ = b;
  Changed();
}

unsigned char TDigitCells::SegmentsOf(char c) {
  if (c >= '0' && c <= '9') return kSegmentMasks[static_cast<std::size_t>(c - '0')];
  // The lower-case letters here have shapes of their own and must be matched before the
  // upper-casing below: 'o' gives 0x5C, the small ring c, d, e, g, while 'O' gives 0x3F, the full
  // outline.
  switch (c) {
    case '-':
      return 0x40;
    case '_':
      return 0x08;
    case '~':
      return 0x01;
    case '=':
      return 0x48;
    case 'o':
      return 0x5C;
    case 'c':
      return 0x58;
    case 'h':
      return 0x74;
    case 'u':
      return 0x1C;
    case 'i':
      return 0x10;
    default:
      break;
  }
  // The cast keeps a negative char away from toupper, whose argument must be an unsigned char
  // value or EOF.
  switch (std::toupper(static_cast<unsigned char>(c))) {
    case 'A':
      return 0x77;
    case 'B':
      return 0x7C;
    case 'C':
      return 0x39;
    case 'D':
      return 0x5E;
    case 'E':
      return 0x79;
    case 'F':
      return 0x71;
    case 'G':
      return 0x3D;
    case 'H':
      return 0x76;
    case 'I':
      return 0x06;
    case 'J':
      return 0x1E;
    case 'L':
      return 0x38;
    case 'N':
      return 0x54;
    case 'O':
      return 0x3F;
    case 'P':
      return 0x73;
    case 'Q':
      return 0x67;
    case 'R':
      return 0x50;
    case 'S':
      return 0x6D;
    case 'T':
      return 0x78;
    case 'U':
      return 0x3E;
    case 'Y':
      return 0x6E;
    case 'Z':
      return 0x5B;
    default:
      return 0;
  }
}

std::vector<TDigitCells::Cell> TDigitCells::CellsOf(const std::string& text) {
  std::vector<Cell> out;
  for (char c : text) {
    if (c == '.' || c == ',') {
      // A separator takes a blank cell of its own when no cell precedes it or that cell's point is
      // already lit. "1.5" and ".5" both give two cells, "1..2" gives three.
      if (out.empty() || out.back().Point) out.push_back({});
      out.back().Point = true;
      continue;
    }
    out.push_back({SegmentsOf(c), false});
  }
  return out;
}

std::vector<TDigitCells::Cell> TDigitCells::ShownCells() const {
  std::vector<Cell> all = CellsOf(text_);
  std::vector<Cell> shown(static_cast<std::size_t>(cells_));
  // The smaller size keeps both start positions in range. With five cells, "12" fills the last two
  // and "1234567" shows 34567.
  const std::size_t n = std::min(all.size(), shown.size());
  std::copy(all.end() - static_cast<std::ptrdiff_t>(n), all.end(), shown.end() - static_cast<std::ptrdiff_t>(n));
  return shown;
}

// At 120 by 40 with a bevel and five cells, the inner area is 116 by 36, pad is 4 and h is 28. w
// is min(16, 112 / 5 = 22) = 16, so the row takes 80 pixels and cell 0 starts at x 20, y 6.
QRect TDigitCells::CellRect(int i) const {
  const int frame = bevel_ == bkNone ? 0 : 2;
  const QRect inner = rect().adjusted(frame, frame, -frame, -frame);
  const int pad = std::max(2, inner.height() / 8);
  const int h = std::max(1, inner.height() - 2 * pad);
  // Cells keep the proportions of a digit, and share the width when they
  // would not fit.
  const int w = std::max(1, std::min(h * 6 / 10, (inner.width() - pad) / std::max(1, cells_)));
  const int rowW = w * cells_;
  const int left = inner.left() + (inner.width() - rowW) / 2;
  return QRect(left + i * w, inner.top() + (inner.height() - h) / 2, w, h);
}

void TDigitCells::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), ToQColor(bkgnd_));
  if (bevel_ != bkNone) {
    const QColor dark(0x40, 0x40, 0x40), light(0xE0, 0xE0, 0xE0);
    const QColor tl = bevel_ == bkLowered ? dark : light, br = bevel_ == bkLowered ? light : dark;
    const QRect r = rect().adjusted(0, 0, -1, -1);
    for (int k = 0; k < 2; ++k) {
      const QRect b = r.adjusted(k, k, -k, -k);
      p.setPen(tl);
      p.drawLine(b.topLeft(), b.topRight());
      p.drawLine(b.topLeft(), b.bottomLeft());
      p.setPen(br);
      p.drawLine(b.bottomLeft(), b.bottomRight());
      p.drawLine(b.topRight(), b.bottomRight());
    }
  }
  const QColor on = ToQColor(fore_), off = ToQColor(back_);
  const std::vector<Cell> cells = ShownCells();
  for (int i = 0; i < cells_; ++i) {
    const QRect c = CellRect(i);
    // Segment thickness and the digit's box inside the cell: a gap on the
    // right for the point.
    const int t = std::max(1, c.height() / 10);
    const int gap = std::max(1, t / 2);
    const int x0 = c.left() + t, x1 = c.right() - 2 * t;
    const int y0 = c.top(), ym = c.top() + c.height() / 2 - t / 2, y1 = c.bottom() - t + 1;
    const QRect seg[7] = {
        QRect(QPoint(x0 + t + gap, y0), QPoint(x1 - gap, y0 + t - 1)),  // a
        QRect(QPoint(x1, y0 + t + gap), QPoint(x1 + t - 1, ym - gap)),  // b
        QRect(QPoint(x1, ym + t + gap), QPoint(x1 + t - 1, y1 - gap)),  // c
        QRect(QPoint(x0 + t + gap, y1), QPoint(x1 - gap, y1 + t - 1)),  // d
        QRect(QPoint(x0, ym + t + gap), QPoint(x0 + t - 1, y1 - gap)),  // e
        QRect(QPoint(x0, y0 + t + gap), QPoint(x0 + t - 1, ym - gap)),  // f
        QRect(QPoint(x0 + t + gap, ym), QPoint(x1 - gap, ym + t - 1)),  // g
    };
    const Cell& cell = cells[static_cast<std::size_t>(i)];
    for (int s = 0; s < 7; ++s) p.fillRect(seg[s], (cell.Segments >> s) & 1 ? on : off);
    // The point may end gap - 1 pixels past the cell, which still falls in the margin of t pixels
    // the next cell leaves on its left.
    const QRect point(QPoint(x1 + t + gap, y1), QPoint(x1 + 2 * t + gap - 1, y1 + t - 1));
    p.fillRect(point, cell.Point ? on : off);
  }
}

// The table is built on the first call and shared afterwards. The shown text is not in it.
const TPropTable<TDigitCells>& TDigitCells::Properties() {
  using C = TDigitCells;
  static const TPropTable<C> table = [] {
    TPropTable<C> t = {
        IntProp<C>("SignNumber", 5, 5, &C::SignNumber, &C::SetSignNumber),
        ColorProp<C>("NumberForeColor", clLime, clLime, &C::NumberForeColor, &C::SetNumberForeColor),
        ColorProp<C>("NumberBackColor", 0x323738, 0x323738, &C::NumberBackColor, &C::SetNumberBackColor),
        ColorProp<C>("BackColor", clBlack, clBlack, &C::BackColor, &C::SetBackColor),
    };
    t.push_back(
        EnumProp<C>("OuterBevel", bkLowered, {"bkLowered", "bkRaised", "bkNone"}, &C::OuterBevel, &C::SetOuterBevel));
    return t;
  }();
  return table;
}

}  // namespace talmik7
