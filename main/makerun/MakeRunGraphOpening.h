// The result window of a saved run while it is made and shown. The runs it
// shows load and calculate on a thread of their own; when they are ready
// the GUI thread puts them into the main graph's data set and opens the
// window with a view of its own on that set, modal
// to the program as before, but no loop waits inside it: the run loop's
// tick goes on and learns of the window's end through `onClosed`.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Graphinfo.h"

class QWidget;

namespace talmik7 {
class TGraphScreen;
}

namespace talmik7::makerun {

// Loads and calculates the result window's runs, off the GUI thread.
class TMakeRunGraphLoader {
 public:
  virtual ~TMakeRunGraphLoader() = default;
  // Loads paths[k] into runs[k] (made, their engine-speed choice set) and
  // calculates the runs loaded as `set` calculates (a set holding no runs,
  // left with none); returns each load's result.
  virtual std::vector<std::uint16_t> Load(const std::vector<std::string>& paths,
                                          std::vector<std::unique_ptr<TRunData>>& runs, TDllData& set) = 0;
};
// The run files: LoadRunFiles, then CalculateData.
TMakeRunGraphLoader& RunFilesGraphLoader();

// What the run loop's glue holds of the window.
class TResultWindow {
 public:
  virtual ~TResultWindow() = default;
  // Being made, or shown and not yet closed.
  virtual bool Open() const = 0;
  // Shown, and the active window.
  virtual bool Active() const = 0;
  // Closes the window; one not shown yet never shows (its runs still go
  // into the main graph). `onClosed` runs once either way.
  virtual void Close() = 0;
  // The window itself once shown, else null (for the operator's keys in tests).
  virtual QWidget* Window() const = 0;
};

// Starts making the window for the run just saved: the settings read, the
// runs ordered (OrderMakeRunGraphRuns) and those shown while it is open
// loaded; null, and nothing done, when the settings say not to graph saved
// runs. `onClosed` runs on the GUI thread once the window
// closed (or was closed before it showed), with the main graph holding every
// run the window listed. The window shows when the runs are ready; without
// `showWindow` it never shows, and the runs go into the main graph as they
// would after it (the screen that would have shown it is gone).
std::unique_ptr<TResultWindow> OpenMakeRunGraph(const std::string& newPath, QWidget* owner, TGraphScreen& screen,
                                                TMakeRunGraphLoader& loader, std::function<void()> onClosed,
                                                bool showWindow = true);

}  // namespace talmik7::makerun
