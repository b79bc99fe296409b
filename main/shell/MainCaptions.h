// The binding table of the main window's texts: which string id gives each object its caption and hint.
#pragma once

#include <vector>

namespace talmik7::shell {

struct CaptionBinding {
  const char* Object;       // object name of an action, menu, tool bar or control
  int CaptionId;            // 0: the caption is not translated
  const char* Caption;      // English fallback
  int HintId;               // 0: no hint
  const char* Hint;         // English fallback
};

// Every action and menu of the main window with its caption and hint ids.
const std::vector<CaptionBinding>& MainCaptionBindings();
// Tool bars, tabs and labelled controls, and the run list's columns.
const std::vector<CaptionBinding>& MainControlBindings();
const std::vector<CaptionBinding>& MainListColumnBindings();

}  // namespace talmik7::shell
