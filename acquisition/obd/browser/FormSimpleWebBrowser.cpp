#include "obd/browser/FormSimpleWebBrowser.h"

#include <unistd.h>

#include <QAuthenticator>
#include <QCloseEvent>
#include <QWebEngineNavigationRequest>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace talmik7::obd {

namespace {
constexpr int kClientWidth = 792, kClientHeight = 566;

// The engine refuses its sandbox to the super-user; the pages it shows are
// the device's own.
void PrepareEngine() {
  if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}
}  // namespace

TFormSimpleWebBrowser::TFormSimpleWebBrowser(QWidget* owner, DeviceCredentialSource& credentials)
    : QWidget(owner, Qt::Tool), credentials_(credentials) {
  PrepareEngine();
  setObjectName("FormSimpleWebBrowser");
  setAttribute(Qt::WA_DeleteOnClose, false);
  resize(kClientWidth, kClientHeight);
  WebBrowser = new QWebEngineView(this);
  WebBrowser->setObjectName("WebBrowser");
  WebBrowser->setGeometry(16, 16, 760, 500);
  BtnClose = new QPushButton("Close", this);
  BtnClose->setObjectName("BtnClose");
  BtnClose->setGeometry(358, 530, 75, 25);
  QObject::connect(BtnClose, &QPushButton::clicked, this, &QWidget::close);
  QObject::connect(WebBrowser, &QWebEngineView::loadStarted, this, [this] { loading_ = true; });
  QObject::connect(WebBrowser, &QWebEngineView::loadFinished, this, [this](bool) { loading_ = false; });
  CredentialNote = new QLabel(this);
  CredentialNote->setObjectName("CredentialNote");
  CredentialNote->setGeometry(16, 518, 330, 44);
  CredentialNote->setWordWrap(true);
  CredentialNote->setStyleSheet("color: #a00000");
  CredentialNote->hide();
  DeviceNote = new QLabel(this);
  DeviceNote->setObjectName("DeviceNote");
  DeviceNote->setGeometry(446, 518, 330, 44);
  DeviceNote->setWordWrap(true);
  // Every hop, a redirect's too: the page shown at the end of a chain says
  // nothing of where the chain went.
  QObject::connect(WebBrowser->page(), &QWebEnginePage::navigationRequested, this,
                   [this](QWebEngineNavigationRequest& request) { Hop(request.url()); });
  QObject::connect(WebBrowser, &QWebEngineView::urlChanged, this, [this](const QUrl& url) { Hop(url); });
  QObject::connect(WebBrowser->page(), &QWebEnginePage::authenticationRequired, this,
                   [this](const QUrl& url, QAuthenticator* auth) { AuthenticationRequired(url, auth); });
  poller_.setInterval(kPollMs);
  QObject::connect(&poller_, &QTimer::timeout, this, &TFormSimpleWebBrowser::Poll);
}

TFormSimpleWebBrowser::~TFormSimpleWebBrowser() { poller_.stop(); }

void TFormSimpleWebBrowser::Navigate(const QString& url) {
  // A window that has been elsewhere stays without answers, wherever it is
  // sent next: the program opens a new window for each device page.
  device_ = QUrl(url);
  const QString where = device_.port() < 0 ? device_.host() : device_.host() + ":" + QString::number(device_.port());
  DeviceNote->setText("The device's password is given to " + where + " only.");
  WebBrowser->load(device_);
}

void TFormSimpleWebBrowser::Hop(const QUrl& url) {
  // An empty page of the window's own (about:blank) goes nowhere.
  if (url.isEmpty() || url.scheme() == "about") return;
  if (!OnDevice(url)) leftDevice_ = true;
}

bool TFormSimpleWebBrowser::OnDevice(const QUrl& url) const {
  const auto port = [](const QUrl& u) { return u.port(u.scheme() == "https" ? 443 : 80); };
  return device_.isValid() && url.scheme() == device_.scheme() &&
         url.host().compare(device_.host(), Qt::CaseInsensitive) == 0 && port(url) == port(device_);
}

void TFormSimpleWebBrowser::AuthenticationRequired(const QUrl& url, QAuthenticator* auth) {
  // The device's credential goes to the device alone: to its own host and
  // port, and only while no hop has taken the window elsewhere.
  if (!OnDevice(url) || leftDevice_) {
    *auth = QAuthenticator();
    const QString where = url.port() < 0 ? url.host() : url.host() + ":" + QString::number(url.port());
    credentialProblem_ = where.toStdString() + " asked for the device's password; it was not given" +
                         (OnDevice(url) ? " (this window has been taken to another host)." : ".");
    CredentialNote->setText(QString::fromStdString(credentialProblem_));
    CredentialNote->show();
    return;
  }
  std::string user, password;
  if (credentials_.Credential(user, password, credentialProblem_)) {
    credentialProblem_.clear();
    auth->setUser(QString::fromStdString(user));
    auth->setPassword(QString::fromStdString(password));
  } else {
    *auth = QAuthenticator();  // refused: the page says so
  }
}

void TFormSimpleWebBrowser::Poll() { setWindowTitle(loading_ ? kLoadingCaption : WebBrowser->title()); }

void TFormSimpleWebBrowser::showEvent(QShowEvent* e) {
  poller_.start();
  QWidget::showEvent(e);
}

void TFormSimpleWebBrowser::closeEvent(QCloseEvent* e) {
  poller_.stop();
  QWidget::closeEvent(e);
}

}  // namespace talmik7::obd

talmik7::obd::DevicePageWindow* ObdNewBrowser(QWidget* owner, talmik7::obd::DeviceCredentialSource* credentials) {
  return credentials ? new talmik7::obd::TFormSimpleWebBrowser(owner, *credentials) : nullptr;
}
