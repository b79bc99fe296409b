// The files and runs commands of the main window: the run-file tree with its
// pop-up menu, keys and commands (refresh, sort, details, renumber, new
// folder, rename, delete, map, cut/copy/paste, hide), opening runs (Open,
// Reopen, Load Runs, dropped files) and the recent files and folders, with
// the tree's settings in one record.
#pragma once

#include <QObject>
#include <QString>
#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "runfiles/RunFileSettings.h"

class QAction;
class QColor;
class QKeyEvent;
class QMenu;
class QSplitter;
class QToolBar;
class QWidget;

namespace talmik7 {

class TCommandTable;
class TGphData;
class TQKTreeView;
class TRunOpenReport;
class TTreeNode;
struct THintInfo;
class TRunData;

// What the files and runs commands need of the window.
class TRunFileHost {
 public:
  virtual ~TRunFileHost() = default;
  // The parent of the dialogs and message boxes.
  virtual QWidget& Window() = 0;
  virtual void SetStatusText(const QColor& colour, const QString& text, int panel) = 0;
  // The window's title names the folder the tree stands on.
  virtual void UpdateCaption(const QString& name) = 0;
  // The runs in the graph.
  virtual TGphData& GraphData() = 0;
  virtual int LoadedRunCount() = 0;
  virtual std::vector<std::string> LoadedRuns() = 0;
  // Loads checked run files into the graph; those it has no room for go to the report.
  virtual void AddRunsToGraph(const std::vector<std::string>& paths, TRunOpenReport& report) = 0;
  // The graph asks for its data again (runs were renamed or moved).
  virtual void GraphRequestData() = 0;
  virtual void ReInitGraph() = 0;
  virtual void SizeRunListColumns() = 0;
};

class TRunFileCommands : public QObject {
  Q_OBJECT

 public:
  static constexpr std::size_t kMaxRecentFiles = 10;
  static constexpr std::size_t kMaxRecentDirs = 5;

  // Builds the tree panel (the tree over its tool bar) at the left of a new
  // splitter in `parent` and binds its rows of `commands`.
  TRunFileCommands(TRunFileHost& host, TCommandTable& commands, QWidget* parent);
  ~TRunFileCommands() override;

  // The window's slice: the splitter with the tree panel first; the window
  // puts its run list and graph right of it.
  QSplitter* Splitter() const { return splitter_; }
  QWidget* TreePanel() const { return treePanel_; }
  TQKTreeView* Tree() const { return tree_; }
  QToolBar* TreeToolBar() const { return treeToolBar_; }
  QMenu* PopupMenu() const { return popupMenu_; }

  // The Reopen items (Dir1..Dir5, File1..File10) in `reopen`.
  void BuildReopenItems(QMenu& reopen);
  // The tree's pop-up menu; the tree's events are bound from here on.
  void BuildPopupMenu();

  // Reads the tree's settings and opens the tree at the folder it stood on.
  void ReadSettings();
  // The recent lists, inside the window's commit of its settings.
  void SaveRecent(platform::Registry& reg) const { settings_.WriteRecent(reg); }
  // The folder last selected in the tree (through a mapped folder when mapped).
  void LoadTreeExpansion(std::string& path, bool& mapped, std::string& mappedName) const;
  void SaveTreeExpansion(const std::string& path, bool mapped, const std::string& mappedName) const;
  // Maps `folder` under `name` in the tree; the tree's result code.
  int MapPath(const std::string& folder, const std::string& name);
  // A run has just been saved: the tree lists it.
  void ShowSavedRun(const std::string& path);

  // Opening runs.
  void OpenFile(QAction* item = nullptr);  // Open; a Dir item opens the dialog in its folder
  void OpenRecentFile(QAction* item);      // a File item of the Reopen menu
  void LoadRuns();                         // Load Runs of the tree (also a drag onto the graph)
  void OpenDroppedFiles(const std::vector<std::string>& files);
  // Loads the run files the operator asked for: a run open already is not
  // opened again, each file is checked, the rest load together; the files
  // not opened go to the report, which ShowOpenReport tells in one message.
  void OpenRuns(const std::vector<std::string>& paths, TRunOpenReport& report);
  void ShowOpenReport(const TRunOpenReport& report);
  // The folder the tree shows (a file's folder), else the run folder; "" without either.
  std::string TreeFolder() const;

  // The recent files and folders, newest last, and the Reopen items showing them.
  std::vector<std::string>& RecentFiles() { return settings_.RecentFiles; }
  std::vector<std::string>& RecentDirs() { return settings_.RecentDirs; }
  const std::array<QAction*, kMaxRecentDirs>& DirItems() const { return dirItems_; }
  const std::array<QAction*, kMaxRecentFiles>& FileItems() const { return fileItems_; }
  void UpdateReopenMenu();

  // The tree's events.
  void TreeChange(TQKTreeView* sender, TTreeNode* node);
  void TreeError(int code);
  void TreeNodeHint(TTreeNode* node, THintInfo& hint, bool& canShow);
  void TreeEditing(TTreeNode* node);
  void TreeEdited(TQKTreeView* sender, TTreeNode* node);
  // Enables the tree's commands for `node` as its pop-up menu shows them.
  void UpdateTreeMenu(TTreeNode* node);
  // The tree's own keys (Ctrl+X/C/V, Shift+Del, Ctrl+Ins, Shift+Ins, Del,
  // F2, F5, Ctrl+H) run its commands; true when the key was one of them.
  bool TreeKey(const QKeyEvent& key);
  // Captions of the tree after a change of language.
  void LocalizeCaptions();

  // The hint text of a run file (five lines, at most 500 characters).
  static std::string RunFileHintText(const TRunData& run);

  // The tree's commands.
  void RefreshTree();
  void SortRunsBy(int method);  // the order is stored
  void Details();
  void Recursive();
  void RenumberSelection();
  void NewFolder();
  void Rename();
  void DeleteSelection();
  void MapFolder();
  void Cut();
  void Copy();
  void Paste();
  // Hides the selected entries by giving them dot-names, or, when one of
  // them is hidden, shows them again; loaded runs follow their files, and
  // the entries that keep their names are named in one message.
  void HideOrShow();
  // Lists hidden entries (ghosted) in the tree or not; the choice is kept.
  void ShowHidden();

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  // The tree lists in this order and the Sort Runs By item shows it.
  void ShowSortOrder(int method);
  void BindCommands();
  void BindTree();
  void ShowErrorMessage(const std::string& text);

  TRunFileHost& host_;
  TCommandTable& commands_;
  TRunFileSettings settings_;
  QSplitter* splitter_ = nullptr;
  QWidget* treePanel_ = nullptr;
  TQKTreeView* tree_ = nullptr;
  QToolBar* treeToolBar_ = nullptr;
  QMenu* popupMenu_ = nullptr;
  QMenu* sortRunsByItem_ = nullptr;
  QAction* fileSplit_ = nullptr;
  std::array<QAction*, kMaxRecentDirs> dirItems_{};
  std::array<QAction*, kMaxRecentFiles> fileItems_{};
  bool treeHasMenu_ = false;
};

}  // namespace talmik7
