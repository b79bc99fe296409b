#include "gauges/QKBarScale.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace talmik7 {

namespace {

// Far beyond any picture, well inside int.
constexpr double kPixelLimit = 1e8;

// Steps of more major ticks than this are not a scale but a range far too
// narrow for its magnitude: drawn as an empty scale.
constexpr double kMaxSteps = 1000;

constexpr std::array<double, 3> kMantissa = {1, 2, 5};
constexpr std::array<int, 3> kMinorTicks = {4, 3, 4};

// The lowest and highest powers of ten the search may reach; beyond them the
// step is no longer a finite, non-zero double.
constexpr int kMinExp = -320, kMaxExp = 305;

struct Candidate {
  int m = 1, e = 0;  // kMantissa[m] x 10^e
  double Value() const { return kMantissa[static_cast<std::size_t>(m)] * std::pow(10.0, e); }
  Candidate Up() const { return m == 2 ? Candidate{0, e + 1} : Candidate{m + 1, e}; }
  Candidate Down() const { return m == 0 ? Candidate{2, e - 1} : Candidate{m - 1, e}; }
};

// A quotient within rounding noise of a whole number is that number, so that
// 1.1 / 0.1 counts as 11 steps, not 11.000000000000002.
double Whole(double q) {
  const double r = std::round(q);
  return std::fabs(q - r) < 1e-9 * std::max(1.0, std::fabs(r)) ? r : q;
}

}  // namespace

int BarTrunc(double x) {
  if (!(x == x)) return 0;  // NaN
  return static_cast<int>(std::trunc(std::clamp(x, -kPixelLimit, kPixelLimit)));
}

TBarScale Scale_Bar(double maximum, double minimum) {
  const double d = maximum - minimum;
  auto dist = [d](const Candidate& c) { return std::fabs(d / c.Value() - 5); };
  Candidate step{1, 0};  // 2
  if (dist({2, 0}) < dist({1, 0})) {
    step = {2, 0};
    while (step.e < kMaxExp && dist(step.Up()) < dist(step)) step = step.Up();
  } else if (dist({0, 0}) < dist({1, 0})) {
    step = {0, 0};
    while (step.e > kMinExp && dist(step.Down()) < dist(step)) step = step.Down();
  }
  TBarScale s;
  s.Step = step.Value();
  s.MinorTicks = kMinorTicks[static_cast<std::size_t>(step.m)];
  const double nTop = std::ceil(Whole(maximum / s.Step));
  const double nBottom = -std::floor(Whole(minimum / s.Step));
  const double n = nTop + nBottom;
  if (std::isfinite(n) && n >= 0 && n <= kMaxSteps) {
    s.N = static_cast<int>(n);
    s.ScaleMax = nTop * s.Step;
    s.ScaleMin = -nBottom * s.Step;
  } else {
    s.N = 0;
    s.ScaleMin = s.ScaleMax = std::isfinite(minimum) ? minimum : 0;
  }
  return s;
}

const char* BarReadoutFormat(double maximum, double minimum) {
  if (maximum >= 100 || minimum <= -100) return "#0";
  if (maximum > 1 || minimum < -1) return "#0.0";
  return ".000";
}

void FillBarRect(QPainter& p, int left, int top, int right, int bottom, TColor c) {
  if (right <= left || bottom <= top) return;
  p.fillRect(QRect(left, top, right - left, bottom - top), ToQColor(c));
}

void FrameBarRect(QPainter& p, int left, int top, int right, int bottom, TColor c) {
  if (right <= left || bottom <= top) return;
  const QColor q = ToQColor(c);
  p.fillRect(QRect(left, top, right - left, 1), q);
  p.fillRect(QRect(left, bottom - 1, right - left, 1), q);
  p.fillRect(QRect(left, top, 1, bottom - top), q);
  p.fillRect(QRect(right - 1, top, 1, bottom - top), q);
}

