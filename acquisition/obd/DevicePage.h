// What the OBD-II dialog sees of the device-page window, which lives in a
// module of its own (libObdBrowser.so, on the web engine) loaded only when a
// page is opened: the window as an interface, and where the device's web
// credential comes from.
#pragma once

#include <QString>
#include <string>

class QWidget;

namespace talmik7::obd {

// Where the device's web credential comes from.
class DeviceCredentialSource {
 public:
  virtual ~DeviceCredentialSource() = default;
  // False with `problem` saying why when there is none.
  virtual bool Credential(std::string& user, std::string& password, std::string& problem) = 0;
};

class DevicePageWindow {
 public:
  virtual ~DevicePageWindow() = default;
  virtual void Navigate(const QString& url) = 0;
  virtual void SetCloseText(const QString& text) = 0;
  // The window itself (shown, closed and deleted through it).
  virtual QWidget* Window() = 0;
};

// The module's export, by this name: a new window over `owner` (not shown).
inline constexpr const char* kNewDevicePageExport = "ObdNewBrowser";
using NewDevicePageFn = DevicePageWindow* (*)(QWidget* owner, DeviceCredentialSource* credentials);

}  // namespace talmik7::obd
