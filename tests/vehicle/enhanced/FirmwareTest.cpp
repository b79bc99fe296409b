// The firmware upload to the interface device, against a web server on
// 127.0.0.1 that plays the device and records what it receives.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "TimeBudget.h"
#include "VehicleFixture.h"
#include "vehicle/ArvilApi.h"
#include "vehicle/ConfigFiles.h"
#include "vehicle/Firmware.h"

using namespace arvil;
using talmik7::test::VehicleWorld;

namespace {

// Accepts connections on an ephemeral port; each request is read to its end
// (the client shuts down its side) and answered with the next of `answers`.
class DeviceServer {
 public:
  explicit DeviceServer(std::vector<std::string> answers, bool silent = false)
      : answers_(std::move(answers)), silent_(silent) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    socklen_t len = sizeof sa;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len);
    port_ = ntohs(sa.sin_port);
    ::listen(fd_, 4);
    thread_ = std::thread([this] { Serve(); });
  }
  ~DeviceServer() {
    stop_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }
  std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
  std::vector<std::string> Requests() {
    std::lock_guard g(lock_);
    return requests_;
  }

 private:
  void Serve() {
    for (std::size_t i = 0; !stop_; ++i) {
      int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      std::string got;
      char buf[4096];
      for (ssize_t n; (n = ::recv(c, buf, sizeof buf, 0)) > 0;) got.append(buf, static_cast<std::size_t>(n));
      {
        std::lock_guard g(lock_);
        requests_.push_back(got);
      }
      if (silent_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
      } else if (i < answers_.size()) {
        ::send(c, answers_[i].data(), answers_[i].size(), MSG_NOSIGNAL);
      }
      ::close(c);
    }
  }
  std::vector<std::string> answers_;
  bool silent_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex lock_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

const char* kOkAnswer = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<html>done</html>";

struct Upload : VehicleWorld {
  explicit Upload(const std::string& address, bool credential = true)
      : VehicleWorld("device dev1 " + address + " 1\nvehicle none\n") {
    std::filesystem::create_directories(ConfigFolder());
    if (credential) {
      talmik7::test::WriteFile(DeviceCredentialFile(), std::string("root:testpass\n"));
      ::chmod(DeviceCredentialFile().c_str(), 0600);
    }
    package.assign(1000, '\0');
    for (std::size_t i = 0; i < package.size(); ++i) package[i] = static_cast<char>(i * 7);
    talmik7::test::WriteFile(dir.File("hello.pkg"), package);
  }
  int Send() { return UploadFirmware(0, dir.File("hello.pkg").c_str()); }
  std::string package;
};

TEST(FirmwareTest, Base64EncodesAsTheStandardSaysUpToFiftySevenBytes) {
  struct Case {
    std::string in, out;
  } cases[] = {{"", ""},
               {"f", "Zg=="},
               {"fo", "Zm8="},
               {"foo", "Zm9v"},
               {"foob", "Zm9vYg=="},
               {"fooba", "Zm9vYmE="},
               {"foobar", "Zm9vYmFy"},
               {"abc", "YWJj"},
               {"root:testpass", "cm9vdDp0ZXN0cGFzcw=="}};
  char out[80];
  for (const auto& c : cases) {
    Base64Encode(c.in.c_str(), out, sizeof out);
    EXPECT_EQ(std::string(out), c.out) << c.in;
  }
  Base64Encode(std::string(100, 'a').c_str(), out, sizeof out);
  EXPECT_EQ(std::string(out).size(), 76u) << "57 bytes at most";
  Base64Encode("foobar", out, 5);
  EXPECT_STREQ(out, "Zm9v") << "never past the buffer";
}

