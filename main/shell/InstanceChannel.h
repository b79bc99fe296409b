// The hand-over between a second start of the program and the running one.
//
// The first instance listens on a local socket that only its own user can
// reach (the socket lies in the user's private runtime folder, is created
// for the owner only, and every peer's user id is checked). A second
// instance connects and sends one message per command-line argument, in
// order, and waits for each to be handled before it sends the next:
//
//   u32 kind (1027: the data is a run-file path)   little-endian
//   u32 length of the data in bytes, no terminating zero
//   the data: the path's bytes (UTF-8)
//
// The receiver answers every message with one byte (1) once it has handled
// it. Only paths travel; what is done with them is the receiver's business.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QLocalServer;
class QLocalSocket;

namespace talmik7::shell {

inline constexpr std::uint32_t kCopyDataRunFile = 1027;
// Longest message accepted; a longer one ends the connection.
inline constexpr std::uint32_t kMaxCopyDataBytes = 64 * 1024;

// The socket's path for this user: the lock folder of the named mutexes.
QString InstanceSocketName();

class TInstanceServer : public QObject {
  Q_OBJECT

 public:
  explicit TInstanceServer(QObject* parent = nullptr);
  ~TInstanceServer() override;

  // Starts listening; the caller holds the single-instance mutex, so a
  // socket left behind by a dead instance is removed first.
  bool Listen(const QString& name = InstanceSocketName());
  QString FullServerName() const;

  // A second instance connected: bring the window to the front.
  std::function<void()> OnActivate;
  // One message: its kind and its data.
  std::function<void(std::uint32_t kind, const QByteArray& data)> OnCopyData;

 private:
  void Accept();
  void ReadFrom(QLocalSocket* socket);

  QLocalServer* server_;
};

// The second instance's side: connects (once more after retryWaitMs when the
// first attempt fails) and sends every argument as a kind-1027 message,
// waiting for each answer. False when no running instance was reached.
bool SendToRunningInstance(const std::vector<std::string>& arguments, const QString& name = InstanceSocketName(),
                           int retryWaitMs = 500, int answerTimeoutMs = 30000);

}  // namespace talmik7::shell
