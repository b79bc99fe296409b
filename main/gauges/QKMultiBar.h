// The multi-bar gauge: up to 20 live values as bars on one shared 1-2-5
// scale, vertical columns (readout and title under each) or horizontal
// strips (title and readout at the left), with a primary title, a dotted
// grid, outlines of the colour bands and a set-point marker at the end of the
// grid. Between BeginUpdate and EndUpdate changes are stored without drawing,
// so that a refresh of every bar draws once.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "gauges/BarGauge.h"

namespace talmik7 {

class TQKMultiBar : public TBarGauge {
  Q_OBJECT

 public:
  static constexpr int kKindVertical = 15;
  static constexpr int kKindHorizontal = 14;
  static constexpr int kMaxBars = 20;

  explicit TQKMultiBar(QWidget* owner = nullptr);
  ~TQKMultiBar() override;

  // Published, in declaration order; the rest are shared with the bar.
  double GetCurValue(int i) const;
  void SetCurValue(int i, double v);
  double SizeMarker() const { return sizeMarker_; }
  void SetSizeMrk(double x) { Store(sizeMarker_, x); }
  // A band edge below an earlier one switches the later bands off (to the
  // scale's minimum) instead of letting bands overlap.
  void SetRng1(double x);
  void SetRng2(double x);
  void SetRng3(double x);
  int NumBars() const { return numBars_; }
  void SetNumBars(int n) { Store(numBars_, std::min(n, kMaxBars)); }
  const std::string& TitlePrimary() const { return titlePrimary_; }
  void SetTitle1(const std::string& s) { Store(titlePrimary_, s); }
  const std::vector<std::string>& TitleSecondary() const { return titleSecondary_; }
  void SetTitle2(const std::vector<std::string>& lines) { Store(titleSecondary_, lines); }
  bool ShowRangeOutlines() const { return showOutlines_; }
  void SetShwRngLines(bool b) { Store(showOutlines_, b); }
  // DigitalDisplay is the template readout: its colours and height go to
  // every bar's readout.
  const DigitalDisp& BarDisplay(int i) const { return displays_[static_cast<std::size_t>(i)]; }

  void BeginUpdate() { updating_ = true; }
  void EndUpdate();
  void Loaded();

  // The bars' extents as last drawn (along the bar: to the scale's far end).
  const std::vector<QRect>& BarRects() const { return barRects_; }

  static const TPropTable<TQKMultiBar>& Properties();

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override;
  bool CanDraw() const override { return !updating_ && !loading_; }
  void DrawInside(QPainter& p, TBarRect r) override;

 private:
  void SetRanges(std::array<double, 3> r);
  void TemplateChanged();

  int SecondaryTitleCount() const;
  void DrawVertical(QPainter& p, const TBarRect& r);
  void DrawHorizontal(QPainter& p, const TBarRect& r);
  void DrawOutlines(QPainter& p, int across1, int across2);

  std::array<double, kMaxBars> values_{};
  double sizeMarker_ = 0.1;
  int numBars_ = 1;
  std::string titlePrimary_;
  std::vector<std::string> titleSecondary_;
  bool showOutlines_ = true;
  std::array<DigitalDisp, kMaxBars> displays_;
  std::array<TBarHistory, kMaxBars> history_{};
  std::vector<QRect> barRects_;
  bool updating_ = false;
};

}  // namespace talmik7
