#include "InstanceChannel.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QVariant>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "ByteIO.h"
#include "NamedMutex.h"

namespace talmik7::shell {

namespace {

constexpr std::size_t kHeaderSize = 8;
const char* const kBufferProperty = "talmik7HandOverBuffer";

// Only a peer of our own user may hand over paths.
bool PeerIsSameUser(QLocalSocket* socket) {
  ucred cred{};
  socklen_t len = sizeof(cred);
  const auto fd = socket->socketDescriptor();
  if (fd < 0 || getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  return cred.uid == getuid();
}

}  // namespace

QString InstanceSocketName() {
  return QString::fromStdString(platform::NamedMutex::LockFolder() + "/TALMIK7_INSTANCE.socket");
}

TInstanceServer::TInstanceServer(QObject* parent) : QObject(parent), server_(new QLocalServer(this)) {
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  connect(server_, &QLocalServer::newConnection, this, &TInstanceServer::Accept);
}

TInstanceServer::~TInstanceServer() { server_->close(); }

bool TInstanceServer::Listen(const QString& name) {
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::path(name.toStdString()).parent_path();
  if (!folder.empty()) {
    std::filesystem::create_directories(folder, ec);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ec);
  }
  QLocalServer::removeServer(name);
  return server_->listen(name);
}

QString TInstanceServer::FullServerName() const { return server_->fullServerName(); }

void TInstanceServer::Accept() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    if (!PeerIsSameUser(socket)) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { ReadFrom(socket); });
    if (OnActivate) OnActivate();
    if (socket->bytesAvailable() > 0) ReadFrom(socket);
  }
}

void TInstanceServer::ReadFrom(QLocalSocket* socket) {
  QByteArray buffer = socket->property(kBufferProperty).toByteArray() + socket->readAll();
  for (;;) {
    if (static_cast<std::size_t>(buffer.size()) < kHeaderSize) break;
    ByteReader header(buffer.constData(), kHeaderSize);
    const std::uint32_t kind = header.U32();
    const std::uint32_t length = header.U32();
    if (length > kMaxCopyDataBytes) {
      socket->abort();
      return;
    }
    if (static_cast<std::size_t>(buffer.size()) < kHeaderSize + length) break;
    const QByteArray data = buffer.mid(kHeaderSize, static_cast<qsizetype>(length));
    buffer.remove(0, static_cast<qsizetype>(kHeaderSize + length));
    if (OnCopyData) OnCopyData(kind, data);
    socket->write("\x01", 1);
    socket->flush();
  }
  socket->setProperty(kBufferProperty, buffer);
}

bool SendToRunningInstance(const std::vector<std::string>& arguments, const QString& name, int retryWaitMs,
                           int answerTimeoutMs) {
  QLocalSocket socket;
  socket.connectToServer(name);
  if (!socket.waitForConnected(2000)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(retryWaitMs));
    socket.connectToServer(name);
    if (!socket.waitForConnected(2000)) return false;
  }
  for (const std::string& argument : arguments) {
    ByteWriter w(kHeaderSize + argument.size());
    w.U32(kCopyDataRunFile);
    w.U32(static_cast<std::uint32_t>(argument.size()));
    w.Bytes(argument.data(), argument.size());
    socket.write(reinterpret_cast<const char*>(w.Buffer().data()), static_cast<qint64>(w.Size()));
    if (!socket.waitForBytesWritten(answerTimeoutMs)) break;
    // Synchronous like the message it replaces: the next path goes only
    // after the receiver handled this one.
    while (socket.bytesAvailable() < 1) {
      if (!socket.waitForReadyRead(answerTimeoutMs)) break;
    }
    if (socket.read(1).isEmpty()) break;
  }
  socket.disconnectFromServer();
  return true;
}

}  // namespace talmik7::shell
