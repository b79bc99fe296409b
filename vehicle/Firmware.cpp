/*
 * Sends a firmware package to the chosen interface device over TCP as hand-built HTTP/1.0
 * requests. UploadFirmwareFile picks the device, binds the driver, reads and encodes the
 * credential, then hands over to Upload, which makes a status request and posts the file in
 * chunks. Each request uses its own Socket, because an answer is taken to end when the device
 * closes the connection. Failures found here put their reason into the shared error text; those of
 * the status request do not change the result.
 */
#include "vehicle/Firmware.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vehicle/ArvilApi.h"
#include "vehicle/ArvilState.h"
#include "vehicle/ConfigFiles.h"
#include "vehicle/ErrorStore.h"
#include "vehicle/PassThru.h"

namespace arvil {

namespace {

constexpr std::uint16_t kHttpPort = 80;
// How long a connect or a receive may wait for the device: 10 s, or
// $TALMIK7_DEVICE_TIMEOUT_MS (a slow network, or a test).
int TimeoutMs() {
  constexpr int kDefaultMs = 10000;
  const char* v = std::getenv("TALMIK7_DEVICE_TIMEOUT_MS");
  // atoi gives 0 for text that does not start with a number, so such a value falls back to the
  // default like an unset one. A zero must not get through: poll would return at once, while a
  // zero socket time-out would wait without limit.
  const int ms = v ? std::atoi(v) : 0;
  return ms > 0 ? ms : kDefaultMs;
}
constexpr std::size_t kFileChunk = 3000;
constexpr std::size_t kAnswerChunk = 2999;
// 57 bytes are 19 groups of 3, and 19 groups of 4 characters make 76, so the two limits must
// change together.
constexpr std::size_t kBase64MaxIn = 57, kBase64MaxOut = 76;
const std::string kUploadBoundary = std::string(27, '-') + "12345678901234567890123456788";
const std::string kStatusBoundary = std::string(27, '-') + "12521847997878466871921126312";
const char* const kDisposition = "Content-Disposition: form-data; name=\"uploaded_file\"; filename=\"hellopkg.tgz\"";
// What the announced length counts before the file: the part's delimiter and headers.
constexpr std::size_t kPartHeaderBytes = 178;

// "Win32 <code>: '<system text>'": the message form of a system failure.
int SystemFailure(int error) {
  SetErrorText("Win32 %d: '%s'", error, std::strerror(error));
  return kFailed;
}

// Owns one TCP descriptor and closes it at scope exit, so early returns need no clean-up. Connect
// comes first and once per object, since a second call would overwrite fd_. Do not copy an object:
// two destructors would close the same descriptor.
class Socket {
 public:
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  // 0, or the errno of the failure (ETIMEDOUT after the connect time-out).
  int Connect(const std::string& address) {
    std::string host = address;
    std::uint16_t port = kHttpPort;
    // The simulated device may name its port ("127.0.0.1:8080"); the real one
    // gives a bare dotted address.
    if (auto colon = host.find(':'); colon != std::string::npos) {
      port = static_cast<std::uint16_t>(std::atoi(host.c_str() + colon + 1));
      host.resize(colon);
    }
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    // Only a dotted IPv4 address is accepted; no host name is looked up. A port text that yields 0
    // ends here too.
    if (::inet_pton(AF_INET, host.c_str(), &sa.sin_addr) != 1 || port == 0) return EADDRNOTAVAIL;
    // Non-blocking during the connect, so that poll can bound the wait instead of the system's own
    // limit.
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd_ < 0) return errno;
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
      if (errno != EINPROGRESS) return errno;
      pollfd p{fd_, POLLOUT, 0};
      int r = ::poll(&p, 1, TimeoutMs());
      if (r == 0) return ETIMEDOUT;
      if (r < 0) return errno;
      // A return from poll only says that the attempt has ended; SO_ERROR tells whether it
      // succeeded.
      int err = 0;
      socklen_t len = sizeof err;
      ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &len);
      if (err) return err;
    }
    // Back to blocking mode, because the time-outs set below have no effect on a non-blocking
    // socket.
    int flags = ::fcntl(fd_, F_GETFL);
    ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
    const int ms = TimeoutMs();
    // 2500 ms becomes 2 s and 500000 microseconds. The limit holds for each send or receive call,
    // not for the whole transfer.
    timeval tv{ms / 1000, (ms % 1000) * 1000};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    return 0;
  }
  // 0, or the errno of a send that failed or sent nothing.
  int SendAll(const void* data, std::size_t size) {
    auto* p = static_cast<const char*>(data);
    while (size > 0) {
      // A send may accept only part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer
      // into EPIPE; otherwise SIGPIPE would by default end the host process.
      ssize_t n = ::send(fd_, p, size, MSG_NOSIGNAL);
      if (n <= 0) return n < 0 ? (errno == EAGAIN ? ETIMEDOUT : errno) : EPIPE;
      p += n;
      size -= static_cast<std::size_t>(n);
    }
    return 0;
  }
  // Reads until the peer closes; 0, or the errno (ETIMEDOUT after the receive time-out).
  int ReceiveAll(std::string& answer) {
    char chunk[kAnswerChunk];
    for (;;) {
      ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
      if (n == 0) return 0;
      if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK ? ETIMEDOUT : errno;
      answer.append(chunk, static_cast<std::size_t>(n));
    }
  }
  void Shutdown(int how) { ::shutdown(fd_, how); }

 private:
  int fd_ = -1;
};

