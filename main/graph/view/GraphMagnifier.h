// The graph's magnifier: the floating box with an enlarged view of one
// channel around the cursor (MagBox.h), where it stands from the settings,
// its menu, and the outline on the graph of what it shows.
#pragma once

#include <QPoint>
#include <QString>

#include "graph/drawing/GraphScale.h"
#include "graph/model/RVGraphSettings.h"
#include "graph/view/GraphBox.h"

class QMenu;
class QPainter;

namespace talmik7 {

class TMagBox;
class TRVGraph;

// What the magnifier needs of its graph besides the scale.
class TMagnifierHost {
 public:
  virtual ~TMagnifierHost() = default;
  // Where a data point of an axis shows on the graph's picture.
  virtual QPoint Graph2Screen(int axis, float y, float x) const = 0;
};

class TGraphMagnifier {
 public:
  // The magnifier of the graph drawn with `scale`; both outlive it.
  TGraphMagnifier(const TGraphScale& scale, TMagnifierHost& host) : scale_(scale), host_(host) {}

  // Makes the box on `graph`, hidden, with its title, the menu and the
  // follow-data switch as stored; once.
  void Build(TRVGraph* graph, const QString& title);
  // The box; null until built.
  TMagBox* Box() const { return box_; }
  // The menu the box opens (its owner fills it in); before or after Build.
  void SetPopupMenu(QMenu* menu);
  QMenu* PopupMenu() const { return menu_; }
  void SetTitle(const QString& title);
  // Rebuilds the box's picture around the cursor.
  void Redraw();

  // The box's place (shares of the graph's width) and follow-data switch
  // from the stored settings; the place is taken once the box is built.
  void UseSettings(const TRVGraphSettings& stored);
  // The box's place and follow-data switch as they are now.
  void StoreSettings(TRVGraphSettings& s, double graphWidth) const;
  // Puts the box at its stored shares of the graph's width, when any are
  // stored; from then on it follows the width until the operator moves it.
  void PlaceFromSettings(int graphWidth);
  // Puts a box that still stands where the settings put it at its stored
  // shares of the graph's width.
  void PlaceStored(int graphWidth);

  // Shown: draws the box's picture and outlines on the graph's picture `p`
  // what the box shows; else hides the box.
  void Draw(QPainter& p, bool shown);

 private:
  const TGraphScale& scale_;
  TMagnifierHost& host_;
  TMagBox* box_ = nullptr;
  QMenu* menu_ = nullptr;
  TStoredBoxPlace place_;
  bool followData_ = true;
};

}  // namespace talmik7
