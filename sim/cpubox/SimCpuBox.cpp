/*
 * Plays a box on a serial line that answers one-letter requests from contents a test sets, with
 * faults on request. OnReceived collects bytes in pending_, cuts them into requests, lets Answer
 * change the state and build a reply, then alters, delays, drops or sends that reply. Replies put
 * off without blocking wait in scheduled_ and paced_, which SendScheduled empties and NextDue
 * reports on. A count request ('g' or 'G') fixes how much the next block request ('f' or 'F') on
 * that channel hands out. lock_ guards this state between the test's calls and the line's
 * callbacks, and is released around sends and sleeps.
 */
#include "SimCpuBox.h"

#include <algorithm>
#include <ctime>

namespace talmik7::sim {

namespace {

// Low byte first: 0x1234 goes out as 0x34, 0x12. The box's multi-byte numbers all use this order.
void Put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Gives 14 digits, two fixed zeros and then two digits each from year to second: 08:30:00 on 15
// June 2004 is "00040615083000". localtime_r fills a local struct, so other threads using the
// shared one of localtime do no harm.
std::string ClockNow() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  ::localtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "00%y%m%d%H%M%S", &tm);
  return text;
}

// Request lengths of the fixed-size commands; 0 for 'M' (sized by its
// header) and for letters the box does not know.
std::size_t FixedLength(std::uint8_t letter) {
  switch (letter) {
    case 'P':
    case 'R':
    case 'B':
    case 'E':
    case 'C':
    case 'D':
    case '?':
      return 1;
    case 'I':
    case 'A':
    case 'n':
    case 'g':
    case 'f':
    case 'T':
    case 'O':
    case 'o':
    case 'N':
    case 'G':
    case 'F':
      return 2;
    case 'Q':
    case 'X':
    case 'x':
      return 3;
    default:
      return 0;
  }
}

constexpr std::size_t kBusHeaderSize = 5;  // 'M', address, command, length (16-bit)

}  // namespace

// The contents are filled in before Start, so the first request already finds them.
SimCpuBox::SimCpuBox() {
  SetFirmware(0x0200);
  SetSerialNumber(1234);
  SetBuildDate("2004-06-15");
  firstModuleByte_ = 1;
  Start();
}

// Stops here rather than leaving it to the base class, because the callbacks use members that are
// gone by the time a base destructor runs.
SimCpuBox::~SimCpuBox() { Stop(); }

// ---- contents ----

void SimCpuBox::SetInfoBlock(const std::array<std::uint8_t, kInfoBlockSize>& block) {
  std::lock_guard g(lock_);
  info_ = block;
}

std::array<std::uint8_t, SimCpuBox::kInfoBlockSize> SimCpuBox::InfoBlock() const {
  std::lock_guard g(lock_);
  return info_;
}

void SimCpuBox::SetFirmware(std::uint16_t version) {
  std::lock_guard g(lock_);
  info_[60] = static_cast<std::uint8_t>(version);
  info_[61] = static_cast<std::uint8_t>(version >> 8);
}

void SimCpuBox::SetSerialNumber(std::uint16_t serial) {
  std::lock_guard g(lock_);
  // The number sits at bytes 28 and 29, low byte first: 1234 is 0x04D2, stored as 0xD2, 0x04.
  info_[28] = static_cast<std::uint8_t>(serial);
  info_[29] = static_cast<std::uint8_t>(serial >> 8);
}

void SimCpuBox::SetBuildDate(const std::string& text) {
  std::lock_guard g(lock_);
  // Bytes 30 to 59, always with a terminating zero.
  std::fill(info_.begin() + 30, info_.begin() + 60, 0);
  // At most 29 characters are copied, so byte 59 stays zero. "2004-06-15" takes bytes 30 to 39.
  std::copy_n(text.begin(), std::min<std::size_t>(text.size(), 29), info_.begin() + 30);
}

void SimCpuBox::SetModuleBytes(std::uint8_t first, std::uint8_t highestSlot) {
  std::lock_guard g(lock_);
  firstModuleByte_ = first;
  highestSlot_ = highestSlot;
}

