// Who else holds an add-on module. The maker's own program for a module
// (its tuning tool, its wideband program) is found by the title of its
// top-level window; any other process by the module's device node among its
// open files. A module someone else holds is left to them: a source does not
// open it, and gives it up while it is open when the holder appears.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace talmik7 {

// The desktop's top-level windows, by title.
class TopLevelWindows {
 public:
  virtual ~TopLevelWindows() = default;
  // True when a top-level window carries exactly this title.
  virtual bool Exists(const std::string& title) = 0;
};

// The X11 desktop's windows: the window manager's client list
// (_NET_CLIENT_LIST), or without one the root window's children and theirs;
// a window's title is its _NET_WM_NAME, else its WM_NAME. Without a display
// (none named, or it cannot be reached) there is no window; the display is
// reached again at the next question.
std::unique_ptr<TopLevelWindows> MakeX11Windows();

struct NodeHolder {
  int pid = 0;
  std::string name;  // the process's command name
};

// The processes other than this one that have the device node open, found
// through /proc/<pid>/fd. Only the processes whose open files this user may
// read are seen (the user's own, or all for the super-user). Empty when the
// node does not exist.
std::vector<NodeHolder> ProcessesHolding(const std::string& node);

class ModuleHolders {
 public:
  // `module`: the module as the operator knows it ("Tunevex III Usb");
  // `toolTitle`: the title of its maker's program's window.
  ModuleHolders(std::string module, std::string toolTitle, std::unique_ptr<TopLevelWindows> windows);
  ModuleHolders(std::string module, std::string toolTitle);

  // A scan of the processes reads every process's open files: tens of
  // milliseconds on a busy machine. The live update asks four times a
  // second; it takes a scan this old.
  static constexpr std::uint32_t kProcessScanMs = 2000;

  // Empty when nobody else holds the module whose device node is `node`;
  // otherwise who does: the maker's program while its window is open, else
  // the first other process with the node open, by name and id.
  std::string HeldBy(const std::string& node);
  // The same for the live update: the window is looked for every time, the
  // processes at most every kProcessScanMs (the last scan's answer between).
  std::string HeldByLately(const std::string& node);
  // Tells the operator (an error box that needs no answer) that the module
  // is left to `holder`; once per holder, and again after the module was
  // free. An empty holder notes that it is free.
  void Report(const std::string& holder);
  const std::string& LastHolder() const { return reported_; }

 private:
  std::string module_;
  std::string toolTitle_;
  std::unique_ptr<TopLevelWindows> windows_;
  std::string reported_;
  // The last scan of the processes: its node, when it was made, its answer.
  std::string scannedNode_, scannedHolder_;
  std::uint32_t scannedAt_ = 0;
  bool scanned_ = false;
};

}  // namespace talmik7
