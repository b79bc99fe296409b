// The binding table of the main window's texts: which string id gives each object its caption and hint.
#pragma once

#include <optional>
#include <vector>

#include "command/Command.h"

namespace talmik7::shell {

struct CaptionBinding {
  CaptionBinding(TCommand command, int captionId, const char* caption, int hintId, const char* hint)
      : Command(command),
        Object(CommandName(command)),
        CaptionId(captionId),
        Caption(caption),
        HintId(hintId),
        Hint(hint) {}
  CaptionBinding(const char* object, int captionId, const char* caption, int hintId, const char* hint)
      : Object(object), CaptionId(captionId), Caption(caption), HintId(hintId), Hint(hint) {}
  std::optional<TCommand> Command;  // a command's action; else a menu, tool bar or control
  const char* Object;               // object name
  int CaptionId;                    // 0: the caption is not translated
  const char* Caption;              // English fallback; with no id, the fixed caption ("" none)
  int HintId;                       // 0: no hint
  const char* Hint;                 // English fallback
};

// Every action and menu of the main window with its caption and hint ids.
const std::vector<CaptionBinding>& MainCaptionBindings();
// Tool bars, tabs and labelled controls, and the run list's columns.
const std::vector<CaptionBinding>& MainControlBindings();
const std::vector<CaptionBinding>& MainListColumnBindings();

}  // namespace talmik7::shell
