// The link layer under every device of the library, on whichever byte
// stream carries it (a serial port, the maker's HID stream): exact reads
// under the device's time-outs, little-endian replies, block reads that end
// when the line goes quiet, the bytes that arrived so far for streaming
// devices, and the resynchronisation after a lost exchange. A device keeps
// its transport and talks through one of these.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "ByteStream.h"

namespace talmik7 {

class StreamLink {
 public:
  struct Timing {
    std::uint32_t byteMs = 5;    // per byte of a read or write
    std::uint32_t totalMs = 50;  // on top, per read or write
    // A read of several bytes also ends once the line stayed quiet this
    // long after a byte (0: only the time above ends it).
    std::uint32_t gapMs = 0;
    // A line that stays quiet this long has nothing more to send.
    std::uint32_t QuietMs() const { return byteMs + totalMs; }
  };
  using Clock = std::chrono::steady_clock;
  // What Resync found.
  enum class Resynced { Answered, NoAnswer, Overrun };

  StreamLink(platform::ByteStream& stream, Timing timing) : stream_(stream), timing_(timing) {}

  const Timing& timing() const { return timing_; }
  void SetTiming(const Timing& timing) { timing_ = timing; }
  // Bytes that arrived and were not read yet.
  int BytesWaiting() { return stream_.BytesAvailable(); }
  // The time one byte takes on the line at its speed. Block reads keep
  // to a pace of half the line's speed (after a slack for the peer to
  // start): a peer that trickles its bytes slower ends the read.
  void SetLinePace(double msPerByte) { msPerByte_ = msPerByte; }
  double MsPerByte() const { return msPerByte_; }
  // True when the last block read was ended for falling behind the pace.
  bool FellBehind() const { return fellBehind_; }
  static constexpr std::uint32_t kPaceSlackMs = 200;
  // The longest a resync may take, so a lost link never holds the caller
  // for more than a moment.
  static constexpr std::uint32_t kResyncBudgetMs = 600;
  // How long a resync waits for the answer to each ping: a ping and its
  // one-byte answer on the slowest line a peer may sit on (300 baud, ten
  // bits a byte: 67 ms) with some room; the last ping waits for what is
  // left of the resync's budget. A slow line misses the
  // time-outs of every exchange, yet its peer still answers the resync and
  // is not taken for lost.
  static constexpr std::uint32_t kResyncAnswerMs = 90;

  // False when the transport failed (unplugged, hung up): the caller
  // need not wait on it any more.
  bool DeviceFailed() const { return deviceFailed_; }

  // True when every byte was written.
  bool Send(const void* bytes, std::size_t count);
  bool SendByte(std::uint8_t b) { return Send(&b, 1); }
  // True when every byte arrived within the time-outs.
  bool Receive(void* buffer, std::size_t count);
  // The same for a peer that may answer late: the first byte may come
  // until `firstByteBy` (the time-outs' own deadline when that is later),
  // the rest under the time-outs from the first byte on.
  bool Receive(void* buffer, std::size_t count, Clock::time_point firstByteBy);
  // Little-endian replies; a reply that does not arrive whole reads as 0.
  std::uint8_t ReplyU8();
  std::uint16_t ReplyU16();
  std::uint32_t ReplyU32();

  // Reads up to `count` bytes, ending early once the line has stayed quiet
  // for QuietMs; returns the bytes read. A peer that announced more than it
  // sends costs one quiet gap, not the per-byte time of the announcement.
  std::size_t ReceiveUntilQuiet(void* buffer, std::size_t count);
  // Reads `count` values of `size` bytes (2 or 4, little-endian) one after
  // another, handing each to `each` as it arrives, until the line goes
  // quiet; returns how many arrived.
  // A first value may come until `firstByteBy` (never earlier than one
  // quiet gap from now); the pace is then kept from its first byte. With a
  // `stallBound`, a line that goes quiet before the last value ends the
  // read only once it has stayed quiet that long after its last byte: a
  // loaded machine holds a line's bytes back now and then for longer than
  // a quiet gap, and a peer that hands its block out once would lose the
  // rest of it.
  std::size_t ReceiveValues(std::size_t count, std::size_t size,
                            const std::function<void(std::uint32_t value, const std::uint8_t* raw)>& each,
                            Clock::time_point firstByteBy = {},
                            std::chrono::milliseconds stallBound = std::chrono::milliseconds(0));
  // When the last read that took bytes ended: at most a quiet gap after
  // the peer's last byte.
  Clock::time_point LastBytesAt() const { return lastBytesAt_; }
  // When bytes last came together while the reader waited for them (two
  // or more at once, or one within a byte's time-out of the one before):
  // as a peer's reply comes, not as the lone bytes of a noisy line.
  Clock::time_point LastRunAt() const { return lastRunAt_; }
  // Takes the bytes waiting now, at most `count`, without waiting; returns
  // how many.
  std::size_t ReceiveAvailable(void* buffer, std::size_t count);
  // True when no byte arrives within `span` from now; what arrives is left
  // on the line.
  bool StaysQuiet(Clock::duration span);
  // Reads and drops bytes until the line has stayed quiet for QuietMs, for
  // at most maxMs; returns the bytes dropped (kept in `into` when given).
  std::size_t DrainUntilQuiet(std::uint32_t maxMs, std::vector<std::uint8_t>* into = nullptr);

  void PurgeBoth();

  // Clears the line and pings (`ping` expecting `alive`) up to `tries`
  // times, each after the line went quiet. An answer counts only once the line has stayed quiet after it,
  // and the line is cleared again then: a late reply to an earlier ping can
  // neither be taken for the answer and leave the real one on the line, nor
  // stay behind to shift the next reply. No ping goes out before
  // `quietUntil` (within the budget): bytes that come before then, a late
  // reply to the request that failed, are dropped.
  Resynced Resync(std::uint8_t ping, std::uint8_t alive, int tries, Clock::time_point quietUntil = {});

 private:
  // Runs `read` under time-outs that end a read after a quiet gap (with a
  // stall bound, once the line stayed quiet that long after its last
  // byte); with a pace start, also once the bytes fall behind the pace
  // (`before` bytes of the block came in earlier reads).
  std::size_t ReadQuietly(std::uint8_t* buffer, std::size_t count, const Clock::time_point* paceStart = nullptr,
                          std::size_t before = 0, Clock::time_point until = Clock::time_point::max(),
                          std::chrono::milliseconds stallBound = std::chrono::milliseconds(0));

  // The deadline of a read or write of `count` bytes under the time-outs.
  platform::ReadDeadline::Clock::time_point ExchangeDeadline(std::size_t count) const;
  // A read under `deadline`; notes a failed device.
  std::size_t ReadFor(std::uint8_t* buffer, std::size_t count, const platform::ReadDeadline& deadline);

  platform::ByteStream& stream_;
  Timing timing_;
  bool deviceFailed_ = false;
  double msPerByte_ = 0.0;  // 0: no pace kept
  bool fellBehind_ = false;
  Clock::time_point lastBytesAt_{};
  Clock::time_point lastRunAt_{};
  // The last read found its bytes already waiting (they came unwatched).
  bool lastReadUnwatched_ = true;
};

}  // namespace talmik7
