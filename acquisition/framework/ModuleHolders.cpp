/*
 * Finds out which other program is using a module and tells the operator. Two signs are checked in
 * order: a top-level X11 window with the tool's title, then a process in /proc that has the device
 * node open. The window check runs on each query, while the result of the /proc scan can be reused
 * for a short time. An empty holder text means that neither sign was found, and the report keeps
 * the last holder so that one holder is announced once.
 */
#include "framework/ModuleHolders.h"

#include <dirent.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "Clock.h"
#include "framework/AcqText.h"

namespace talmik7 {

namespace {

// The longest title read from a window property, in 32-bit units: far more
// than any window title.
constexpr std::uint32_t kTitleWords = 256;

// Keeps one X connection across calls. Outside Connect, c_ is either null or a connection that was
// set up completely, with the root window and atoms that belong to it.
class X11Windows : public TopLevelWindows {
 public:
  ~X11Windows() override { Disconnect(); }

  // The title must match exactly. Without a usable display the answer is false, the same as for no
  // such window.
  bool Exists(const std::string& title) override {
    if (!Connect()) return false;
    std::vector<xcb_window_t> windows = ClientList();
    if (windows.empty()) windows = WindowTree();
    // Every title is asked for first and the answers read after: one round
    // trip for the lot.
    std::vector<xcb_get_property_cookie_t> netNames, names;
    for (xcb_window_t w : windows) {
      netNames.push_back(xcb_get_property(c_, 0, w, netWmName_, utf8_, 0, kTitleWords));
      names.push_back(xcb_get_property(c_, 0, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, kTitleWords));
    }
    bool found = false;
    // The loop runs on after a match because every request sent above has a reply that must be
    // collected and freed.
    for (std::size_t i = 0; i < windows.size(); ++i) {
      std::string name = Text(xcb_get_property_reply(c_, netNames[i], nullptr));
      const std::string plain = Text(xcb_get_property_reply(c_, names[i], nullptr));
      // The older WM_NAME counts only where the UTF-8 title is missing or empty.
      if (name.empty()) name = plain;
      found = found || name == title;
    }
    // Dropping a broken connection here lets the next call open a new one.
    if (xcb_connection_has_error(c_)) Disconnect();
    return found;
  }

 private:
  bool Connect() {
    if (c_ != nullptr && xcb_connection_has_error(c_) == 0) return true;
    Disconnect();
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') return false;
    int screenNumber = 0;
    // xcb_connect does not return null on failure but a connection in error state, which still has
    // to be released through Disconnect.
    c_ = xcb_connect(display, &screenNumber);
    if (xcb_connection_has_error(c_) != 0) {
      Disconnect();
      return false;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c_));
    // Steps to the screen the display text names: for ":0.1" screenNumber is 1, so the iterator
    // advances once.
    for (int s = 0; s < screenNumber && screens.rem > 0; ++s) xcb_screen_next(&screens);
    if (screens.rem == 0) {
      Disconnect();
      return false;
    }
    root_ = screens.data->root;
    clientList_ = Atom("_NET_CLIENT_LIST");
    netWmName_ = Atom("_NET_WM_NAME");
    utf8_ = Atom("UTF8_STRING");
    return true;
  }

  void Disconnect() {
    if (c_ != nullptr) xcb_disconnect(c_);
    c_ = nullptr;
  }

  xcb_atom_t Atom(const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
  }

  // The window manager's managed top-level windows; empty without one.
  std::vector<xcb_window_t> ClientList() {
    std::vector<xcb_window_t> out;
    if (clientList_ == XCB_ATOM_NONE) return out;
    constexpr std::uint32_t kMostClients = 4096;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c_, xcb_get_property(c_, 0, root_, clientList_, XCB_ATOM_WINDOW, 0, kMostClients), nullptr);
    if (reply != nullptr && reply->format == 32) {
      const auto* w = static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
      // The value length is in bytes and a window id takes four, so 12 bytes give 3 windows.
      out.assign(w, w + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return out;
  }

  std::vector<xcb_window_t> Children(xcb_window_t parent) {
    std::vector<xcb_window_t> out;
    xcb_query_tree_reply_t* reply = xcb_query_tree_reply(c_, xcb_query_tree(c_, parent), nullptr);
    if (reply != nullptr) {
      const xcb_window_t* w = xcb_query_tree_children(reply);
      out.assign(w, w + xcb_query_tree_children_length(reply));
    }
    std::free(reply);
    return out;
  }

  // Without a window manager's list: the root's children and, for a window
  // manager that frames its clients without keeping the list, theirs.
  std::vector<xcb_window_t> WindowTree() {
    std::vector<xcb_window_t> out = Children(root_);
    // Taken before the loop because out grows inside it; only the root's direct children are
    // expanded. With 3 children of 2 windows each, the loop stops after 3 although out then holds
    // 9.
    const std::size_t topLevel = out.size();
    for (std::size_t i = 0; i < topLevel; ++i) {
      const std::vector<xcb_window_t> inner = Children(out[i]);
      out.insert(out.end(), inner.begin(), inner.end());
    }
    return out;
  }

  // Takes ownership of the reply and frees it. A null reply or one that is not made of 8-bit units
  // gives an empty text.
  static std::string Text(xcb_get_property_reply_t* reply) {
    std::string text;
    if (reply != nullptr && reply->format == 8)
      text.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                  static_cast<std::size_t>(xcb_get_property_value_length(reply)));
    std::free(reply);
    return text;
  }

