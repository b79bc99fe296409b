#include "SerialPeer.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace talmik7::sim {

SerialPeer::SerialPeer() {
  if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("pipe2 failed");
}

SerialPeer::~SerialPeer() {
  Stop();
  ::close(wake_[0]);
  ::close(wake_[1]);
}

void SerialPeer::Start() {
  stopping_ = false;
  thread_ = std::thread([this] { Run(); });
}

void SerialPeer::Stop() {
  if (!thread_.joinable()) return;
  stopping_ = true;
  char c = 1;
  [[maybe_unused]] ssize_t r = ::write(wake_[1], &c, 1);
  thread_.join();
}

void SerialPeer::Run() {
  // A device answers within a millisecond, well inside the program's
  // time-outs. On a loaded machine the peer thread may wait for a processor
  // longer than that; where allowed, it runs ahead of ordinary threads
  // (it sleeps in poll whenever it has nothing to do). Without the
  // privilege it runs as it is.
  sched_param priority{};
  priority.sched_priority = 1;
  ::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &priority);
  const int master = pty_.MasterFd();
  while (!stopping_) {
    // Wake up on the next idle tick, or sooner when the device is due.
    const int tick = IdleWanted() ? kIdleTickMs : kRestTickMs;
    int timeout = tick;
    const TimePoint due = NextDue();
    if (due != TimePoint::max()) {
      const auto left = due - std::chrono::steady_clock::now();
      // Rounded up: waking before the time would only poll again.
      const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
      timeout = static_cast<int>(std::clamp<long long>(ms, 0, tick));
    }
    pollfd p[2] = {{master, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    int n = ::poll(p, 2, timeout);
    if (stopping_) break;
    auto now = std::chrono::steady_clock::now();
    if (n > 0 && (p[0].revents & POLLIN)) {
      std::uint8_t buf[4096];
      ssize_t r = ::read(master, buf, sizeof buf);
      if (r > 0) {
        bytesReceived_ += static_cast<std::uint64_t>(r);
        if (lineBaud_ > 0) {
          // On a paced line the last of these bytes arrives once the line has carried them all.
          inboundFree_ = std::max(inboundFree_, now) + WireTime(static_cast<std::size_t>(r));
          SleepUntil(inboundFree_);
          if (stopping_) break;
          now = std::chrono::steady_clock::now();
        }
        OnReceived(buf, static_cast<std::size_t>(r), now);
        continue;
      }
    }
    OnIdle(now);
  }
}

bool SerialPeer::WaitForUnread(std::size_t count, int timeoutMs) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (pty_.SlaveQueued() < count) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

bool SerialPeer::InputWaiting() const {
  pollfd p{pty_.MasterFd(), POLLIN, 0};
  return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

std::chrono::nanoseconds SerialPeer::WireTime(std::size_t count) const {
  const int baud = lineBaud_;
  if (baud <= 0) return std::chrono::nanoseconds(0);
  constexpr std::int64_t kBitsPerByte = 10;  // a start bit, eight data bits, a stop bit
  return std::chrono::nanoseconds(static_cast<std::int64_t>(count) * kBitsPerByte * 1'000'000'000 / baud);
}

void SerialPeer::Owe(TimePoint now) {
  std::lock_guard g(silenceLock_);
  // A reply owed while another still is keeps the older one's start.
  if (owed_++ == 0 && !unanswered_) quietSince_ = std::max(quietSince_, now);
}

void SerialPeer::OweUnanswered(TimePoint now) {
  std::lock_guard g(silenceLock_);
  if (owed_ == 0 && !unanswered_) quietSince_ = std::max(quietSince_, now);
  unanswered_ = true;
}

void SerialPeer::NoteSent(TimePoint now, Sent what) {
  std::lock_guard g(silenceLock_);
  // Noise is no answer: the silence goes on until a reply goes out.
  if (what != Sent::Reply) return;
  if (owed_ > 0 || unanswered_)
    longestSilence_ = std::max(longestSilence_, std::chrono::nanoseconds(now - quietSince_));
  quietSince_ = now;
  unanswered_ = false;
  if (owed_ > 0) --owed_;
}

std::chrono::milliseconds SerialPeer::LongestSilence() const {
  std::lock_guard g(silenceLock_);
  std::chrono::nanoseconds longest = longestSilence_;
  if (owed_ > 0 || unanswered_)
    longest = std::max(longest, std::chrono::nanoseconds(std::chrono::steady_clock::now() - quietSince_));
  return std::chrono::duration_cast<std::chrono::milliseconds>(longest);
}

void SerialPeer::ResetSilence() {
  std::lock_guard g(silenceLock_);
  owed_ = 0;
  unanswered_ = false;
  longestSilence_ = std::chrono::nanoseconds(0);
}

bool SerialPeer::SendBytes(const std::vector<std::uint8_t>& answer, Sent what) {
  const LineFault fault = lineFault_;
  if (fault == LineFault::Late) SleepMs(kLateAnswerMs);
  const std::vector<std::uint8_t> bytes = Faulted(fault, answer);
  const int master = pty_.MasterFd();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  std::size_t put = 0;
  std::size_t frameLeft = 0;  // of the adapter's frame under way
  while (put < bytes.size() && !stopping_) {
    std::size_t chunk = bytes.size() - put;
    if (const int most = handOnMaxUs_; most > 0) {
      // Frame after frame, spread out as the adapter hands them on.
      if (frameLeft == 0) {
        if (put > 0) {
          const int least = handOnMinUs_;
          const int gap = least + static_cast<int>(HandOnDraw() % static_cast<std::uint32_t>(most - least + 1));
          SleepUntil(std::chrono::steady_clock::now() + std::chrono::microseconds(gap));
          if (stopping_) break;
        }
        frameLeft = 1 + HandOnDraw() % static_cast<std::uint32_t>(handOnFrameBytes_.load());
      }
      chunk = std::min(chunk, frameLeft);
    }
    if (lineBaud_ > 0) {
      // A paced line hands the program what it has carried by now, about a
      // millisecond's worth at a time.
      constexpr std::size_t kBytesPerStep = 8;
      chunk = std::min(chunk, kBytesPerStep);
      const auto now = std::chrono::steady_clock::now();
      outboundFree_ = std::max(outboundFree_, now) + WireTime(chunk);
      SleepUntil(outboundFree_);
      if (stopping_) break;
    }
    ssize_t r = ::write(master, bytes.data() + put, chunk);
    if (r > 0) {
      if (put == 0) NoteSent(std::chrono::steady_clock::now(), what);
      put += static_cast<std::size_t>(r);
      frameLeft -= std::min(frameLeft, static_cast<std::size_t>(r));
      bytesSent_ += static_cast<std::uint64_t>(r);
      deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
      continue;
    }
    if (r < 0 && errno != EAGAIN && errno != EINTR) return false;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    pollfd p[2] = {{master, POLLOUT, 0}, {wake_[0], POLLIN, 0}};
    ::poll(p, 2, kIdleTickMs);
  }
  return put == bytes.size();
}

std::uint32_t SerialPeer::HandOnDraw() {
  handOnDraw_ = handOnDraw_ * 1664525u + 1013904223u;  // a plain linear congruential draw
  return handOnDraw_ >> 8;
}

void SerialPeer::SleepMs(int ms) { SleepUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(ms)); }

void SerialPeer::SleepUntil(TimePoint until) {
  while (!stopping_) {
    const auto left = until - std::chrono::steady_clock::now();
    if (left <= std::chrono::nanoseconds(0)) return;
    if (left < std::chrono::milliseconds(1)) {
      // poll waits whole milliseconds: the rest of one is slept precisely.
      std::this_thread::sleep_until(until);
      return;
    }
    pollfd p{wake_[0], POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(left).count()));
  }
}

}  // namespace talmik7::sim
