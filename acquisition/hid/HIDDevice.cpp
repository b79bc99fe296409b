/*
 * Turns the input reports of a HID device into a byte stream and a byte stream into output
 * reports. Open connects the link, prepares the ring and starts ReadThread, which copies the data
 * bytes ReportData finds into ring_ and moves writePos_; the owner's calls take them out and move
 * readPos_. Read, Write, ReadBefore and WriteBefore start with StillReading, which does on the
 * owner's thread what the read thread can only signal: setting up the link again and closing after
 * the thread ended. The owner's side has no lock, so its calls belong on one thread.
 */
#include "hid/HIDDevice.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "UserPrompt.h"

namespace talmik7 {

namespace {

// Clears the low byte of the id before comparing: 0x1234 becomes 0x1200, so it matches family
// 0x1200 and not 0x1234.
bool MatchFamily(std::uint16_t productId, std::int32_t family) {
  return family == kAnyProduct || static_cast<std::int32_t>(productId & 0xFF00) == family;
}

}  // namespace

// The read thread uses members of this object, and a std::thread destroyed while joinable ends the
// program, so it has to be stopped before the members go.
HIDDevice::~HIDDevice() { Close(); }

std::vector<HidDeviceEntry> HIDDevice::EnumerateDevices(std::int32_t family) {
  return EnumerateMakerDevices(&MatchFamily, family);
}

std::uint16_t HIDDevice::Open(const std::string& path, std::uint32_t rate) {
  Close();
  const std::uint16_t result =
      OpenWithReadThread(link_, path, rate, running_, thread_, [this]() -> std::function<void()> {
        readPos_.store(0, std::memory_order_relaxed);
        writePos_.store(0, std::memory_order_relaxed);
        reconfigurePending_.store(false);
        // The earliest possible time: until the thread has really seen the queue empty, no read
        // may conclude that its window is over.
        seenEmptyAt_.store(Clock::time_point::min().time_since_epoch().count());
        // At least one byte, so that the ring is never empty and the modulo by its size stays
        // defined. An input length of 65 gives 64 data bytes a report, and 128 * 64 = 8192 bytes
        // of ring in the WholeReports form.
        const std::size_t reportBytes = link_.caps.inputReportLength > 1 ? link_.caps.inputReportLength - 1u : 1u;
        ring_.assign(form_ == HidReportForm::Stream ? kRingSize : kQueuedReports * reportBytes, 0);
        return [this, length = link_.caps.inputReportLength, mode = link_.linkMode] { ReadThread(length, mode); };
      });
  if (result != ComResult::kOk) {
    Close();
    return result;
  }
  readMisses_ = 0;
  reportsReceived_ = 0;
  overflows_ = 0;
  droppedBytes_ = 0;
  // Goes back to 0 together with overflows_; InputLost compares the two, and an old mark would
  // report a loss on the fresh connection.
  overflowsSeen_ = 0;
  writeFailures_ = reportsWritten_ = reconfigurations_ = 0;
  open = 1;
  deviceName = path;
  return ComResult::kOk;
}

void HIDDevice::StopThread() { StopReadThread(running_, thread_); }

std::uint16_t HIDDevice::Close() {
  open = 0;
  // Before link_.Close(), because ReadThread works on a plain pointer to the link's reader.
  StopThread();
  link_.Close();
  readPos_.store(0);
  writePos_.store(0);
  reconfigurePending_.store(false);
  deviceName = kNoDeviceName;
  return ComResult::kOk;
}

// Only clears the open flag. The ring and its positions stay, so BytesAvailable can still count
// what arrived before the thread ended; StillReading does the full Close.
void HIDDevice::NoteThreadEnd() {
  if (open != 0 && !running_.load(std::memory_order_acquire)) open = 0;
}

std::uint16_t HIDDevice::SetBaudRate(std::uint32_t rate) { return link_.ChangeBaudRate(rate); }

void HIDDevice::Reconfigure() { link_.Reconfigure(reconfigurePending_, reconfigurations_); }

bool HIDDevice::ReportData(const std::vector<std::uint8_t>& report, std::uint16_t linkMode, std::size_t* from,
                           std::size_t* count) const {
  if (form_ == HidReportForm::Stream) {
    // [id][any][n][n bytes]: a length the report cannot hold adds nothing.
    if (report.size() < 3 || report[2] > report.size() - 3) return false;
    *from = 3;
    *count = report[2];
    return true;
  }
  // [id][data]: in link mode 0 a third data byte of 0 marks an empty report.
  if (report.size() < 2 || (linkMode == 0 && report.size() >= 4 && report[3] == 0)) return false;
  *from = 1;
  *count = report.size() - 1;
  return true;
}

void HIDDevice::ReadThread(std::uint16_t inputLength, std::uint16_t linkMode) {
  std::vector<std::uint8_t> report(std::max<std::uint16_t>(inputLength, 1));
  HidConnection* reader = link_.reader.get();
  const bool settleWhenQuiet = form_ == HidReportForm::Stream && linkMode == 0;
  const std::uint64_t ringSize = ring_.size();
  auto quietSince = Clock::now();
  while (running_.load(std::memory_order_acquire)) {
    // What is queued is taken at once. An empty queue is noted with the time
    // it was seen empty (owners end their reads on it), then a slice is
    // waited for the next report.
    const auto lookedAt = Clock::now();
    // lookedAt was taken before this call that does not wait, so an empty result covers every
    // moment up to lookedAt. A time taken afterwards could claim a report that came in between.
    int n = reader->ReadReport(report.data(), report.size(), 0);
    if (n == 0) {
      seenEmptyAt_.store(lookedAt.time_since_epoch().count(), std::memory_order_release);
      n = reader->ReadReport(report.data(), report.size(), kReadSliceMs);
    }
    // A negative result ends the thread; the owner learns of it through running_ at its next call.
    if (n < 0) break;
    if (n == 0) {
      // Quiet slices add up to one miss per kReadWaitMs: with 10 ms slices, about ten empty waits
      // in a row.
      if (Clock::now() - quietSince < std::chrono::milliseconds(kReadWaitMs)) continue;
      quietSince = Clock::now();
      readMisses_.fetch_add(1, std::memory_order_relaxed);
      if (settleWhenQuiet) reconfigurePending_.store(true);
      continue;
    }
    quietSince = Clock::now();
    if (n < inputLength) {
      readMisses_.fetch_add(1, std::memory_order_relaxed);
      continue;
    }
    // A full report shows that the line is alive, so a set-up asked for during the quiet time and
    // not yet done is called off.
    reconfigurePending_.store(false);
    reportsReceived_.fetch_add(1, std::memory_order_relaxed);
    std::size_t from = 0, length = 0;
    if (!ReportData(report, linkMode, &from, &length)) continue;
    const std::uint64_t write = writePos_.load(std::memory_order_relaxed);
    const std::uint64_t read = readPos_.load(std::memory_order_acquire);
    // write - read is the unread count. With a ring of 2048, write 5000 and read 3000, 2000 bytes
    // are unread and 48 free, so a report of 62 data bytes is dropped.
    if (length > ringSize - (write - read)) {
      overflows_.fetch_add(1, std::memory_order_relaxed);
      droppedBytes_.fetch_add(static_cast<std::uint32_t>(length), std::memory_order_relaxed);
      continue;
    }
    // Wraps byte by byte: 20 bytes written from position 2040 of 2048 fill places 2040 to 2047,
    // then 0 to 11.
    for (std::size_t i = 0; i < length; ++i) ring_[(write + i) % ringSize] = report[from + i];
    writePos_.store(write + length, std::memory_order_release);
  }
  reconfigurePending_.store(false);
  // Stored last and with release: an owner that sees this false also sees every ring write made
  // before it.
  running_.store(false, std::memory_order_release);
}

bool HIDDevice::RingHoldsAllBefore(Clock::time_point t) const {
  return seenEmptyAt_.load(std::memory_order_acquire) >= t.time_since_epoch().count();
}

// Sets up the link again only while the thread runs. Once it has ended, Close resets the positions
// too, so bytes still in the ring are gone after a false result.
bool HIDDevice::StillReading() {
  NoteThreadEnd();
  if (IsRunning() && reconfigurePending_.load()) Reconfigure();
  if (IsRunning()) return true;
  Close();
  return false;
}

// At 9600 baud slower is 6, giving 12 ms a byte and 60 + 10 = 70 ms in total; a stored rate of 0
// counts as 57,600 and avoids the division.
StreamLink::Timing HIDDevice::LinkTiming() const {
  // The ring fills at the device's line rate; slower lines get longer.
  const double slower = link_.baudRate != 0 ? 57600.0 / link_.baudRate : 1.0;
  return {static_cast<std::uint32_t>(std::ceil(2.0 * slower)),
          static_cast<std::uint32_t>(std::ceil(10.0 * slower)) + kReadPollMs, 0};
}

std::uint16_t HIDDevice::Read(void* buffer, std::size_t count) {
  if (!StillReading()) return ComResult::kReadFailed;
  if (open == 0) return ComResult::kNotOpen;
  // The bytes stay in the ring until all that were asked for came: a read
  // that fails takes none of them.
  const StreamLink::Timing timing = LinkTiming();
  // Ten bytes at 57,600 baud get 2 * 10 + 20 = 40 ms.
  const auto until = Clock::now() + std::chrono::milliseconds(timing.byteMs * count + timing.totalMs);
  for (;;) {
    // Asked before BytesAvailable: if the window is already over here, the count that follows
    // includes everything that came within it. The other order could miss a report stored between
    // the two looks.
    const bool allIn = RingHoldsAllBefore(until) || !IsRunning();
    if (BytesAvailable() >= static_cast<int>(count) || allIn) break;
    HidSleepMs(kReadPollMs);
  }
  if (BytesAvailable() < static_cast<int>(count)) return ComResult::kReadFailed;
  return StreamDevice::Read(buffer, count);
}

std::uint16_t HIDDevice::Write(const void* bytes, std::size_t count) {
  if (!StillReading()) return ComResult::kWriteFailed;
  if (!link_.writer) return ComResult::kNotOpen;
  return StreamDevice::Write(bytes, count);
}

int HIDDevice::BytesAvailable() {
  NoteThreadEnd();
  if (IsRunning() && reconfigurePending_.load()) Reconfigure();
  return static_cast<int>(writePos_.load(std::memory_order_acquire) - readPos_.load(std::memory_order_relaxed));
}

std::size_t HIDDevice::ReportBytes() const {
  return link_.caps.inputReportLength > 1 ? link_.caps.inputReportLength - 1u : 0u;
}

// Rounds down to whole reports; the test for 0 avoids dividing while no report length is known.
std::uint32_t HIDDevice::QueuedCount() {
  const std::size_t bytes = ReportBytes();
  return bytes == 0 ? 0 : static_cast<std::uint32_t>(static_cast<std::size_t>(BytesAvailable()) / bytes);
}

// Moves the read position, which belongs to the owner, up to what has been published. The read
// thread may go on adding bytes meanwhile.
void HIDDevice::PurgeStream() { readPos_.store(writePos_.load(std::memory_order_acquire), std::memory_order_release); }

bool HIDDevice::InputLost() {
  const std::uint32_t overflows = overflows_.load(std::memory_order_relaxed);
  const bool lost = overflows != overflowsSeen_;
  overflowsSeen_ = overflows;
  return lost;
}

// Returns the bytes of the reports that were accepted in full, which may be fewer than count; the
// rest is left to the caller.
std::ptrdiff_t HIDDevice::WriteBefore(const void* bytes, std::size_t count, Clock::time_point /*until*/) {
  if (!StillReading()) return kDeviceFailed;
  const std::size_t reportLength = link_.caps.outputReportLength;
  // [0][0][n][chunk] on a stream, and in link mode 0; else [0][chunk].
  const bool framed = form_ == HidReportForm::Stream || link_.linkMode == 0;
  const std::size_t header = framed ? 3 : 1;
  if (reportLength <= header) {
    ++writeFailures_;
    return 0;
  }
  std::size_t chunk = reportLength - header;
  // Slow lines get shorter chunks: with 65-byte reports, 62 data bytes become 62 * 9600 / 19200 =
  // 31 at 9600 baud. The lower bound of 1 keeps the loop moving at very low rates.
  if (framed && link_.baudRate < kFullRateBaud)
    chunk = std::max<std::size_t>(1, chunk * link_.baudRate / kFullRateBaud);
  const auto* data = static_cast<const std::uint8_t*>(bytes);
  std::vector<std::uint8_t> report(reportLength, 0);
  std::size_t done = 0;
  while (done < count) {
    const std::size_t n = std::min(chunk, count - done);
    // Clears the previous chunk, so a shorter last one is followed by zeros and not by old data.
    std::fill(report.begin(), report.end(), 0);
    if (framed) report[2] = static_cast<std::uint8_t>(n);
    std::memcpy(report.data() + header, data + done, n);
    if (link_.writer->WriteReport(report.data(), report.size()) != static_cast<int>(report.size())) {
      ++writeFailures_;
      break;
    }
    ++reportsWritten_;
    done += n;
  }
  return static_cast<std::ptrdiff_t>(done);
}

std::ptrdiff_t HIDDevice::ReadBefore(void* buffer, std::size_t count, const platform::ReadDeadline& deadline) {
  if (!StillReading()) return kDeviceFailed;
  auto* out = static_cast<std::uint8_t*>(buffer);
  const auto gap = std::chrono::milliseconds(deadline.gapMs);
  std::size_t got = 0;
  auto lastByte = Clock::now();
  for (;;) {
    // Both are taken before the ring is looked at: what they tell holds for what it shows.
    const bool running = IsRunning();
    const Clock::rep seenEmptyAt = seenEmptyAt_.load(std::memory_order_acquire);
    const std::uint64_t write = writePos_.load(std::memory_order_acquire);
    const std::uint64_t read = readPos_.load(std::memory_order_relaxed);
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(write - read, count - got));
    for (std::size_t i = 0; i < take; ++i) out[got + i] = ring_[(read + i) % ring_.size()];
    if (take > 0) {
      // Only after the copy: this store hands the places back to the read thread, which may
      // overwrite them at once.
      readPos_.store(read + take, std::memory_order_release);
      got += take;
      lastByte = Clock::now();
    }
    if (got == count) break;
    // Unplugged while waiting: what came is kept, nothing more will come.
    if (!running) break;
    // The deadline, or the quiet gap after the last byte, passed on the
    // device's side: nothing came before it that is not taken.
    auto end = deadline.until;
    // The gap counts from the last byte taken and applies only after a first one, so a slow start
    // is limited by the deadline alone.
    if (deadline.gapMs != 0 && got > 0) end = std::min(end, lastByte + gap);
    if (seenEmptyAt >= end.time_since_epoch().count()) break;
    // May be negative when the clock is past the end but the thread has not yet looked at the
    // queue; the clamp then polls every 1 ms, and otherwise sleeps 10 ms at most.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
    HidSleepMs(static_cast<std::uint32_t>(std::clamp<long long>(left, 1, kReadPollMs)));
  }
  return static_cast<std::ptrdiff_t>(got);
}

HidStatistics HIDDevice::Statistics() const {
  HidStatistics s;
  s.readMisses = readMisses_.load();
  s.reportsReceived = reportsReceived_.load();
  s.writeFailures = writeFailures_;
  s.reportsWritten = reportsWritten_;
  s.reconfigurations = reconfigurations_;
  s.overflows = overflows_.load();
  s.droppedBytes = droppedBytes_.load();
  return s;
}

}  // namespace talmik7
