// The run information as it prints: for each run its small picture of the
// run list, then its heading, title, maximum values and notes in the run's
// colour, wrapped to the frame's width. It is laid out once in the paper's
// pixels; the printout draws it there and the preview draws the very same
// lines scaled to its page, so both break the lines alike whatever the
// window's size.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPoint>
#include <QStringList>
#include <memory>
#include <vector>

class QPainter;
class QTextLayout;

namespace talmik7::print {

// What the printout shows of each run, in run order.
struct TRunTexts {
  QStringList Headings, Titles, Notes, MaxValues;
  std::vector<QColor> Colors;  // each run's line colour
  std::vector<QImage> Images;  // each run's small picture of the run list
};

// Which texts of a run the run information shows besides its heading.
struct TRunInfoShown {
  bool titles = true, maxValues = true, notes = true;
};

// A font at a paper's resolution: a size in points becomes the pixels it
// takes at `dpi`; a size in pixels stays, in the paper's pixels.
QFont PaperFont(const QFont& font, int dpi);

class TRunInfoText {
 public:
  // Laid out `width` paper pixels wide in `font` on a paper of `dpiX` by
  // `dpiY` dots per inch.
  TRunInfoText(const TRunTexts& runs, TRunInfoShown shown, const QFont& font, int dpiX, int dpiY, int width);
  ~TRunInfoText();
  TRunInfoText(const TRunInfoText&) = delete;
  TRunInfoText& operator=(const TRunInfoText&) = delete;

  // The paper pixels the run information takes from its top.
  int Height() const { return height_; }
  // Draws it with its top left corner at `at` (paper pixels of `p`).
  void Draw(QPainter& p, QPoint at) const;

 private:
  struct TRun {
    QColor colour;
    QImage icon;
    double top = 0;
    // Each paragraph of the run's texts, its lines placed below the run's top.
    std::vector<std::unique_ptr<QTextLayout>> paragraphs;
  };
  std::vector<TRun> runs_;
  int lineHeight_ = 0, textLeft_ = 0, height_ = 0;
};

}  // namespace talmik7::print
