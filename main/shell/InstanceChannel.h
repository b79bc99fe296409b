// The hand-over between a second start of the program and the running one.
//
// The first instance listens on a local socket in the user's private runtime
// folder (RuntimeFolder.h); the socket is created for the owner only and
// every peer's user id is checked on both sides. A second instance connects
// and sends one message per command-line argument, in order, and waits for
// each to be handled before it sends the next:
//
//   u32 kind (1027: the data is a run-file path)   little-endian
//   u32 length of the data in bytes, no terminating zero
//   the data: the path's bytes (UTF-8)
//
// The receiver answers every message with one byte (1) once it has handled
// it. Only paths travel; what is done with them is the receiver's business.
//
// The first instance listens before anything that can wait on the operator:
// messages that arrive before its window exists wait in the connection and
// are handled, and answered, once the window is there.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QLocalServer;
class QLocalSocket;
class QTimer;

namespace talmik7::shell {

inline constexpr std::uint32_t kCopyDataRunFile = 1027;
// Longest message accepted; a longer one ends the connection.
inline constexpr std::uint32_t kMaxCopyDataBytes = 64 * 1024;
inline constexpr std::size_t kCopyDataHeaderBytes = 8;
// Connections served at once; more are closed at once, so a crowd of
// half-sent messages holds at most this many buffers.
inline constexpr int kMaxHandOverConnections = 16;
// A connection that holds no complete message this long is closed: a second
// instance sends its whole path at once.
inline constexpr int kHandOverIdleMs = 5000;
// How long a second instance waits for each path to be handled.
inline constexpr int kHandOverAnswerMs = 30000;
// How long a second instance waits for the first one to accept it, and the
// pause before its one retry.
inline constexpr int kHandOverConnectMs = 2000;
inline constexpr int kHandOverRetryWaitMs = 500;

// The socket's path for this user: in the lock folder of the named mutexes.
QString InstanceSocketName();

// Where the running instance's hand-overs go: its main window.
class THandOverTarget {
 public:
  virtual ~THandOverTarget() = default;
  // A second instance connected: come to the front.
  virtual void BringToFront() = 0;
  // One message: its kind and its data. May run a nested event loop.
  virtual void TakeHandOver(std::uint32_t kind, const QByteArray& data) = 0;
};

class TInstanceServer : public QObject {
  Q_OBJECT

 public:
  explicit TInstanceServer(QObject* parent = nullptr, int idleMs = kHandOverIdleMs);
  ~TInstanceServer() override;

  // Starts listening; the caller holds the single-instance mutex, so a
  // socket left behind by a dead instance is removed first. False, with
  // ErrorString() saying why, when the folder is not private or the socket
  // cannot be made.
  bool Listen(const QString& name = InstanceSocketName());
  QString FullServerName() const;
  const std::string& ErrorString() const { return error_; }

  // From now on messages go to `target` (not owned; null: they wait). The
  // messages that waited are handled at once.
  void SetTarget(THandOverTarget* target);

  // Connections open now, and the bytes their unread messages hold.
  int OpenConnections() const;
  std::size_t BufferedBytes() const;
  // The watch that closes idle connections runs only while one is open.
  bool IdleWatchRunning() const;

 private:
  struct Connection;
  void Accept();
  void Read(Connection& c);
  void HandleWaiting();
  void CloseIdle();
  void Forget(Connection* c);
  void Sweep();

  QLocalServer* server_;
  QTimer* idleTimer_;
  int idleMs_;
  std::vector<std::unique_ptr<Connection>> connections_;
  THandOverTarget* target_ = nullptr;
  bool handling_ = false;
  bool activationWanted_ = false;
  std::string error_;
};

// What a second instance's hand-over achieved.
struct THandOverResult {
  bool reached = false;               // a running instance of this user accepted the connection
  std::vector<std::string> notTaken;  // the arguments it did not acknowledge, in order
  std::string error;                  // why, for the operator; empty when all went over
  bool Complete() const { return reached && notTaken.empty(); }
};

// The second instance's side: connects (once more after retryWaitMs when the
// first attempt fails), checks that the listener is this user's, and sends
// every argument as a kind-1027 message, waiting for each answer.
THandOverResult SendToRunningInstance(const std::vector<std::string>& arguments,
                                      const QString& name = InstanceSocketName(),
                                      int retryWaitMs = kHandOverRetryWaitMs, int answerTimeoutMs = kHandOverAnswerMs);

}  // namespace talmik7::shell
