#include "InstanceChannel.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <optional>
#include <thread>

#include "ByteIO.h"
#include "NamedMutex.h"
#include "Resource.h"
#include "RuntimeFolder.h"
#include "vcl/Format.h"

namespace talmik7::shell {

namespace {

// The most a connection holds unread: one whole message.
constexpr qsizetype kMaxMessageBytes = static_cast<qsizetype>(kCopyDataHeaderBytes + kMaxCopyDataBytes);
// The string table's languages lie this many ids apart (Resource.h).
constexpr int kLanguageOffsetStep = LangOffset::Japanese;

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
  // Its message is being handled now.
  bool inHand = false;

  // The peer waits for an answer: it is never idle then.
  bool AwaitsAnswer() const { return !closed && (inHand || HoldsWholeMessage(buffer)); }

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

TInstanceServer::TInstanceServer(QObject* parent, int idleMs, int beatMs)
    : QObject(parent),
      server_(new QLocalServer(this)),
      idleTimer_(new QTimer(this)),
      beatTimer_(new QTimer(this)),
      idleMs_(idleMs) {
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  server_->setMaxPendingConnections(kMaxHandOverConnections);
  connect(server_, &QLocalServer::newConnection, this, &TInstanceServer::Accept);
  idleTimer_->setInterval(std::max(10, idleMs_ / 4));
  connect(idleTimer_, &QTimer::timeout, this, &TInstanceServer::CloseIdle);
  beatTimer_->setInterval(std::max(10, beatMs));
  connect(beatTimer_, &QTimer::timeout, this, &TInstanceServer::Beat);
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
      ScheduleHandling();
    });
    connect(socket, &QLocalSocket::disconnected, this, [this, c] { Forget(c); });
    activationWanted_ = true;
    Read(*c);
  }
  ScheduleHandling();
}

void TInstanceServer::Read(Connection& c) {
  if (c.closed) return;
  const qsizetype room = kMaxMessageBytes - c.buffer.size();
  if (room > 0) c.buffer += c.socket->read(room);
  Message m;
  if (PeekHeader(c.buffer, m) && m.length > kMaxCopyDataBytes) c.Close();
}

void TInstanceServer::ScheduleHandling() {
  if (scheduled_) return;
  scheduled_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        scheduled_ = false;
        HandleWaiting();
      },
      Qt::QueuedConnection);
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
  beatTimer_->start();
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
      if (m.kind == kCopyDataLanguage) {
        Answer(c, static_cast<char>(kHandOverLanguageAnswer + target_->LanguageOffset() / kLanguageOffsetStep));
      } else {
        c.inHand = true;
        target_->TakeHandOver(m.kind, data);
        c.inHand = false;
        Answer(c, kHandOverHandled);
      }
      progress = true;
    }
  }
  beatTimer_->stop();
  handling_ = false;
  Sweep();
}

void TInstanceServer::Answer(Connection& c, char answer) {
  if (c.closed) return;
  c.socket->write(&answer, 1);
  c.socket->flush();
  c.waiting.restart();
}

// While a message is in hand (a box is up), every peer that waits for an
// answer hears that it is still coming.
void TInstanceServer::Beat() {
  for (auto& c : connections_)
    if (c->AwaitsAnswer()) {
      c->socket->write(&kHandOverStillHandling, 1);
      c->socket->flush();
    }
}

