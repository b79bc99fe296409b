#include "InstanceChannel.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <thread>

#include "ByteIO.h"
#include "NamedMutex.h"
#include "RuntimeFolder.h"

namespace talmik7::shell {

namespace {

// The most a connection holds unread: one whole message.
constexpr qsizetype kMaxMessageBytes = static_cast<qsizetype>(kCopyDataHeaderBytes + kMaxCopyDataBytes);
constexpr char kAnswer = 1;

// Only a peer of our own user may hand over paths, or take them.
bool PeerIsSameUser(const QLocalSocket& socket) {
  ucred cred{};
  socklen_t len = sizeof(cred);
  const auto fd = socket.socketDescriptor();
  if (fd < 0 || getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  return cred.uid == getuid();
}

struct Message {
  std::uint32_t kind = 0;
  std::uint32_t length = 0;
};

// The header at the front of `buffer`, when it is there.
bool PeekHeader(const QByteArray& buffer, Message& m) {
  if (static_cast<std::size_t>(buffer.size()) < kCopyDataHeaderBytes) return false;
  ByteReader header(buffer.constData(), kCopyDataHeaderBytes);
  m.kind = header.U32();
  m.length = header.U32();
  return true;
}

bool HoldsWholeMessage(const QByteArray& buffer) {
  Message m;
  return PeekHeader(buffer, m) && m.length <= kMaxCopyDataBytes &&
         static_cast<std::size_t>(buffer.size()) >= kCopyDataHeaderBytes + m.length;
}

}  // namespace

struct TInstanceServer::Connection {
  QLocalSocket* socket = nullptr;
  // Bytes read and not yet handled: at most one whole message and what
  // followed it in the same read.
  QByteArray buffer;
  // Since when the connection has waited for a whole message.
  QElapsedTimer waiting;
  bool closed = false;

  void Close() {
    if (closed) return;
    closed = true;
    socket->disconnect();
    socket->abort();
    socket->deleteLater();
    socket = nullptr;
    buffer.clear();
  }
};

QString InstanceSocketName() {
  return QString::fromStdString(platform::NamedMutex::LockFolder() + "/TALMIK7_INSTANCE.socket");
}

TInstanceServer::TInstanceServer(QObject* parent, int idleMs)
    : QObject(parent), server_(new QLocalServer(this)), idleTimer_(new QTimer(this)), idleMs_(idleMs) {
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  server_->setMaxPendingConnections(kMaxHandOverConnections);
  connect(server_, &QLocalServer::newConnection, this, &TInstanceServer::Accept);
  idleTimer_->setInterval(std::max(10, idleMs_ / 4));
  connect(idleTimer_, &QTimer::timeout, this, &TInstanceServer::CloseIdle);
}

TInstanceServer::~TInstanceServer() {
  for (auto& c : connections_) c->Close();
  server_->close();
}

bool TInstanceServer::Listen(const QString& name) {
  error_.clear();
  const std::filesystem::path folder = std::filesystem::path(name.toStdString()).parent_path();
  if (folder == std::filesystem::path(platform::RuntimeFolderPath())) {
    const platform::RuntimeFolderCheck check = platform::PrepareRuntimeFolder();
    if (!check.ok) {
      error_ = check.error;
      return false;
    }
  } else if (!folder.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
  }
  QLocalServer::removeServer(name);
  if (!server_->listen(name)) {
    error_ = "Talmik 7 cannot listen for a second start at " + name.toStdString() + ": " +
             server_->errorString().toStdString();
    return false;
  }
  // The idle watch runs only while a connection is open: an idle program
  // is not woken by it.
  return true;
}

QString TInstanceServer::FullServerName() const { return server_->fullServerName(); }

void TInstanceServer::SetTarget(THandOverTarget* target) {
  target_ = target;
  HandleWaiting();
}

int TInstanceServer::OpenConnections() const {
  return static_cast<int>(
      std::count_if(connections_.begin(), connections_.end(), [](const auto& c) { return !c->closed; }));
}

bool TInstanceServer::IdleWatchRunning() const { return idleTimer_->isActive(); }

std::size_t TInstanceServer::BufferedBytes() const {
  std::size_t bytes = 0;
  for (const auto& c : connections_)
    if (!c->closed) bytes += static_cast<std::size_t>(c->buffer.size() + c->socket->bytesAvailable());
  return bytes;
}

void TInstanceServer::Accept() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    if (!PeerIsSameUser(*socket) || OpenConnections() >= kMaxHandOverConnections) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    // Qt reads ahead no more than one message; the rest waits in the system.
    socket->setReadBufferSize(kMaxMessageBytes);
    auto owned = std::make_unique<Connection>();
    Connection* c = owned.get();
    c->socket = socket;
    c->waiting.start();
    connections_.push_back(std::move(owned));
    if (!idleTimer_->isActive()) idleTimer_->start();
    connect(socket, &QLocalSocket::readyRead, this, [this, c] {
      Read(*c);
      HandleWaiting();
    });
    connect(socket, &QLocalSocket::disconnected, this, [this, c] { Forget(c); });
    activationWanted_ = true;
    Read(*c);
  }
  HandleWaiting();
}

