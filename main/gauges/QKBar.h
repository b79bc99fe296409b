// The single bar gauge: one live value as a coloured column (vertical) or
// strip (horizontal) over a 1-2-5 scale, with four colour bands, needle
// lines, a set-point marker, a seven-segment readout, two titles and the
// alarm and select rings. Every change redraws the whole picture into an
// off-screen image, which paintEvent copies; a left-button release leaves
// the value under the pointer, snapped to a minor tick, in LastClickTic.
#pragma once

#include <string>

#include "gauges/BarGauge.h"

namespace talmik7 {

class TQKBar : public TBarGauge {
  Q_OBJECT

 public:
  static constexpr int kKindVertical = 13;
  static constexpr int kKindHorizontal = 12;

  explicit TQKBar(QWidget* owner = nullptr);
  ~TQKBar() override;

  // Published, in declaration order; the rest are shared with the multi-bar.
  double DisplayValue() const { return value_; }
  void SetValue(double v);
  void SetRng1(double x) { Store(range_[0], x); }
  void SetRng2(double x) { Store(range_[1], x); }
  void SetRng3(double x) { Store(range_[2], x); }
  const std::string& Title1() const { return title1_; }
  void SetTitle1(const std::string& s) { Store(title1_, s); }
  const std::string& Title2() const { return title2_; }
  void SetTitle2(const std::string& s) { Store(title2_, s); }

  // Public state of the main window's set point.
  double LastClickTic = 0;

  void Loaded();
  void Redraw7Seg();

  double LabelFontRatio() const { return labelFont_.Ratio; }
  double TitleFontRatio() const { return titleFont_.Ratio; }
  // The lines Title1 was wrapped into at the last vertical drawing.
  const QStringList& Title1Lines() const { return title1Lines_; }
  // Takes a left-button release at a point of the control, as the window
  // system would deliver it.
  void ClickAt(QPoint p);
  // The scale's value under a point of the control, snapped to a minor tick
  // and held within the range: what a left click there records.
  double ScaleTicAt(QPoint p) const;

  static const TPropTable<TQKBar>& Properties();

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override;
  void DrawInside(QPainter& p, TBarRect r) override;

 private:
  void LeftButtonUp(QPoint p);

  void DrawVertical(QPainter& p, TBarRect r);
  void DrawHorizontal(QPainter& p, TBarRect r);
  void DrawVScale(QPainter& p, const TBarRect& r);

  double value_ = 0;
  std::string title1_, title2_;
  TBarHistory history_;
  QStringList title1Lines_;
};

}  // namespace talmik7