void SimCpuBox::SetModule(std::uint8_t slot, std::uint8_t type, std::uint8_t revision) {
  SetModuleAnswers(slot, {{type, revision}});
}

// Each 'Q' for the slot takes the next answer, and the last one then repeats. An empty list
// answers 0, 0, like a slot never set.
void SimCpuBox::SetModuleAnswers(std::uint8_t slot, std::vector<std::pair<std::uint8_t, std::uint8_t>> answers) {
  std::lock_guard g(lock_);
  modules_[slot].assign(answers.begin(), answers.end());
}

void SimCpuBox::SetClockText(const std::string& text) {
  std::lock_guard g(lock_);
  clock_ = text;
}

void SimCpuBox::SetCheckByte(std::uint8_t value) {
  std::lock_guard g(lock_);
  checkByte_ = value;
}

void SimCpuBox::SetResetByte(std::uint8_t value) {
  std::lock_guard g(lock_);
  resetByte_ = value;
}

// 'A' takes the readings in turn and then repeats the last. With an empty list it asks
// PhysicalAnalog instead.
void SimCpuBox::SetAnalog(std::uint8_t channel, std::vector<std::uint16_t> readings) {
  std::lock_guard g(lock_);
  analog_[channel].assign(readings.begin(), readings.end());
}

void SimCpuBox::SetAnalogBits(std::uint8_t channel, std::uint8_t bits) {
  std::lock_guard g(lock_);
  analogBits_[channel] = bits;
}

void SimCpuBox::SetAnalogBuffer(std::uint8_t channel, std::vector<std::uint16_t> readings) {
  std::lock_guard g(lock_);
  analogBuffer_[channel].assign(readings.begin(), readings.end());
  // Forgets the count told for the old contents. Otherwise the next 'f' would cut the new buffer
  // to that count.
  lastAnalogCount_.erase(channel);
}

void SimCpuBox::SetPeriod(std::uint8_t channel, std::uint32_t ticks) {
  std::lock_guard g(lock_);
  period_[channel] = ticks;
}

void SimCpuBox::SetPulseCount(std::uint8_t channel, std::uint32_t count) {
  std::lock_guard g(lock_);
  pulses_[channel] = count;
}

void SimCpuBox::SetTickLength(std::uint8_t channel, std::uint32_t steps) {
  std::lock_guard g(lock_);
  tickLength_[channel] = steps;
}

void SimCpuBox::SetTimerBuffer(std::uint8_t channel, std::vector<std::uint32_t> periods) {
  std::lock_guard g(lock_);
  timerBuffer_[channel].assign(periods.begin(), periods.end());
  lastTimerCount_.erase(channel);
}

// Overrides what 'g' or 'G' reports without touching the buffer. A block is still limited by what
// is there: with 10 reported and 4 buffered, 4 values go out.
void SimCpuBox::SetReportedCount(char letter, std::uint8_t channel, std::uint16_t count) {
  std::lock_guard g(lock_);
  (letter == 'g' ? reportedAnalog_ : reportedTimer_)[channel] = count;
}

void SimCpuBox::SetKeepsBlocks(bool keeps) {
  std::lock_guard g(lock_);
  keepsBlocks_ = keeps;
}

void SimCpuBox::SetBusHandler(BusHandler handler) {
  std::lock_guard g(lock_);
  bus_ = std::move(handler);
}

// ---- log ----

std::vector<std::uint8_t> SimCpuBox::Received() const {
  std::lock_guard g(lock_);
  return received_;
}

std::vector<SimCpuBox::Request> SimCpuBox::Requests() const {
  std::lock_guard g(lock_);
  return requests_;
}

std::vector<SimCpuBox::Request> SimCpuBox::Requests(char letter) const {
  std::lock_guard g(lock_);
  std::vector<Request> out;
  for (const auto& r : requests_)
    if (r.Letter() == letter) out.push_back(r);
  return out;
}

