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
// Handling may take as long as the operator keeps a box open: meanwhile the
// receiver sends a byte 2 ("still handling") every kHandOverBeatMs to every
// connection whose message waits for its answer, so a sender tells a busy
// receiver from one that hangs.
//
// A sender may first ask the receiver's language (kind 1029, no data): the
// answer is 0x80 plus the language's number in the string table (its offset
// over 2500), so the sender's own boxes speak the window's language. A
// receiver that does not know the kind answers 1 and the sender goes by the
// stored setting.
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
inline constexpr std::uint32_t kCopyDataLanguage = 1029;
// The answers.
inline constexpr char kHandOverHandled = 1;
inline constexpr char kHandOverStillHandling = 2;
inline constexpr unsigned char kHandOverLanguageAnswer = 0x80;
// Longest message accepted; a longer one ends the connection.
inline constexpr std::uint32_t kMaxCopyDataBytes = 64 * 1024;
inline constexpr std::size_t kCopyDataHeaderBytes = 8;
// Connections served at once; more are closed at once, so a crowd of
// half-sent messages holds at most this many buffers.
inline constexpr int kMaxHandOverConnections = 16;
// A connection that holds no complete message this long (and none in hand)
// is closed: a second instance sends its whole path at once.
inline constexpr int kHandOverIdleMs = 5000;
// How long a second instance waits without a word from the receiver.
inline constexpr int kHandOverAnswerMs = 30000;
// How often a busy receiver says it is still handling: well within the
// sender's wait, on a loaded machine too.
inline constexpr int kHandOverBeatMs = 2000;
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
  // The string-table offset of the language the window speaks.
  virtual int LanguageOffset() const = 0;
};

class TInstanceServer : public QObject {
  Q_OBJECT

 public:
  explicit TInstanceServer(QObject* parent = nullptr, int idleMs = kHandOverIdleMs, int beatMs = kHandOverBeatMs);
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
  // Handling runs from the event loop, never inside a socket's signal: a box
  // it shows may outlast the socket.
  void ScheduleHandling();
  void HandleWaiting();
  void Answer(Connection& c, char answer);
  void Beat();
  void CloseIdle();
  void Forget(Connection* c);
  void Sweep();

  QLocalServer* server_;
  QTimer* idleTimer_;
  QTimer* beatTimer_;
  int idleMs_;
  std::vector<std::unique_ptr<Connection>> connections_;
  THandOverTarget* target_ = nullptr;
  bool handling_ = false;
  bool scheduled_ = false;
  bool activationWanted_ = false;
  std::string error_;
};

// Why a hand-over stopped short.
enum class THandOverFault {
  None,
  NoListener,   // nobody accepted the connection at `where`
  OtherUser,    // the listener at `where` is another user's
  PathTooLong,  // an argument longer than kMaxCopyDataBytes
  Silent,       // no word from the receiver for `silentMs`
  Closed,       // the receiver closed the connection before its answer
  WrongAnswer,  // the receiver answered what no receiver of ours says
};

// What a second instance's hand-over achieved.
struct THandOverResult {
  bool reached = false;               // a running instance of this user accepted the connection
  std::vector<std::string> notTaken;  // the arguments it did not acknowledge, in order
  THandOverFault fault = THandOverFault::None;
  std::string where;  // the socket's path
  int silentMs = 0;
  // The receiver's language (string-table offset); -1 when it did not say.
  int languageOffset = -1;
  bool Complete() const { return reached && notTaken.empty(); }
  // Why, for the operator, in the language in use; empty when all went over.
  std::string Error() const;
};

// The second instance's side: connects (once more after retryWaitMs when the
// first attempt fails), checks that the listener is this user's, and sends
// every argument as a kind-1027 message, waiting for each answer.
THandOverResult SendToRunningInstance(const std::vector<std::string>& arguments,
                                      const QString& name = InstanceSocketName(),
                                      int retryWaitMs = kHandOverRetryWaitMs, int answerTimeoutMs = kHandOverAnswerMs);

}  // namespace talmik7::shell
