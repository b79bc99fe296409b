/*
 * Exchanges whole messages with a HID device. ReadThread builds a HidMessage from one report, or
 * in message mode from several, and Commit puts it into the ring of queue_ slots, from which the
 * owner takes it with PopMessage. Send and SendMessage run on the caller's thread: both pass
 * CheckBeforeSend, cut their bytes into reports of the output length and hand each one to
 * WriteOne. The thread works with the lengths and modes copied at opening, so a changed message
 * mode takes effect with the next Open.
 */
#include "hid/HIDDeviceEx.h"

#include <algorithm>
#include <cstring>

#include "Clock.h"
#include "UserPrompt.h"

namespace talmik7 {

namespace {

// A byte of 0xFF in the filter leaves that half of the id open: 0x12FF matches 0x1234 by its high
// byte, 0xFF34 matches it by its low byte.
bool MatchFilter(std::uint16_t productId, std::int32_t filter) {
  if (filter == kAnyProduct || static_cast<std::int32_t>(productId) == filter) return true;
  const std::uint32_t f = static_cast<std::uint32_t>(filter) & 0xFFFF;
  if ((f >> 8) == 0xFF && (f & 0xFF) == (productId & 0xFFu)) return true;
  return (f & 0xFF) == 0xFF && (f >> 8) == static_cast<std::uint32_t>(productId >> 8);
}

std::uint32_t ArrivalTick() {
  // The real clock: the read thread must not share a clock a test drives.
  static platform::SteadyClock clock;
  return clock.TickCount();
}

}  // namespace

HIDDeviceEx::~HIDDeviceEx() { Close(); }

std::vector<HidDeviceEntry> HIDDeviceEx::EnumerateDevices(std::int32_t filter) {
  return EnumerateMakerDevices(&MatchFilter, filter);
}

// Replaces the list that OpenByIndex counts in, so an index holds only until the next call.
std::uint16_t HIDDeviceEx::Enumerate() {
  deviceList_.clear();
  for (const HidDeviceEntry& e : EnumerateDevices(kAnyProduct)) deviceList_.push_back(e.path);
  return ComResult::kOk;
}

std::uint16_t HIDDeviceEx::OpenByIndex(int index, std::uint32_t baudRate) {
  if (index < 0 || static_cast<std::size_t>(index) >= deviceList_.size()) return ComResult::kNoName;
  return Open(deviceList_[static_cast<std::size_t>(index)], baudRate);
}

std::uint16_t HIDDeviceEx::Open(const std::string& path, std::uint32_t rate) {
  Close();
  const std::uint16_t result = OpenWithReadThread(
      link_, path, rate, running_, thread_,
      [this]() -> std::function<void()> {
        readIndex_.store(0);
        writeIndex_.store(0);
        return [this, length = link_.caps.inputReportLength, mode = link_.linkMode,
                message = messageMode_] { ReadThread(length, mode, message); };
      });
  if (result != ComResult::kOk) {
    Close();
    return result;
  }
  readFailures_ = 0;
  reportsReceived_ = 0;
  overflows_ = 0;
  writeFailures_ = reportsWritten_ = reconfigurations_ = 0;
  deviceName_ = path;
  return ComResult::kOk;
}

std::uint16_t HIDDeviceEx::Close() {
  // The thread has to be gone before the link it reads from is closed and before the indices it
  // publishes are set back.
  StopReadThread(running_, thread_);
  link_.Close();
  // Before the indices are reset, since popping walks from the read to the write index; with both
  // at 0 the old messages would keep their memory in the slots.
  FlushQueue();
  readIndex_.store(0);
  writeIndex_.store(0);
  reconfigurePending_.store(false);
  deviceName_ = ComDevice::kNoDeviceName;
  return ComResult::kOk;
}

std::uint16_t HIDDeviceEx::SetBaudRate(std::uint32_t rate) { return link_.ChangeBaudRate(rate); }

void HIDDeviceEx::Reconfigure() { link_.Reconfigure(reconfigurePending_, reconfigurations_); }

void HIDDeviceEx::Commit(HidMessage&& message) {
  const std::uint32_t write = writeIndex_.load(std::memory_order_relaxed);
  // With write at 300 and read at 172, 128 messages wait and the new one is dropped. The unsigned
  // difference stays right when the indices wrap at 32 bits, and as 128 divides that range, the
  // slot order carries on unbroken too.
  if (write - readIndex_.load(std::memory_order_acquire) >= kQueueSize) {
    overflows_.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  queue_[write % kQueueSize] = std::move(message);
  writeIndex_.store(write + 1, std::memory_order_release);
}

// Runs until running_ is cleared or a read returns an error. A message being gathered lives only
// in local variables, so one left unfinished at the end is never queued.
void HIDDeviceEx::ReadThread(std::uint16_t inputLength, std::uint16_t linkMode, std::uint8_t messageMode) {
  std::vector<std::uint8_t> report(std::max<std::uint16_t>(inputLength, 1));
  HidConnection* reader = link_.reader.get();
  HidMessage pending;       // message mode: the message being gathered
  std::size_t gathered = 0;  // its data bytes so far
  bool gathering = false;
  while (running_.load(std::memory_order_acquire)) {
    const int n = reader->ReadReport(report.data(), report.size(), kReadWaitMs);
    if (n < 0) {
      readFailures_.fetch_add(1, std::memory_order_relaxed);
      break;
    }
    // Timeouts and short reports are passed over without being counted; in message mode they leave
    // the gathering as it was.
    if (n == 0 || n < inputLength || inputLength < 1) continue;
    reportsReceived_.fetch_add(1, std::memory_order_relaxed);

    if (messageMode == 0) {
      HidMessage message;
      message.timeStamp = ArrivalTick();
      message.reportId = report[0];
      message.length = inputLength - 1;
      message.data.assign(report.begin() + 1, report.begin() + inputLength);
      // In link mode 0 a report whose third data byte is 0 carries nothing.
      if (linkMode == 0 && message.data.size() >= 3 && message.data[2] == 0) continue;
      Commit(std::move(message));
      continue;
    }

    // Later reports of a message carry data from byte 5 on; the first has command and total in
    // bytes 5 to 8, so its data starts at 9.
    std::size_t from = 5;
    if (!gathering) {
      if (inputLength < 9) continue;
      pending = HidMessage{};
      pending.timeStamp = ArrivalTick();
      pending.reportId = report[0];
      // Low byte first: 78 56 34 12 gives 0x12345678, and four bytes of FF give -1, the same as no
      // tag. The top byte is widened to unsigned before the shift, which could overflow an int.
      pending.tag = static_cast<std::int32_t>(report[1] | (report[2] << 8) | (report[3] << 16) |
                                              (static_cast<std::uint32_t>(report[4]) << 24));
      pending.command = report[5] | (report[6] << 8);
      // The total includes the four bytes of command and total themselves. A total of 70 means 66
      // data bytes: with 65-byte reports, 56 come in the first and 10 in the second.
      const int total = report[7] | (report[8] << 8);
      pending.length = total > 4 ? total - 4 : 0;
      pending.data.assign(static_cast<std::size_t>(pending.length), 0);
      gathered = 0;
      gathering = true;
      from = 9;
    }
    if (inputLength > from) {
      // Limited to what the message still lacks, so the unused tail of its last report is not
      // taken as data.
      const std::size_t take = std::min<std::size_t>(inputLength - from, pending.data.size() - gathered);
      if (take > 0) std::memcpy(pending.data.data() + gathered, report.data() + from, take);
      gathered += take;
    }
    // Also true at once for a message without data, which is then complete with its first report.
    if (gathered == pending.data.size()) {
      gathering = false;
      if (linkMode == 0 && pending.data.size() >= 3 && pending.data[2] == 0) continue;
      Commit(std::move(pending));
    }
  }
  reconfigurePending_.store(false);
  running_.store(false, std::memory_order_release);
}

std::uint32_t HIDDeviceEx::QueuedCount() const {
  return writeIndex_.load(std::memory_order_acquire) - readIndex_.load(std::memory_order_relaxed);
}

std::unique_ptr<HidMessage> HIDDeviceEx::PopMessage() {
  const std::uint32_t read = readIndex_.load(std::memory_order_relaxed);
  if (writeIndex_.load(std::memory_order_acquire) == read) return nullptr;
  auto message = std::make_unique<HidMessage>(std::move(queue_[read % kQueueSize]));
  // Empties the slot while it still belongs to the reader; once readIndex_ moves on, the thread
  // may fill it again.
  queue_[read % kQueueSize] = HidMessage{};
  readIndex_.store(read + 1, std::memory_order_release);
  return message;
}

// Ends at the first moment the queue is seen empty; while the read thread runs, new messages may
// follow right after.
void HIDDeviceEx::FlushQueue() {
  while (PopMessage() != nullptr) {
  }
}

// A device whose thread is not running, whether unplugged or never opened, gives kWriteFailed. The
// Close on that path also empties the queue, so messages still waiting there are discarded.
std::uint16_t HIDDeviceEx::CheckBeforeSend() {
  if (IsOpen() && reconfigurePending_.load()) Reconfigure();
  if (!IsOpen()) {
    Close();
    return ComResult::kWriteFailed;
  }
  if (!link_.writer) return ComResult::kNotOpen;
  return ComResult::kOk;
}

// The observer is shown only reports the writer took in full, and before they are counted.
bool HIDDeviceEx::WriteOne(const std::vector<std::uint8_t>& report) {
  if (link_.writer->WriteReport(report.data(), report.size()) != static_cast<int>(report.size())) {
    ++writeFailures_;
    return false;
  }
  if (observer_) observer_(report.data(), report.size());
  ++reportsWritten_;
  return true;
}

std::uint16_t HIDDeviceEx::Send(const void* bytes, std::size_t count) {
  if (const std::uint16_t check = CheckBeforeSend(); check != ComResult::kOk) return check;
  const std::size_t reportLength = link_.caps.outputReportLength;
  const bool framed = link_.linkMode == 0;
  const std::size_t header = framed ? 3 : 1;
  if (reportLength <= header) {
    ++writeFailures_;
    return ComResult::kWriteFailed;
  }
  std::size_t chunk = reportLength - header;
  // With 65-byte reports at 4800 baud, 62 * 4800 / 19200 gives 15 data bytes each. Outside link
  // mode 0 the rate plays no part, and each report takes up to 64.
  if (framed && link_.baudRate < kFullRateBaud)
    chunk = std::max<std::size_t>(1, chunk * link_.baudRate / kFullRateBaud);
  const auto* data = static_cast<const std::uint8_t*>(bytes);
  std::vector<std::uint8_t> report(reportLength);
  for (std::size_t done = 0; done < count;) {
    const std::size_t n = std::min(chunk, count - done);
    std::fill(report.begin(), report.end(), 0);
    if (framed) report[2] = static_cast<std::uint8_t>(n);
    std::memcpy(report.data() + header, data + done, n);
    if (!WriteOne(report)) return ComResult::kWriteFailed;
    done += n;
  }
  return ComResult::kOk;
}

std::uint16_t HIDDeviceEx::SendMessage(const HidMessage& message) {
  if (const std::uint16_t check = CheckBeforeSend(); check != ComResult::kOk) return check;
  // The smaller of the stated length and the data at hand: a length of 10 with 4 bytes sends 4,
  // and a negative length sends none.
  const std::size_t dataLength = std::min<std::size_t>(message.data.size(), static_cast<std::size_t>(std::max(0, message.length)));
  std::vector<std::uint8_t> stream;
  stream.reserve(dataLength + 4);
  // Counts itself and the command, as ReadThread expects: 66 data bytes are announced as 70, sent
  // as 46 00.
  const std::uint32_t total = static_cast<std::uint32_t>(dataLength) + 4;
  stream.push_back(static_cast<std::uint8_t>(message.command));
  stream.push_back(static_cast<std::uint8_t>(message.command >> 8));
  stream.push_back(static_cast<std::uint8_t>(total));
  stream.push_back(static_cast<std::uint8_t>(total >> 8));
  stream.insert(stream.end(), message.data.begin(), message.data.begin() + static_cast<std::ptrdiff_t>(dataLength));

  const std::size_t reportLength = link_.caps.outputReportLength;
  const bool tagged = message.tag != kNoTag;
  const std::size_t header = 1 + (tagged ? 4 : 0);
  if (reportLength <= header) {
    ++writeFailures_;
    return ComResult::kWriteFailed;
  }
  std::vector<std::uint8_t> report(reportLength);
  for (std::size_t done = 0; done < stream.size();) {
    std::fill(report.begin(), report.end(), 0);
    report[0] = static_cast<std::uint8_t>(message.reportId);
    // The tag is repeated in every report, while command and total lead only the first. A stream
    // of 70 bytes in 65-byte reports goes out as 60 + 10 with a tag, and as 64 + 6 without.
    if (tagged)
      for (int i = 0; i < 4; ++i)
        report[1 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(message.tag) >> (8 * i));
    const std::size_t n = std::min(reportLength - header, stream.size() - done);
    std::memcpy(report.data() + header, stream.data() + done, n);
    // Stops at the first failure; the reports before it are already with the device.
    if (!WriteOne(report)) return ComResult::kWriteFailed;
    done += n;
  }
  return ComResult::kOk;
}

HidStatistics HIDDeviceEx::Statistics() const {
  HidStatistics s;
  // Here the misses are read errors only, and droppedBytes keeps its 0 because whole messages are
  // counted instead.
  s.readMisses = readFailures_.load();
  s.reportsReceived = reportsReceived_.load();
  s.writeFailures = writeFailures_;
  s.reportsWritten = reportsWritten_;
  s.reconfigurations = reconfigurations_;
  s.overflows = overflows_.load();
  return s;
}

}  // namespace talmik7