// The status request; its failures leave a message but do not stop the upload.
void QueryStatus(const std::string& address, const std::string& credential) {
  Socket s;
  if (int e = s.Connect(address)) {
    SystemFailure(e);
    return;
  }
  const std::string request = StatusRequest(credential);
  if (int e = s.SendAll(request.data(), request.size())) {
    SystemFailure(e);
    return;
  }
  // Closing only the sending side marks the end of the request and still lets the answer come in.
  s.Shutdown(SHUT_WR);
  std::string answer;
  if (int e = s.ReceiveAll(answer)) SystemFailure(e);
  s.Shutdown(SHUT_RDWR);
}

// The device's answer to the upload: its status line must say 2xx.
int CheckAnswer(const std::string& answer) {
  const std::string line = answer.substr(0, answer.find_first_of("\r\n"));
  int code = 0;
  // The version numbers are matched but not counted, so "HTTP/1.0 200 OK" gives a result of 1 and
  // code 200, while a 302 fails the range.
  if (std::sscanf(line.c_str(), "HTTP/%*d.%*d %d", &code) == 1 && code >= 200 && code < 300) return kOk;
  if (line.empty())
    SetErrorText("The interface device gave no answer to the firmware upload");
  else
    SetErrorText("The interface device refused the firmware upload: '%s'", line.c_str());
  return kFailed;
}

int Upload(const std::string& address, const std::string& credential, const char* file) {
  QueryStatus(address, credential);
  int fd = ::open(file, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return SystemFailure(errno);
  // Declared only once the open has succeeded, so every later return closes a valid descriptor.
  struct FileCloser {
    int fd;
    ~FileCloser() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return SystemFailure(errno);
  const auto size = static_cast<std::uint32_t>(st.st_size);
  Socket s;
  if (int e = s.Connect(address)) return SystemFailure(e);
  // The size is announced before any data is read, so the file must not change during the upload.
  const std::string header = UploadHeader(address, credential, size);
  if (int e = s.SendAll(header.data(), header.size())) return SystemFailure(e);
  char chunk[kFileChunk];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n == 0) break;
    if (n < 0) {
      SetErrorText("  _read returned %d errno=%d", static_cast<int>(n), errno);
      return kFailed;
    }
    if (int e = s.SendAll(chunk, static_cast<std::size_t>(n))) return SystemFailure(e);
  }
  const std::string closing = UploadClosing();
  if (int e = s.SendAll(closing.data(), closing.size())) return SystemFailure(e);
  s.Shutdown(SHUT_WR);
  std::string answer;
  if (int e = s.ReceiveAll(answer)) return SystemFailure(e);
  s.Shutdown(SHUT_RDWR);
  return CheckAnswer(answer);
}

}  // namespace

