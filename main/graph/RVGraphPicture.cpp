// The graph control drawn onto other devices: any painter (printer, PDF,
// image, picture) and the SVG picture used where a metafile was.
//
// The picture is the screen's own drawing, axis buttons and label boxes
// included, placed 1:1 in the control's coordinates and scaled as a whole to
// the target, so the buttons and boxes stay in register with the plot.
#include <QBuffer>
#include <QPainter>
#include <QSvgGenerator>

#include "graph/GraphPage.h"
#include "graph/RVGraph.h"

namespace talmik7 {

bool TRVGraph::DrawGraphTo(QPainter& p, const QRect& dest) {
  // A graph never drawn has nothing to give.
  if (DrawWidth <= 0 || DrawHeight <= 0 || ScreenImage.size() != size() || dest.isEmpty() || width() <= 0 ||
      height() <= 0) {
    return false;
  }
  p.save();
  p.setRenderHint(QPainter::SmoothPixmapTransform, true);
  p.setClipRect(dest);
  p.translate(dest.topLeft());
  p.scale(static_cast<double>(dest.width()) / width(), static_cast<double>(dest.height()) / height());
  render(&p, QPoint(), QRegion(rect()), QWidget::DrawChildren);
  p.restore();
  return true;
}

bool TRVGraph::DrawGraphTo3(QPainter& p, const QRect& dest, int penWidth) {
  return TGraphPage(*this, *Data).Draw(p, dest, penWidth);
}

QByteArray TRVGraph::Metafile() {
  QByteArray svg;
  QBuffer out(&svg);
  out.open(QIODevice::WriteOnly);
  QSvgGenerator gen;
  gen.setOutputDevice(&out);
  // No size in millimetres: every renderer then takes the view box, in pixels, as the picture's size.
  gen.setViewBox(rect());
  gen.setResolution(logicalDpiX());
  gen.setTitle(MainTitle);
  {
    QPainter p(&gen);
    p.fillRect(rect(), Qt::white);
    DrawGraphTo(p, rect());
  }
  out.close();
  return svg;
}

}  // namespace talmik7
