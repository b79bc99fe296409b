// The window in which the OBD-II configuration shows the interface device's
// own web pages (firmware update, network set-up). Its caption follows the
// page: "Please wait while page loads..." while it loads, then the page's
// title, checked every 250 ms. A credential the device asks for comes from
// the source given, never from the address, and goes only to the host and
// port the window was sent to (the device's address as discovered, which
// the window names), never once a page has led it elsewhere: every hop
// counts, each redirect of a chain and every frame, so a detour through
// another host that comes back to the device ends the answers for the
// window's life. A request from anywhere else is refused and the window
// says so.
//
// The window lives in a module of its own (libObdBrowser.so), loaded only
// when a device page is opened, so the web engine costs nothing otherwise.
#pragma once

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <string>

#include "Export.h"
#include "obd/DevicePage.h"

class QAuthenticator;
class QWebEngineView;

namespace talmik7::obd {

class TALMIK7_EXPORT TFormSimpleWebBrowser : public QWidget, public DevicePageWindow {
 public:
  static constexpr int kPollMs = 250;
  static constexpr const char* kLoadingCaption = "Please wait while page loads...";

  TFormSimpleWebBrowser(QWidget* owner, DeviceCredentialSource& credentials);
  ~TFormSimpleWebBrowser() override;
  void Navigate(const QString& url) override;
  void SetCloseText(const QString& text) override { BtnClose->setText(text); }
  QWidget* Window() override { return this; }
  // Sets the caption from the page's state (the poller's step).
  void Poll();
  bool Loading() const { return loading_; }
  // What went wrong with the last credential request (empty: nothing).
  const std::string& CredentialProblem() const { return credentialProblem_; }

  QWebEngineView* WebBrowser;
  QPushButton* BtnClose;
  // Says when a page elsewhere asked for the device's credential.
  QLabel* CredentialNote;
  // Names the one host and port the credential is answered to.
  QLabel* DeviceNote;

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  bool OnDevice(const QUrl& url) const;
  // A page, a redirect or a frame the window is taken to: anywhere but the
  // device ends the answers.
  void Hop(const QUrl& url);
  void AuthenticationRequired(const QUrl& url, QAuthenticator* auth);

  DeviceCredentialSource& credentials_;
  QTimer poller_;
  bool loading_ = false;
  QUrl device_;              // where Navigate sent the window
  bool leftDevice_ = false;  // a hop has gone to another host since
  std::string credentialProblem_;
};

}  // namespace talmik7::obd

// The module's one export: a new browser window over `owner` (not shown;
// the caller sets the texts of the current language).
extern "C" TALMIK7_EXPORT talmik7::obd::DevicePageWindow* ObdNewBrowser(
    QWidget* owner, talmik7::obd::DeviceCredentialSource* credentials);
