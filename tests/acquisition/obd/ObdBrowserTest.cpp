#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebEngineView>

#include "obd/browser/FormSimpleWebBrowser.h"

namespace talmik7::obd {
namespace {

QApplication& App() {
  static int argc = 1;
  static char name[] = "obdbrowser";
  static char* argv[] = {name, nullptr};
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// A device web server on the loopback: a status page behind a credential,
// or (with `redirect`) a page that sends the browser there.
class DevicePages {
 public:
  explicit DevicePages(QString redirect = {}) : redirect_(std::move(redirect)) {
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* s = server_.nextPendingConnection()) {
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
          request_ += s->readAll();
          if (!request_.contains("\r\n\r\n")) return;
          if (!redirect_.isEmpty()) {
            s->write("HTTP/1.0 302 Found\r\nLocation: " + redirect_.toUtf8() +
                     "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            s->disconnectFromHost();
            requests_.push_back(request_);
            request_.clear();
            return;
          }
          const bool authorised = request_.contains("Authorization: Basic cm9vdDpzZWNyZXQ=");  // root:secret
          const QByteArray body = authorised ? "<html><head><title>Obrix Status</title></head><body>ok</body></html>"
                                             : "<html><head><title>Refused</title></head></html>";
          s->write((authorised ? "HTTP/1.0 200 OK\r\n"
                               : "HTTP/1.0 401 Unauthorized\r\n"
                                 "WWW-Authenticate: Basic realm=\"device\"\r\n") +
                   QByteArray("Content-Type: text/html\r\nContent-Length: ") + QByteArray::number(body.size()) +
                   "\r\nConnection: close\r\n\r\n" + body);
          s->disconnectFromHost();
          requests_.push_back(request_);
          request_.clear();
        });
      }
    });
  }
  QString Url() const { return "http://127.0.0.1:" + QString::number(server_.serverPort()) + "/cgi-bin/bootparam"; }
  const std::vector<QByteArray>& Requests() const { return requests_; }

 private:
  QString redirect_;
  QTcpServer server_;
  QByteArray request_;
  std::vector<QByteArray> requests_;
};

struct FixedCredential : DeviceCredentialSource {
  bool Credential(std::string& user, std::string& password, std::string&) override {
    ++asked;
    user = "root";
    password = "secret";
    return true;
  }
  int asked = 0;
};

bool WaitFor(const std::function<bool()>& done, int ms) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

TEST(ObdBrowserTest, TheCaptionSaysTheDevicePageLoadsThenShowsItsTitle) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the web engine is not built for the address sanitizer";
#endif
  App();
  DevicePages pages;
  FixedCredential credential;
  std::unique_ptr<DevicePageWindow> page(ObdNewBrowser(nullptr, &credential));
  auto* browser = dynamic_cast<TFormSimpleWebBrowser*>(page.get());
  ASSERT_NE(browser, nullptr);
  browser->show();
  browser->Navigate(pages.Url());
  ASSERT_TRUE(WaitFor([&] { return browser->Loading(); }, 10000));
  browser->Poll();
  EXPECT_EQ(browser->windowTitle(), "Please wait while page loads...");
  ASSERT_TRUE(WaitFor([&] { return !browser->Loading(); }, 20000));
  ASSERT_TRUE(WaitFor(
      [&] {
        browser->Poll();
        return browser->windowTitle() == "Obrix Status";
      },
      5000))
      << browser->windowTitle().toStdString();
  EXPECT_EQ(credential.asked, 1);
  ASSERT_FALSE(pages.Requests().empty());
  EXPECT_FALSE(pages.Requests().front().contains("Authorization")) << "no credential in the first request";
  EXPECT_FALSE(browser->WebBrowser->url().toString().contains("secret")) << "nor in the address";
  browser->grab().save(QString::fromUtf8(std::getenv("TALMIK7_SHOTS") ? std::getenv("TALMIK7_SHOTS") : "/tmp") +
                       "/obd-browser.png");
  browser->close();
}

// A device page that redirects to another host and port, which asks for a
// credential: the device's is never sent there, and the window says so.
TEST(ObdBrowserTest, TheCredentialGoesToTheDeviceHostAndPortOnly) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the web engine is not built for the address sanitizer";
#endif
  App();
  DevicePages elsewhere;
  DevicePages device(elsewhere.Url());
  FixedCredential credential;
  std::unique_ptr<DevicePageWindow> page(ObdNewBrowser(nullptr, &credential));
  auto* browser = dynamic_cast<TFormSimpleWebBrowser*>(page.get());
  ASSERT_NE(browser, nullptr);
  browser->show();
  browser->Navigate(device.Url());
  ASSERT_TRUE(WaitFor([&] { return !browser->CredentialProblem().empty(); }, 20000));
  ASSERT_TRUE(WaitFor([&] { return !browser->Loading(); }, 20000));
  EXPECT_EQ(credential.asked, 0);
  ASSERT_FALSE(elsewhere.Requests().empty());
  for (const QByteArray& r : elsewhere.Requests()) EXPECT_FALSE(r.contains("Authorization")) << r.toStdString();
  EXPECT_TRUE(browser->CredentialNote->isVisible());
  EXPECT_EQ(browser->CredentialNote->text(),
            QUrl(elsewhere.Url()).authority() + " asked for the device's password; it was not given.");
  browser->grab().save(QString::fromUtf8(std::getenv("TALMIK7_SHOTS") ? std::getenv("TALMIK7_SHOTS") : "/tmp") +
                       "/obd-browser-elsewhere.png");
  // Sent to the device again: its own page gets the credential.
  DevicePages own;
  browser->Navigate(own.Url());
  EXPECT_FALSE(browser->CredentialNote->isVisible());
  ASSERT_TRUE(WaitFor(
      [&] {
        browser->Poll();
        return browser->windowTitle() == "Obrix Status";
      },
      20000));
  EXPECT_EQ(credential.asked, 1);
  browser->close();
}

}  // namespace
}  // namespace talmik7::obd
