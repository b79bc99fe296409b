// The window that shows a run just saved against the runs before it. It has
// no graph of its own: while it is open it borrows the main window's run
// list and graph, and it always gives them back, however it closes. Its size,
// place, list height and maximise choices live under the MakeRun key.
#pragma once

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QPushButton;
class QSplitter;
class QWidget;

namespace talmik7 {
class TGraphScreen;
}

namespace talmik7::makerun {

inline constexpr int kMakeRunGraphMaxRuns = 12;

// The graph settings read before the window is shown.
struct TMakeRunGraphSettings {
  bool GraphData = true;     // show the window after a saved run
  bool HoldBaseLine = true;  // the first run stays in front of the new one
  int MaxRuns = 4;           // runs shown while the window is open (at least 1)
};
TMakeRunGraphSettings ReadMakeRunGraphSettings();

// Which runs go into the graph: `shown` while the window is open, in order,
// then `after` once it has closed. `loaded` are the runs in the graph now.
struct TMakeRunGraphRuns {
  std::vector<std::string> shown;
  std::vector<std::string> after;
};
TMakeRunGraphRuns OrderMakeRunGraphRuns(const std::vector<std::string>& loaded, const std::string& newPath,
                                        const TMakeRunGraphSettings& settings,
                                        const std::function<bool(const std::string&)>& exists);

class TMakeRunGraph : public QDialog {
  Q_OBJECT

 public:
  explicit TMakeRunGraph(QWidget* owner);
  ~TMakeRunGraph() override;

  QWidget* ListViewPanel;
  QSplitter* ListGraphSplitter;
  QWidget* GraphPanel;
  QWidget* ButtonPanel;
  QCheckBox* MaxGraphCheckBox;
  QPushButton* OKBitBtn;

  // Takes the run list and the graph out of `home` (a splitter holding them
  // as its first two widgets) until the window closes or goes.
  void Borrow(QWidget* list, QWidget* graph, QSplitter* home);
  // Puts the borrowed controls back (once).
  void GiveBack();
  // Runs once after the window closed, with the controls given back.
  std::function<void()> onClosed;

  void FormShow();
  void FormResize();
  void FormClose();
  void MaxGraphCheckBoxClick();
  void OKBitBtnClick() { close(); }

  // Constructor values, used when the settings key does not open.
  bool FMaximize = false;
  int FWidth = 625, FHeight = 500, FTop = 10, FLeft = 10, FListHeight = 100;
  bool FMaximizeGraph = false;

 protected:
  void showEvent(QShowEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void done(int result) override;

 private:
  QWidget* list_ = nullptr;
  QWidget* graph_ = nullptr;
  QSplitter* home_ = nullptr;
  QList<int> homeSizes_;
  bool closed_ = false;
};

// Sets the graph up for the run just saved and makes the window around it,
// not yet shown; the caller shows it modally and frees it. Null when the
// settings say not to graph saved runs. Once closed, the main graph holds
// every run the window listed.
TMakeRunGraph* PrepareMakeRunGraph(const std::string& newPath, QWidget* owner, TGraphScreen& screen,
                                   QSplitter* listSplitter);

}  // namespace talmik7::makerun
