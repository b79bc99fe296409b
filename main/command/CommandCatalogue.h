// What the operator sees of each command, one row a command: its caption and
// hint (string ids with the English texts), its shortcut, whether it is
// checkable and its icon. The command table gives every action these facts
// as it makes it; controllers bind handlers only.
#pragma once

#include <span>

#include "command/Command.h"

namespace talmik7 {

struct TCommandInfo {
  TCommand id;
  int captionId;         // 0: the caption is not translated
  const char* caption;   // English fallback; with no id, the fixed caption ("" none);
                         // null when the command's controller names it
  int hintId;            // 0: no hint
  const char* hint;      // English fallback
  const char* shortcut;  // in portable text ("Ctrl+R"); null for none
  bool checkable;
  const char* icon;  // resource path; null for none
};

// Every command's row, in the order of TCommand.
std::span<const TCommandInfo> CommandCatalogue();
const TCommandInfo& CommandInfo(TCommand c);

}  // namespace talmik7