// Leaves requestsSeen_ alone, because faults are tied to that running number. WaitForRequests, by
// contrast, counts the log and so starts again from zero.
void SimCpuBox::ClearLog() {
  std::lock_guard g(lock_);
  received_.clear();
  requests_.clear();
}

std::size_t SimCpuBox::RequestsSeen() const {
  std::lock_guard g(lock_);
  return requestsSeen_;
}

std::vector<std::uint32_t> SimCpuBox::HandedOut(char letter, std::uint8_t channel) const {
  std::lock_guard g(lock_);
  const auto it = handedOut_.find({letter, channel});
  return it == handedOut_.end() ? std::vector<std::uint32_t>{} : it->second;
}

// A request is logged before it is answered, so true does not mean that its reply has been sent or
// its effect has taken place.
bool SimCpuBox::WaitForRequests(std::size_t count, int timeoutMs) const {
  std::unique_lock g(lock_);
  return logged_.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] { return requests_.size() >= count; });
}

std::uint16_t SimCpuBox::TimerMask() const {
  std::lock_guard g(lock_);
  return timerMask_;
}

std::uint16_t SimCpuBox::AnalogMask() const {
  std::lock_guard g(lock_);
  return analogMask_;
}

bool SimCpuBox::Sampling() const {
  std::lock_guard g(lock_);
  return sampling_;
}

std::size_t SimCpuBox::BufferedPeriods(std::uint8_t channel) const {
  std::lock_guard g(lock_);
  const auto it = timerBuffer_.find(channel);
  return it == timerBuffer_.end() ? 0 : it->second.size();
}

std::size_t SimCpuBox::BufferedReadings(std::uint8_t channel) const {
  std::lock_guard g(lock_);
  const auto it = analogBuffer_.find(channel);
  return it == analogBuffer_.end() ? 0 : it->second.size();
}

// ---- the box at work ----

std::size_t SimCpuBox::RequestLength() const {
  // Zero tells OnReceived that the length is not known yet and more bytes are needed. The caller
  // holds lock_.
  if (pending_.empty()) return 0;
  std::uint8_t letter = pending_[0];
  if (letter == 'M') {
    if (pending_.size() < kBusHeaderSize) return 0;
    // The length field counts the payload alone: 'M', 5, 1, 3, 0 announces 5 + 3 = 8 bytes.
    return kBusHeaderSize + (pending_[3] | (pending_[4] << 8));
  }
  std::size_t n = FixedLength(letter);
  return n == 0 ? 1 : n;  // an unknown byte is taken alone and ignored
}

// Gathers what is due under lock_ and sends it after letting go, so a test's calls need not wait
// for the line. Callers must not hold lock_ themselves.
void SimCpuBox::SendScheduled(TimePoint now) {
  std::vector<std::vector<std::uint8_t>> due;
  bool noise = false;
  {
    std::lock_guard g(lock_);
    for (auto it = scheduled_.begin(); it != scheduled_.end();) {
      if (it->first <= now) {
        due.push_back(std::move(it->second));
        it = scheduled_.erase(it);
      } else {
        ++it;
      }
    }
    // A late thread sends what fell due meanwhile at once, as before.
    std::vector<std::uint8_t> paced;
    while (!paced_.empty() && (blockRate_ <= 0 || nextPaced_ <= now)) {
      paced.push_back(paced_.front());
      paced_.pop_front();
      // Steps on from the previous due time, not from now, so the rate holds when the thread wakes
      // late. At 1000 bytes per second a wake 5 ms late sends 6 bytes and catches up.
      if (blockRate_ > 0) nextPaced_ += std::chrono::microseconds(1000000 / blockRate_);
    }
    if (!paced.empty()) due.push_back(std::move(paced));
    if (noiseEveryMs_ > 0 && now >= noiseUntil_) {
      noiseEveryMs_ = 0;  // a dead spell's noise is over
      noiseUntil_ = TimePoint::max();
    }
    if (noiseEveryMs_ > 0 && nextNoise_ <= now) {
      noise = true;
      // Counted from now, unlike the paced bytes: a late thread skips the noise it missed instead
      // of sending it in a burst.
      nextNoise_ = now + std::chrono::milliseconds(noiseEveryMs_);
    }
  }
  if (noise) SendBytes({noiseByte_}, Sent::Noise);
  for (const auto& bytes : due) SendBytes(bytes);
}

