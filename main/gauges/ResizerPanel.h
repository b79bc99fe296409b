// A panel that scales its child controls with itself. Initialize records
// every child's geometry (and its children's, grids' cells and status-bar
// panels) as design values; each later resize sets positions, sizes and font
// sizes to the design values times the ratio of the new size to the design
// size, so repeated resizing never accumulates rounding. A caller that moves
// or sizes a child itself calls RefreshSizes for it, and later scaling starts
// from the new place.
//
// Grids are QTableView descendants: their header section sizes are the
// column widths and row heights; the grid line width is the integer dynamic
// property "GridLineWidth" (1 when unset). Status bars are QStatusBar; their
// panels are the widgets they hold, sized by fixed width. A status bar that
// shows a message stands for a single simple panel.
#pragma once

#include <QFrame>
#include <QPointer>
#include <functional>
#include <vector>

#include "vcl/PropertyTable.h"

namespace talmik7 {

// One child's design geometry, in the panel's design coordinates.
struct CONTROLDATA {
  QPointer<QWidget> Control;  // recorded by identity, not by index
  double Top = 0, Left = 0, Height = 0, Width = 0;
  double FontSize = 0;  // points
  int ColCount = 0, RowCount = 0;
  std::vector<double> ColWidths, RowHeights;
  double DefaultColWidth = 0, DefaultRowHeight = 0, GridLineWidth = 0;
  // The child's children, or a status bar's panels (only Width is used).
  std::vector<CONTROLDATA> Children;
};

class TResizerPanel : public QFrame {
  Q_OBJECT

 public:
  explicit TResizerPanel(QWidget* owner = nullptr);
  ~TResizerPanel() override;

  // Published.
  bool Active() const { return active_; }
  void SetActive(bool a) { active_ = a; }
  bool AllowChanges() const { return allowChanges_; }
  void SetAllowChanges(bool a) { allowChanges_ = a; }

  // Records the current children and the current size as the design.
  void Initialize();
  void ClearAll();
  // Re-records a child moved or sized by other means (the panel itself:
  // every record).
  void RefreshSizes(QWidget* control);
  // Scales the children to a new client size.
  virtual void WMSize(int clientWidth, int clientHeight);

  // With q = value / step: floor(q) * step when the fraction of q is at most
  // half the step, else one step more.
  static double RoundNumber(double step, double value);

  bool HasTree() const { return hasTree_; }
  const std::vector<CONTROLDATA>& Tree() const { return tree_; }
  int DesignWidth() const { return designWidth_; }
  int DesignHeight() const { return designHeight_; }

  std::function<void(float HeightMult, float WidthMult)> OnManualResize;
  std::function<void(QObject* Sender, bool& Move, bool& Resize)> OnCanChildResize;

  static const TPropTable<TResizerPanel>& Properties();

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void LoadChildren(QWidget* container, std::vector<CONTROLDATA>& records);
  void LoadChild(QWidget* child, CONTROLDATA& rec);
  void AdjustChildren(QWidget* container, std::vector<CONTROLDATA>& records);
  void UpdateChildren(std::vector<CONTROLDATA>& records);
  void UpdateChild(QWidget* child, CONTROLDATA& rec);
  bool RefreshComponent(QWidget* control, std::vector<CONTROLDATA>& records);

  bool active_ = false;
  bool allowChanges_ = false;
  bool hasTree_ = false;
  std::vector<CONTROLDATA> tree_;
  int designWidth_ = 0, designHeight_ = 0;
  int newWidth_ = 0, newHeight_ = 0;
};

}  // namespace talmik7
