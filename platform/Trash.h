// Moving a file or folder to the desktop's trash, by the desktop's trash
// rule. An entry on the medium of the user's data folder goes to the home's
// trash, "$XDG_DATA_HOME/Trash" (else ~/.local/share/Trash); one on another
// medium to "<top>/.Trash/<uid>" where "<top>/.Trash" is a folder (no link)
// with the sticky bit, else to "<top>/.Trash-<uid>", <top> being where that
// medium is mounted. A trash folder (and its files/ and info/) is used only
// where it is the user's own, no link, and open to no one else's writing:
// whoever could write there could remove what was put in, or put something
// else under its name. What is missing is made, open to the user alone.
#pragma once

#include <string>

namespace talmik7::platform {

// Moves `path` into its trash. Returns 0, or the errno of why it could not go,
// the entry then where it was: EPERM for a trash folder that fails the rule,
// ELOOP for one that is a link, ENOTDIR for a file in its place.
int MoveToTrash(const std::string& path);

// The same for an entry on a medium other than the home's whose top folder
// is `top` (what MoveToTrash chooses for such an entry).
int MoveToTrashOnMedium(const std::string& path, const std::string& top);

// The top folder of the file system that holds `folder` (where it is
// mounted): its highest folder on the same device.
std::string MediumTop(const std::string& folder);

}  // namespace talmik7::platform
