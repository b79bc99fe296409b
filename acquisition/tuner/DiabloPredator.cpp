#include "tuner/DiabloPredator.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <limits>
#include <system_error>

#include "Clock.h"
#include "Paths.h"
#include "UserPrompt.h"

namespace talmik7 {

namespace tuner {

std::vector<StreamSlot> AssignSlots(const std::vector<std::uint8_t>& byteSizes) {
  std::vector<StreamSlot> slots;
  std::uint8_t frame = 1, offset = 0;
  for (std::uint8_t size : byteSizes) {
    if (offset + size > kMaxFrameValueBytes) {
      ++frame;
      offset = 0;
    }
    slots.push_back(StreamSlot{frame, offset});
    offset = static_cast<std::uint8_t>(offset + size);
  }
  return slots;
}

std::string PidFilePath() { return platform::UserDataFolder() + "/" + kPidFileName; }

}  // namespace tuner

using namespace tuner;

DiabloPredator::DiabloPredator() { pids_.LoadFromFile(platform::FindDataFile(kPidFileName)); }

DiabloPredator::~DiabloPredator() { ClosePredator(); }

void DiabloPredator::Pause(std::uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void DiabloPredator::StopThread() {
  stop_.store(true);
  // Each pass of the thread ends within the port's read time-outs.
  if (thread_.joinable()) thread_.join();
  stop_.store(false);
  streaming_.store(false);
}

std::uint16_t DiabloPredator::Connect(int port) {
  port_ = port;
  const std::string name = "com" + std::to_string(port);
  ClosePredator();
  std::uint16_t result = 0;
  for (std::uint32_t baud : {kFirstBaud, kSecondBaud}) {
    Close();
    result = Open(name, baud, 8, platform::Parity::None, platform::StopBits::One);
    if (result == 0 && !streaming_.load()) result = SendCommand(kStop, {});
    if (result == 0) break;
  }
  if (result != 0) ClosePredator();
  else Pause(kConnectSettleMs);
  return result;
}

void DiabloPredator::ClosePredator() {
  if (thread_.joinable() || streaming_.load()) {
    StopThread();
    if (open != 0) {
      SendCommand(kStop, {});
      Pause(kStopWaitMs);
    }
  }
  Close();
  std::lock_guard lock(incomingLock_);
  incoming_.clear();
  recorded_.clear();
}

std::uint16_t DiabloPredator::SendPrepare() {
  if (streaming_.load()) return 0;
  const std::uint16_t result = SendCommand(kPrepare, {});
  Pause(kPrepareWaitMs);
  return result;
}

std::uint16_t DiabloPredator::QueryPIDSupport(TPIDControl& pid) {
  pid.byteSize = 0;
  if (SendCommand(kQuerySize, {static_cast<std::uint8_t>(pid.pid >> 8), static_cast<std::uint8_t>(pid.pid)}) != 0)
    return 0;  // not acknowledged: the PID is not supported
  std::uint8_t size = 0;
  if (const std::uint16_t r = wire_.ReadAnswer(&size)) return r;
  pid.byteSize = size;
  pid.supported = size != 0;
  return 0;
}

std::uint16_t DiabloPredator::StartStreaming() {
  if (thread_.joinable()) {
    StopThread();
    SendCommand(kStop, {});
    Pause(kStopWaitMs);
  }
  {
    std::lock_guard lock(incomingLock_);
    incoming_.clear();
  }
  std::uint16_t result = SendPrepare();
  if (result == 0)
    for (std::size_t i = 0; i < pids_.Count() && result == 0; ++i)
      if (pids_.Item(i)->selected) result = QueryPIDSupport(*pids_.Item(i));

  active_.clear();
  streamPids_.clear();
  std::vector<std::uint8_t> sizes;
  for (std::size_t i = 0; i < pids_.Count(); ++i) {
    TPIDControl* p = pids_.Item(i);
    p->frameNumber = 0;
    p->frameOffset = 0;
    if (!p->selected || !p->supported) continue;
    active_.push_back(p);
    if (streamPids_.size() < kMaxStreamPids &&
        std::find(streamPids_.begin(), streamPids_.end(), p->pid) == streamPids_.end()) {
      streamPids_.push_back(p->pid);
      sizes.push_back(p->byteSize);
    }
  }
  if (streamPids_.empty()) return result;
  std::vector<std::uint8_t> list{kStreamListMode};
  for (std::uint16_t pid : streamPids_) {
    list.push_back(static_cast<std::uint8_t>(pid >> 8));
    list.push_back(static_cast<std::uint8_t>(pid));
  }
  result = SendCommand(kStreamList, list);
  const std::vector<StreamSlot> slots = AssignSlots(sizes);
  for (std::size_t i = 0; i < streamPids_.size() && result == 0; ++i) {
    const std::uint16_t pid = streamPids_[i];
    const std::uint8_t more = i + 1 == streamPids_.size() ? kSlotLast : kSlotMore;
    result = SendCommand(kStreamSlot, {more, slots[i].frame, SlotLayout(slots[i].offset, sizes[i]),
                                       static_cast<std::uint8_t>(pid >> 8), static_cast<std::uint8_t>(pid)});
    for (TPIDControl* p : active_)
      if (p->pid == pid) {
        p->frameNumber = slots[i].frame;
        p->frameOffset = slots[i].offset;
      }
  }
  if (result != 0) return result;
  streaming_.store(true);
  try {
    thread_ = std::thread([this] { ReadThread(); });
  } catch (const std::system_error& e) {
    streaming_.store(false);
    platform::ReportError(e.what(), "CreateThread Failure");
    return kNoReadThread;
  }
  return 0;
}

void DiabloPredator::ReadThread() {
  FrameReader reader;
  std::vector<FrameRecord> records;
  int idle = 0;
  while (idle <= kMaxIdlePolls && !stop_.load()) {
    const int read = wire_.ReadWaiting(reader, platform::GetTickCount(), records);
    if (read <= 0) {
      ++idle;
      if (read == 0) Pause(kIdlePollMs);
      continue;
    }
    if (!records.empty()) {
      std::lock_guard lock(incomingLock_);
      for (FrameRecord& r : records) incoming_.push_back(std::move(r));
    }
    records.clear();
    idle = 0;
  }
  streaming_.store(false);
}

std::uint16_t DiabloPredator::BeginRecording() {
  if (!streaming_.load()) return kNotStreaming;
  beginTick_ = platform::GetTickCount();
  recording_ = true;
  recordedOnce_ = true;
  settled_ = false;
  return 0;
}

std::uint16_t DiabloPredator::EndRecording() {
  if (!recording_) return kNotRecording;
  recording_ = false;
  endTick_ = platform::GetTickCount();
  return 0;
}

std::uint16_t DiabloPredator::Update() {
  std::vector<FrameRecord> working;
  {
    std::lock_guard lock(incomingLock_);
    working.swap(incoming_);
  }
  if (!streaming_.load() && working.empty()) {
    for (TPIDControl* p : active_) p->value = std::numeric_limits<float>::infinity();
    return kNotStreaming;
  }
  for (FrameRecord& r : working) {
    for (TPIDControl* p : active_) p->TakeFrame(r);
    const bool afterBegin = static_cast<std::int32_t>(r.tick - beginTick_) > 0;
    const bool beforeEnd = static_cast<std::int32_t>(r.tick - endTick_) < 0;
    if ((recording_ && afterBegin) || (!recording_ && recordedOnce_ && afterBegin && beforeEnd))
      recorded_.push_back(std::move(r));
  }
  if (!recording_ && !settled_) settled_ = true;
  return 0;
}

std::vector<PidSample> DiabloPredator::GetSamples(TPIDControl& pid) {
  if (!settled_) Update();
  std::vector<PidSample> samples;
  if (!settled_ || recorded_.empty()) return samples;
  for (const FrameRecord& r : recorded_)
    if (pid.TakeFrame(r)) samples.push_back(PidSample{r.tick - beginTick_, pid.value});
  return samples;
}

std::uint16_t DiabloPredator::SavePIDList() {
  std::error_code ec;
  std::filesystem::create_directories(platform::UserDataFolder(), ec);
  return pids_.SaveToFile(PidFilePath()) ? 0 : kSaveFailed;
}

}  // namespace talmik7
