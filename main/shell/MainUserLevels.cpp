// The main window's user levels: the "User Level" submenu and applying a
// level to the commands and panels it governs.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSplitter>
#include <QSplitterHandle>

#include "Main.h"
#include "graph/GraphScreen.h"
#include "graph/RVGraph.h"
#include "makerun/RunLoop.h"
#include "makerun/RunLoopGlue.h"

namespace talmik7::shell {

void TMain::BuildUserLevelMenu() {
  // The menu owns its items and clear() would delete them: free them ourselves first, once.
  for (QAction* item : UserLevelItems) delete item;
  UserLevelItems.clear();
  UserLevelMenu->clear();
  if (!UserLevelSet) return;
  for (int i = 0; i < UserLevelSet->Count(); ++i) {
    const TUserLevel* level = UserLevelSet->Level(i);
    auto* item = new QAction(QString::fromStdString(level->Name), UserLevelMenu);
    item->setObjectName(QString("UserLevelItem%1").arg(i));
    item->setToolTip(QString::fromStdString(level->Hint));
    item->setStatusTip(item->toolTip());
    item->setCheckable(true);
    item->setChecked(i == UserLevelSet->Current);
    connect(item, &QAction::triggered, this, [this, item] { UserLevelExecute(item); });
    UserLevelMenu->addAction(item);
    UserLevelItems.push_back(item);
  }
}

void TMain::UserLevelExecute(QObject* sender) {
  for (std::size_t i = 0; i < UserLevelItems.size(); ++i) {
    if (UserLevelItems[i] == sender) {
      ApplyUserLevel(static_cast<int>(i));
      return;
    }
  }
}

void TMain::UserLevelMenuActionExecute() {
  for (std::size_t i = 0; i < UserLevelItems.size(); ++i) {
    UserLevelItems[i]->setChecked(UserLevelSet && static_cast<int>(i) == UserLevelSet->Current);
  }
}

void TMain::ApplyUserLevel(int index) {
  if (!UserLevelSet || index < 0 || index >= UserLevelSet->Count()) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  setUpdatesEnabled(false);

  auto item = [this](int i) -> QAction* {
    return i >= 0 && i < static_cast<int>(UserLevelItems.size()) ? UserLevelItems[static_cast<std::size_t>(i)]
                                                                  : nullptr;
  };
  if (QAction* old = item(UserLevelSet->Current)) old->setChecked(false);
  UserLevelSet->Current = index;
  UserLevel = index;
  if (QAction* now = item(index)) now->setChecked(true);
  const TUserLevel& level = *UserLevelSet->Level(index);

  // The folder tree and its splitter.
  treeFlag_ = level.Tree != 0;
  TreeViewPanel->setVisible(treeFlag_);
  if (QSplitterHandle* handle = TreeSplitter->handle(1)) handle->setVisible(treeFlag_);

  auto show = [this](const char* name, bool on) {
    if (QAction* a = Action(name)) {
      a->setVisible(on);
      a->setEnabled(on);
    }
  };
  show("GphProperties", level.GraphProperties != 0);
  show("Negative", level.Negative != 0);
  show("MagBox", level.Magnifier != 0);
  show("CrsrOptions", level.Cursor != 0);
  show("Cursor", level.Cursor != 0);
  show("ZoomMode", level.ZoomAndPan != 0);
  show("PanMode", level.ZoomAndPan != 0);
  show("BWMode", level.BlackAndWhite != 0);
  show("ResetColors", level.ResetColours != 0);

  TRVGraph* graph = GraphScreen != nullptr ? GraphScreen->Graph : nullptr;
  if (!Action("Cursor")->isVisible()) {
    if (graph != nullptr) graph->DisplayCursor = false;
    Action("Cursor")->setChecked(false);
    Action("MagBox")->setChecked(false);
  }
  if (!Action("PanMode")->isVisible()) {
    if (graph != nullptr) {
      graph->ZoomMode = zmNone;
      graph->SetLabelType(0);
    }
    // Neither zoom nor pan: the point mode holds the exclusive group's check.
    Action("ZoomMode")->setChecked(false);
    Action("PanMode")->setChecked(false);
    Action("PointModeAction")->setChecked(true);
    if (GraphScreen != nullptr) GraphScreen->UpdateGraphActions();
  }

  Action("EditMode")->setVisible(level.EditMode != 0);
  if (level.EditMode == 0) {
    if (Action("EditMode")->isChecked()) {
      Action("EditMode")->setChecked(false);
      if (RunLoopGlue != nullptr) RunLoopGlue->SetEditMode(false);
    }
    Action("SaveTemplate")->setVisible(false);
    Action("ConfigGauge")->setVisible(false);
  } else {
    Action("SaveTemplate")->setVisible(true);
    Action("ConfigGauge")->setVisible(true);
  }
  Action("ChangePIDs")->setVisible(level.PID != 0);
  Action("TorqueCalibAction")->setVisible(level.TorqueCalibration != 0);

  // Commands the level leaves visible follow the hardware state again.
  if (RunLoopGlue != nullptr) RunLoopGlue->SetConnectedState(RunLoopGlue->Loop().FConnected);

  setUpdatesEnabled(true);
  QApplication::restoreOverrideCursor();
  if (graph != nullptr) graph->update();
}

}  // namespace talmik7::shell
