/*
 * Computes where pages and frames lie, in preview pixels and in printer dots, from the printer's
 * metrics alone and without touching a widget or printer. PlacePages sets the pages in the window,
 * PreviewPrintableRect finds the printable part of such a page, and frames are fitted, restored or
 * widened inside it. FrameOnPaper then carries a frame to dots, and PaperToFrame leads back for
 * drawing on screen. QRect's right and bottom are the last pixel inside, so edges are worked out
 * one past the end and lose 1 when a rectangle is built from corners.
 */
#include "print/PrintLayout.h"

#include <algorithm>
#include <cmath>

namespace talmik7::print {

namespace {
// A letter page, 8.5 x 11 inches at 600 dots per inch, with the unprintable
// border of a common laser printer.
constexpr int kLetterDpi = 600;
constexpr int kLetterWidth = 5100, kLetterHeight = 6600;
// At 600 dots per inch these are a quarter of an inch and a sixth of an inch.
constexpr int kLetterSideMargin = 150, kLetterTopMargin = 100;
// Frames are never made smaller than this by a stored rectangle.
constexpr int kMinFrame = 10;
// Neighbouring frames keep this distance when a frame is maximised.
constexpr int kFrameGap = 5;
// Lines on paper are a hundredth of an inch wide.
constexpr int kLineWidthsPerInch = 100;
// Two pages side by side stand this many pixels apart.
constexpr int kPageGap = 10;
}  // namespace

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
int RoundToInt(double x) {
  return x > 0 ? static_cast<int>(std::trunc(x + 0.5)) : static_cast<int>(std::trunc(x - 0.5));
}

QRect TPrinterMetrics::PrintableRect() const {
  return QRect(QPoint(MarginLeft, MarginTop),
               QPoint(PhysicalWidth - MarginRight - 1, PhysicalHeight - MarginBottom - 1));
}

// The same size as PrintableRect but with its origin at the printable corner; 4800 x 6400 dots for
// the letter page above.
QRect TPrinterMetrics::PaperArea() const {
  return QRect(0, 0, PhysicalWidth - MarginLeft - MarginRight, PhysicalHeight - MarginTop - MarginBottom);
}

TPrinterMetrics NoPrinterMetrics() {
  return {kLetterWidth,      kLetterHeight,    kLetterDpi,        kLetterDpi,
          kLetterSideMargin, kLetterTopMargin, kLetterSideMargin, kLetterTopMargin};
}

QPageLayout NoPrinterPageLayout() {
  const TPrinterMetrics m = NoPrinterMetrics();
  // DpiX serves the top and bottom margins too, which holds because both resolutions are
  // kLetterDpi.
  const auto inches = [&m](int dots) { return static_cast<double>(dots) / m.DpiX; };
  return QPageLayout(
      QPageSize(QPageSize::Letter), QPageLayout::Portrait,
      QMarginsF(inches(m.MarginLeft), inches(m.MarginTop), inches(m.MarginRight), inches(m.MarginBottom)),
      QPageLayout::Inch);
}

QRect PreviewPrintableRect(const TPrinterMetrics& m, QSize page) {
  if (m.PhysicalWidth <= 0 || m.PhysicalHeight <= 0) return QRect(QPoint(0, 0), page);
  const float sx = static_cast<float>(page.width()) / m.PhysicalWidth;
  const float sy = static_cast<float>(page.height()) / m.PhysicalHeight;
  // Left and top round up, right and bottom down, so the result never reaches into the margins. On
  // a 425 x 550 page the letter margins of 12.5 and 8.33 pixels become 13 and 9, and the far edges
  // 412.5 and 541.67 become 412 and 541.
  const int left = static_cast<int>(std::ceil(m.MarginLeft * sx)), top = static_cast<int>(std::ceil(m.MarginTop * sy));
  const int right = static_cast<int>(std::trunc((m.PhysicalWidth - m.MarginRight) * sx));
  const int bottom = static_cast<int>(std::trunc((m.PhysicalHeight - m.MarginBottom) * sy));
  return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

QRect FitToPrintableArea(QSize picture, const QRect& P) {
  const int W = picture.width(), H = picture.height(), pw = P.width(), ph = P.height();
  int w = pw, h = ph;
  // Compares W/H with pw/ph by cross-multiplying in 64 bits, avoiding both division and overflow.
  // A picture relatively narrower than P takes the full height, otherwise the full width: 200 x
  // 100 in 400 x 600 becomes 400 x 200, centred with 200 pixels above. A 0 x 0 picture fits
  // neither branch and gets all of P.
  if (ph != 0 && H != 0 && static_cast<long long>(W) * ph < static_cast<long long>(pw) * H) {
    w = static_cast<int>(static_cast<long long>(W) * ph / H);
    h = ph;
  } else if (W != 0) {
    w = pw;
    h = static_cast<int>(static_cast<long long>(H) * pw / W);
  }
  return QRect(P.left() + (pw - w) / 2, P.top() + (ph - h) / 2, w, h);
}

QSize KeepAspect(QSize picture, QSize frame) {
  if (picture.width() == 0 || picture.height() == 0 || frame.width() == 0 || frame.height() == 0) return frame;
  const double a = static_cast<double>(picture.width()) / picture.height();
  const double b = static_cast<double>(frame.width()) / frame.height();
  // Within two percent counts as the same shape, so whole-pixel rounding does not keep changing
  // the frame. Beyond that only the excess side shrinks: for a 200 x 100 picture, a 300 x 100
  // frame becomes 200 x 100 and a 100 x 100 frame becomes 100 x 50.
  if (a * 0.98f <= b && b <= a * 1.02f) return frame;
  if (b >= a) return QSize(picture.width() * frame.height() / picture.height(), frame.height());
  return QSize(frame.width(), picture.height() * frame.width() / picture.width());
}

int CenterHorizontally(int pageWidth, int frameWidth) { return RoundToInt(pageWidth * 0.5 - frameWidth * 0.5); }

QRect ScaleToPage(const QRect& r, QSize from, QSize to) {
  // An empty size, as when no page size was stored, leaves the rectangle as it is.
  if (from.isEmpty() || to.isEmpty() || from == to) return r;
  const double sx = static_cast<double>(to.width()) / from.width(),
               sy = static_cast<double>(to.height()) / from.height();
  // Edges are scaled rather than sizes, so frames that touch still touch afterwards. From a 400 to
  // a 600 pixel wide page, edges 10 and 110 become 15 and 165.
  const int left = RoundToInt(r.left() * sx), top = RoundToInt(r.top() * sy);
  const int right = RoundToInt((r.right() + 1) * sx), bottom = RoundToInt((r.bottom() + 1) * sy);
  return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

QRect ApplyFrameRect(const QRect& stored, const QRect& P) {
  // Stored as left, top, right, bottom with right and bottom one past the edge.
  const int sl = stored.left(), st = stored.top(), sr = stored.right() + 1, sb = stored.bottom() + 1;
  int left = 0, width = 0, height = 0;
  if (P.width() < sr - sl) {
    width = P.width();
    left = P.left();
  } else {
    width = std::max(sr - sl, kMinFrame);
  }
  if (P.height() < sb - st)
    height = P.height();
  else
    height = std::max(sb - st, kMinFrame);
  // The stored top is kept unchanged; only the horizontal position is adjusted below.
  const int top = st;
  if (P.width() >= sr - sl) {
    // With P starting at 10 and 400 wide, a frame stored from 350 to 450 is moved to 309, which
    // ends it one pixel short of P's right edge.
    if (sl >= P.width() - width)
      left = P.right() + 1 - width - 1;
    else if (sl <= 0)
      left = P.left();
    else
      left = sl;
  }
  return QRect(left, top, width, height);
}

// Stretches the frame along one axis to one pixel inside P, then draws the ends back from each
// neighbour in the way. The other axis stays as it was.
QRect MaxFrameBand(const QRect& frame, const std::vector<QRect>& others, const QRect& P, bool horizontal) {
  QRect band = frame;
  if (horizontal) {
    band.setLeft(P.left() + 1);
    band.setRight(P.right() + 1 - 1 - 1);
  } else {
    band.setTop(P.top() + 1);
    band.setBottom(P.bottom() + 1 - 1 - 1);
  }
  for (const QRect& o : others) {
    // Only a neighbour that reaches into the band counts. For a frame at 100 to 199, one covering
    // 20 to 49 moves the left edge to 55, and one starting at 300 puts the last pixel at 294. A
    // neighbour already overlapping the frame along this axis sets no limit.
    const QRect cut = o.intersected(band);
    if (cut.isEmpty()) continue;
    if (horizontal) {
      if (cut.right() + 1 <= frame.left())
        band.setLeft(cut.right() + 1 + kFrameGap);
      else if (frame.right() + 1 <= cut.left())
        band.setRight(cut.left() - kFrameGap - 1);
    } else {
      if (cut.bottom() + 1 <= frame.top())
        band.setTop(cut.bottom() + 1 + kFrameGap);
      else if (frame.bottom() + 1 <= cut.top())
        band.setBottom(cut.top() - kFrameGap - 1);
    }
  }
  return band;
}

// The result is relative to the printable corner, in dots, and rounds inward so that it never
// exceeds the frame. With P starting at 13, 400 wide, and 4800 dots of paper, a frame at 23 of
// width 100 runs from dot 120 to 1320. An empty P gives an empty rectangle.
QRect FrameOnPaper(const QRect& frame, const QRect& previewPrintable, const QRect& paperPrintable) {
  const QRect& P = previewPrintable;
  if (P.width() <= 0 || P.height() <= 0) return {};
  const double rx = static_cast<double>(paperPrintable.width()) / P.width();
  const double ry = static_cast<double>(paperPrintable.height()) / P.height();
  const int left = static_cast<int>(std::ceil((frame.left() - P.left()) * rx));
  const int top = static_cast<int>(std::ceil((frame.top() - P.top()) * ry));
  const int right = static_cast<int>(std::floor((frame.left() + frame.width() - P.left()) * rx));
  const int bottom = static_cast<int>(std::floor((frame.top() + frame.height() - P.top()) * ry));
  return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

QTransform PaperToFrame(const QRect& frame, const QRect& previewPrintable, const QRect& paperPrintable) {
  const QRect& P = previewPrintable;
  if (P.width() <= 0 || P.height() <= 0 || paperPrintable.width() <= 0 || paperPrintable.height() <= 0) return {};
  const double sx = static_cast<double>(P.width()) / paperPrintable.width();
  const double sy = static_cast<double>(P.height()) / paperPrintable.height();
  // Scales dots to pixels, then shifts to the frame's own corner, undoing FrameOnPaper up to its
  // rounding: dot 120 in that example gives 10 + 13 - 23 = 0.
  return QTransform(sx, 0, 0, sy, P.left() - frame.left(), P.top() - frame.top());
}

int PaperPenWidth(const TPrinterMetrics& m) { return std::max(1, std::max(m.DpiX, m.DpiY) / kLineWidthsPerInch); }

double ZoomInStep(double zoom) {
  const double z = zoom * 1.5;
  return z >= kMaxZoom ? kMaxZoom : z;
}

// Undoes one ZoomInStep but stops at exactly 1.0: 1.2 goes to 1.0, not 0.8.
double ZoomOutStep(double zoom) {
  const double z = zoom * 2.0 / 3.0;
  return z > 1.0 ? z : 1.0;
}

TPagePlace PlacePages(QSize view, const TPrinterMetrics& m, double zoom, bool twoPages) {
  const int h0 = std::max(view.height(), 1), w0 = std::max(view.width(), 1);
  const int pw = std::max(m.PhysicalWidth, 1), ph = std::max(m.PhysicalHeight, 1);
  // Tries the full view height first. A letter page in a 1000 x 660 view is 510 x 660; in a view
  // only 255 wide it falls back to 255 x 330.
  int w = static_cast<int>(static_cast<long long>(h0) * pw / ph), h = h0;
  if (w0 < w) {
    w = w0;
    h = static_cast<int>(static_cast<long long>(w) * ph / pw);
  }
  TPagePlace place;
  if (!twoPages) {
    const int zw = static_cast<int>(std::trunc(w * zoom)), zh = static_cast<int>(std::trunc(h * zoom));
    // The extent is never smaller than the view, which centres a small page. At zoom 1.5 the 510 x
    // 660 page becomes 765 x 990 in an extent of 1000 x 990, with its left at 117.
    place.extent = QSize(std::max(w0, zw), std::max(h0, zh));
    place.first = QRect(static_cast<int>(std::trunc((place.extent.width() - w * zoom) * 0.5)),
                        static_cast<int>(std::trunc((place.extent.height() - h * zoom) * 0.5)), zw, zh);
    return place;
  }
  // Each page as tall as the view allows, narrowed to half the view less
  // the gap where two of them would not fit side by side.
  int tw = w, th = h;
  // Zoom plays no part with two pages. In the 1000 x 660 view two pages of 510 and the gap need
  // 1030, so each becomes 495 x 640, at 0 and 505.
  if (2 * tw + kPageGap > w0) {
    tw = std::max(1, (w0 - kPageGap) / 2);
    th = static_cast<int>(static_cast<long long>(tw) * ph / pw);
  }
  place.extent = QSize(w0, h0);
  const int left = (w0 - 2 * tw - kPageGap) / 2, top = (h0 - th) / 2;
  place.first = QRect(left, top, tw, th);
  place.second = QRect(left + tw + kPageGap, top, tw, th);
  return place;
}

// Stacks the shown frames downwards, a hidden one taking no room. With P from 0 to 600 the gap is
// 6: a first logo 50 high sits at 1, a graph 300 high at 57 and the run information at 363. On
// page 2 the run information starts at P's top instead.
TStack OrganizeTops(const QRect& P, int logo1Height, int logo2Height, int graphHeight, bool runInfoOnPage1,
                    bool showLogo1, bool showLogo2, bool showGraph, bool showRunInfo) {
  TStack s;
  const int gap = RoundToInt((P.bottom() + 1 - P.top()) * 0.01);
  int y = P.top() + 1;
  if (showLogo1) {
    s.logo1 = y;
    y += logo1Height;
  }
  if (showLogo2) {
    s.logo2 = y;
    y += logo2Height;
  }
  if (showGraph) {
    y += gap;
    s.graph = y;
    y += graphHeight;
  }
  if (showRunInfo) s.runInfo = runInfoOnPage1 ? y + gap : P.top();
  return s;
}

}  // namespace talmik7::print
