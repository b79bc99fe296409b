// The make-run screen's two owner-drawn status bars: the message bar (what
// the run loop is doing, on a colour that says how things stand) and the
// timer bar (the run's minutes and seconds beside a stopwatch picture).
#pragma once

#include <QFont>
#include <QPixmap>
#include <QRect>
#include <QString>

#include "vcl/Colors.h"

class QPainter;

namespace talmik7::makerun {

inline constexpr int kMessageBarFontHeight = 40;
inline constexpr int kTimerBarFontHeight = 30;
// What a size grip takes from the last panel of a bar.
inline constexpr int kSizeGripWidth = 20;

// How a bar shows a text in the rectangle a panel gives it: at the bar's
// font when it fits on one line (with a few pixels to spare); else at the
// largest smaller size at which it fits, on one line or word-wrapped over
// several, whichever is larger; a text that does not fit even at 12 pixels
// ends in an ellipsis.
struct TRunBarText {
  QFont font;
  QString shown;
  bool wrapped;
};
TRunBarText FitRunBarText(const QRect& textRect, bool timerBar, const QString& text);

// Registers the make-run screen's icons (once).
void InitMakeRunResources();

// The timer bar's picture (23 x 23).
QPixmap TimerPicture();

// Draws one panel of either bar: fills the rectangle with the back colour,
// on the timer bar puts the picture at its top-left corner and starts the
// text after it, and draws the text on one line, vertically centred, after
// the panel's horizontal alignment (a right-aligned text one pixel further
// left). A text too long for the panel at the bar's font is fitted to it
// (FitRunBarText). The last panel of a bar with a size grip leaves the
// grip's width.
void DrawRunBarPanel(QPainter& painter, QRect rect, bool timerBar, Qt::Alignment alignment, bool lastPanelWithGrip,
                     const QString& text, TColor textColor, TColor backColor);

}  // namespace talmik7::makerun