void TInstanceServer::Read(Connection& c) {
  if (c.closed) return;
  const qsizetype room = kMaxMessageBytes - c.buffer.size();
  if (room > 0) c.buffer += c.socket->read(room);
  Message m;
  if (PeekHeader(c.buffer, m) && m.length > kMaxCopyDataBytes) c.Close();
}

// Handles every whole message waiting, one at a time: a message handled
// inside another's handling (a box the window shows runs the event loop)
// waits for the outer one to finish, and its bytes stay in its connection.
void TInstanceServer::HandleWaiting() {
  if (handling_ || !target_) {
    Sweep();
    return;
  }
  handling_ = true;
  for (bool progress = true; progress && target_;) {
    progress = false;
    if (activationWanted_) {
      activationWanted_ = false;
      target_->BringToFront();
    }
    // By index: a nested event loop may accept new connections.
    for (std::size_t i = 0; i < connections_.size() && target_; ++i) {
      Connection& c = *connections_[i];
      Read(c);
      if (c.closed || !HoldsWholeMessage(c.buffer)) continue;
      Message m;
      PeekHeader(c.buffer, m);
      const QByteArray data = c.buffer.mid(kCopyDataHeaderBytes, m.length);
      c.buffer.remove(0, static_cast<qsizetype>(kCopyDataHeaderBytes + m.length));
      target_->TakeHandOver(m.kind, data);
      if (!c.closed) {
        c.socket->write(&kAnswer, 1);
        c.socket->flush();
        c.waiting.restart();
      }
      progress = true;
    }
  }
  handling_ = false;
  Sweep();
}

void TInstanceServer::CloseIdle() {
  for (auto& c : connections_)
    if (!c->closed && !HoldsWholeMessage(c->buffer) && c->waiting.elapsed() > idleMs_) c->Close();
  Sweep();
}

void TInstanceServer::Forget(Connection* c) {
  // A peer that went away before its answer gave up on the message.
  c->Close();
  Sweep();
}

void TInstanceServer::Sweep() {
  if (handling_) return;
  connections_.erase(std::remove_if(connections_.begin(), connections_.end(), [](const auto& c) { return c->closed; }),
                     connections_.end());
  if (connections_.empty()) idleTimer_->stop();
}

THandOverResult SendToRunningInstance(const std::vector<std::string>& arguments, const QString& name, int retryWaitMs,
                                      int answerTimeoutMs) {
  THandOverResult result;
  result.notTaken = arguments;
  QLocalSocket socket;
  socket.connectToServer(name);
  if (!socket.waitForConnected(kHandOverConnectMs)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(retryWaitMs));
    socket.connectToServer(name);
    if (!socket.waitForConnected(kHandOverConnectMs)) {
      result.error = "No running Talmik 7 answered at " + name.toStdString() + ".";
      return result;
    }
  }
  if (!PeerIsSameUser(socket)) {
    socket.abort();
    result.error =
        "The program listening at " + name.toStdString() + " belongs to another user; nothing was handed to it.";
    return result;
  }
  result.reached = true;
  std::size_t taken = 0;
  for (const std::string& argument : arguments) {
    if (argument.size() > kMaxCopyDataBytes) {
      result.error = "A path longer than " + std::to_string(kMaxCopyDataBytes) + " bytes cannot be handed over.";
      break;
    }
    ByteWriter w(kCopyDataHeaderBytes + argument.size());
    w.U32(kCopyDataRunFile);
    w.U32(static_cast<std::uint32_t>(argument.size()));
    w.Bytes(argument.data(), argument.size());
    socket.write(reinterpret_cast<const char*>(w.Buffer().data()), static_cast<qint64>(w.Size()));
    bool answered = socket.waitForBytesWritten(answerTimeoutMs) || socket.bytesToWrite() == 0;
    // Synchronous like the message it replaces: the next path goes only
    // after the receiver handled this one.
    while (answered && socket.bytesAvailable() < 1) answered = socket.waitForReadyRead(answerTimeoutMs);
    char answer = 0;
    if (!answered || socket.read(&answer, 1) != 1 || answer != kAnswer) {
      result.error = "The running Talmik 7 did not confirm the file within " + std::to_string(answerTimeoutMs / 1000) +
                     " seconds.";
      break;
    }
    ++taken;
  }
  result.notTaken.erase(result.notTaken.begin(), result.notTaken.begin() + static_cast<std::ptrdiff_t>(taken));
  socket.disconnectFromServer();
  return result;
}

}  // namespace talmik7::shell
