/*
 * Shows a platform message box whose caption and icon are looked up from the dialog type.
 */
#include "vcl/Dialogs.h"

#include "UserPrompt.h"

namespace talmik7::vcl {

int MessageDlg(const std::string& text, TMsgDlgType type, unsigned buttons) {
  struct Kind {
    const char* caption;
    unsigned icon;
  };
  // Indexed by the numeric value of TMsgDlgType, so rows must stay in the enumerators' order:
  // mtError is 1 and picks "Error".
  static constexpr Kind kKinds[] = {{"Warning", platform::MB_ICONWARNING},
                                    {"Error", platform::MB_ICONERROR},
                                    {"Information", platform::MB_ICONINFORMATION},
                                    {"Confirm", platform::MB_ICONQUESTION}};
  const Kind& k = kKinds[static_cast<int>(type)];
  return platform::MessageBox(text, k.caption, buttons | k.icon);
}

}  // namespace talmik7::vcl