TEST(FirmwareTest, TheDeviceReceivesTheStatusRequestAndTheUploadByteForByte) {
  DeviceServer device({kOkAnswer, kOkAnswer});
  Upload u(device.Address());
  ASSERT_EQ(u.Send(), kOk) << u.LastError();
  auto requests = device.Requests();
  ASSERT_EQ(requests.size(), 2u);
  const std::string boundary = std::string(27, '-') + "12345678901234567890123456788";
  const std::string status = std::string(27, '-') + "12521847997878466871921126312";
  EXPECT_EQ(requests[0],
            "GET /cgi-bin/status HTTP/1.0\r\n"
            "User-Agent: Upgrade\r\n"
            "Authorization: Basic cm9vdDp0ZXN0cGFzcw==\r\n"
            "Content-Type: multipart/form-data; boundary=" +
                status +
                "\r\n"
                "\r\n"
                "--" +
                status +
                "\r\n"
                "Content-Disposition: form-data; name=\"uploaded_file\"; filename=\"hellopkg.tgz\"\r\n"
                "Content-Type: application/octet-stream\r\n"
                "\r\n");
  EXPECT_EQ(requests[1],
            "POST /cgi-bin/updatefirmware?uploadburn HTTP/1.0\r\n"
            "Host: " +
                device.Address() +
                "\r\n"
                "User-Agent: Upgrade\r\n"
                "Authorization: Basic cm9vdDp0ZXN0cGFzcw==\r\n"
                "Content-Type: multipart/form-data; boundary=" +
                boundary +
                "\r\n"
                "Content-Length: 1178\r\n"
                "\r\n"
                "--" +
                boundary +
                "\r\n"
                "Content-Disposition: form-data; name=\"uploaded_file\"; filename=\"hellopkg.tgz\"\r\n"
                "Content-Type: application/form-data\r\n"
                "\r\n" +
                u.package + "\r\n--" + boundary + "\r\n\r\n");
  EXPECT_EQ(u.LastError(), "No error in UploadFirmware()");
}

TEST(FirmwareTest, AnErrorAnswerOfTheDeviceIsAFailure) {
  DeviceServer device({kOkAnswer, "HTTP/1.0 401 Unauthorized\r\n\r\n"});
  Upload u(device.Address());
  EXPECT_EQ(u.Send(), kFailed);
  EXPECT_EQ(u.LastError(), "The interface device refused the firmware upload: 'HTTP/1.0 401 Unauthorized'");
}

TEST(FirmwareTest, ABadAddressOrAMissingFileFailsWithTheSystemsText) {
  {
    Upload u("not-an-address");
    EXPECT_EQ(u.Send(), kFailed);
    EXPECT_EQ(u.LastError(), "Win32 99: 'Cannot assign requested address'");
  }
  {
    DeviceServer device({kOkAnswer});
    Upload u(device.Address());
    EXPECT_EQ(UploadFirmware(0, u.dir.File("missing.pkg").c_str()), kFailed);
    EXPECT_EQ(u.LastError(), "Win32 2: 'No such file or directory'");
    EXPECT_EQ(UploadFirmware(0, nullptr), kNullArgument);
    EXPECT_EQ(u.LastError(), "Parameter szDownloadFileName was NULL");
  }
}

TEST(FirmwareTest, ADeviceThatNeverAnswersTimesOut) {
  ::setenv("TALMIK7_DEVICE_TIMEOUT_MS", "200", 1);
  DeviceServer device({}, true);
  Upload u(device.Address());
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(u.Send(), kFailed);
  EXPECT_EQ(u.LastError(), "Win32 110: 'Connection timed out'");
  EXPECT_LT(std::chrono::steady_clock::now() - t0, talmik7::test::Budget(std::chrono::seconds(3)));
  ::unsetenv("TALMIK7_DEVICE_TIMEOUT_MS");
}

TEST(FirmwareTest, NoCredentialOrOneOthersMayReadIsRefusedBeforeAnyTraffic) {
  DeviceServer device({kOkAnswer, kOkAnswer});
  {
    Upload u(device.Address(), false);
    EXPECT_EQ(u.Send(), kFailed);
    EXPECT_EQ(u.LastError().rfind("No credential for the interface device is configured: " + DeviceCredentialFile(), 0),
              0u)
        << u.LastError();
    talmik7::test::WriteFile(DeviceCredentialFile(), std::string("root:testpass\n"));
    ::chmod(DeviceCredentialFile().c_str(), 0644);
    EXPECT_EQ(u.Send(), kFailed);
    EXPECT_NE(u.LastError().find("chmod 600"), std::string::npos);
  }
  EXPECT_TRUE(device.Requests().empty());
}

}  // namespace
