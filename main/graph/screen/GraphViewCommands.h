// The graph view's commands and its data set: the runs handed to the graph,
// Remove All Runs and Close All, the run search (Find Run File), the line
// style editor, the cursor font's check marks and the graph fonts that
// follow the language. It owns the graph page (run list and graph) that the
// window lays out.
#pragma once

#include <QFont>
#include <QObject>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Graphinfo.h"
#include "graph/screen/GraphScreen.h"

class QWidget;

namespace talmik7 {
class TCommandTable;
class TGphData;
class TRunOpenReport;
}  // namespace talmik7

namespace talmik7::shell {

class TShellDialogs;

// The line style editor as the line style command drives it: per slot the
// chosen left-axis and right-axis pen (colour and style).
class TLineStyleChoices {
 public:
  virtual ~TLineStyleChoices() = default;
  virtual TPen LeftPen(int slot) const = 0;
  virtual TPen RightPen(int slot) const = 0;
  // Fills its lists from the graph's slots and runs, shows itself modally
  // (its Apply button calls apply) and returns true when accepted.
  virtual bool Execute(const std::function<bool()>& apply) = 0;
};

// The line style form over `owner` for the graph page's graph and run list.
std::unique_ptr<TLineStyleChoices> MakeLineStyleDialog(QWidget* owner, TGraphScreen& screen);

// What the graph view reaches of the window: the graph page's own needs
// (status bar, Reopen menu, run information form) and the window, its
// dialogs and the folder the run search starts in.
class TGraphViewHost : public TGraphScreenWindow {
 public:
  virtual QWidget& Window() = 0;
  // The dialogs the commands open (a test hands the window its own).
  virtual TShellDialogs& Dialogs() = 0;
  // The folder the run-file tree keeps as its own ("" when none).
  virtual std::string RunSearchFolder() = 0;
  // Shows or hides the window's graph tool bar.
  virtual void ShowGraphToolBar(bool shown) = 0;
  // The graph screen is the one shown.
  virtual bool GraphScreenShown() = 0;
};

class TGraphViewCommands : public QObject {
  Q_OBJECT

 public:
  // Makes the graph page with the parts of the window it is lent (the run
  // list and graph go into `lent.ListSplitter`'s hands to lay out) and binds
  // its rows of `commands`.
  TGraphViewCommands(TGraphViewHost& host, TCommandTable& commands, TGraphScreen::THost lent, QObject* owner);
  ~TGraphViewCommands() override;

  TGraphScreen& Screen() const { return *screen_; }

  // ---- the data set ----
  void AddRunToGraph(const std::string& path);
  // Loads the paths together (see TGraphScreen::AddRunsToGraph).
  std::vector<int> AddRunsToGraph(const std::vector<std::string>& paths, TRunOpenReport* report = nullptr);
  // The paths of the runs in the graph, in list order.
  std::vector<std::string> LoadedRuns() const;
  int LoadedRunCount() const;
  TGphData& GraphData() const;
  void ReInitGraph();
  void SizeRunListColumns();
  void RefreshGraph();
  void GraphRequestData();
  void RemoveAllRuns();

  // ---- settings ----
  void LoadGraphSettings();
  // The graph's fonts and label texts for the language now chosen: the
  // Japanese face while it is Japanese, the operator's fonts back after it.
  void LocalizeGraphSettings();

  // ---- commands ----
  void FindRunFile();
  // Checks the cursor font size that the graph's cursor font has.
  void FontSizeExecute();
  void LineStyleActionExecute();
  // View > Tool Bars > Graph: the graph tool bar follows the item's check.
  void GraphToolBarExecute();
  bool ApplyLineStyles();
  // The line style form while its command runs (Apply reaches it here).
  const TLineStyleChoices* LineStyleForm() const { return lineStyleForm_; }

 signals:
  void GraphReInitialised();
  void RunListColumnsSized();

 private:
  TGraphViewHost& host_;
  TCommandTable& commands_;
  TGraphScreen* screen_ = nullptr;
  TLineStyleChoices* lineStyleForm_ = nullptr;
  // The graph's seven fonts from before a switch to Japanese (empty otherwise).
  std::vector<QFont> latinGraphFonts_;
  bool graphFontsJapanese_ = false;  // the graph's fonts are the Japanese face
};

}  // namespace talmik7::shell
