#include "framework/StreamLink.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "ByteIO.h"

namespace talmik7 {

namespace {

// A peer that keeps sending is stopped being drained after this long, so a
// resync never holds the caller for long.
constexpr std::uint32_t kMaxDrainMs = 500;
constexpr std::size_t kChunkBytes = 256;

}  // namespace

platform::ReadDeadline::Clock::time_point StreamLink::ExchangeDeadline(std::size_t count) const {
  const std::uint64_t ms = static_cast<std::uint64_t>(timing_.byteMs) * count + timing_.totalMs;
  return Clock::now() + std::chrono::milliseconds(ms);
}

std::size_t StreamLink::ReadFor(std::uint8_t* buffer, std::size_t count, const platform::ReadDeadline& deadline) {
  const bool unwatched = stream_.BytesAvailable() > 0;
  const std::ptrdiff_t got = stream_.ReadBefore(buffer, count, deadline);
  if (got < 0) {
    deviceFailed_ = true;
    return 0;
  }
  if (got > 0) {
    const auto now = Clock::now();
    // Two or more at once, a byte with more behind it, or one right after
    // the one before.
    const bool together = got >= 2 || stream_.BytesAvailable() > 0 ||
                          (!lastReadUnwatched_ && now - lastBytesAt_ <= std::chrono::milliseconds(timing_.byteMs));
    if (!unwatched && together) lastRunAt_ = now;
    lastReadUnwatched_ = unwatched;
    lastBytesAt_ = now;
  }
  return static_cast<std::size_t>(got);
}

bool StreamLink::Send(const void* bytes, std::size_t count) {
  if (count == 0) return true;
  const std::ptrdiff_t put = stream_.WriteBefore(bytes, count, ExchangeDeadline(count));
  if (put < 0) deviceFailed_ = true;
  return put == static_cast<std::ptrdiff_t>(count);
}

bool StreamLink::Receive(void* buffer, std::size_t count) {
  if (count == 0) return true;
  return ReadFor(static_cast<std::uint8_t*>(buffer), count, {ExchangeDeadline(count), timing_.gapMs}) == count;
}

bool StreamLink::Receive(void* buffer, std::size_t count, Clock::time_point firstByteBy) {
  if (count == 0) return true;
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  if (ReadFor(bytes, 1, {std::max(firstByteBy, ExchangeDeadline(count)), 0}) != 1) return false;
  return count == 1 || ReadFor(bytes + 1, count - 1, {ExchangeDeadline(count - 1), timing_.gapMs}) == count - 1;
}

std::uint8_t StreamLink::ReplyU8() {
  std::uint8_t b = 0;
  return Receive(&b, 1) ? b : 0;
}

std::uint16_t StreamLink::ReplyU16() {
  std::uint8_t b[2] = {0, 0};
  return Receive(b, sizeof b) ? GetU16(b) : 0;
}

std::uint32_t StreamLink::ReplyU32() {
  std::uint8_t b[4] = {0, 0, 0, 0};
  return Receive(b, sizeof b) ? GetU32(b) : 0;
}

std::size_t StreamLink::ReadQuietly(std::uint8_t* buffer, std::size_t count, const Clock::time_point* paceStart,
                                    std::size_t before, Clock::time_point until, std::chrono::milliseconds stallBound) {
  // Each read waits at most one quiet gap for its first byte and ends one
  // quiet gap after its last.
  const std::uint32_t quiet = timing_.QuietMs();
  std::size_t got = 0;
  while (got < count) {
    const std::size_t done = ReadFor(buffer + got, count - got, platform::ReadDeadline::In(quiet, quiet));
    if (done == 0) {
      // Only a line quiet after the first of the bytes: before it, the
      // caller's own wait for a first byte holds.
      if (before + got > 0 && !deviceFailed_ && Clock::now() - lastBytesAt_ < stallBound) continue;
      break;
    }
    got += done;
    if (Clock::now() >= until) break;
    if (paceStart && msPerByte_ > 0.0) {
      const double elapsed = std::chrono::duration<double, std::milli>(Clock::now() - *paceStart).count();
      if (elapsed > kPaceSlackMs + 2.0 * msPerByte_ * static_cast<double>(before + got)) {
        fellBehind_ = true;
        break;
      }
    }
  }
  return got;
}

std::size_t StreamLink::ReceiveUntilQuiet(void* buffer, std::size_t count) {
  return count == 0 ? 0 : ReadQuietly(static_cast<std::uint8_t*>(buffer), count);
}

std::size_t StreamLink::ReceiveValues(std::size_t count, std::size_t size,
                                      const std::function<void(std::uint32_t, const std::uint8_t*)>& each,
                                      Clock::time_point firstByteBy, std::chrono::milliseconds stallBound) {
  if (size != 2 && size != 4) return 0;
  std::vector<std::uint8_t> chunk(kChunkBytes - kChunkBytes % size);
  std::size_t arrived = 0;
  std::size_t carried = 0;  // bytes of a value cut by the end of a chunk
  fellBehind_ = false;
  Clock::time_point start = Clock::now();
  if (count > 0 && firstByteBy > start + std::chrono::milliseconds(timing_.QuietMs())) {
    // A peer that answers late: its first byte is waited for, and the pace
    // is kept from there.
    if (ReadFor(chunk.data(), 1, {firstByteBy, 0}) != 1) return 0;
    carried = 1;
    start = Clock::now();
  }
  while (arrived < count) {
    std::size_t want = std::min(chunk.size(), (count - arrived) * size) - carried;
    std::size_t got = ReadQuietly(chunk.data() + carried, want, &start, arrived * size + carried,
                                  Clock::time_point::max(), stallBound);
    std::size_t have = carried + got;
    std::size_t values = have / size;
    for (std::size_t i = 0; i < values; ++i) {
      const std::uint8_t* raw = &chunk[i * size];
      each(size == 2 ? GetU16(raw) : GetU32(raw), raw);
    }
    arrived += values;
    carried = have % size;
    for (std::size_t i = 0; i < carried; ++i) chunk[i] = chunk[values * size + i];
    if (got < want || fellBehind_) break;  // the line went quiet, or trickles
  }
  return arrived;
}

std::size_t StreamLink::DrainUntilQuiet(std::uint32_t maxMs, std::vector<std::uint8_t>* into) {
  const auto until = Clock::now() + std::chrono::milliseconds(maxMs);
  std::uint8_t sink[64];
  std::size_t dropped = 0;
  for (;;) {
    std::size_t got = ReadQuietly(sink, sizeof sink, nullptr, 0, until);
    dropped += got;
    if (into) into->insert(into->end(), sink, sink + got);
    if (got < sizeof sink || std::chrono::steady_clock::now() >= until) return dropped;
  }
}

bool StreamLink::StaysQuiet(Clock::duration span) {
  // Looked at often enough to tell one byte's time on a fast line from the
  // next.
  constexpr auto kLook = std::chrono::microseconds(50);
  const auto until = Clock::now() + span;
  for (;;) {
    if (stream_.BytesAvailable() > 0) return false;
    const auto now = Clock::now();
    if (now >= until) return true;
    std::this_thread::sleep_for(std::min<Clock::duration>(kLook, until - now));
  }
}

std::size_t StreamLink::ReceiveAvailable(void* buffer, std::size_t count) {
  const int waiting = stream_.BytesAvailable();
  if (waiting <= 0 || count == 0) return 0;
  const std::size_t take = std::min(count, static_cast<std::size_t>(waiting));
  return ReadFor(static_cast<std::uint8_t*>(buffer), take, platform::ReadDeadline::In(0));
}

void StreamLink::PurgeBoth() { stream_.PurgeStream(); }

StreamLink::Resynced StreamLink::Resync(std::uint8_t ping, std::uint8_t alive, int tries,
                                        Clock::time_point quietUntil) {
  if (stream_.InputLost()) return Resynced::Overrun;
  // The whole resync keeps to one budget, whatever the peer sends.
  const auto until = Clock::now() + std::chrono::milliseconds(kResyncBudgetMs);
  auto left = [&] {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    return static_cast<std::uint32_t>(std::clamp<long long>(ms, 0, kMaxDrainMs));
  };
  // A late reply to the request that failed is let in and dropped first.
  const auto lateBy = std::min(quietUntil, until);
  std::uint8_t sink[64];
  while (Clock::now() < lateBy)
    if (ReadFor(sink, sizeof sink, {lateBy, 0}) == 0 && deviceFailed_) return Resynced::NoAnswer;
  std::uint8_t reply = 0;
  for (int i = 0; i < tries && reply != alive && Clock::now() < until; ++i) {
    // A late reply still on its way is let in and dropped before the ping,
    // so the ping's answer is neither purged with it nor mistaken for it.
    DrainUntilQuiet(left());
    PurgeBoth();
    reply = 0;
    if (!SendByte(ping)) continue;
    // The last ping may take what is left of the budget.
    const auto answerBy =
        i + 1 == tries
            ? until
            : std::min(until, std::max(ExchangeDeadline(1), Clock::now() + std::chrono::milliseconds(kResyncAnswerMs)));
    ReadFor(&reply, 1, {answerBy, 0});
  }
  if (reply != alive) return Resynced::NoAnswer;
  // The byte taken may be a late answer to an earlier ping, with this
  // ping's own answer still on its way: the line is cleared only once it
  // has stayed quiet.
  DrainUntilQuiet(left());
  PurgeBoth();
  return Resynced::Answered;
}

}  // namespace talmik7