SerialPeer::TimePoint SimCpuBox::NextDue() const {
  std::lock_guard g(lock_);
  TimePoint due = TimePoint::max();
  for (const auto& s : scheduled_) due = std::min(due, s.first);
  // Without a rate the queued bytes are due at once, which matters when the rate is taken away
  // while a block is still queued.
  if (!paced_.empty()) due = std::min(due, blockRate_ > 0 ? nextPaced_ : std::chrono::steady_clock::now());
  if (noiseEveryMs_ > 0) due = std::min(due, nextNoise_);
  return due;
}

void SimCpuBox::OnIdle(TimePoint now) {
  SendScheduled(now);
  std::lock_guard g(lock_);
  // The box forgets a request whose bytes stopped coming. Only a gap the
  // box saw itself counts: the thread was waiting all along, and nothing
  // came in since (bytes that waited while the thread was held up belong
  // to the request).
  if (!pending_.empty() && now - lastByte_ > std::chrono::milliseconds(kRequestGapMs) && !InputWaiting())
    pending_.clear();
}

bool SimCpuBox::IdleWanted() const {
  // Replies held back wake the thread by NextDue; only a request half
  // received needs the tick (to be forgotten when its bytes stop coming).
  std::lock_guard g(lock_);
  return !pending_.empty();
}

