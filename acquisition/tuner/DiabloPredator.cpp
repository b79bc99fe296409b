/*
 * Drives the handheld tuner over a serial port: it probes the port at two speeds, asks the tuner
 * for the size of each selected PID, lays the PIDs out in frames and turns received frames into
 * live values. StartStreaming fills active_ and copies it, in the same order, to decoders_; the
 * read thread decodes in PollOnce with those copies, and Update carries the samples back to
 * active_ by index. Commands and the read thread use the same line, so the thread is ended before
 * a command is sent. Connect comes before StartStreaming, and ClosePredator undoes both.
 */
#include "tuner/DiabloPredator.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <limits>
#include <system_error>

#include "Clock.h"
#include "Paths.h"
#include "UserPrompt.h"
#include "framework/AcqText.h"
#include "serial/ComDevice.h"

namespace talmik7 {

namespace tuner {

// Fills the frames strictly in order and never goes back to a gap. Sizes 2, 2, 2 give {1,0}, {1,2}
// and, as 4 + 2 is over 5, {2,0}; the fifth byte of frame 1 stays unused. Numbering starts at 1
// because frame number 0 marks a PID without a slot.
std::vector<StreamSlot> AssignSlots(const std::vector<std::uint8_t>& byteSizes) {
  std::vector<StreamSlot> assigned;
  std::uint8_t frame = 1, offset = 0;
  for (std::uint8_t size : byteSizes) {
    if (offset + size > kMaxFrameValueBytes) {
      ++frame;
      offset = 0;
    }
    assigned.push_back(StreamSlot{frame, offset});
    offset = static_cast<std::uint8_t>(offset + size);
  }
  return assigned;
}

namespace {
struct FailureText {
  std::uint16_t result;
  int id;
  const char* english;
};
// The connect's results: the serial port's, then the tuner's.
constexpr FailureText kFailureTexts[] = {
    {ComResult::kNoName, 2481, "no serial port is chosen"},
    {ComResult::kNotOpen, 2482, "the serial port could not be opened: is it there and connected?"},
    {ComResult::kSetupFailed, 2483, "the serial port could not be set up"},
    {ComResult::kInUse, 2484, "the serial port is in use by another program"},
    {ComResult::kWriteFailed, 2485, "nothing could be sent to the tuner"},
    {ComResult::kReadFailed, 2486, "the tuner did not answer: is it connected and switched on?"},
    {kBadAck, 2487, "the tuner did not acknowledge: is it connected and switched on?"},
    {kPortNotOpen, 2482, "the serial port could not be opened: is it there and connected?"},
};
}  // namespace

// The words first, the code after them for whoever looks it up:
// "Error Connecting: the serial port could not be opened: ... (error 2)".
std::string ConnectFailureText(std::uint16_t result) {
  std::string text = AcqText(1830, "Error Connecting:");
  for (const FailureText& f : kFailureTexts)
    if (f.result == result) {
      text += " " + AcqText(f.id, f.english);
      break;
    }
  // A result with no row in the table still reaches the operator, as the prefix and its code
  // alone.
  return text + " " + FillText(AcqText(1939, "(error %s)"), {std::to_string(result)});
}

std::string PidFilePath() { return platform::UserDataFolder() + "/" + kPidFileName; }

}  // namespace tuner

using namespace tuner;

// Silence ends the stream: polls with nothing to read count against the budget.
DiabloPredator::DiabloPredator() : PolledSource(Timing{kMaxIdlePolls + 1, 0, 1000}) {
  pids_.LoadFromFile(platform::FindDataFile(kPidFileName));
}

DiabloPredator::~DiabloPredator() {
  // The read thread calls PollOnce, which works on wire_, reader_ and decoders_, so it has to end
  // here, before those members are destroyed.
  ClosePredator();
  StopPolling();
}

void DiabloPredator::Pause(std::uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void DiabloPredator::StopThread() {
  // Each poll ends within the port's read time-outs.
  StopPolling();
}

std::uint16_t DiabloPredator::Connect(int port) {
  port_ = port;
  const std::string name = "com" + std::to_string(port);
  ClosePredator();
  std::uint16_t result = 0;
  for (std::uint32_t baud : {kFirstBaud, kSecondBaud}) {
    // The speed is set when the port is opened, so a second try needs a fresh open. The stop
    // command doubles as the probe: a result of 0 means this speed works. When both tries fail,
    // the caller gets the result of the second.
    Close();
    result = Open(name, baud, 8, platform::Parity::None, platform::StopBits::One);
    if (result == 0 && !IsPolling()) result = SendCommand(kStop, {});
    if (result == 0) break;
  }
  if (result != 0)
    ClosePredator();
  else
    Pause(kConnectSettleMs);
  return result;
}

void DiabloPredator::ClosePredator() {
  if (IsPolling()) {
    // The thread goes first: still running, it could read the acknowledgement SendCommand waits
    // for. The stop's result is ignored, as the port is closed in any case.
    StopThread();
    if (open != 0) {
      SendCommand(kStop, {});
      Pause(kStopWaitMs);
    }
  }
  StopThread();  // a thread that ended by itself
  Close();
  ClearQueue();
  ClearRecorded();
}

std::uint16_t DiabloPredator::SendPrepare() {
  // Does nothing during a stream and still reports 0.
  if (IsPolling()) return 0;
  const std::uint16_t result = SendCommand(kPrepare, {});
  Pause(kPrepareWaitMs);
  return result;
}

std::uint16_t DiabloPredator::QueryPIDSupport(TPIDControl& pid) {
  pid.byteSize = 0;
  // The PID number travels high byte first: 0x110C goes out as 0x11, 0x0C.
  if (SendCommand(kQuerySize, {static_cast<std::uint8_t>(pid.pid >> 8), static_cast<std::uint8_t>(pid.pid)}) != 0)
    return 0;  // not acknowledged: the PID is not supported
  std::uint8_t size = 0;
  // A size that cannot be read after the acknowledgement is a real error, and it ends the caller's
  // loop over the PIDs.
  if (const std::uint16_t r = wire_.ReadAnswer(&size)) return r;
  pid.byteSize = size;
  pid.supported = size != 0;
  return 0;
}

std::uint16_t DiabloPredator::StartStreaming() {
  if (IsPolling()) {
    StopThread();
    SendCommand(kStop, {});
    Pause(kStopWaitMs);
  }
  StopThread();  // a thread that ended by itself
  ClearQueue();
  std::uint16_t result = SendPrepare();
  if (result == 0)
    for (std::size_t i = 0; i < pids_.Count() && result == 0; ++i)
      if (pids_.Item(i)->selected) result = QueryPIDSupport(*pids_.Item(i));

  // active_ gets an entry per selected and supported definition, streamPids_ one per PID number.
  // Two definitions that read bits 0 and 3 of the same PID make two active entries but take one
  // slot. A definition whose PID finds no room among the 26 stays active with frame number 0, so
  // numbered frames give it no value.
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
  // With nothing to stream no thread is started, so a result of 0 alone does not prove that a
  // stream is running.
  if (streamPids_.empty()) return result;
  std::vector<std::uint8_t> list{kStreamListMode};
  for (std::uint16_t pid : streamPids_) {
    list.push_back(static_cast<std::uint8_t>(pid >> 8));
    list.push_back(static_cast<std::uint8_t>(pid));
  }
  result = SendCommand(kStreamList, list);
  const std::vector<StreamSlot> assigned = AssignSlots(sizes);
  for (std::size_t i = 0; i < streamPids_.size() && result == 0; ++i) {
    const std::uint16_t pid = streamPids_[i];
    const std::uint8_t more = i + 1 == streamPids_.size() ? kSlotLast : kSlotMore;
    result = SendCommand(kStreamSlot, {more, assigned[i].frame, SlotLayout(assigned[i].offset, sizes[i]),
                                       static_cast<std::uint8_t>(pid >> 8), static_cast<std::uint8_t>(pid)});
    // Definitions that share the PID number share its slot.
    for (TPIDControl* p : active_)
      if (p->pid == pid) {
        p->frameNumber = assigned[i].frame;
        p->frameOffset = assigned[i].offset;
      }
  }
  if (result != 0) return result;
  // The reader and the decoders are replaced while no thread runs; from StartPolling on they
  // belong to the thread. The copies are made after the slots are set, because TakeFrame finds its
  // bytes by them.
  reader_ = FrameReader();
  decoders_.clear();
  for (const TPIDControl* p : active_) decoders_.push_back(*p);
  if (!StartPolling()) {
    platform::ReportError("The read thread of the handheld tuner could not be started.", "CreateThread Failure");
    return kNoReadThread;
  }
  return 0;
}

PolledSource::PollResult DiabloPredator::PollOnce(std::uint32_t tick, std::vector<SourceSample>& out) {
  std::vector<FrameRecord> records;
  const int read = wire_.ReadWaiting(reader_, tick, records);
  if (read <= 0) {
    if (read == 0) Pause(kIdlePollMs);
    return PollResult::Failed;
  }
  // One frame can carry several PIDs, so each record is offered to all decoders. Bytes that
  // complete no frame yet still make a good poll, without samples.
  for (const FrameRecord& r : records)
    for (std::size_t k = 0; k < decoders_.size(); ++k)
      if (decoders_[k].TakeFrame(r))
        out.push_back(SourceSample{static_cast<std::uint32_t>(k), r.tick, decoders_[k].value});
  return PollResult::Good;
}

std::uint16_t DiabloPredator::BeginRecording() {
  if (!IsPolling()) return kNotStreaming;
  PolledSource::BeginRecording();
  return 0;
}

std::uint16_t DiabloPredator::EndRecording() {
  if (!IsRecording()) return kNotRecording;
  PolledSource::EndRecording();
  return 0;
}

std::uint16_t DiabloPredator::Update() {
  // Samples are taken before the thread's state is looked at, so those queued before the stream
  // ended are still delivered. A later call that finds none sets the values to infinity, meaning
  // no value, and reports the lost stream.
  const std::vector<SourceSample> taken = TakeSamples();
  if (!IsPolling() && taken.empty()) {
    for (TPIDControl* p : active_) p->value = std::numeric_limits<float>::infinity();
    return kNotStreaming;
  }
  for (const SourceSample& s : taken)
    if (s.channel < active_.size()) {
      active_[s.channel]->value = s.value;
      active_[s.channel]->stamp = s.tick;
    }
  return 0;
}

std::vector<PidSample> DiabloPredator::GetSamples(const TPIDControl& pid) {
  std::vector<PidSample> samples;
  for (std::size_t k = 0; k < active_.size(); ++k) {
    // Compares addresses: pass the list's own definition, as a copy of it yields no samples.
    if (active_[k] != &pid) continue;
    for (const TimedSample& s : RecordedSamples(static_cast<std::uint32_t>(k)))
      samples.push_back(PidSample{s.ms, s.value});
  }
  return samples;
}

std::uint16_t DiabloPredator::SavePIDList() {
  std::error_code ec;
  // A failure here is left to SaveToFile, which then cannot write and gives the result.
  std::filesystem::create_directories(platform::UserDataFolder(), ec);
  return pids_.SaveToFile(PidFilePath()) ? 0 : kSaveFailed;
}

}  // namespace talmik7
