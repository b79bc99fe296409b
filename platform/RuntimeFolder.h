// The user's private runtime folder: the lock files of the named mutexes and
// the socket of the hand-over between two starts of the program lie there.
//
// It is $TALMIK7_LOCK_DIR when set, else $XDG_RUNTIME_DIR/talmik7, else
// talmik7-<uid> in the shared temporary folder ($TMPDIR or /tmp; sessions
// without a runtime folder: su, ssh, cron) unless something that is not this
// user's folder already has that name: then ~/.cache/talmik7/runtime-<host>.
// The folder is made with mode 0700 and, before anything is put in it,
// checked: a real folder (no symbolic link), owned by this user, open to no
// one else. A folder that another user made is refused, never used.
#pragma once

#include <string>

namespace talmik7::platform {

// Where the folder lies; nothing is made or checked.
std::string RuntimeFolderPath();

struct RuntimeFolderCheck {
  bool ok = false;
  std::string path;
  std::string error;  // why the folder cannot be used, naming it; empty when ok
};

// Makes the folder when missing, takes away group and other access when this
// user owns it, and says whether it is private to this user.
RuntimeFolderCheck PrepareRuntimeFolder();

}  // namespace talmik7::platform