// One call may bring part of a request or several of them, and each pass of the loop deals with
// one whole request. The order of the steps counts: changes tied to the request number, then the
// dead line, then Answer, then damage to the reply, then the way it is sent. A continue means that
// the request is finished. The time now is that of the arrival and is not renewed after a sleep.
void SimCpuBox::OnReceived(const std::uint8_t* bytes, std::size_t count, TimePoint now) {
  SendScheduled(now);
  std::unique_lock g(lock_);
  received_.insert(received_.end(), bytes, bytes + count);
  pending_.insert(pending_.end(), bytes, bytes + count);
  lastByte_ = now;
  for (;;) {
    std::size_t length = RequestLength();
    if (length == 0 || pending_.size() < length) break;
    std::vector<std::uint8_t> request(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(length));
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(length));
    requests_.push_back({request});
    // The number before counting, so the first request is 0. The maps of faults use it as their
    // key.
    const std::size_t seen = requestsSeen_++;
    logged_.notify_all();

    const char letter = static_cast<char>(request[0]);
    const std::uint8_t channel = request.size() > 1 ? request[1] : 0;
    // Swaps the channel's periods before the request is answered, so a 'G' with this number
    // already counts the new ones. The entry is used once.
    if (auto rewrite = rewrites_.find(seen); rewrite != rewrites_.end()) {
      timerBuffer_[rewrite->second.first].assign(rewrite->second.second.begin(), rewrite->second.second.end());
      lastTimerCount_.erase(rewrite->second.first);
      rewrites_.erase(rewrite);
    }
    // Turns a fault waiting for a letter into one for this request number, which the steps below
    // pick up. The front entry alone is tested, so entries come into force in their order, one to
    // a request.
    if (!noiseAheadOfLetter_.empty() && noiseAheadOfLetter_.front().letter == letter &&
        seen >= noiseAheadOfLetter_.front().from &&
        (noiseAheadOfLetter_.front().channel < 0 || noiseAheadOfLetter_.front().channel == channel)) {
      noiseAhead_[seen] = std::move(noiseAheadOfLetter_.front().noise);
      lateReplies_[seen] = noiseAheadOfLetter_.front().lateMs;
      noiseAheadOfLetter_.erase(noiseAheadOfLetter_.begin());
    }
    // The pair is the length of the spell and the interval of its noise, 0 for none. With 500 and
    // 100 ms, noise is due at 100, 200, 300 and 400 ms, and at 500 SendScheduled ends it before
    // sending another. This request already falls into the spell.
    if (auto dead = deadFrom_.find(seen); dead != deadFrom_.end()) {
      silentUntil_ = now + std::chrono::milliseconds(dead->second.first);
      if (dead->second.second > 0) {
        noiseEveryMs_ = dead->second.second;
        nextNoise_ = now + std::chrono::milliseconds(noiseEveryMs_);
        noiseUntil_ = silentUntil_;
      }
      deadFrom_.erase(dead);
    }
    if (silenceLetter_ != 0 && letter == silenceLetter_ && (silenceChannel_ < 0 || silenceChannel_ == channel)) {
      silentUntil_ = now + std::chrono::milliseconds(silenceMs_);
      silenceLetter_ = 0;
    }
    // Counts requests instead of time: with deafFor_ at 2, this request and the next one are lost.
    if (deafLetter_ != 0 && letter == deafLetter_ && (deafChannel_ < 0 || deafChannel_ == channel)) {
      deafLeft_ = deafFor_;
      deafLetter_ = 0;
    }
    // Stands before Answer, so a lost 'X' or 'B' changes nothing in the box, although it has been
    // logged and numbered.
    if (deafLeft_ > 0) {
      --deafLeft_;
      OweUnanswered(now);
      continue;  // the line is dead: the box never saw it
    }
    if (now < silentUntil_) {
      OweUnanswered(now);
      continue;  // the line is dead: the box never saw it
    }
    // Unlike on a dead line, the request still reaches Answer and takes effect; what is held back
    // is the reply, for this request and those after it.
    if (silentAt_ != 0 && letter == silentAt_ && channel == silentChannel_) {
      silent_ = true;
      silentAt_ = 0;
    }
    const bool clean = !ExchangeFaulted(seen, letter, channel);
    BeforeAnswer(seen, letter, channel, clean);
    bool replies = false;
    std::vector<std::uint8_t> reply = Answer(request, replies);
    replies = replies && !silent_ && !unanswered_.count(letter);
    AfterAnswer(letter, channel, replies, clean);
    std::size_t linePauseAt = 0;
    const int linePauseMs = replies ? ApplyReplyFault(seen, letter, channel, reply, linePauseAt) : 0;
    // The program waits for this reply from now on, unless it is lost on
    // the line (a late reply goes out all the same).
    if (const auto lost = lostReplies_.find(letter);
        replies && !reply.empty() &&
        (lost == lostReplies_.end() || lost->second != channel || lateReplies_.count(seen)))
      Owe(now);
    const bool block = letter == 'f' || letter == 'F';
    if (replies && block && hangUpLetter_ == letter && hangUpChannel_ == channel) {
      // The line is cut inside the block.
      reply.resize(std::min(reply.size(), hangUpBytes_));
      hangUpLetter_ = 0;
      silent_ = true;
    }
    // Byte 2, bit 3 flips 0x08 in the third byte of the reply. The position is counted before a
    // stray byte is put in front. A position past the end changes nothing but still uses up the
    // fault.
    if (replies && flip_.letter == letter && (flip_.channel < 0 || flip_.channel == channel)) {
      if (flip_.byte < reply.size()) reply[flip_.byte] ^= static_cast<std::uint8_t>(1u << flip_.bit);
      flip_ = {};
    }
    std::size_t strayAhead = 0;
    if (auto stray = strayBytes_.find(seen); stray != strayBytes_.end()) {
      if (replies) reply.insert(reply.begin(), stray->second);
      // Pause positions are counted in the reply proper, so they move on by one when a stray byte
      // leads it.
      if (replies) strayAhead = 1;
      strayBytes_.erase(stray);
    }
    if (auto noise = noiseAhead_.find(seen); noise != noiseAhead_.end()) {
      // Moved out and erased before the lock is released, because another thread may change the
      // map during the send and the iterator could not be relied on afterwards.
      const std::vector<std::uint8_t> bytes = std::move(noise->second);
      noiseAhead_.erase(noise);
      if (replies) {
        g.unlock();
        SendBytes(bytes, Sent::Noise);
        g.lock();
      }
    }
    // A pause inside the reply: the block's placed by PauseInBlock, or the
    // line's fault. The head goes now (a late reply's after its wait), the
    // rest once the pause is over, and the box takes the requests after it
    // only then.
    std::size_t pauseAt = linePauseAt + strayAhead;
    int pauseMs = linePauseMs;
    // A pause that would fall at or beyond the end of this block is kept for a later, longer one.
    if (replies && block && pause_.letter == letter && pause_.channel == channel &&
        pause_.bytes + strayAhead < reply.size()) {
      pauseAt = pause_.bytes + strayAhead;
      pauseMs = pause_.ms;
      pause_ = {};
    }
    if (replies && pauseMs > 0) {
      int lateMs = 0;
      if (auto late = lateReplies_.find(seen); late != lateReplies_.end()) {
        // Taken out here so that the wait comes before the head and is not repeated for the rest
        // below.
        lateMs = late->second;
        lateReplies_.erase(late);
      }
      // For 8 bytes and a pause at 3, the head is 3 bytes and 5 stay in reply. Those go on through
      // the steps below and may still be lost, paced or delayed.
      const auto cut = reply.begin() + static_cast<std::ptrdiff_t>(std::min(pauseAt, reply.size()));
      const std::vector<std::uint8_t> head(reply.begin(), cut);
      reply.erase(reply.begin(), cut);
      g.unlock();
      if (lateMs > 0) SleepMs(lateMs);
      if (!head.empty()) SendBytes(head);
      SleepMs(pauseMs);
      g.lock();
    }
    if (auto late = lateReplies_.find(seen); late != lateReplies_.end()) {
      const int ms = late->second;
      lateReplies_.erase(late);
      if (replies) {
        g.unlock();
        SleepMs(ms);
        SendBytes(reply);
        g.lock();
        lateSentAt_ = std::chrono::steady_clock::now();
        continue;
      }
    }
    // Answer has already run, so a block lost here is gone from the buffer as well, unless the box
    // keeps its blocks.
    if (auto lost = lostReplies_.find(letter); replies && lost != lostReplies_.end() && lost->second == channel) {
      lostReplies_.erase(lost);
      continue;
    }
    if (replies && block && blockRate_ > 0) {
      // A slow line: one byte after another at the rate.
      if (paced_.empty()) nextPaced_ = now + std::chrono::microseconds(1000000 / blockRate_);
      // A block that finds others queued is appended and keeps their pace, since nextPaced_ is set
      // afresh just for an empty queue.
      paced_.insert(paced_.end(), reply.begin(), reply.end());
      continue;
    }
    if (auto aside = delayAside_.find(letter);
        replies && aside != delayAside_.end() && (aside->second.channel < 0 || aside->second.channel == channel)) {
      // Scheduled without sleeping, so the replies to later requests can overtake this one. The
      // delayOnce_ branch below sleeps instead and holds up the requests behind it.
      scheduled_.emplace_back(now + std::chrono::milliseconds(aside->second.ms), reply);
      delayAside_.erase(aside);
      continue;
    }
    if (auto late = delayOnce_.find(letter); replies && late != delayOnce_.end()) {
      const int ms = late->second;
      delayOnce_.erase(late);
      g.unlock();
      SleepMs(ms);
      SendBytes(reply);
      g.lock();
      lateSentAt_ = std::chrono::steady_clock::now();
      continue;
    }
    if (replies && garbage_) {
      for (auto& b : reply) b = static_cast<std::uint8_t>(noise_());
      // Random bytes can happen to form the right ping reply, so that one value is replaced and
      // the ping surely fails.
      if (request[0] == 'P' && !reply.empty() && reply[0] == '.') reply[0] = '?';
    }
    // Rounds down: 5 bytes become 2, and a single byte becomes none, in which case nothing is
    // sent.
    if (replies && short_) reply.resize(reply.size() / 2);
    if (holdingPing_) {
      // The late ping's reply goes out now, this request's own reply the
      // gap after it.
      holdingPing_ = false;
      std::vector<std::uint8_t> late = std::move(heldPing_);
      heldPing_.clear();
      g.unlock();
      SendBytes(late);
      const TimePoint sent = std::chrono::steady_clock::now();
      g.lock();
      // The gap runs from the moment the late reply was sent, not from this request's arrival. A
      // request without a reply of its own still releases the held ping.
      if (replies) scheduled_.emplace_back(sent + std::chrono::milliseconds(lateGapMs_), reply);
      continue;
    }
    if (!replies) continue;
    // Keeps the ping's reply until a later request gets as far as the branch above.
    if (request[0] == 'P' && latePing_) {
      latePing_ = false;
      holdingPing_ = true;
      heldPing_ = reply;
      continue;
    }
    int delay = delayMs_;
    g.unlock();
    if (delay > 0) SleepMs(delay);
    if (!reply.empty()) SendBytes(reply);
    g.lock();
  }
}

