/*
 * Runs the conversation with the motorcycle's interface module. Each update drains the packets
 * queued at its start, hands checked bus frames to the parameter decoder or to the trouble-code
 * exchange, and then, unless the module is busy, sends one request. The exchange is a state
 * machine spread over many updates: a request goes out in one step, and its answer, arriving in a
 * later one, moves the state on. The polling thread wraps each update into samples of the logged
 * parameters. Updates, sends, open and close share one recursive lock, because they call each
 * other while holding it.
 */
#include "harley/HarleyScanner.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <limits>

#include "Clock.h"
#include "UserPrompt.h"
#include "harley/HarleyPacket.h"
#include "serial/ComDevice.h"

namespace talmik7::harley {

namespace {

// Frames here are written without their CRC, which SendFrame appends before wrapping them in the
// transmit command.
constexpr std::uint8_t kNormalMode[] = {0x8C, kEcm, kTester, 0x20};
constexpr std::uint8_t kProbe[] = {0x8C, kEcm, kTester, 0x20, 0x8F};
// Diagnostic data packets 0x11 to 0x15, once.
constexpr std::uint8_t kPoll[] = {0xCC, kEcm, kTester, 0x2A, 0x01, 0x11, 0x12, 0x13, 0x14, 0x15, 0xFF};

struct Request {
  int state;
  std::vector<std::uint8_t> frame;
};
// One request per exchange state, looked up by number rather than by position. A read walks the
// states 5, 6, 0, 1, 2, 3, 4 and then kStateDone; a clear uses 17 alone.
const Request kRequests[] = {
    {5, {0xAC, kEcm, kTester, 0x3C, 0x01}},                                      // identification block 1
    {6, {0xAC, kEcm, kTester, 0x3C, 0x02}},                                      // identification block 2
    {0, {0xAC, kEcm, kTester, 0x2A, 0x01, 0x10, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},  // packet 0x10 once
    {1, {0xAC, kEcm, kTester, 0x19, 0x10, 0xFF, 0x00}},                          // ECM codes, status 0x10
    {2, {0xAC, kEcm, kTester, 0x19, 0x02, 0xFF, 0x00}},                          // ECM codes, status 0x02
    {3, {0xAC, kTssm, kTester, 0x19, 0x10, 0xFF, 0x00}},                         // TSSM codes, status 0x10
    {4, {0xAC, kTssm, kTester, 0x19, 0x02, 0xFF, 0x00}},                         // TSSM codes, status 0x02
    {17, {0xAC, kEcm, kTester, 0x14}},                                           // clear codes
};

// Returns null for kStateDone and kStateFailed, which have no request; StepTroubleCode relies on
// that to end the operation.
const Request* RequestOf(int state) {
  for (const Request& r : kRequests)
    if (r.state == state) return &r;
  return nullptr;
}

// Parameters of the diagnostic data packets: packet number, then the ids
// that its data bytes D0 to D5 carry.
struct PacketLayout {
  std::uint8_t packet;
  std::int32_t ids[6];
};
// The position in ids is the data byte's position, so in packet 0x11 the fifth byte, D4, goes to
// kPidMap. An id must exist in the parameter table for its value to be kept.
constexpr PacketLayout kPackets[] = {
    {0x11, {33, 15, 16, 1, kPidMap, 3}}, {0x12, {0, 17, 18, 19, 20, 4}},        {0x13, {5, 6, 21, 22, 7, 23}},
    {0x14, {8, 9, 24, 25, 26, 27}},      {0x15, {kPidAfr, 28, 29, 30, 31, 32}},
};

// Broadcast frames: the target byte, the byte 3 that marks them, and how the value is made.
constexpr std::uint8_t kRpmTarget = 0x1B, kSpeedTarget = 0x29, kMilageTarget = 0x69;
// Bytes 0x0C 0x80 make the word 3200, and 3200 / 4 gives 800 revolutions per minute.
constexpr double kRpmDivisor = 4.0;  // quarter revolutions per minute
constexpr double kSpeedDivisor = 210.0;

// Answers of the exchange.
constexpr std::uint8_t kAnswerPriority = 0xAC;
constexpr std::uint8_t kIdentAnswer = 0x7C, kPacketAnswer = 0x6A, kCodeAnswer = 0x59, kClearAnswer = 0x54;
constexpr std::uint8_t kEndStatus = 0x13;
constexpr std::uint8_t kNegative = 0x7F;

// Marks a sample taken while the update failed, so that a gap cannot be mistaken for a measured
// value such as 0.
constexpr float kNoReading = std::numeric_limits<float>::infinity();

void ReportFault(const char* where) { platform::ReportError(where, "Error"); }

}  // namespace

// Loads the choice and lists the modules but opens none; Open and StartThread are separate calls.
HarleyScanner::HarleyScanner(std::string selectionFile)
    : HIDDevice(HidReportForm::WholeReports),
      PolledSource(Timing{kMaxFailures, kPollIntervalMs, 1000}),
      selectionFile_(selectionFile.empty() ? SelectionFilePath() : std::move(selectionFile)) {
  parameters_.LoadSelection(selectionFile_);
  FindDevices();
}

// The polling thread must end first, since it uses the lock, the table and the device that are
// torn down afterwards.
HarleyScanner::~HarleyScanner() {
  StopThread();
  Close();
}

std::uint32_t HarleyScanner::Now() const {
  static platform::SteadyClock clock;
  return clock.TickCount();
}

// The older product is looked for only when the current one is absent, so the list never mixes the
// two. Enumeration runs before the lock is taken and does not hold up an update.
void HarleyScanner::FindDevices() {
  std::vector<std::string> paths;
  for (std::uint16_t product : {kProductModule, kProductModuleOld}) {
    // The product's family (its id's high byte) listed, then the product itself kept.
    for (const HidDeviceEntry& e : HIDDevice::EnumerateDevices(product & 0xFF00))
      if (e.productId == product) paths.push_back(e.path);
    if (!paths.empty()) break;
  }
  std::lock_guard guard(lock_);
  devicePaths_ = std::move(paths);
}

int HarleyScanner::GetDeviceCount() const {
  std::lock_guard guard(lock_);
  return static_cast<int>(devicePaths_.size());
}

std::string HarleyScanner::GetDevicePath(int index) const {
  std::lock_guard guard(lock_);
  return index >= 0 && index < static_cast<int>(devicePaths_.size()) ? devicePaths_[static_cast<std::size_t>(index)]
                                                                     : std::string();
}

// The busy flag is cleared so that a state left from an earlier connection cannot hold back the
// first poll. The result tells of the open and the start command; that of the return-to-normal
// frame is not reported.
std::uint16_t HarleyScanner::Open(const std::string& path) {
  std::lock_guard guard(lock_);
  const std::uint16_t opened = HIDDevice::Open(path, 0);  // the module takes no baud rate
  if (opened != ComResult::kOk) return opened;
  opened_.store(true);
  busy_.store(false);
  const std::uint16_t started = SendCommand(kCmdStart, {});
  if (started == ComResult::kOk) SendFrame(kNormalMode);
  return started;
}

// The stop command is sent only while the read thread runs, because an unplugged module could not
// take it.
std::uint16_t HarleyScanner::Close() {
  std::lock_guard guard(lock_);
  if (IsRunning()) SendCommand(kCmdStop, {});
  opened_.store(false);
  return HIDDevice::Close();
}

// Takes the lock again when called from Open, Close or an update, which is why the mutex is
// recursive.
std::uint16_t HarleyScanner::SendCommand(std::uint16_t command, std::span<const std::uint8_t> payload) {
  const std::vector<std::uint8_t> packet = HarleyPacket::Build(command, payload);
  std::lock_guard guard(lock_);
  return Write(packet.data(), packet.size());
}

std::uint16_t HarleyScanner::SendFrame(std::span<const std::uint8_t> withoutCrc) {
  const std::vector<std::uint8_t> frame = HarleyPacket::Frame(withoutCrc);
  return SendCommand(kCmdTransmit, frame);
}

std::uint16_t HarleyScanner::SendProbe() { return SendFrame(kProbe); }

std::uint16_t HarleyScanner::UpdateDevice() {
  bool fault = false;
  std::uint16_t result = 0;
  {
    std::lock_guard guard(lock_);
    try {
      result = UpdateLocked();
    } catch (const std::exception&) {
      fault = true;
      result = kUpdateException;
    }
  }
  // Told outside the lock: the box is shown on the GUI thread, which may be
  // waiting for this lock itself.
  if (fault) ReportFault("UpdateDevice");
  return result;
}

// Reads no more packets than were queued on entry, so steady traffic cannot keep the loop going;
// later arrivals wait for the next update. A step of the exchange replaces the data poll, so
// parameters are not requested while an operation is set.
std::uint16_t HarleyScanner::UpdateLocked() {
  if (!IsConnected()) return kNotConnected;
  goodFrames_.store(0);
  const std::uint32_t queued = QueuedCount();
  queued_.store(queued);
  // A short queue lifts the busy state even if the last packet reported it. With 6 or more queued
  // it stays until a packet read below says otherwise.
  if (queued <= kBusyQueueDepth) busy_.store(false);
  std::uint32_t good = 0;
  std::vector<std::uint8_t> packet(ReportBytes());
  for (std::uint32_t i = 0; i < queued; ++i) {
    if (Read(packet.data(), packet.size()) != ComResult::kOk) break;
    if (HandlePacket(packet)) goodFrames_.store(++good);
  }
  if (!busy_.load()) {
    if (operation_.load() != kOpNone)
      StepTroubleCode();
    else
      SendFrame(kPoll);
  }
  return 0;
}

bool HarleyScanner::HandlePacket(std::span<const std::uint8_t> packet) {
  std::lock_guard guard(lock_);
  bool good = false;
  if (HarleyPacket::VerifiedCheckSum(packet) == 0 && HarleyPacket::Command(packet) == kCmdReceived) {
    good = true;
    const std::span<const std::uint8_t> frame = HarleyPacket::FrameOf(packet);
    if (operation_.load() != kOpNone)
      AnswerTroubleCode(frame);
    else
      ProcessPacket(frame);
  }
  // Taken from every packet, also one that failed the checksum or carries another command, so the
  // last packet read decides whether the update may send.
  busy_.store(HarleyPacket::IsBusy(packet));
  return good;
}

void HarleyScanner::ProcessPacket(std::span<const std::uint8_t> frame) {
  if (frame.size() < 3) return;
  // Gives -1 past the end, which no byte value equals, so the comparisons below need no length
  // checks of their own.
  const auto at = [&](std::size_t i) -> int { return i < frame.size() ? frame[i] : -1; };
  const std::uint8_t b0 = frame[0], b1 = frame[1];
  // Without the physical bit the frame is a broadcast, told apart by its target byte; the others
  // are answers and must be addressed to the tester.
  if ((b0 & kPhysical) == 0) {
    if (frame.size() < 6) return;
    const double word = frame[4] * 256.0 + frame[5];
    if (b1 == kRpmTarget && at(3) == 2)
      parameters_.SetValue(static_cast<float>(word / kRpmDivisor), kPidRpm, true);
    else if (b1 == kSpeedTarget && at(3) == 2)
      parameters_.SetValue(static_cast<float>(word / kSpeedDivisor), kPidSpeed, true);
    else if (b1 == kMilageTarget && at(3) == 1)
      parameters_.SetValue(frame[5], kPidMilage, true);
    return;
  }
  if (b1 != kTester) return;
  // The expected reply to the probe is a refusal that repeats its bytes 0x20 and 0x8F. Even a
  // refusal proves that the engine computer is listening.
  if (at(3) == kNegative && at(4) == 0x20 && at(5) == 0x8F) {
    probeAnswered_.store(true);
    return;
  }
  // Eleven bytes are three of header, the answer kind, the packet number and the data D0 to D5,
  // which start at byte 5.
  if (at(3) != kPacketAnswer || frame.size() < 11) return;
  for (const PacketLayout& layout : kPackets) {
    if (frame[4] != layout.packet) continue;
    for (std::size_t d = 0; d < 6; ++d) parameters_.SetValue(frame[5 + d], layout.ids[d], true);
    // Recomputed with packet 0x11 because that one carries kPidMap. Both operands are already
    // converted, hence no second conversion.
    if (layout.packet == 0x11)
      parameters_.SetValue(parameters_.GetValue(kPidMap) - parameters_.GetValue(kPidBmp), kPidMrp, false);
  }
}

// Accepts an answer only if its kind fits the current state; others leave the exchange waiting. A
// code list may span many frames, and only its end entry moves the state on.
void HarleyScanner::AnswerTroubleCode(std::span<const std::uint8_t> frame) {
  if (frame.size() < 4 || frame[0] != kAnswerPriority || frame[1] != kTester) return;
  const int state = requestState_.load();
  bool advanced = false;
  int next = state;
  const std::uint8_t kind = frame[3];
  if ((state == 5 || state == 6) && kind == kIdentAnswer && frame.size() >= 11) {
    store_.SetInfoBlock(frame.data() + 5, 6, 0, state == 6);
    next = state == 5 ? 6 : 0;
    advanced = true;
  } else if (state == 0 && kind == kPacketAnswer && frame.size() >= 5 && frame[4] == 0x10) {
    next = 1;
    advanced = true;
  } else if (state >= 1 && state <= 4 && kind == kCodeAnswer && frame.size() >= 7) {
    // The end of a list is its empty code with the end status, whichever
    // module sends it (their CRC bytes differ).
    const bool end = frame[4] == 0 && frame[5] == 0 && frame[6] == kEndStatus;
    if (end) {
      next = state == 4 ? kStateDone : state + 1;
      advanced = true;
    } else if (frame[4] != 0 || frame[5] != 0) {
      // States 1 to 4 fill the lists 0 to 3.
      store_.AddCode(frame.data() + 4, 2, state - 1);
    }
  } else if (state == kOpClear && kind == kClearAnswer) {
    store_.cleared.store(true);
    next = kStateDone;
    advanced = true;
  }
  if (!advanced) return;
  requestState_.store(next);
  // Seven steps make a full read, so progress goes 30, 60, 90 and then stays at 100 for the rest.
  // The end of the operation shows in operation_, not here.
  progress_.store(next == kStateDone ? 100 : std::min(100, progress_.load() + kProgressStep));
  waiting_ = false;
}

// Only leaves the wish; the next update that may send starts it. Asking during a running exchange
// starts over.
void HarleyScanner::RequestOperation(int operation) {
  std::lock_guard guard(lock_);
  progress_.store(0);
  failed_.store(false);
  operation_.store(operation);
}

// Sets up a new operation, then decides whether to wait, send again, send the next request or
// finish.
void HarleyScanner::StepTroubleCode() {
  std::lock_guard guard(lock_);
  const int op = operation_.load();
  if (op == kOpRead || op == kOpClear) {
    if (op == kOpRead) {
      store_.ClearLists(kListCount);
      store_.ClearInfo(2);
      store_.cleared.store(false);
      requestState_.store(5);
    } else {
      requestState_.store(kOpClear);
    }
    // Marks the set-up as done, so later steps continue instead of starting again.
    operation_.store(kOpRunning);
    previousState_ = requestState_.load();
    retries_ = 0;
    lastSendStamped_ = false;
    failed_.store(false);
    waiting_ = false;
  }
  const std::uint32_t now = Now();
  if (waiting_) {
    if (retries_ >= kMaxResends) {
      requestState_.store(kStateFailed);
      waiting_ = false;
      failed_.store(true);
    } else if (!lastSendStamped_) {
      // The wait is counted from the first step after the send, not from the send itself.
      lastSend_ = now;
      lastSendStamped_ = true;
    } else if (now - lastSend_ >= kResendMs) {
      waiting_ = false;  // sent again below
      ++retries_;
      lastSend_ = now;
    }
  }
  if (waiting_) return;
  const int state = requestState_.load();
  if (const Request* request = RequestOf(state)) {
    SendFrame(request->frame);
    waiting_ = true;
    // A new state gets a fresh retry count and time stamp; a resend of the same state keeps both.
    if (state != previousState_) {
      retries_ = 0;
      lastSendStamped_ = false;
      previousState_ = state;
    }
  } else {
    // Done or failed: the next update goes back to polling data packets, while failed_ keeps the
    // outcome for the dialog.
    operation_.store(kOpNone);
  }
}

std::uint16_t HarleyScanner::StartThread() {
  if (StartPolling()) return 0;
  platform::MessageBox("The polling thread of the motorcycle module could not be started.", "CreateThread Failure",
                       platform::MB_OK | platform::MB_ICONERROR);
  return kNoThread;
}

// Adds a sample per logged parameter even when the update failed. A good update means connected
// and without exception; the value is the latest in the table, whether or not a new frame arrived.
PolledSource::PollResult HarleyScanner::PollOnce(std::uint32_t tick, std::vector<SourceSample>& out) {
  const bool answered = UpdateDevice() == 0;
  for (std::int32_t id : parameters_.LoggedIds())
    out.push_back(SourceSample{static_cast<std::uint32_t>(id), tick, answered ? parameters_.GetValue(id) : kNoReading});
  return answered ? PollResult::Good : PollResult::Failed;
}

// Refused without the polling thread, since that thread is what produces the samples.
std::uint16_t HarleyScanner::BeginRun() {
  if (!ThreadRunning()) return kNotPolling;
  BeginRecording();
  return 0;
}

std::uint16_t HarleyScanner::EndRun() {
  if (!RunActive()) return kNoRun;
  EndRecording();
  return 0;
}

std::vector<HarleySample> HarleyScanner::GetSamples(std::uint16_t id) {
  std::vector<HarleySample> found;
  for (const TimedSample& s : RecordedSamples(id)) found.push_back(HarleySample{id, s.ms, s.value});
  return found;
}

}  // namespace talmik7::harley
