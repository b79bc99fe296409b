// Pen styles and pen modes as stored numbers, and their Qt equivalents.
//
// Styles: 0 solid, 1 dash, 2 dot, 3 dash-dot, 4 dash-dot-dot, 5 clear,
// 6 inside frame. Modes, in the class library's order: 0 black, 1 white,
// 2 no-op, 3 not, 4 copy, 5 not-copy, 6 merge-pen-not, 7 mask-pen-not,
// 8 merge-not-pen, 9 mask-not-pen, 10 merge, 11 not-merge, 12 mask,
// 13 not-mask, 14 xor, 15 not-xor. The raster modes work only when painting
// into a QImage.
#pragma once

#include <QPainter>
#include <QPen>

#include "Colors.h"

enum TPenStyle : int { psSolid = 0, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
enum TPenMode : int {
  pmBlack = 0,
  pmWhite,
  pmNop,
  pmNot,
  pmCopy,
  pmNotCopy,
  pmMergePenNot,
  pmMaskPenNot,
  pmMergeNotPen,
  pmMaskNotPen,
  pmMerge,
  pmNotMerge,
  pmMask,
  pmNotMask,
  pmXor,
  pmNotXor
};

// An unknown style draws solid.
Qt::PenStyle ToQtPenStyle(int vclPenStyle);
// The stored number of a Qt style; custom dashes count as solid.
int FromQtPenStyle(Qt::PenStyle style);
// An unknown mode copies.
QPainter::CompositionMode ToQtPenMode(int vclPenMode);

// A cosmetic pen of that colour, width and style, with square caps and miter
// joins like the window system's pens. Width 0 draws one pixel wide.
QPen MakeQPen(TColor color, int width, int vclPenStyle);
