// The graph control drawn onto other devices: any painter (printer, PDF,
// image, picture) and the SVG picture used where a metafile was.
//
// The picture is the screen's own drawing, axis buttons and label boxes
// included, placed 1:1 in the control's coordinates and scaled as a whole to
// the target, so the buttons and boxes stay in register with the plot.
#include <QBuffer>
#include <QLabel>
#include <QPainter>
#include <QSvgGenerator>

#include "graph/drawing/GraphPage.h"
#include "graph/view/MultiLabel.h"
#include "graph/view/PanelButton.h"
#include "graph/view/RVGraph.h"

namespace talmik7 {

namespace {

// A graph never drawn and never given room (its window not shown yet: a
// layout may have left it a few pixels, or none) is laid out for the page as
// a graph of this size, in pixels: 4:3, the aspect the preview gives a graph
// picture without a size. Below kLeastRoom pixels a side, the titles and axes
// would leave the curves no room.
constexpr QSize kUnplacedSize(640, 480);
constexpr int kLeastRoom = 100;

}  // namespace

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
  const TGraphPageView view = PageView();
  TGraphPage page(view, *Data);
  const bool drawn = page.Draw(p, dest, penWidth);
  if (page.TooDense()) SetAutoScale(true);
  return drawn;
}

TGraphPageView TRVGraph::PageView() const {
  TGraphPageView v;
  v.look = View();
  v.scale = scale_;
  v.laidOut = drawCount_ > 0;
  const bool placed = width() >= kLeastRoom && height() >= kLeastRoom;
  v.size = v.laidOut ? QSizeF(DrawWidth, DrawHeight) : QSizeF(placed ? size() : kUnplacedSize);
  v.hasAxes = AxisButtons[0] != nullptr;
  v.tickLength = TickLength;
  for (int a = 0; a < kAxes; ++a) {
    const TPanelButton* b = AxisButtons[static_cast<std::size_t>(a)];
    v.axisEntries[static_cast<std::size_t>(a)] = b ? b->Tag() : -1;
  }
  // A graph that never drew has not captioned its X button yet.
  if (AxisButtons[0]) v.xCaption = v.laidOut ? AxisButtons[0]->Caption() : AxisButtonCaption(0, false, 0);
  // The boxes the graph shows (or would show, while it is hidden).
  for (const TMultiLabel* box : MultiLabels) {
    if (!box || !box->isVisibleTo(this) || box->FCount <= 0) continue;
    TGraphPageBox b;
    b.graph = box->FGraphIndex;
    b.xPercent = box->FXPercent;
    b.yPercent = box->FYPercent;
    b.font = box->font();
    for (int j = 0; j < box->FCount; ++j) {
      TGraphPageBox::TRow row;
      const QLabel* name = box->NameLabel(j);
      const QLabel* value = box->ValueLabel(j);
      row.text = name ? name->text() : QString();
      if (value && !value->text().isEmpty()) row.text += " " + value->text();
      row.colour = name ? name->palette().color(QPalette::WindowText) : QColor(Qt::black);
      if (const QImage* icon = box->GetIconImage(j)) row.icon = *icon;
      b.rows.push_back(std::move(row));
    }
    v.labelBoxes.push_back(std::move(b));
  }
  v.cursor = cursor_;
  v.cursorLook = TCursorLook{CursorFont.Font, CursorFont.Color, CursorPen, crsrTypes, crsrTitles, {}};
  for (const auto& [channel, shift] : channelViews_)
    v.lineShifts.emplace(channel, QPointF(shift.XOffset, shift.YOffset));
  v.afrBaseline = AFRBaseline;
  v.runIcons = RunImages;
  return v;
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