// Gives the count to show in place of the real one. garbledAfter_ lets that many true counts
// through first, and garbledTimes_ limits the false ones; without a limit they go on. With 1 and 2
// set, 500 to show and 8 real, successive calls give 8, 500, 500, 8.
std::uint16_t SimCpuBox::Garbled(char letter, std::uint8_t channel, std::uint16_t count) {
  const auto garbled = garbledCounts_.find({letter, channel});
  if (garbled == garbledCounts_.end()) return count;
  if (auto after = garbledAfter_.find({letter, channel}); after != garbledAfter_.end() && after->second > 0) {
    --after->second;
    return count;
  }
  const std::uint16_t shown = garbled->second;
  if (auto times = garbledTimes_.find({letter, channel}); times != garbledTimes_.end() && --times->second <= 0) {
    garbledTimes_.erase(times);
    garbledCounts_.erase(garbled);
  }
  return shown;
}

// Carries out the request and builds its reply; the caller holds lock_. An empty result with
// replies true is an empty block, while replies false means that the box says nothing to this
// request.
std::vector<std::uint8_t> SimCpuBox::Answer(const std::vector<std::uint8_t>& request, bool& replies) {
  std::vector<std::uint8_t> out;
  replies = true;
  const std::uint8_t ch = request.size() > 1 ? request[1] : 0;
  switch (request[0]) {
    case 'P':
      if (pingsToIgnore_ > 0) {
        --pingsToIgnore_;
        replies = false;
      } else {
        out.push_back('.');
      }
      break;
    case 'I':
      out.assign(info_.begin(), info_.end());
      break;
    case '?':
      out = {firstModuleByte_, highestSlot_};
      break;
    case 'Q': {
      auto& answers = modules_[request[1]];
      std::pair<std::uint8_t, std::uint8_t> a{0, 0};
      if (!answers.empty()) {
        a = answers.front();
        // The last answer is never removed, so it goes on repeating.
        if (answers.size() > 1) answers.pop_front();
      }
      out = {a.first, a.second};
      break;
    }
    case 'R':
      sampling_ = false;
      // A box that keeps its blocks lets them go only here or at "B".
      if (keepsBlocks_) ClearBuffers();
      out.push_back(resetByte_);
      break;
    case 'X':
      // Low byte first, one bit to a channel: 0x05, 0x01 gives 0x0105, which has bits 0, 2 and 8
      // set.
      timerMask_ = static_cast<std::uint16_t>(request[1] | (request[2] << 8));
      replies = false;
      break;
    case 'x':
      analogMask_ = static_cast<std::uint16_t>(request[1] | (request[2] << 8));
      replies = false;
      break;
    case 'B':
      // Starts the record of handed-out values afresh, so HandedOut covers the time since the
      // latest 'B'.
      handedOut_.clear();
      if (keepsBlocks_) ClearBuffers();
      StartSampling();
      sampling_ = true;
      replies = false;
      break;
    case 'E':
      sampling_ = false;
      replies = false;
      break;
    case 'C':
      out.push_back(checkByte_);
      break;
    case 'D': {
      std::string text = clock_.empty() ? ClockNow() : clock_;
      // Brings the text to the fixed size the reply has, filling a short one with '0' and cutting
      // a long one.
      text.resize(kClockTextSize, '0');
      out.assign(text.begin(), text.end());
      break;
    }
    case 'A': {
      auto& readings = analog_[ch];
      std::uint16_t v = 0;
      if (readings.empty()) {
        PhysicalAnalog(ch, v);
      } else {
        v = readings.front();
        if (readings.size() > 1) readings.pop_front();
      }
      Put16(out, v);
      break;
    }
    case 'n': {
      auto it = analogBits_.find(ch);
      out.push_back(it == analogBits_.end() ? 10 : it->second);
      break;
    }
    case 'g': {
      auto it = reportedAnalog_.find(ch);
      std::uint16_t n = it != reportedAnalog_.end()
                            ? it->second
                            : static_cast<std::uint16_t>(std::min<std::size_t>(analogBuffer_[ch].size(), 0xFFFF));
      // Kept before Garbled changes it, so the block follows the box's own count even when the
      // program was told another. The count is capped at 0xFFFF to fit its two bytes.
      lastAnalogCount_[ch] = n;
      n = Garbled('g', ch, n);
      Put16(out, n);
      break;
    }
    case 'f': {
      auto& buffer = analogBuffer_[ch];
      auto last = lastAnalogCount_.find(ch);
      // Values that came in after the count stay out of the block: with 8 counted and 11 now
      // buffered, 8 go out and 3 wait. Without a count the whole buffer goes.
      std::size_t n = std::min(buffer.size(), last != lastAnalogCount_.end() ? last->second : buffer.size());
      for (std::size_t i = 0; i < n; ++i) Put16(out, buffer[i]);
      handedOut_[{'f', ch}].insert(handedOut_[{'f', ch}].end(), buffer.begin(),
                                   buffer.begin() + static_cast<std::ptrdiff_t>(n));
      if (!keepsBlocks_) buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
      // A count serves one block. A second 'f' without a new 'g' takes whatever is buffered.
      lastAnalogCount_.erase(ch);
      break;
    }
    case 'T':
      Put32(out, period_[ch]);
      break;
    case 'O':
      Put32(out, pulses_[ch]);
      break;
    case 'o':
      pulses_[ch] = 0;
      replies = false;
      break;
    case 'N': {
      auto it = tickLength_.find(ch);
      Put32(out, it == tickLength_.end() ? 20 : it->second);
      break;
    }
    case 'G': {
      auto it = reportedTimer_.find(ch);
      std::uint16_t n = it != reportedTimer_.end()
                            ? it->second
                            : static_cast<std::uint16_t>(std::min<std::size_t>(timerBuffer_[ch].size(), 0xFFFF));
      lastTimerCount_[ch] = n;
      n = Garbled('G', ch, n);
      Put16(out, n);
      break;
    }
    case 'F': {
      auto& buffer = timerBuffer_[ch];
      auto last = lastTimerCount_.find(ch);
      // The same rule as for 'f', but each period takes four bytes, so a count of 8 makes a block
      // of 32.
      std::size_t n = std::min(buffer.size(), last != lastTimerCount_.end() ? last->second : buffer.size());
      for (std::size_t i = 0; i < n; ++i) Put32(out, buffer[i]);
      handedOut_[{'F', ch}].insert(handedOut_[{'F', ch}].end(), buffer.begin(),
                                   buffer.begin() + static_cast<std::ptrdiff_t>(n));
      if (!keepsBlocks_) buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
      lastTimerCount_.erase(ch);
      break;
    }
    case 'M': {
      std::size_t length = request.size() - kBusHeaderSize;
      std::vector<std::uint8_t> payload(request.begin() + kBusHeaderSize, request.end());
      out = bus_ ? bus_(request[1], request[2], payload) : AnswerBus(payload);
      // The reply is always as long as the request's payload, whatever the handler returned: short
      // ones are filled with zeros and long ones cut. The handler runs with lock_ held, so a slow
      // one holds up other threads' calls.
      out.resize(length, 0);
      break;
    }
    default:
      replies = false;  // unknown: ignored
      break;
  }
  return out;
}

}  // namespace talmik7::sim
