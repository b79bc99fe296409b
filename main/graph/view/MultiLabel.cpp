/*
 * Keeps a column of name and value labels on a draggable panel whose place is held as percentages
 * of an area. SetNumLabels makes the rows; after a text or font change FitLabel must run on the
 * label before CheckLabels, which only reads label sizes to place the rows and size the box.
 * SetRect turns the percentages into a position, and AfterDrag turns a dragged position back into
 * percentages.
 */
#include "graph/view/MultiLabel.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace talmik7 {

TMultiLabel::TMultiLabel(QWidget* owner) : TPanelButton(owner) {
  FArea = QRect(0, 0, static_cast<int>(FXPercent), static_cast<int>(FYPercent));
}

TMultiLabel::~TMultiLabel() = default;  // the row labels are child widgets

void TMultiLabel::SetNumLabels(int n) {
  n = std::max(n, 0);
  while (static_cast<int>(FRows.size()) > n) {
    delete FRows.back().Name;
    delete FRows.back().Value;
    FRows.pop_back();
    FIcons.pop_back();
  }
  while (static_cast<int>(FRows.size()) < n) {
    TLabelRow row;
    // The labels let mouse events through, so a press on the text still reaches the box and can
    // drag it.
    for (QLabel** l : {&row.Name, &row.Value}) {
      *l = new QLabel(this);
      (*l)->setTextFormat(Qt::PlainText);
      (*l)->setMargin(0);
      (*l)->setIndent(0);
      (*l)->setAttribute(Qt::WA_TransparentForMouseEvents);
      (*l)->setAutoFillBackground(false);
      (*l)->show();
      FitLabel(*l);
    }
    FRows.push_back(row);
    FIcons.emplace_back();
  }
  FCount = n;
}

// An empty label keeps its font's height, so a row without text still takes up a line.
void TMultiLabel::FitLabel(QLabel* label) {
  const QFontMetrics fm(label->font());
  label->resize(label->text().isEmpty() ? 0 : fm.horizontalAdvance(label->text()), fm.height());
}

void TMultiLabel::CheckLabels() {
  int h = 2, w = 0;
  for (int i = 0; i < FCount; ++i) {
    const TLabelRow& row = FRows[static_cast<std::size_t>(i)];
    const QImage& icon = FIcons[static_cast<std::size_t>(i)];
    const int rowH = std::max(row.Name->height(), row.Value->height());
    row.Name->move(icon.isNull() ? 2 : icon.width() + 4, h);
    row.Value->move(row.Name->x() + row.Name->width(), h);
    // Two rows 13 high take h from 2 to 17 to 32, and the final pixel makes the box 33 high.
    if (rowH > 0) h += rowH + 2;
    const int rowW = icon.isNull() ? row.Name->width() + row.Value->width() + 4
                                   : icon.width() + row.Name->width() + row.Value->width() + 6;
    w = std::max(w, rowW);
  }
  if (FCount > 0) h += 1;
  resize(w, h);
  update();
}

void TMultiLabel::SetRect(int l, int t, int r, int b) {
  // QRect's corner is inclusive, hence the -1; FArea.width() is then r - l again, as AfterDrag
  // needs.
  FArea = QRect(QPoint(l, t), QPoint(r - 1, b - 1));
  // With l = 100, r = 510 and 5 percent this gives 120.5, cut to 120.
  const int x = static_cast<int>(std::trunc(0.01L * FXPercent * (r - l) + l));
  const int y = static_cast<int>(std::trunc(0.01L * FYPercent * (b - t) + t));
  if (x != this->x() || y != this->y()) setGeometry(x, y, width(), height());
}

// Only repaints; the name label makes room for a new icon at the next CheckLabels.
void TMultiLabel::SetIconImage(const QImage* image, int index) {
  if (index < 0 || index >= FCount) return;
  FIcons[static_cast<std::size_t>(index)] = image ? image->copy() : QImage();
  update();
}

// The pointer goes into FIcons, so a later SetNumLabels can invalidate it.
const QImage* TMultiLabel::GetIconImage(int index) const {
  if (index < 0 || index >= FCount || FIcons[static_cast<std::size_t>(index)].isNull()) return nullptr;
  return &FIcons[static_cast<std::size_t>(index)];
}

QLabel* TMultiLabel::NameLabel(int i) const {
  return i >= 0 && i < FCount ? FRows[static_cast<std::size_t>(i)].Name : nullptr;
}
QLabel* TMultiLabel::ValueLabel(int i) const {
  return i >= 0 && i < FCount ? FRows[static_cast<std::size_t>(i)].Value : nullptr;
}

void TMultiLabel::AfterDrag() {
  // SetRect(0, 0, 0, 0) leaves such an area; the parent's whole rectangle then stands in.
  if (FArea.isNull() && FArea.topLeft() == QPoint(0, 0)) {
    if (parentWidget()) FArea = parentWidget()->rect();
  }
  const double w = FArea.width(), h = FArea.height();
  if (w > 0) FXPercent = static_cast<float>((x() - FArea.left()) * 100.0 / w);
  if (h > 0) FYPercent = static_cast<float>((y() - FArea.top()) * 100.0 / h);
}

void TMultiLabel::mouseReleaseEvent(QMouseEvent* e) {
  const bool drag = Style == pbsDrag && e->button() == Qt::LeftButton;
  // The base class ends the drag and calls OnEndDrag here, before AfterDrag updates the
  // percentages.
  TPanelButton::mouseReleaseEvent(e);
  if (drag) AfterDrag();
}

void TMultiLabel::paintEvent(QPaintEvent* e) {
  if (!isVisible()) return;
  TPanelButton::paintEvent(e);
  QPainter p(this);
  for (int i = 0; i < FCount; ++i)
    if (!FIcons[static_cast<std::size_t>(i)].isNull())
      p.drawImage(2, FRows[static_cast<std::size_t>(i)].Name->y(), FIcons[static_cast<std::size_t>(i)]);
}

void TMultiLabel::PaintTo(QPainter& p, int x, int y) {
  if (!isVisible()) return;
  render(&p, QPoint(x, y), QRegion(), QWidget::DrawChildren);
}

}  // namespace talmik7
