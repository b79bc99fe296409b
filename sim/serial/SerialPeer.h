// The running part of a simulated serial device: a thread on the master
// side of a pseudo-terminal that hands every received chunk to the device's
// protocol and lets it answer. Devices derive from it, call Start() at the
// end of their constructor and Stop() first thing in their destructor.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "LineFault.h"
#include "PseudoTerminal.h"

namespace talmik7::sim {

class SerialPeer {
 public:
  SerialPeer();
  virtual ~SerialPeer();
  SerialPeer(const SerialPeer&) = delete;
  SerialPeer& operator=(const SerialPeer&) = delete;

  const std::string& DevicePath() const { return pty_.SlavePath(); }
  // Registers the device as port "COMn"; returns "comn" for the program.
  std::string RegisterAsComPort(int n) const { return pty_.RegisterAsComPort(n); }
  PseudoTerminal::LineFormat LineFormat() const { return pty_.Format(); }
  // Waits until at least `count` bytes sent by the device wait unread on
  // the program's side of the line; false after `timeoutMs`.
  bool WaitForUnread(std::size_t count, int timeoutMs) const;
  // Bytes that crossed the line each way since the device started: read
  // from the program, and sent to it.
  std::uint64_t BytesReceived() const { return bytesReceived_; }
  std::uint64_t BytesSent() const { return bytesSent_; }
  // Paces the line as a real one at `baud` (ten bits a byte): what the
  // program writes reaches the device, and what the device sends reaches
  // the program, no faster than such a line carries it. 0 (the default):
  // bytes cross at memory speed.
  void SetLineRate(int baud) { lineBaud_ = baud; }
  // An adapter that hands what it received on one byte at a time, each
  // byte `minUs` to `maxUs` after the one before (drawn evenly), as a USB
  // serial adapter may: a reply's bytes reach the program spread out. 0:
  // as the device writes them.
  void SetHandOnGap(int minUs, int maxUs) { SetHandOnFrames(1, minUs, maxUs); }
  // The same in frames: each frame holds 1 to `mostBytes` bytes (drawn
  // evenly), the next following `minUs` to `maxUs` after it, as an adapter
  // that gathers bytes into packets and hands them on at its latency.
  void SetHandOnFrames(int mostBytes, int minUs, int maxUs) {
    handOnFrameBytes_ = std::max(1, mostBytes);
    handOnMinUs_ = minUs;
    handOnMaxUs_ = std::max(minUs, maxUs);
  }
  // Puts a fault on everything the device sends from now on (None: none).
  void SetLineFault(LineFault fault) { lineFault_ = fault; }
  // The device holds CTS: nothing the program writes goes out (a write
  // times out with nothing taken) until it is released.
  bool HoldClearToSend(bool held) { return pty_.HoldProgramOutput(held); }
  // The longest the device owed the program a reply (see Owe) and sent no
  // reply (noise is none), since it started or since ResetSilence; a
  // silence still going on counts up to now. What the program can call a
  // silent device.
  std::chrono::milliseconds LongestSilence() const;
  void ResetSilence();

 protected:
  using TimePoint = std::chrono::steady_clock::time_point;

  void Start();
  void Stop();

  // Called on the peer thread with every chunk read from the line.
  virtual void OnReceived(const std::uint8_t* bytes, std::size_t count, TimePoint now) = 0;
  // Called on the peer thread at least every `IdleTickMs` while nothing
  // arrives, and as soon as the time NextDue gives has come.
  virtual void OnIdle(TimePoint /*now*/) {}
  static constexpr int kIdleTickMs = 10;
  // False while the device's idle tick has nothing to do (no request half
  // received): the thread then sleeps up to kRestTickMs between ticks, so a
  // device nobody talks to costs next to nothing. Called on the peer thread.
  virtual bool IdleWanted() const { return true; }
  static constexpr int kRestTickMs = 500;
  // When the device next has something to do on its own (a reply it holds
  // back until then); the thread wakes up for it to the millisecond rather
  // than on the next idle tick. Called on the peer thread.
  virtual TimePoint NextDue() const { return TimePoint::max(); }

  // What a send is to the program's wait for a reply: the reply itself
  // (it pays what the device owed), or noise (no answer: the device's
  // silence goes on, and it still owes the reply).
  enum class Sent { Reply, Noise };
  // For the peer thread: sends everything (gives up after two seconds
  // without room, or when stopping), and sleeps unless stopping.
  bool SendBytes(const std::vector<std::uint8_t>& bytes, Sent what = Sent::Reply);
  // The device took a request it will answer: from `now` until it sends
  // the reply, any time it sends nothing counts as silence.
  void Owe(TimePoint now);
  // The device was sent a request it never took (its line was dead): the
  // program waits from `now` until the device next sends a reply, and that
  // time is silence.
  void OweUnanswered(TimePoint now);
  void SleepMs(int ms);
  void SleepUntil(TimePoint until);
  bool Stopping() const { return stopping_; }
  // True when bytes from the program wait on the line, not yet read.
  bool InputWaiting() const;

 private:
  void Run();

  PseudoTerminal pty_;
  int wake_[2] = {-1, -1};
  std::atomic<bool> stopping_{false};
  std::atomic<std::uint64_t> bytesReceived_{0}, bytesSent_{0};
  std::atomic<int> lineBaud_{0};
  std::atomic<LineFault> lineFault_{LineFault::None};
  std::atomic<int> handOnMinUs_{0}, handOnMaxUs_{0}, handOnFrameBytes_{1};
  std::uint32_t handOnDraw_ = 1;  // the gaps' and frames' own sequence, the same every run
  std::uint32_t HandOnDraw();
  // The time the line will have carried everything it was given, each way.
  TimePoint inboundFree_{}, outboundFree_{};
  // The time a run of `count` bytes takes on the paced line (zero unpaced).
  std::chrono::nanoseconds WireTime(std::size_t count) const;
  // A write reached the program at `now`.
  void NoteSent(TimePoint now, Sent what);
  // The silence the program sees: replies owed, and since when nothing came.
  mutable std::mutex silenceLock_;
  int owed_ = 0;
  bool unanswered_ = false;  // a request the device never took waits for any reply
  TimePoint quietSince_{};
  std::chrono::nanoseconds longestSilence_{0};
  std::thread thread_;
};

}  // namespace talmik7::sim