  xcb_connection_t* c_ = nullptr;
  xcb_window_t root_ = 0;
  xcb_atom_t clientList_ = XCB_ATOM_NONE, netWmName_ = XCB_ATOM_NONE, utf8_ = XCB_ATOM_NONE;
};

// Picks the numeric names out of a /proc folder, which are process ids or descriptor numbers; "."
// and ".." fail the test.
bool AllDigits(const char* s) {
  if (*s == '\0') return false;
  for (; *s != '\0'; ++s)
    if (*s < '0' || *s > '9') return false;
  return true;
}

// The kernel cuts this name to 15 characters. It is empty when the process has ended in the
// meantime.
std::string CommandName(const std::string& pid) {
  std::ifstream in("/proc/" + pid + "/comm");
  std::string name;
  std::getline(in, name);
  return name;
}

// True when one of the process's open files is `real` (a canonical path).
bool HasOpen(const std::string& pid, const std::string& real) {
  const std::string folder = "/proc/" + pid + "/fd";
  DIR* fds = ::opendir(folder.c_str());
  if (fds == nullptr) return false;  // gone, or not ours to see
  bool found = false;
  while (!found) {
    const dirent* e = ::readdir(fds);
    if (e == nullptr) break;
    if (!AllDigits(e->d_name)) continue;
    char target[PATH_MAX];
    const std::string link = folder + "/" + e->d_name;
    // readlink adds no terminating zero, so the comparison below goes by the returned length n.
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0) continue;
    found = real.compare(0, std::string::npos, target, static_cast<std::size_t>(n)) == 0;
  }
  ::closedir(fds);
  return found;
}

}  // namespace

std::unique_ptr<TopLevelWindows> MakeX11Windows() { return std::make_unique<X11Windows>(); }

std::vector<NodeHolder> ProcessesHolding(const std::string& node) {
  std::vector<NodeHolder> out;
  char real[PATH_MAX];
  // The links under /proc show resolved paths, so a node given as a symbolic link must be resolved
  // before comparing. A node that does not exist has no holders.
  if (node.empty() || ::realpath(node.c_str(), real) == nullptr) return out;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return out;
  const std::string self = std::to_string(::getpid());
  while (const dirent* e = ::readdir(proc)) {
    // This process may have the node open itself and must not be named as the holder.
    if (!AllDigits(e->d_name) || self == e->d_name) continue;
    if (HasOpen(e->d_name, real)) out.push_back(NodeHolder{std::atoi(e->d_name), CommandName(e->d_name)});
  }
  ::closedir(proc);
  return out;
}

ModuleHolders::ModuleHolders(std::string module, std::string toolTitle, std::unique_ptr<TopLevelWindows> windows)
    : module_(std::move(module)), toolTitle_(std::move(toolTitle)), windows_(std::move(windows)) {}

ModuleHolders::ModuleHolders(std::string module, std::string toolTitle)
    : ModuleHolders(std::move(module), std::move(toolTitle), MakeX11Windows()) {}

// Forgets the cached scan first, so the answer reflects the processes as they are now.
std::string ModuleHolders::HeldBy(const std::string& node) {
  scanned_ = false;
  return HeldByLately(node);
}

std::string ModuleHolders::HeldByLately(const std::string& node) {
  if (windows_->Exists(toolTitle_)) return "the program \"" + toolTitle_ + "\"";
  const std::uint32_t now = platform::GetTickCount();
  // The unsigned difference stays right when the tick count wraps: from 4294967290 to 5 it gives
  // 11. A different node always causes a new scan.
  if (scanned_ && node == scannedNode_ && now - scannedAt_ < kProcessScanMs) return scannedHolder_;
  const std::vector<NodeHolder> holders = ProcessesHolding(node);
  // Finding no holder is cached too, as an empty text.
  scannedHolder_.clear();
  if (!holders.empty()) {
    const NodeHolder& h = holders.front();
    scannedHolder_ = "the program " + (h.name.empty() ? std::string("?") : h.name) + " (process " +
                     std::to_string(h.pid) + ", which has " + node + " open)";
  }
  scannedNode_ = node;
  scannedAt_ = now;
  scanned_ = true;
  return scannedHolder_;
}

void ModuleHolders::Report(const std::string& holder) {
  // Repeated calls with an unchanged holder show one message. An empty holder is remembered
  // without a message, so the same program is announced again if it takes the module later.
  if (holder == reported_) return;
  reported_ = holder;
  if (holder.empty()) return;
  ReportAcqError(2437, "The %s module is left to %s, which uses it. Its channels come back once it lets the module go.",
                 {module_, holder}, 321, "ERROR");
}

}  // namespace talmik7
