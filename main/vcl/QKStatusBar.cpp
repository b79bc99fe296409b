/*
 * Draws a row of framed status panels with an optional size grip in the corner. Panels lie left to
 * right, and each stored width includes the gap after the panel, so positions, the size hint and
 * the stretched panel all come from summing those widths. A new text or font refits the widths,
 * and painting first recomputes the stretched panel, then draws each frame and its content.
 * Callbacks can take over the drawing of owner-drawn panels and take part in showing the hint.
 */
#include "QKStatusBar.h"

#include <QHelpEvent>
#include <QPainter>
#include <QSizeGrip>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QToolTip>

namespace talmik7::shell {

namespace {
constexpr int kPanelGap = 2;    // between neighbouring panels
constexpr int kTextMargin = 3;  // the text from each side of its frame, px
constexpr int kFrameWidth = 1;  // the sunken frame's line, px
}  // namespace

TQKStatusBar::TQKStatusBar(QWidget* owner) : QWidget(owner) {
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  grip_ = new QSizeGrip(this);
  PlaceGrip();
}

TStatusPanel& TQKStatusBar::AddPanel(int width, bool ownerDraw) {
  panels_.push_back(TStatusPanel{width, QString(), Qt::AlignLeft, ownerDraw, width});
  update();
  return panels_.back();
}

void TQKStatusBar::SetPanelText(int index, const QString& text) {
  if (index < 0 || index >= static_cast<int>(panels_.size())) return;
  panels_[index].Text = text;
  FitPanel(index);
  update();
}

// Owner-drawn and stretched panels keep their width, as their text does not decide it. The index
// is not checked here; callers must pass a valid one.
void TQKStatusBar::FitPanel(int index) {
  TStatusPanel& p = panels_[static_cast<std::size_t>(index)];
  if (p.OwnerDraw || index == rightAlignIndex_) return;
  const bool grip = sizeGrip_ && index == static_cast<int>(panels_.size()) - 1;
  // A 50 px text needs 50 + 2 * (3 + 1) + 2 = 60 px, and the last panel also leaves room for a
  // visible grip. A shorter text lets the panel shrink again, but not below MinWidth.
  const int need = fontMetrics().horizontalAdvance(p.Text) + 2 * (kTextMargin + kFrameWidth) + kPanelGap +
                   (grip ? kSizeGripWidth : 0);
  const int width = std::max(p.MinWidth, need);
  if (width == p.Width) return;
  p.Width = width;
  // The size hint sums the panel widths, so the layout must be told.
  updateGeometry();
}

void TQKStatusBar::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  // Another font (a language of its own face): the panels follow their texts.
  if (e->type() == QEvent::FontChange) {
    for (int i = 0; i < static_cast<int>(panels_.size()); ++i) FitPanel(i);
    update();
  }
}

void TQKStatusBar::SetRightAlignIndex(int index) {
  if (index == rightAlignIndex_) return;
  rightAlignIndex_ = index;
  SetPanelAlignment(width());
  update();
}

// The chosen panel gets what the others leave: in a 400 px bar with others of 60 and 80 it becomes
// 260. The result may be negative in a narrow bar; the panels after it then still end at the right
// edge, and PanelRect clamps its own width to zero. An index out of range stretches nothing.
void TQKStatusBar::SetPanelAlignment(int width) {
  if (rightAlignIndex_ < 0 || rightAlignIndex_ >= static_cast<int>(panels_.size())) return;
  int others = 0;
  for (int i = 0; i < static_cast<int>(panels_.size()); ++i) {
    if (i != rightAlignIndex_) others += panels_[i].Width;
  }
  panels_[rightAlignIndex_].Width = width - others;
}

// With widths 60 and 80, panel 1 starts at x 60 and is 78 wide, its last 2 px being the gap. The
// same gap is kept above the panels.
QRect TQKStatusBar::PanelRect(int index) const {
  if (index < 0 || index >= static_cast<int>(panels_.size())) return {};
  int x = 0;
  for (int i = 0; i < index; ++i) x += panels_[i].Width;
  const int w = std::max(0, panels_[index].Width - kPanelGap);
  return QRect(x, kPanelGap, w, std::max(0, height() - kPanelGap));
}

// Stays empty until Qt has created the widget's window; painting uses PanelRect directly.
QRect TQKStatusBar::GetPanelRect(int index) const {
  if (!testAttribute(Qt::WA_WState_Created)) return {};
  return PanelRect(index);
}

void TQKStatusBar::SetSizeGrip(bool on) {
  sizeGrip_ = on;
  PlaceGrip();
  update();
}

void TQKStatusBar::PlaceGrip() {
  grip_->setVisible(sizeGrip_);
  const QSize s = grip_->sizeHint();
  grip_->setGeometry(width() - s.width(), height() - s.height(), s.width(), s.height());
}

QSize TQKStatusBar::sizeHint() const {
  int w = 0;
  for (const auto& p : panels_) w += std::max(0, p.Width);
  return QSize(w, fontMetrics().height() + 8);
}

bool TQKStatusBar::event(QEvent* e) {
  if (e->type() == QEvent::ToolTip) {
    // Returning true afterwards keeps QWidget from showing its own tip as well.
    CMHintShow(e);
    return true;
  }
  return QWidget::event(e);
}

void TQKStatusBar::CMHintShow(QEvent* e) {
  QString hint = toolTip();
  bool canShow = ShowHint;
  if (OnPanelHint) OnPanelHint(hint, canShow);
  // The cast holds because event() passes on only ToolTip events, which Qt delivers as QHelpEvent.
  auto* help = static_cast<QHelpEvent*>(e);
  if (!canShow || hint.isEmpty())
    QToolTip::hideText();
  else
    QToolTip::showText(help->globalPos(), hint, this);
}

void TQKStatusBar::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  PlaceGrip();
}

void TQKStatusBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  WMPaint(painter);
}

void TQKStatusBar::WMPaint(QPainter& painter) {
  // The stretched panel follows every resize.
  SetPanelAlignment(width());
  painter.fillRect(rect(), palette().window());
  for (int i = 0; i < static_cast<int>(panels_.size()); ++i) {
    const QRect r = PanelRect(i);
    if (r.isEmpty()) continue;
    QStyleOptionFrame frame;
    frame.initFrom(this);
    frame.rect = r;
    frame.lineWidth = 1;
    frame.state |= QStyle::State_Sunken;
    frame.frameShape = QFrame::Panel;
    style()->drawPrimitive(QStyle::PE_Frame, &frame, &painter, this);
    painter.save();
    // The clip keeps the content off the frame line; save and restore stop this clip and pen, or
    // whatever a draw handler sets, from reaching the next panel.
    painter.setClipRect(r.adjusted(1, 1, -1, -1));
    painter.setPen(FontColor.isValid() ? FontColor : palette().color(QPalette::WindowText));
    // An owner-drawn panel without a handler falls back to drawing its text.
    if (panels_[i].OwnerDraw && OnDrawPanel) {
      OnDrawPanel(*this, i, r, painter);
    } else {
      QRect textRect = r.adjusted(kTextMargin, 0, -kTextMargin, 0);
      painter.drawText(textRect, Qt::AlignVCenter | panels_[i].Alignment | Qt::TextSingleLine, panels_[i].Text);
    }
    painter.restore();
  }
}

}  // namespace talmik7::shell
