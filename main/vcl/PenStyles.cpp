/*
 * Translates stored pen numbers to Qt's values through plain switches, and builds complete pens
 * from a colour, a width and a stored style. The style mapping does not round-trip fully:
 * psInsideFrame becomes a solid line and comes back as psSolid. Pen modes are translated in one
 * direction and are not part of the pen, so a caller sets them on the painter separately.
 */
#include "PenStyles.h"

Qt::PenStyle ToQtPenStyle(int vclPenStyle) {
  switch (vclPenStyle) {
    case psDash:
      return Qt::DashLine;
    case psDot:
      return Qt::DotLine;
    case psDashDot:
      return Qt::DashDotLine;
    case psDashDotDot:
      return Qt::DashDotDotLine;
    case psClear:
      return Qt::NoPen;
    default:
      return Qt::SolidLine;
  }
}

int FromQtPenStyle(Qt::PenStyle style) {
  switch (style) {
    case Qt::DashLine:
      return psDash;
    case Qt::DotLine:
      return psDot;
    case Qt::DashDotLine:
      return psDashDot;
    case Qt::DashDotDotLine:
      return psDashDotDot;
    case Qt::NoPen:
      return psClear;
    default:
      return psSolid;
  }
}

// Source is the pen and destination the pixel already there. pmMergePenNot, for instance, is
// source OR NOT destination: 0x0F over 0x33 gives 0x0F | 0xCC = 0xCF. pmCopy has no case of its
// own and takes the default, which for an opaque colour replaces the pixel.
QPainter::CompositionMode ToQtPenMode(int vclPenMode) {
  switch (vclPenMode) {
    case pmBlack:
      return QPainter::RasterOp_ClearDestination;
    case pmWhite:
      return QPainter::RasterOp_SetDestination;
    case pmNop:
      return QPainter::CompositionMode_Destination;
    case pmNot:
      return QPainter::RasterOp_NotDestination;
    case pmNotCopy:
      return QPainter::RasterOp_NotSource;
    case pmMergePenNot:
      return QPainter::RasterOp_SourceOrNotDestination;
    case pmMaskPenNot:
      return QPainter::RasterOp_SourceAndNotDestination;
    case pmMergeNotPen:
      return QPainter::RasterOp_NotSourceOrDestination;
    case pmMaskNotPen:
      return QPainter::RasterOp_NotSourceAndDestination;
    case pmMerge:
      return QPainter::RasterOp_SourceOrDestination;
    case pmNotMerge:
      return QPainter::RasterOp_NotSourceAndNotDestination;
    case pmMask:
      return QPainter::RasterOp_SourceAndDestination;
    case pmNotMask:
      return QPainter::RasterOp_NotSourceOrNotDestination;
    case pmXor:
      return QPainter::RasterOp_SourceXorDestination;
    case pmNotXor:
      return QPainter::RasterOp_NotSourceXorDestination;
    default:
      return QPainter::CompositionMode_SourceOver;
  }
}

QPen MakeQPen(TColor color, int width, int vclPenStyle) {
  QPen pen(ToQColor(color));
  pen.setWidth(width < 0 ? 0 : width);
  pen.setStyle(ToQtPenStyle(vclPenStyle));
  pen.setCapStyle(Qt::SquareCap);
  pen.setJoinStyle(Qt::MiterJoin);
  // A cosmetic pen keeps its width in device pixels whatever scaling the painter applies.
  pen.setCosmetic(true);
  return pen;
}
