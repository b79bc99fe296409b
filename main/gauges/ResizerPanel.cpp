/*
 * Scales a panel's child widgets in proportion to the panel. Initialize walks the widget tree into
 * CONTROLDATA records holding design sizes, and each resize event runs WMSize and AdjustChildren,
 * which compute fresh geometry from those records instead of from the current geometry.
 * RefreshSizes goes the other way: it turns a child's present geometry back into design units
 * through UpdateChild. Initialize has to run first, because without records and a positive design
 * size a resize moves nothing. Load, adjust and update each treat grids, status bars and
 * self-arranging widgets separately, so a change to one of these cases has to be made in all three
 * walks.
 */
#include "gauges/ResizerPanel.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QHeaderView>
#include <QResizeEvent>
#include <QSizeGrip>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QTableView>
#include <algorithm>
#include <cmath>

#include "vcl/Numbers.h"

namespace talmik7 {

namespace {

// UpdateChild compares a value's share of the design panel with its share of the current panel. In
// a panel 600 wide, differences up to 6 pixels count as rounding and leave the record alone.
constexpr double kTolerance = 0.01;  // of the panel size: rounding, not a move
constexpr char kGridLineWidth[] = "GridLineWidth";

// R(x): rounded to a whole pixel or point, an exact half going down.
int R(double x) {
  // The step comes first here and the value second. With step 1, 2.5 becomes 2 and 2.6 becomes 3.
  const double r = TResizerPanel::RoundNumber(1.0, x);
  // The clamp keeps the cast to int defined, since converting a double outside the int range is
  // undefined in C++.
  return static_cast<int>(std::clamp(r, -1e9, 1e9));
}

bool IsInternal(const QWidget* w) {
  // Windows placed under the panel as dialogs have positions of their own, and names starting with
  // qt_ mark helper widgets that Qt creates inside its controls. Scaling either would fight with
  // Qt.
  return w->isWindow() || w->objectName().startsWith(QLatin1String("qt_")) ||
         qobject_cast<const QSizeGrip*>(w) != nullptr;
}

std::vector<QWidget*> ChildWidgets(const QWidget* container) {
  std::vector<QWidget*> out;
  // Direct children only; LoadChildren reaches deeper levels by recursion.
  for (QObject* o : container->children())
    if (auto* w = qobject_cast<QWidget*>(o); w && !IsInternal(w)) out.push_back(w);
  return out;
}

// Controls whose children are their own business: Qt places them itself.
bool OwnsChildLayout(const QWidget* w) {
  return w->layout() != nullptr || qobject_cast<const QAbstractScrollArea*>(w) || qobject_cast<const QSplitter*>(w) ||
         qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QComboBox*>(w) ||
         qobject_cast<const QTabBar*>(w);
}

QTableView* AsGrid(QWidget* w) { return qobject_cast<QTableView*>(w); }

// A status bar that lays out panels (not one simple panel showing a message).
QStatusBar* AsPanelBar(QWidget* w) {
  // While a message is showing this gives null, so LoadChild records no panels and AdjustChildren
  // leaves the panel widths as they are until the message is gone.
  auto* bar = qobject_cast<QStatusBar*>(w);
  return bar && bar->currentMessage().isEmpty() ? bar : nullptr;
}

// True when a font was set on the widget itself, as opposed to inherited from its parent.
bool OwnFont(const QWidget* w) { return w->testAttribute(Qt::WA_SetFont); }

double FontPoints(const QWidget* w) {
  // A QFont sized in pixels reports a point size of -1, so its pixel size is converted at 96 dots
  // per inch: 16 pixels become 12 points.
  const QFont& f = w->font();
  if (f.pointSizeF() > 0) return f.pointSizeF();
  return f.pixelSize() * 72.0 / 96.0;
}

void SetFontPoints(QWidget* w, int points) {
  QFont f = w->font();
  f.setPointSizeF(std::max(1, points));  // Qt has no font below one point
  w->setFont(f);
}

int GridLineWidth(const QWidget* grid) {
  // An unset property reads as an invalid QVariant, which stands for the normal width of 1.
  const QVariant v = grid->property(kGridLineWidth);
  return v.isValid() ? v.toInt() : 1;
}

}  // namespace

TResizerPanel::TResizerPanel(QWidget* owner) : QFrame(owner) {
  setFont(font());  // its own font, not its parent's
}

TResizerPanel::~TResizerPanel() { ClearAll(); }

double TResizerPanel::RoundNumber(double step, double value) { return ::RoundNumber(value, step); }

void TResizerPanel::Initialize() {
  // LoadChildren appends to the records, so old ones have to go first or a second Initialize would
  // hold each child twice.
  ClearAll();
  designWidth_ = width();
  designHeight_ = height();
  active_ = true;
  LoadChildren(this, tree_);
  hasTree_ = true;
}

void TResizerPanel::ClearAll() {
  tree_.clear();
  hasTree_ = false;
}

void TResizerPanel::LoadChildren(QWidget* container, std::vector<CONTROLDATA>& records) {
  for (QWidget* child : ChildWidgets(container)) {
    records.emplace_back();
    // The reference into the vector stays valid during the call, because LoadChild recurses into
    // the new record's own Children and does not grow this vector.
    LoadChild(child, records.back());
  }
}

void TResizerPanel::LoadChild(QWidget* child, CONTROLDATA& rec) {
  rec.Control = child;
  rec.Top = child->y();
  rec.Left = child->x();
  rec.Width = child->width();
  rec.Height = child->height();
  rec.FontSize = FontPoints(child);
  // The grid test has to come before OwnsChildLayout: a QTableView is also a scroll area, and
  // would otherwise leave without its section sizes being recorded.
  if (QTableView* grid = AsGrid(child)) {
    QHeaderView* cols = grid->horizontalHeader();
    QHeaderView* rows = grid->verticalHeader();
    rec.ColCount = cols->count();
    rec.RowCount = rows->count();
    rec.DefaultColWidth = cols->defaultSectionSize();
    rec.DefaultRowHeight = rows->defaultSectionSize();
    rec.GridLineWidth = GridLineWidth(grid);
    for (int i = 0; i < rec.ColCount; ++i) rec.ColWidths.push_back(cols->sectionSize(i));
    for (int i = 0; i < rec.RowCount; ++i) rec.RowHeights.push_back(rows->sectionSize(i));
    return;
  }
  if (QStatusBar* bar = AsPanelBar(child)) {
    for (QWidget* panel : ChildWidgets(bar)) {
      CONTROLDATA p;
      p.Control = panel;
      p.Width = panel->width();
      rec.Children.push_back(std::move(p));
    }
    return;
  }
  // The widget's own rectangle and font are already recorded, so it still scales as a whole; just
  // its inner widgets are left out.
  if (qobject_cast<QStatusBar*>(child) || OwnsChildLayout(child)) return;
  LoadChildren(child, rec.Children);
}

void TResizerPanel::resizeEvent(QResizeEvent* e) {
  QFrame::resizeEvent(e);
  WMSize(e->size().width(), e->size().height());
}

void TResizerPanel::WMSize(int clientWidth, int clientHeight) {
  if (!active_) return;
  // A minimized window can report sizes that have nothing to do with the layout the user sees, so
  // the children stay where they are.
  if (window()->isMinimized()) return;
  if (designWidth_ <= 0 || designHeight_ <= 0) return;  // nothing to scale from
  newWidth_ = clientWidth;
  newHeight_ = clientHeight;
  // Children move with drawing held back; one repaint follows. Only a hold
  // of the panel's own is kept: one that comes from a window holding its
  // drawing (a screen change) is not made the panel's, or the panel would
  // never draw again once the window goes on.
  const bool heldHere = testAttribute(Qt::WA_ForceUpdatesDisabled);
  setUpdatesEnabled(false);
  if (hasTree_) AdjustChildren(this, tree_);
  if (!heldHere) setUpdatesEnabled(true);
  update();
  // Called once the children are in place, height ratio first. A 400 by 200 design resized to 600
  // by 400 reports 2.0 and 1.5.
  if (OnManualResize)
    OnManualResize(static_cast<float>(static_cast<double>(newHeight_) / designHeight_),
                   static_cast<float>(static_cast<double>(newWidth_) / designWidth_));
}

void TResizerPanel::AdjustChildren(QWidget* container, std::vector<CONTROLDATA>& records) {
  // The ratios are those of the whole panel at each depth, not of the container being walked.
  // Nested positions are relative to their parent, so the same factors fit all levels.
  const float hMult = static_cast<float>(static_cast<double>(newHeight_) / designHeight_);
  const float wMult = static_cast<float>(static_cast<double>(newWidth_) / designWidth_);
  // Fonts outside grids and the grid line width take the smaller ratio, so text does not outgrow
  // the tighter direction. With ratios 2.0 and 1.5 a 10 point font becomes 15 points.
  const float mMult = std::min(hMult, wMult);
  for (CONTROLDATA& rec : records) {
    QWidget* child = rec.Control.data();
    // A deleted child leaves a null QPointer, and one moved to another parent no longer shares
    // this coordinate system; both are skipped while their records stay.
    if (!child || child->parentWidget() != container) continue;
    bool move = true, resize = true;
    // The handler may clear either flag. Clearing resize also leaves the font, the grid cells and
    // the whole subtree below this child unscaled.
    if (OnCanChildResize) OnCanChildResize(child, move, resize);
    QRect r = child->geometry();
    // Direct children get their font set each time. A deeper widget without a font of its own
    // inherits its parent's scaled one, and setting it here would cut that inheritance.
    const bool scaleFont = container == this || OwnFont(child);
    if (resize) {
      if (QTableView* grid = AsGrid(child)) {
        if (scaleFont) SetFontPoints(grid, R(rec.FontSize * wMult));
        QHeaderView* cols = grid->horizontalHeader();
        QHeaderView* rows = grid->verticalHeader();
        // Everything in a grid except its line width follows the width ratio, row heights and font
        // included, so text and rows grow together. UpdateChild has to use the same ratio for the
        // way back.
        cols->setDefaultSectionSize(R(rec.DefaultColWidth * wMult));
        rows->setDefaultSectionSize(R(rec.DefaultRowHeight * wMult));
        grid->setProperty(kGridLineWidth, std::max(1, R(rec.GridLineWidth * mMult)));
        // Columns may have been added or removed since the recording, so the loop covers just the
        // sections that both sides have.
        const int nc = std::min(cols->count(), static_cast<int>(rec.ColWidths.size()));
        for (int i = 0; i < nc; ++i) cols->resizeSection(i, R(rec.ColWidths[static_cast<std::size_t>(i)] * wMult));
        const int nr = std::min(rows->count(), static_cast<int>(rec.RowHeights.size()));
        for (int i = 0; i < nr; ++i) rows->resizeSection(i, R(rec.RowHeights[static_cast<std::size_t>(i)] * wMult));
      } else {
        if (scaleFont) SetFontPoints(child, R(rec.FontSize * mMult));
        if (AsPanelBar(child)) {
          for (CONTROLDATA& p : rec.Children)
            if (p.Control && p.Control->parentWidget() == child)
              p.Control->setFixedWidth(std::max(0, R(p.Width * wMult)));
        } else if (!rec.Children.empty() && !qobject_cast<QStatusBar*>(child)) {
          AdjustChildren(child, rec.Children);
        }
      }
      r.setWidth(std::max(0, R(rec.Width * wMult)));
      r.setHeight(std::max(0, R(rec.Height * hMult)));
    }
    // moveTo keeps the size chosen above. A design left of 15 at ratio 1.5 gives 22.5, which R
    // turns into 22.
    if (move) r.moveTo(R(rec.Left * wMult), R(rec.Top * hMult));
    child->setGeometry(r);
  }
}

void TResizerPanel::RefreshSizes(QWidget* control) {
  if (!hasTree_ || !control) return;
  if (control == this)
    UpdateChildren(tree_);
  else
    RefreshComponent(control, tree_);
}

bool TResizerPanel::RefreshComponent(QWidget* control, std::vector<CONTROLDATA>& records) {
  // The whole level is searched before any descent. Deleted records hold null and cannot match,
  // since RefreshSizes turns a null control away.
  for (CONTROLDATA& rec : records)
    if (rec.Control == control) {
      UpdateChild(control, rec);
      return true;
    }
  for (CONTROLDATA& rec : records)
    if (rec.Control && !qobject_cast<QStatusBar*>(rec.Control.data()) && RefreshComponent(control, rec.Children))
      return true;
  return false;
}

void TResizerPanel::UpdateChildren(std::vector<CONTROLDATA>& records) {
  for (CONTROLDATA& rec : records)
    if (rec.Control) UpdateChild(rec.Control.data(), rec);
}

// Brings a record up to date by converting the child's current geometry back to design units, then
// does the same for its recorded children. Values that moved no further than the tolerance keep
// their exact design number, so repeated refreshes do not feed pixel rounding into the records.
void TResizerPanel::UpdateChild(QWidget* child, CONTROLDATA& rec) {
  const double W = std::max(1, width());
  const double H = std::max(1, height());
  const double d = std::min(designWidth_, designHeight_);
  const double c = std::max(1, std::min(width(), height()));
  auto checkWidth = [&](double& v, double a) {
    // Design width 400, panel now 600, recorded left 100: a child found at 240 has share 0.4
    // against 0.25, so the record becomes 160. Found at 151 the shares differ by under 0.002 and
    // 100 stays.
    if (std::fabs(v / designWidth_ - a / W) > kTolerance) v = designWidth_ * a / W;
  };
  auto checkHeight = [&](double& v, double a) {
    if (std::fabs(v / designHeight_ - a / H) > kTolerance) v = a * designHeight_ / H;
  };
  auto checkBoth = [&](double& v, double a) {
    if (std::fabs(v / d - a / c) > kTolerance) v = a * d / c;
  };
  // The three helpers divide by the design size, so none of them may run before this check.
  if (designWidth_ <= 0 || designHeight_ <= 0) return;

  checkHeight(rec.Height, child->height());
  checkHeight(rec.Top, child->y());
  checkWidth(rec.Width, child->width());
  checkWidth(rec.Left, child->x());
  if (QTableView* grid = AsGrid(child)) {
    // Grid fonts were scaled by width in AdjustChildren, so they are converted back by width. An
    // inherited font is not taken as a change to this grid.
    if (OwnFont(grid)) checkWidth(rec.FontSize, FontPoints(grid));
    QHeaderView* cols = grid->horizontalHeader();
    QHeaderView* rows = grid->verticalHeader();
    checkWidth(rec.DefaultColWidth, cols->defaultSectionSize());
    // Row heights are measured against the panel width on purpose, mirroring how AdjustChildren
    // scales them.
    checkWidth(rec.DefaultRowHeight, rows->defaultSectionSize());
    const int nc = std::min(cols->count(), static_cast<int>(rec.ColWidths.size()));
    for (int i = 0; i < nc; ++i) checkWidth(rec.ColWidths[static_cast<std::size_t>(i)], cols->sectionSize(i));
    const int nr = std::min(rows->count(), static_cast<int>(rec.RowHeights.size()));
    for (int i = 0; i < nr; ++i) checkWidth(rec.RowHeights[static_cast<std::size_t>(i)], rows->sectionSize(i));
    checkBoth(rec.GridLineWidth, GridLineWidth(grid));
    return;
  }
  if (OwnFont(child)) checkBoth(rec.FontSize, FontPoints(child));
  if (qobject_cast<QStatusBar*>(child)) {
    for (CONTROLDATA& p : rec.Children)
      if (p.Control) checkWidth(p.Width, p.Control->width());
    return;
  }
  for (CONTROLDATA& sub : rec.Children)
    if (sub.Control) UpdateChild(sub.Control.data(), sub);
}

const TPropTable<TResizerPanel>& TResizerPanel::Properties() {
  using C = TResizerPanel;
  // Built on the first call and shared by all panels from then on.
  static const TPropTable<C> table = {
      BoolProp<C>("Active", false, true, &C::Active, &C::SetActive),
      BoolProp<C>("AllowChanges", false, false, &C::AllowChanges, &C::SetAllowChanges),
  };
  return table;
}

}  // namespace talmik7
