// The small borderless window an add-on source shows while it connects
// ("Connecting To Lambrex..."): made when the object is, gone when it goes.
//
// A source connects on the acquisition thread; windows live on the program's
// GUI thread, so from any other thread the window is made and removed there
// through the GUI thread's event queue. Without a GUI nothing is shown.
#pragma once

#include <memory>
#include <string>

class QWidget;

namespace talmik7 {

class ConnectingPopup {
 public:
  static constexpr int kWidth = 502;
  static constexpr int kHeight = 64;
  static constexpr const char* kObjectName = "FormDPConnecting";

  explicit ConnectingPopup(const std::string& text);
  ~ConnectingPopup();
  ConnectingPopup(const ConnectingPopup&) = delete;
  ConnectingPopup& operator=(const ConnectingPopup&) = delete;

  // Makes, shows and paints the window at once (GUI thread only).
  static QWidget* MakeWindow(const std::string& text);

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

}  // namespace talmik7