TBarRect DrawBarRings(QPainter& p, int w, int h, const TBarRings& g) {
  TBarRect r{0, 0, w, h};
  const TColor alarm = g.ShowAlarm ? g.AlarmOn : g.AlarmOff;
  FillBarRect(p, r.left, r.top, r.right, r.bottom, alarm);
  r.Inset(BarTrunc(std::min(h * g.SizeAlarm / 2, w * g.SizeAlarm / 2)));
  // The alarm colour covers both rings.
  const TColor select = g.ShowAlarm ? g.AlarmOn : g.ShowSelect ? g.SelectOn : g.SelectOff;
  FillBarRect(p, r.left, r.top, r.right, r.bottom, select);
  r.Inset(BarTrunc(std::min(h * g.SizeSelect / 2, w * g.SizeSelect / 2)));
  FillBarRect(p, r.left, r.top, r.right, r.bottom, g.Border);
  r.Inset(std::max(1, BarTrunc((w * 0.01 + h * 0.01) * 0.25)));
  FillBarRect(p, r.left, r.top, r.right, r.bottom, g.Inside);
  return r;
}

void TextOutOpaque(QPainter& p, int x, int y, const QString& s, const QFont& f, TColor fg, TColor bg) {
  if (s.isEmpty()) return;
  const QFontMetrics fm(f);
  const QRect box(x, y, fm.horizontalAdvance(s), fm.height());
  p.fillRect(box, ToQColor(bg));
  p.setFont(f);
  p.setPen(ToQColor(fg));
  p.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, s);
}

void SplitTitles(const QString& text, QStringList& lines, int width, const QFontMetrics& fm) {
  if (width <= 0 || fm.horizontalAdvance(text) <= width) {
    lines.append(text);
    return;
  }
  const int first = text.indexOf(QLatin1Char(' '));
  if (first >= 0) {
    int at = first;
    for (int next = text.indexOf(QLatin1Char(' '), at + 1); next >= 0 && fm.horizontalAdvance(text.left(next)) < width;
         next = text.indexOf(QLatin1Char(' '), at + 1))
      at = next;
    SplitTitles(text.left(at), lines, width, fm);
    SplitTitles(text.mid(at + 1, 999), lines, width, fm);
    return;
  }
  // No space: equal pieces by characters (code points, so that no character
  // is cut in half), at most one piece per character.
  const QList<uint> chars = text.toUcs4();
  const qsizetype len = chars.size();
  if (len <= 1) {
    lines.append(text);
    return;
  }
  const qsizetype n = std::min<qsizetype>(
      len, static_cast<qsizetype>(std::ceil(static_cast<double>(fm.horizontalAdvance(text)) / width)));
  const qsizetype piece = (len + n - 1) / n;
  for (qsizetype i = 0; i < n; ++i) {
    const qsizetype from = std::min(len, i * piece);
    const qsizetype count = std::min(piece, len - from);
    const QList<uint> part = chars.mid(from, count);
    SplitTitles(QString::fromUcs4(reinterpret_cast<const char32_t*>(part.constData()), part.size()), lines, width, fm);
  }
}

TBarFont TBarFont::Make(const char* name, int pixels, TColor color) {
  TBarFont f;
  f.Font = MakeFontPx(QString::fromUtf8(name), pixels);
  f.Name = name;
  f.Color = color;
  return f;
}

void TBarFont::Assign(const QFont& f, TColor color) {
  const int px = f.pixelSize() > 0 ? f.pixelSize() : std::max(1, BarTrunc(f.pointSizeF() * 96.0 / 72.0 + 0.5));
  Font = f;
  Font.setPixelSize(px);
  // A face that maps to the same family keeps its template name.
  if (MapFontFamily(QString::fromStdString(Name)) != f.family()) Name = f.family().toStdString();
  Color = color;
}

int TBarFont::PixelHeight() const {
  if (Font.pixelSize() > 0) return Font.pixelSize();
  return std::max(1, BarTrunc(Font.pointSizeF() * 96.0 / 72.0 + 0.5));
}

void TBarFont::SetPixelHeight(int px) { Font.setPixelSize(std::max(1, px)); }

void TBarFont::Rescale(double minSide) { SetPixelHeight(BarTrunc(minSide * Ratio + 0.5)); }

}  // namespace talmik7
