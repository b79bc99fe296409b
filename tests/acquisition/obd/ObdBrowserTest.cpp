#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMap>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebEngineView>

#include "Checkers.h"
#include "TestApplication.h"
#include "obd/browser/FormSimpleWebBrowser.h"

namespace talmik7::obd {
namespace {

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
#if defined(TALMIK7_ADDRESS_CHECKER)
  GTEST_SKIP() << "the web engine is not built for the address sanitizer";
#endif
  test::EnsureApplication();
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
#if defined(TALMIK7_ADDRESS_CHECKER)
  GTEST_SKIP() << "the web engine is not built for the address sanitizer";
#endif
  test::EnsureApplication();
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
  browser->close();
  // A new window sent to the device: its own page gets the credential.
  DevicePages own;
  std::unique_ptr<DevicePageWindow> again(ObdNewBrowser(nullptr, &credential));
  auto* fresh = dynamic_cast<TFormSimpleWebBrowser*>(again.get());
  ASSERT_NE(fresh, nullptr);
  fresh->show();
  fresh->Navigate(own.Url());
  EXPECT_FALSE(fresh->CredentialNote->isVisible());
  ASSERT_TRUE(WaitFor(
      [&] {
        fresh->Poll();
        return fresh->windowTitle() == "Obrix Status";
      },
      20000));
  EXPECT_EQ(credential.asked, 1);
  fresh->close();
}

// Web servers on two loopback addresses standing for two hosts: each path
// either redirects (302) to a given address or is a page behind the
// device's credential.
class HopServer {
 public:
  explicit HopServer(const char* address) {
    server_.listen(QHostAddress(QString::fromLatin1(address)), 0);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* s = server_.nextPendingConnection()) {
        auto* request = new QByteArray;
        QObject::connect(s, &QObject::destroyed, [request] { delete request; });
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, request] {
          *request += s->readAll();
          if (!request->contains("\r\n\r\n")) return;
          requests_.push_back(*request);
          const QByteArray path = request->split(' ').value(1);
          request->clear();
          if (redirects_.contains(path)) {
            s->write("HTTP/1.0 302 Found\r\nLocation: " + redirects_[path].toUtf8() +
                     "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
          } else {
            const bool authorised = requests_.back().contains("Authorization: Basic cm9vdDpzZWNyZXQ=");  // root:secret
            const QByteArray body = authorised ? "<html><head><title>Obrix Status</title></head></html>"
                                               : "<html><head><title>Refused</title></head></html>";
            s->write((authorised ? "HTTP/1.0 200 OK\r\n"
                                 : "HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"device\"\r\n") +
                     QByteArray("Content-Type: text/html\r\nContent-Length: ") + QByteArray::number(body.size()) +
                     "\r\nConnection: close\r\n\r\n" + body);
          }
          s->disconnectFromHost();
        });
      }
    });
  }
  QString Url(const QString& path) const {
    return "http://" + server_.serverAddress().toString() + ":" + QString::number(server_.serverPort()) + path;
  }
  QString Authority() const { return QUrl(Url("/")).authority(); }
  void Redirect(const QByteArray& path, const QString& to) { redirects_[path] = to; }
  const std::vector<QByteArray>& Requests() const { return requests_; }
  bool Listening() const { return server_.isListening(); }

 private:
  QTcpServer server_;
  QMap<QByteArray, QString> redirects_;
  std::vector<QByteArray> requests_;
};

// The device's page redirects to another host, which redirects back to the
// device, which then asks for its credential: the hop away counts though no
// page of the other host was ever shown, and the window never answers again.
// Runs in the plain build; the web engine is not built for the address
// sanitizer, where it skips.
TEST(ObdBrowserTest, ARedirectChainThroughAnotherHostEndsTheAnswersForTheWindow) {
#if defined(TALMIK7_ADDRESS_CHECKER)
  GTEST_SKIP() << "the web engine is not built for the address sanitizer";
#endif
  test::EnsureApplication();
  HopServer device("127.0.0.1");
  HopServer elsewhere("127.0.0.2");
  ASSERT_TRUE(device.Listening() && elsewhere.Listening());
  device.Redirect("/cgi-bin/bootparam", elsewhere.Url("/hop"));
  elsewhere.Redirect("/hop", device.Url("/status"));
  FixedCredential credential;
  std::unique_ptr<DevicePageWindow> page(ObdNewBrowser(nullptr, &credential));
  auto* browser = dynamic_cast<TFormSimpleWebBrowser*>(page.get());
  ASSERT_NE(browser, nullptr);
  browser->show();
  browser->Navigate(device.Url("/cgi-bin/bootparam"));
  EXPECT_EQ(browser->DeviceNote->text(), "The device's password is given to " + device.Authority() + " only.");
  ASSERT_TRUE(WaitFor([&] { return !browser->CredentialProblem().empty(); }, 20000));
  ASSERT_TRUE(WaitFor([&] { return !browser->Loading(); }, 20000));
  EXPECT_EQ(credential.asked, 0);
  ASSERT_EQ(elsewhere.Requests().size(), 1u) << "the chain went through the other host";
  ASSERT_GE(device.Requests().size(), 2u) << "and came back to the device";
  for (const QByteArray& r : device.Requests()) EXPECT_FALSE(r.contains("Authorization")) << r.toStdString();
  EXPECT_TRUE(browser->CredentialNote->isVisible());
  EXPECT_EQ(browser->CredentialNote->text(),
            device.Authority() +
                " asked for the device's password; it was not given (this window has been taken to another host).");
  browser->grab().save(QString::fromUtf8(std::getenv("TALMIK7_SHOTS") ? std::getenv("TALMIK7_SHOTS") : "/tmp") +
                       "/obd-browser-detour.png");
  // Sent to the device's page again, the window still does not answer.
  const std::size_t before = device.Requests().size();
  browser->Navigate(device.Url("/status"));
  ASSERT_TRUE(WaitFor([&] { return device.Requests().size() > before && !browser->Loading(); }, 20000));
  EXPECT_EQ(credential.asked, 0);
  browser->close();
}

// The program ends the web engine with its application object. Left to the
// process's exit, the engine's parts were torn down in no set order: once in
// some thousands of runs a heap error came after every case had passed. The
// windows' deferred deletions run first, then the application ends.
class EndTheApplication : public ::testing::Environment {
 public:
  void TearDown() override {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete QCoreApplication::instance();
  }
};
[[maybe_unused]] ::testing::Environment* const kEndTheApplication =
    ::testing::AddGlobalTestEnvironment(new EndTheApplication);

}  // namespace
}  // namespace talmik7::obd
