#include "vehicle/Acquisition.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <list>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

#include "vehicle/ArvilState.h"
#include "vehicle/Enhanced.h"
#include "vehicle/ErrorStore.h"
#include "vehicle/J2534.h"
#include "vehicle/ObdProtocol.h"
#include "vehicle/PassThru.h"

namespace arvil {

using namespace j2534;

namespace {

constexpr std::uint32_t kReadBatch = 500;  // messages per driver read
// ReadThread asks the driver for what has arrived without waiting in it: a
// read that waits holds the one driver mutex, and the next request would
// wait behind it for the whole read. Between empty reads it waits this long
// outside the driver, so an answer is taken at most about 1 ms after it came.
constexpr auto kIdleReadWait = std::chrono::milliseconds(1);
// A driver read that fails at once is asked again after this long.
constexpr auto kFailedReadWait = std::chrono::milliseconds(30);
constexpr auto kAnswerWait = std::chrono::milliseconds(500);  // a request group waits this long for its ECUs
constexpr auto kStopWait = std::chrono::seconds(2);           // StopAcq waits this long for the threads
// A support check the driver failed is asked again this often, this far
// apart, before StartAcq gives up and says so: a channel is never dropped
// from the acquisition in silence.
constexpr int kSupportCheckTries = 3;
constexpr auto kSupportCheckRetryWait = std::chrono::milliseconds(50);

// An auto-reset event of a request group; set by ReadThread under the
// acquisition's event lock, waited on by RequestThread.
struct Flag {
  bool set = false;
};

struct RequestNode {
  const ParamNode* param = nullptr;
  std::vector<std::shared_ptr<Flag>> events;  // one per answering ECU, at most 8
};

struct Matcher {
  std::shared_ptr<Flag> event;  // none for periodic data
  std::uint32_t ecuAddress = 0;
  std::vector<MatchItem> items;
};

struct Acq {
  std::vector<std::unique_ptr<ChanNode>> channels;  // under the library's lock
  std::list<RequestNode> building;                  // request groups while StartAcq completes them
  std::vector<RequestNode> groups;                  // what RequestThread walks; fixed while it runs
  std::vector<Matcher> matchers;                    // fixed while ReadThread runs
  std::vector<PASSTHRU_MSG> rx;                     // ReadThread's receive array, allocated once

