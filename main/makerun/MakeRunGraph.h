// The window that shows a run just saved against the runs before it: a view
// of the main window's runs, with a run list and a graph of its own that go
// as it closes, however it closes; the main window's graph is left as it is.
// Its size,
// place, list height and maximise choices live under the MakeRun key, with
// the make-run options' choices of what it shows: one record, read and
// written here.
#pragma once

#include <QDialog>
#include <QPointer>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Graphinfo.h"

class QCheckBox;
class QPushButton;
class QSplitter;
class QWidget;

namespace talmik7::makerun {

// The window shows as many runs as the graph holds.
inline constexpr int kMakeRunGraphMaxRuns = TDllData::kMaxRuns;

// The window's settings, read before it is shown.
struct TMakeRunGraphSettings {
  // The window's first size and place, in pixels, and its run list's height.
  static constexpr int kWidth = 625, kHeight = 500, kTop = 10, kLeft = 10, kListHeight = 100;

  // The make-run options' choices (stored by the options, not here).
  bool GraphData = true;     // show the window after a saved run
  bool HoldBaseLine = true;  // the first run stays in front of the new one
  int MaxRuns = 4;           // runs shown while the window is open (at least 1)

  // The window's own values. Size and place on its screen (of its inside,
  // the window manager's frame not counted) and the run list's height: none
  // when never stored (the window then opens centred); a value of another
  // type reads as the first size and place above.
  std::optional<int> Height{}, Width{}, Top{}, Left{}, ListHeight{};
  bool Maximize = false;       // the window maximised
  bool MaximizeGraph = false;  // the run list hidden
};
TMakeRunGraphSettings ReadMakeRunGraphSettings();
// Stores the window's own values in one commit (a size or place left out is
// not stored); false when not stored (the operator is told).
bool WriteMakeRunGraphWindow(const TMakeRunGraphSettings& settings);

// Where the window's own values go as it closes.
class TMakeRunGraphSink {
 public:
  virtual ~TMakeRunGraphSink() = default;
  virtual void StoreMakeRunGraphWindow(const TMakeRunGraphSettings& settings) = 0;
};
// The settings file (WriteMakeRunGraphWindow).
TMakeRunGraphSink& MakeRunGraphSettingsFile();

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
  // Opens as `settings` say; its own values go to `sink` as it closes.
  TMakeRunGraph(QWidget* owner, const TMakeRunGraphSettings& settings, TMakeRunGraphSink& sink);
  ~TMakeRunGraph() override;

  QWidget* ListViewPanel;
  QSplitter* ListGraphSplitter;
  QWidget* GraphPanel;
  QWidget* ButtonPanel;
  QCheckBox* MaxGraphCheckBox;
  QPushButton* OKBitBtn;

  // Shows `list` and `graph` (the window's view, made for it) in its panels
  // until the window closes or goes; they go as it closes.
  void Hold(QWidget* list, QWidget* graph);
  // The view's list and graph go (once).
  void DropView();
  // Runs once after the window closed, with its view gone.
  std::function<void()> onClosed;

  void FormShow();
  void FormResize();
  void FormClose();
  void MaxGraphCheckBoxClick();
  void OKBitBtnClick() { close(); }

  // The size, place and choices the window opened with.
  bool FMaximize = false;
  int FWidth = TMakeRunGraphSettings::kWidth, FHeight = TMakeRunGraphSettings::kHeight,
      FTop = TMakeRunGraphSettings::kTop, FLeft = TMakeRunGraphSettings::kLeft,
      FListHeight = TMakeRunGraphSettings::kListHeight;
  bool FMaximizeGraph = false;

 protected:
  void showEvent(QShowEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void done(int result) override;

 private:
  QPointer<QWidget> list_;
  QPointer<QWidget> graph_;
  bool closed_ = false;
  TMakeRunGraphSettings settings_;
  TMakeRunGraphSink& sink_;
};

}  // namespace talmik7::makerun
