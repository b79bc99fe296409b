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
  programSettings_.UserLevel = index;
  if (QAction* now = item(index)) now->setChecked(true);
  const TUserLevel& level = *UserLevelSet->Level(index);

  // The folder tree and its splitter.
  treeFlag_ = level.Tree != 0;
  TreeViewPanel->setVisible(treeFlag_);
  if (QSplitterHandle* handle = TreeSplitter->handle(1)) handle->setVisible(treeFlag_);

  auto show = [this](TCommand name, bool on) { Action(name)->setVisible(on); };
  show(TCommand::GphProperties, level.GraphProperties != 0);
  show(TCommand::Negative, level.Negative != 0);
  show(TCommand::MagBox, level.Magnifier != 0);
  show(TCommand::CrsrOptions, level.Cursor != 0);
  show(TCommand::Cursor, level.Cursor != 0);
  show(TCommand::ZoomMode, level.ZoomAndPan != 0);
  show(TCommand::PanMode, level.ZoomAndPan != 0);
  show(TCommand::BWMode, level.BlackAndWhite != 0);
  show(TCommand::ResetColors, level.ResetColours != 0);

  TRVGraph* graph = GraphScreen != nullptr ? GraphScreen->Graph : nullptr;
  if (!Action(TCommand::Cursor)->isVisible()) {
    if (graph != nullptr) graph->DisplayCursor = false;
    Action(TCommand::Cursor)->setChecked(false);
    Action(TCommand::MagBox)->setChecked(false);
  }
  if (!Action(TCommand::PanMode)->isVisible()) {
    if (graph != nullptr) {
      graph->ZoomMode = zmNone;
      graph->SetLabelType(0);
    }
    // Neither zoom nor pan: the point mode holds the exclusive group's check.
    Action(TCommand::ZoomMode)->setChecked(false);
    Action(TCommand::PanMode)->setChecked(false);
    Action(TCommand::PointModeAction)->setChecked(true);
    if (GraphScreen != nullptr) GraphScreen->UpdateGraphActions();
  }

  Action(TCommand::EditMode)->setVisible(level.EditMode != 0);
  if (level.EditMode == 0) {
    if (Action(TCommand::EditMode)->isChecked()) {
      Action(TCommand::EditMode)->setChecked(false);
      if (RunLoopGlue != nullptr) RunLoopGlue->SetEditMode(false);
    }
    Action(TCommand::SaveTemplate)->setVisible(false);
    Action(TCommand::ConfigGauge)->setVisible(false);
  } else {
    Action(TCommand::SaveTemplate)->setVisible(true);
    Action(TCommand::ConfigGauge)->setVisible(true);
  }
  Action(TCommand::ChangePIDs)->setVisible(level.PID != 0);
  Action(TCommand::TorqueCalibAction)->setVisible(level.TorqueCalibration != 0);

  // Commands the level leaves visible follow the hardware state again.
  if (RunLoopGlue != nullptr) RunLoopGlue->SetConnectedState(RunLoopGlue->Loop().FConnected);

  setUpdatesEnabled(true);
  QApplication::restoreOverrideCursor();
  if (graph != nullptr) graph->update();
}

}  // namespace talmik7::shell
