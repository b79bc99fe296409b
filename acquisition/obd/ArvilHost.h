// What the vehicle library binding needs of the program's windows: the
// status popup it shows while slow vehicle work runs, the debug window that
// shows its log lines, and the texts of the current language. The binding
// owns no window; the acquisition type hands it the real windows
// (ObdWindows), the tests a recording host.
#pragma once

#include <string>

namespace talmik7::obd {

class ArvilHost {
 public:
  virtual ~ArvilHost() = default;
  // Shows the status popup with the text, painted at once (slow work on the
  // GUI thread follows).
  virtual void ShowStatus(const std::string& text) = 0;
  virtual void HideStatus() = 0;
  // A line was added to the debug log.
  virtual void Logged(const std::string& line) = 0;
  // The text of a string id, or the English text.
  virtual std::string Text(int id, const char* english) = 0;
};

}  // namespace talmik7::obd