  std::mutex eventLock;  // the flags, the stop signal and the running count
  std::condition_variable changed;
  bool stop = false;
  bool readerReady = false;  // ReadThread has emptied the receive queue
  int running = 0;
  std::thread request, read;
};
Acq& A() {
  static Acq a;
  return a;
}

ChanNode* FindChannelLocked(int id) {
  for (auto& c : A().channels)
    if (c->id == id) return c.get();
  return nullptr;
}

const char* ParamTypeName(int type) {
  switch (type) {
    case PARAM_OBD:
      return "PARAM_OBD";
    case PARAM_FORD:
      return "PARAM_FORD";
    case PARAM_GM:
      return "PARAM_GM";
    default:
      return "*unknown*";
  }
}

bool IsMakerType(int ecuType) { return ecuType >= FORD_CAN && ecuType < OBD_GENERIC; }

// Which ECUs answer for a parameter: count and address bytes.
int SupportCheck(const ParamNode& p, std::uint32_t& count, std::uint8_t* responders) {
  count = 0;
  const int type = State().ecuType;
  if (p.ParamType == PARAM_OBD) return CheckPid(static_cast<std::uint8_t>(p.Address), &count, responders);
  if (IsMakerType(type)) return EnhancedSupportCheck(p, count, responders);
  SetErrorText("Type %s (%d) is unsupported for a %s (%d) vehicle", ParamTypeName(p.ParamType), p.ParamType,
               EcuTypeName(type), type);
  return kInternal;
}

int SendRequest(const ParamNode& p) {
  const int type = State().ecuType;
  if (p.ParamType == PARAM_OBD) return SendPid(static_cast<std::uint8_t>(p.Address));
  if (IsMakerType(type)) return EnhancedRequest(p);
  SetErrorText("Type %s (%d) is unsupported for a %s (%d) vehicle", ParamTypeName(p.ParamType), p.ParamType,
               EcuTypeName(type), type);
  return kInternal;
}

// The matcher of one parameter and one ECU.
int AddParamMatcher(const ParamNode& p, std::shared_ptr<Flag> event, std::uint8_t address) {
  ChanNode* channel = FindChannelOf(p);
  std::vector<MatchItem> items;
  const auto size = static_cast<std::uint16_t>(p.Size);
  if (p.ParamType == PARAM_OBD) {
    items = {{nullptr, 0, 0, 1, 0x41},
             {nullptr, 0, 1, 1, static_cast<std::uint16_t>(p.Address & 0xFF)},
             {channel, 1, 2, size, 0}};
  } else if (IsMakerType(State().ecuType)) {
    items = {{nullptr, 0, 0, 1, 0x62}, {nullptr, 0, 1, 2, p.Address}, {channel, 1, 3, size, 0}};
  } else {
    SetErrorText("Type %s (%d) is unsupported", EcuTypeName(), static_cast<int>(State().ecuType));
    return kInternal;
  }
  std::lock_guard g(State().lock);
  A().matchers.push_back(Matcher{std::move(event), address, std::move(items)});
  return 0;
}

// Sets the flags one received message answered, all at once: the requester
// resets them as soon as it sees them set, so a flag set again after that by
// a later matcher of the same message would count this answer for the next
// request, which would then go out before its own answer came.
void SetFlags(const std::vector<Flag*>& flags) {
  if (flags.empty()) return;
  std::lock_guard g(A().eventLock);
  for (Flag* f : flags) f->set = true;
  A().changed.notify_all();
}

bool Stopping() {
  std::lock_guard g(A().eventLock);
  return A().stop;
}

void ThreadDone() {
  std::lock_guard g(A().eventLock);
  --A().running;
  A().readerReady = true;  // a reader that ended releases a waiting requester
  A().changed.notify_all();
}

void RequestThread() {
  Acq& a = A();
  {
    // The first request waits for ReadThread's emptying of the receive
    // queue, which would otherwise take its answers.
    std::unique_lock g(a.eventLock);
    a.changed.wait(g, [&] { return a.readerReady || a.stop; });
  }
  const std::size_t n = a.groups.size();
  for (std::size_t i = 0; n && !Stopping(); i = (i + 1) % n) {
    RequestNode& group = a.groups[i];
    {
      std::lock_guard g(a.eventLock);
      for (auto& e : group.events) e->set = false;
    }
    SendRequest(*group.param);
    std::unique_lock g(a.eventLock);
    a.changed.wait_for(g, kAnswerWait, [&] {
      return a.stop || std::all_of(group.events.begin(), group.events.end(), [](const auto& e) { return e->set; });
    });
    // The bus's own pause between the answers and the next request (the
    // K-line's P3); none on CAN and J1850.
    if (const auto pause = std::chrono::milliseconds(RequestPauseMs()); pause.count() > 0)
      a.changed.wait_for(g, pause, [&] { return a.stop; });
  }
  ThreadDone();
}

// One received message against every matcher.
void Match(const PASSTHRU_MSG& m) {
  const std::size_t size = std::min<std::size_t>(m.DataSize, kMaxData);
  const std::size_t first = m.ProtocolID >= CAN ? 4 : 3;
  if (size <= first || m.Data[first] == 0x7F) return;  // nothing from the vehicle, or a negative answer
  const std::uint8_t source = m.Data[first - 1];
  // The flags this message answers (reused: the read thread's own).
  thread_local std::vector<Flag*> answered;
  answered.clear();
  for (const Matcher& mt : A().matchers) {
    if (mt.ecuAddress != 0 && (mt.ecuAddress & 0xFF) != source) continue;
    bool matches = true;
    for (const MatchItem& it : mt.items) {
      std::uint32_t v = 0;
      if (it.kind == 0 && (!RawValue(m.Data, size, first, it.offset, it.size, v) || v != it.expected)) {
        matches = false;
        break;
      }
    }
    if (!matches) continue;
    {
      std::lock_guard g(State().lock);
      for (const MatchItem& it : mt.items) {
        std::uint32_t raw = 0;
        double value = 0;
        if (it.kind == 0 || !it.channel || !it.channel->param) continue;
        if (!RawValue(m.Data, size, first, it.offset, it.size, raw) || !Scale(*it.channel->param, raw, value)) continue;
        it.channel->buf.Write(ChannelSample{m.Timestamp, value});
      }
    }
    if (mt.event && std::find(answered.begin(), answered.end(), mt.event.get()) == answered.end())
      answered.push_back(mt.event.get());
  }
  SetFlags(answered);
}

void ReadThread() {
  Acq& a = A();
  const std::uint32_t channel = State().channelId;
  NoteDriverResult(pt::Ioctl(channel, CLEAR_RX_BUFFER, nullptr, nullptr));
  {
    std::lock_guard g(a.eventLock);
    a.readerReady = true;
    a.changed.notify_all();
  }
  while (!Stopping()) {
    std::uint32_t n = kReadBatch;
    std::int32_t rc = pt::ReadMsgs(channel, a.rx.data(), &n, 0);
    if (rc == ERR_DEVICE_NOT_CONNECTED) {
      State().connected = false;
      break;
    }
    n = std::min(n, kReadBatch);
    if (n == 0) {
      const bool failed = rc != STATUS_NOERROR && rc != ERR_TIMEOUT && rc != ERR_BUFFER_EMPTY;
      std::unique_lock g(a.eventLock);
      a.changed.wait_for(g, failed ? kFailedReadWait : kIdleReadWait, [&] { return a.stop; });
      continue;
    }
    for (std::uint32_t i = 0; i < n; ++i) {
      const PASSTHRU_MSG& m = a.rx[i];
      if (m.RxStatus & kNotFromVehicleMask) continue;
      if (m.ProtocolID < J1850VPW || m.ProtocolID > ISO15765) {
        SetErrorText("PASSTHRU_MSG contains an invalid protocol %d", static_cast<int>(m.ProtocolID));
        continue;
      }
      Match(m);
    }
  }
  ThreadDone();
}

void FreeGroupsAndMatchers() {
  Acq& a = A();
  std::lock_guard g(State().lock);
  a.building.clear();
  a.groups.clear();
  a.matchers.clear();
}

bool Acquiring() { return A().request.joinable() || A().read.joinable(); }

}  // namespace

Ring::Ring(std::uint32_t depth) : depth_(depth), data_(depth) {}

void Ring::Write(const ChannelSample& s) {
  if ((head_ + 1) % depth_ == tail_) tail_ = (tail_ + 1) % depth_;
  data_[head_] = s;
  head_ = (head_ + 1) % depth_;
}

std::uint32_t Ring::Pending() const { return (head_ + depth_ - tail_) % depth_; }

bool Ring::TakeNewest(ChannelSample& out) {
  if (head_ == tail_) return false;
  out = data_[(head_ + depth_ - 1) % depth_];
  tail_ = head_;
  return true;
}

std::uint32_t Ring::TakeOldest(ChannelSample* out, std::uint32_t capacity) {
  const std::uint32_t n = std::min(Pending(), capacity);
  for (std::uint32_t i = 0; i < n; ++i) out[i] = data_[(tail_ + i) % depth_];
  tail_ = (tail_ + n) % depth_;
  return n;
}

bool RawValue(const std::uint8_t* data, std::size_t size, std::size_t first, std::uint16_t offset, std::uint16_t width,
              std::uint32_t& out) {
  if (width != 1 && width != 2 && width != 4) return false;
  const std::size_t at = first + offset;
  if (at + width > size) return false;
  out = 0;
  for (std::size_t i = 0; i < width; ++i) out = out << 8 | data[at + i];
  return true;
}

bool Scale(const ParamNode& p, std::uint32_t raw, double& out) {
  if (p.Mden == 0 || p.Bden == 0) return false;
  const std::uint32_t v = (raw >> (p.Shift % 32)) & p.Mask;
  const long double value = static_cast<long double>(v) * (static_cast<long double>(p.Mnum) / p.Mden) +
                            static_cast<long double>(p.Bnum) / p.Bden;
  out = static_cast<double>(value);
  return true;
}

ChanNode* FindChannelOf(const ParamNode& p) {
  std::lock_guard g(State().lock);
  return FindChannelLocked(p.ParameterID);
}

int CreateChannelFor(int* chanId, int paramId, unsigned depth) {
  ArvilState& st = State();
  const ParamNode* param = nullptr;
  {
    std::lock_guard g(st.lock);
    for (const auto& p : st.params)
      if (p->ParameterID == paramId) {
        param = p.get();
        break;
      }
  }
  if (!param) {
    SetErrorText("ParamID %d is not supported on this vehicle", paramId);
    return kNotSupported;
  }
  std::uint32_t count = 0;
  std::uint8_t responders[kMaxResponders];
  if (int rc = SupportCheck(*param, count, responders)) return rc;
  if (count == 0) {
    SetErrorText("No ECUs responded to this parameter");
    return kNotSupported;
  }
  if (depth == 0) {
    SetErrorText("Failed to malloc ChanNode.buf.data");
    return kInternal;
  }
  std::unique_ptr<ChanNode> c;
  try {
    c.reset(new ChanNode{paramId, Ring(depth), param});
  } catch (const std::bad_alloc&) {
    SetErrorText("Failed to malloc ChanNode.buf.data");
    return kInternal;
  }
  std::lock_guard g(st.lock);
  A().channels.push_back(std::move(c));
  *chanId = paramId;
  return kOk;
}

int DestroyChannelById(int chanId) {
  std::lock_guard g(State().lock);
  auto& channels = A().channels;
  if (channels.empty()) {
    SetErrorText("Parameter ChannelID is invalid");
    return kInternal;
  }
  auto it = std::find_if(channels.begin(), channels.end(), [&](const auto& c) { return c->id == chanId; });
  if (it == channels.end()) {
    SetErrorText("There was no channel with an ID: %d", chanId);
    return kInternal;
  }
  if (Acquiring()) {
    // The threads hold the channel through their matchers until StopAcq.
    SetErrorText("Channel %d is being acquired. Stop acquisition first.", chanId);
    return kInternal;
  }
  channels.erase(it);
  return kOk;
}

void DestroyAllChannels() {
  std::lock_guard g(State().lock);
  if (!Acquiring()) A().channels.clear();
}

const ParamNode* PopFirstEnhancedGroup() {
  auto& b = A().building;
  for (auto it = b.begin(); it != b.end(); ++it)
    if (it->param->ParamType != PARAM_OBD) {
      const ParamNode* p = it->param;
      b.erase(it);
      return p;
    }
  return nullptr;
}

const ParamNode* PopGroupWithAddress(std::uint16_t address) {
  auto& b = A().building;
  for (auto it = b.begin(); it != b.end(); ++it)
    if (it->param->Address == address && it->param->ParamType != PARAM_OBD) {
      const ParamNode* p = it->param;
      b.erase(it);
      return p;
    }
  return nullptr;
}

int AddMatcher(std::uint32_t ecuAddress, const std::vector<MatchItem>& items) {
  std::lock_guard g(State().lock);
  A().matchers.push_back(Matcher{nullptr, ecuAddress, items});
  return 0;
}

int StartAcquisition() {
  Acq& a = A();
  if (Acquiring()) {
    SetErrorText("Acquisition is running already");
    return kInternal;
  }
  FreeGroupsAndMatchers();
  {
    std::lock_guard g(State().lock);
    for (const auto& c : a.channels) a.building.push_back(RequestNode{c->param, {}});
  }
  if (IsMakerType(State().ecuType)) SetUpDpids();
  // Complete the groups: one event per answering ECU; groups of the same
  // PID share them, one request serving them all.
  std::vector<RequestNode> done;
  while (!a.building.empty()) {
    RequestNode group = std::move(a.building.front());
    a.building.pop_front();
    std::uint32_t count = 0;
    std::uint8_t responders[kMaxResponders] = {};
    int checked = SupportCheck(*group.param, count, responders);
    for (int tries = 1; checked != 0 && tries < kSupportCheckTries; ++tries) {
      std::this_thread::sleep_for(kSupportCheckRetryWait);
      checked = SupportCheck(*group.param, count, responders);
    }
    if (checked != 0) {
      // The check's own error text stays: it names the driver's failure.
      FreeGroupsAndMatchers();
      return checked;
    }
    const std::uint16_t address = group.param->Address;
    if (count == 0) {
      std::erase_if(a.building, [&](const RequestNode& r) { return r.param->Address == address; });
      continue;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
      group.events.push_back(std::make_shared<Flag>());
      AddParamMatcher(*group.param, group.events[i], responders[i]);
    }
    for (auto it = a.building.begin(); it != a.building.end();) {
      if (it->param->Address != address) {
        ++it;
        continue;
      }
      for (std::uint32_t i = 0; i < count; ++i) AddParamMatcher(*it->param, group.events[i], responders[i]);
      it = a.building.erase(it);
    }
    done.push_back(std::move(group));
  }
  {
    std::lock_guard g(State().lock);
    a.groups = std::move(done);
  }
  try {
    if (a.rx.empty()) a.rx.resize(kReadBatch);
  } catch (const std::bad_alloc&) {
    SetErrorText("Failed to start ReadThread");
    return kInternal;
  }
  {
    std::lock_guard g(a.eventLock);
    a.stop = false;
    a.readerReady = false;
    a.running = 2;
  }
  try {
    a.request = std::thread(RequestThread);
  } catch (...) {
    std::lock_guard g(a.eventLock);
    a.running = 0;
    SetErrorText("Failed to start RequestThread");
    return kInternal;
  }
  try {
    a.read = std::thread(ReadThread);
  } catch (...) {
    StopAcquisition(false);
    SetErrorText("Failed to start ReadThread");
    return kInternal;
  }
  // Returns once the receive queue is empty, so what arrives from now on is read.
  std::unique_lock g(a.eventLock);
  a.changed.wait_for(g, kStopWait, [&] { return a.readerReady; });
  return kOk;
}

int StopAcquisition(bool halt) {
  Acq& a = A();
  if (Acquiring()) {
    std::unique_lock g(a.eventLock);
    a.stop = true;
    a.changed.notify_all();
    // A thread that has not left the driver in time stays: its groups and
    // matchers must outlive it, so nothing is freed and a later StopAcq waits again.
    int started = (a.request.joinable() ? 1 : 0) + (a.read.joinable() ? 1 : 0);
    a.running = std::min(a.running, started);
    if (!a.changed.wait_for(g, kStopWait, [&] { return a.running <= 0; })) {
      SetErrorText("The acquisition threads did not stop within 2 s");
      return kInternal;
    }
    g.unlock();
    if (a.request.joinable()) a.request.join();
    if (a.read.joinable()) a.read.join();
  }
  FreeGroupsAndMatchers();
  if (halt) HaltDpids();
  return kOk;
}

int ReadNewest(int chanId, ChannelSample& out) {
  std::lock_guard g(State().lock);
  ChanNode* c = FindChannelLocked(chanId);
  if (!c) {
    SetErrorText("Invalid ChannelID: %d", chanId);
    return kBadChannel;
  }
  if (!c->buf.TakeNewest(out)) {
    SetErrorText("There was no data available for this channel");
    return kNoData;
  }
  return kOk;
}

int ReadPending(int chanId, ChannelSample* out, unsigned& count) {
  std::lock_guard g(State().lock);
  ChanNode* c = FindChannelLocked(chanId);
  if (!c) {
    SetErrorText("Invalid ChannelID: %d", chanId);
    return kBadChannel;
  }
  if (c->buf.Pending() == 0) {
    count = 0;
    SetErrorText("There was no data available for this channel");
    return kNoData;
  }
  count = out ? c->buf.TakeOldest(out, count) : 0;
  return kOk;
}

}  // namespace arvil
