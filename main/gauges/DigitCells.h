// A row of seven-segment digit cells in the look of a liquid-crystal
// display: the text is shown right-aligned, one character per cell, a
// decimal separator lighting the point of the cell before it. Unlit segments
// stay visible in their own colour. Digits, the minus sign, a blank and the
// letters a seven-segment cell can suggest are shown; '~' lights the top
// segment and '_' the bottom one; any other character leaves its cell blank.
// Text longer than the row shows its last characters.
#pragma once

#include <QWidget>
#include <string>
#include <vector>

#include "gauges/GaugeLimits.h"
#include "vcl/Colors.h"
#include "vcl/PropertyTable.h"

namespace talmik7 {

enum TOuterBevel { bkLowered = 0, bkRaised = 1, bkNone = 2 };

class TDigitCells : public QWidget {
  Q_OBJECT

 public:
  // One cell: segment bits (0 = a, the top, .. 6 = g, the middle) and its point.
  struct Cell {
    unsigned char Segments = 0;
    bool Point = false;
    bool operator==(const Cell&) const = default;
  };

  // A cell is a pixel wide at least: no more cells than the largest gauge
  // is wide.
  static constexpr int kMaxCells = kMaxGaugePixels;

  explicit TDigitCells(QWidget* owner = nullptr);

  // The number of cells, 1 to kMaxCells.
  int SignNumber() const { return cells_; }
  void SetSignNumber(int n);
  const std::string& Indicatorstring() const { return text_; }
  void SetIndicatorstring(const std::string& s);
  TColor NumberForeColor() const { return fore_; }
  void SetNumberForeColor(TColor c);
  TColor NumberBackColor() const { return back_; }
  void SetNumberBackColor(TColor c);
  TColor BackColor() const { return bkgnd_; }
  void SetBackColor(TColor c);
  TOuterBevel OuterBevel() const { return bevel_; }
  void SetOuterBevel(TOuterBevel b);

  // The segments of one character; 0 for a character no cell can show.
  static unsigned char SegmentsOf(char c);
  // The cells a text fills, left to right, before fitting to the row.
  static std::vector<Cell> CellsOf(const std::string& text);
  // What each of the SignNumber cells shows.
  std::vector<Cell> ShownCells() const;
  // The rectangle of cell i in the control.
  QRect CellRect(int i) const;
  int RepaintRequests() const { return repaints_; }

  static const TPropTable<TDigitCells>& Properties();

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  void Changed();

  int cells_ = 5;
  std::string text_;
  TColor fore_ = clLime, back_ = 0x323738, bkgnd_ = clBlack;
  TOuterBevel bevel_ = bkLowered;
  int repaints_ = 0;
};

}  // namespace talmik7