void TInstanceServer::CloseIdle() {
  for (auto& c : connections_)
    if (!c->closed && !c->AwaitsAnswer() && c->waiting.elapsed() > idleMs_) c->Close();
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

std::string THandOverResult::Error() const {
  switch (fault) {
    case THandOverFault::None:
      return {};
    case THandOverFault::NoListener:
      return Format(StrId(2410, "No running Talmik 7 answered at %s."), where);
    case THandOverFault::OtherUser:
      return Format(StrId(2411, "The program listening at %s belongs to another user; nothing was handed to it."),
                    where);
    case THandOverFault::PathTooLong:
      return Format(StrId(2412, "A path longer than %d bytes cannot be handed over."), kMaxCopyDataBytes);
    case THandOverFault::Silent:
      return Format(StrId(2413, "The running Talmik 7 gave no sign of life for %d seconds."), (silentMs + 999) / 1000);
    case THandOverFault::Closed:
      return StrId(2414, "The running Talmik 7 closed the connection before it confirmed the file.");
    case THandOverFault::WrongAnswer:
      return StrId(2415, "The running Talmik 7 gave an answer that this program does not know.");
  }
  return {};
}

namespace {

// Sends one message and waits for its answer, for as long as the receiver
// says it is still handling. The answer, or `fault` set.
std::optional<unsigned char> Exchange(QLocalSocket& socket, std::uint32_t kind, const std::string& data, int silentMs,
                                      THandOverResult& result) {
  ByteWriter w(kCopyDataHeaderBytes + data.size());
  w.U32(kind);
  w.U32(static_cast<std::uint32_t>(data.size()));
  w.Bytes(data.data(), data.size());
  socket.write(reinterpret_cast<const char*>(w.Buffer().data()), static_cast<qint64>(w.Size()));
  const auto fail = [&](THandOverFault fault) -> std::optional<unsigned char> {
    result.fault = socket.state() == QLocalSocket::ConnectedState ? fault : THandOverFault::Closed;
    result.silentMs = silentMs;
    return std::nullopt;
  };
  while (socket.bytesToWrite() > 0)
    if (!socket.waitForBytesWritten(silentMs) && socket.bytesToWrite() > 0) return fail(THandOverFault::Silent);
  // Synchronous like the message it replaces: the next path goes only
  // after the receiver handled this one.
  for (;;) {
    if (socket.bytesAvailable() < 1 && !socket.waitForReadyRead(silentMs) && socket.bytesAvailable() < 1)
      return fail(THandOverFault::Silent);
    char answer = 0;
    if (socket.read(&answer, 1) != 1) return fail(THandOverFault::Closed);
    if (answer != kHandOverStillHandling) return static_cast<unsigned char>(answer);
  }
}

}  // namespace

THandOverResult SendToRunningInstance(const std::vector<std::string>& arguments, const QString& name, int retryWaitMs,
                                      int answerTimeoutMs) {
  THandOverResult result;
  result.notTaken = arguments;
  result.where = name.toStdString();
  QLocalSocket socket;
  socket.connectToServer(name);
  if (!socket.waitForConnected(kHandOverConnectMs)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(retryWaitMs));
    socket.connectToServer(name);
    if (!socket.waitForConnected(kHandOverConnectMs)) {
      result.fault = THandOverFault::NoListener;
      return result;
    }
  }
  if (!PeerIsSameUser(socket)) {
    socket.abort();
    result.fault = THandOverFault::OtherUser;
    return result;
  }
  result.reached = true;
  const std::optional<unsigned char> language = Exchange(socket, kCopyDataLanguage, {}, answerTimeoutMs, result);
  if (!language) return result;
  if (*language >= kHandOverLanguageAnswer)
    result.languageOffset = (*language - kHandOverLanguageAnswer) * kLanguageOffsetStep;
  std::size_t taken = 0;
  for (const std::string& argument : arguments) {
    if (argument.size() > kMaxCopyDataBytes) {
      result.fault = THandOverFault::PathTooLong;
      break;
    }
    const std::optional<unsigned char> answer = Exchange(socket, kCopyDataRunFile, argument, answerTimeoutMs, result);
    if (!answer) break;
    if (*answer != kHandOverHandled) {
      result.fault = THandOverFault::WrongAnswer;
      break;
    }
    ++taken;
  }
  result.notTaken.erase(result.notTaken.begin(), result.notTaken.begin() + static_cast<std::ptrdiff_t>(taken));
  socket.disconnectFromServer();
  return result;
}

}  // namespace talmik7::shell