// Turns each 3 bytes into 4 characters of 6 bits. "Man" (77, 97, 110) gives indexes 19, 22, 5 and
// 46, thus "TWFu"; "Ma" lacks the third byte and gives "TWE=". A null text encodes as an empty
// one.
void Base64Encode(const char* text, char* out, std::size_t outSize) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  if (!out || outSize == 0) return;
  const std::size_t in = std::min(std::strlen(text ? text : ""), kBase64MaxIn);
  // Groups are written whole or not at all: an outSize of 8 leaves room for 7 characters, which
  // holds one group.
  const std::size_t room = std::min(outSize - 1, kBase64MaxOut);
  std::size_t o = 0;
  for (std::size_t i = 0; i < in && o + 4 <= room; i += 3) {
    // The unsigned cast keeps bytes above 127 from becoming negative table indexes.
    const auto b0 = static_cast<unsigned char>(text[i]);
    const auto b1 = i + 1 < in ? static_cast<unsigned char>(text[i + 1]) : 0u;
    const auto b2 = i + 2 < in ? static_cast<unsigned char>(text[i + 2]) : 0u;
    out[o++] = kAlphabet[b0 >> 2];
    out[o++] = kAlphabet[((b0 & 3) << 4) | (b1 >> 4)];
    out[o++] = i + 1 < in ? kAlphabet[((b1 & 15) << 2) | (b2 >> 6)] : '=';
    out[o++] = i + 2 < in ? kAlphabet[b2 & 63] : '=';
  }
  out[o] = '\0';
}

std::string StatusRequest(const std::string& credentialBase64) {
  return "GET /cgi-bin/status HTTP/1.0\r\n"
         "User-Agent: Upgrade\r\n"
         "Authorization: Basic " +
         credentialBase64 +
         "\r\n"
         "Content-Type: multipart/form-data; boundary=" +
         kStatusBoundary +
         "\r\n"
         "\r\n"
         "--" +
         kStatusBoundary + "\r\n" + kDisposition +
         "\r\n"
         "Content-Type: application/octet-stream\r\n"
         "\r\n";
}

// The announced length adds 178 to the file size: 60 for the delimiter line, 79 for the
// disposition line and 39 for the content type with the blank line. A 1000-byte file announces
// 1178. Changing the boundary or either part header means changing kPartHeaderBytes as well.
std::string UploadHeader(const std::string& address, const std::string& credentialBase64, std::size_t fileSize) {
  return "POST /cgi-bin/updatefirmware?uploadburn HTTP/1.0\r\n"
         "Host: " +
         address +
         "\r\n"
         "User-Agent: Upgrade\r\n"
         "Authorization: Basic " +
         credentialBase64 +
         "\r\n"
         "Content-Type: multipart/form-data; boundary=" +
         kUploadBoundary +
         "\r\n"
         "Content-Length: " +
         std::to_string(fileSize + kPartHeaderBytes) +
         "\r\n"
         "\r\n"
         "--" +
         kUploadBoundary + "\r\n" + kDisposition +
         "\r\n"
         "Content-Type: application/form-data\r\n"
         "\r\n";
}

std::string UploadClosing() { return "\r\n--" + kUploadBoundary + "\r\n\r\n"; }

int UploadFirmwareFile(const char* file) {
  const PtDevice* device = nullptr;
  // ChooseDevice must succeed first, because the steps below read the device's library, name and
  // address.
  if (int rc = ChooseDevice(device)) return rc;
  if (BindDriver() != 0) {
    SetErrorText("Failed to load selected driver '%s'", device->Library ? device->Library : "");
    return kInternal;
  }
  if (!device->Name[0]) {
    SetErrorText("ptDevice.Name was NULL");
    return kFailed;
  }
  std::string credential, problem;
  if (!ReadSecretFile(DeviceCredentialFile(), credential, problem)) {
    SetErrorText("No credential for the interface device is configured: %s", problem.c_str());
    return kFailed;
  }
  // Sized for the encoder's longest result, 76 characters and the terminator.
  char encoded[kBase64MaxOut + 1];
  Base64Encode(credential.c_str(), encoded, sizeof encoded);
  return Upload(device->Address, encoded, file);
}

}  // namespace arvil
