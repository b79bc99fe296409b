// A pass-thru interface driver of our own that simulates the interface
// device and a vehicle behind it (see SimJ2534Control.h for the vehicle
// configuration and the control functions).
//
// The device: one device id, protocol channels with pass and flow-control
// filters, periodic messages, the receive queue with message time stamps on
// the device's microsecond clock, and the ioctls the vehicle library uses.
// The vehicle: ECUs on one transport that answer requests after a latency.
// ISO 15765 answers are delivered reassembled when a flow-control filter
// names their CAN id, as raw single frames (protocol CAN) when only a pass
// filter lets them through, and not at all otherwise.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "SimJ2534Control.h"
#include "SimVehicle.h"
#include "vehicle/J2534.h"

// Plain C names and default visibility let a program find these functions by name in the shared
// library, even when the build hides other symbols.
#define SIM_EXPORT extern "C" __attribute__((visibility("default")))

using namespace j2534;
using namespace simj2534;

namespace {

constexpr std::uint32_t kDeviceId = 1;
constexpr std::size_t kFiltersPerChannel = 10;  // what a J2534-1 channel offers
constexpr std::size_t kRawFramePayload = 7;     // a single CAN frame after its length byte

// Also false for a null transport, which is how a configuration without a vehicle looks.
bool IsCan(const Transport* t) { return t && t->protocolId == ISO15765; }

// Mask and pattern have the same length, which PassThruStartMsgFilter enforces and Matches relies
// on.
struct Filter {
  std::uint32_t type = 0, protocolId = 0;
  Bytes mask, pattern, flowControl;
};
// No message is queued or sent for a periodic entry. SimJ2534_PeriodicSent works the count out
// from the start time and the interval.
struct Periodic {
  std::uint64_t startMicros = 0;
  std::uint32_t intervalMs = 0;
};
// A message waiting for its moment: dueMicros is the full 64-bit device time that readers compare
// with, while the message's own Timestamp holds only the low 32 bits.
struct Pending {
  std::uint64_t dueMicros;
  PASSTHRU_MSG msg;
};
// The rx queue is in the order of queueing, not of due times: an ECU with a short latency may
// stand behind a slower one. Readers must therefore look at the whole queue, not only at its head.
struct Channel {
  std::uint32_t protocolId = 0, flags = 0, baud = 0;
  bool initialised = false;
  std::map<std::uint32_t, Filter> filters;
  std::map<std::uint32_t, Periodic> periodic;
  std::deque<Pending> rx;
};

// The whole simulator state, shared by the driver and control functions. Each exported function
// takes the lock first, and the helpers that get a Sim expect it to be held. A reader sleeps on
// arrived, which gives up the lock meanwhile.
struct Sim {
  std::mutex lock;
  std::condition_variable arrived;
  bool configured = false;
  VehicleConfig config;
  // Device state.
  std::size_t enumeration = 0;
  bool open = false, lost = false;
  std::map<std::uint32_t, Channel> channels;
  // Channel ids apart from the device id, so a call on the wrong one fails.
  std::uint32_t nextChannel = 0x10, nextFilter = 1, nextPeriodic = 1;
  std::chrono::steady_clock::time_point epoch = std::chrono::steady_clock::now();
  std::int64_t clockOffset = 0;
  std::vector<std::string> capture;
  bool instantReads = false;
  std::vector<PASSTHRU_MSG> armed;  // delivered after the next write
  std::string lastError = "no error";
};

// The state is built on the first call, whichever exported function that is, and C++ makes this
// initialisation thread-safe.
Sim& S() {
  static Sim sim;
  return sim;
}

// Device time is the steady clock since epoch plus the offset SimJ2534_SetClock chose. It is kept
// in 64 bits, and callers cut it to 32 bits where the interface wants a time stamp.
std::uint64_t NowMicros(const Sim& s) {
  auto d = std::chrono::steady_clock::now() - s.epoch;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(d).count() + s.clockOffset);
}

std::string Hex(const std::uint8_t* data, std::size_t n) {
  std::string out;
  // Room for a space, two digits and the terminator. No bytes give an empty text.
  char b[4];
  for (std::size_t i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, i ? " %02X" : "%02X", data[i]);
    out += b;
  }
  return out;
}
std::string Hex(const Bytes& b) { return Hex(b.data(), b.size()); }
std::string HexOf(std::uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%X", v);
  return b;
}

// Puts back the configuration and the device state, but leaves configured, the clock and the id
// counters alone. As the counters run on, an id from before the reset does not name a channel
// opened after it.
void ResetState(Sim& s) {
  s.config = VehicleConfig{};
  s.enumeration = 0;
  s.open = s.lost = false;
  s.channels.clear();
  s.capture.clear();
  s.armed.clear();
  s.instantReads = false;
  s.lastError = "no error";
}

// Called with the lock held.
void EnsureConfigured(Sim& s) {
  // The configuration is loaded once, on the first open, enumeration or plugging in.
  // SimJ2534_Configure sets the flag too, so the environment's file does not replace a
  // configuration made by a test.
  if (s.configured) return;
  s.configured = true;
  ResetState(s);
  std::string text = kBuiltInVehicle;
  if (const char* path = std::getenv("OBD2OBRIX_SIM_CONFIG"); path && *path) {
    std::ifstream f(path);
    std::stringstream all;
    all << f.rdbuf();
    // An unreadable file becomes an empty text, which parses without error, so the message set
    // here stays as the last error. The built-in vehicle does not step in for a file that was
    // named but cannot be read.
    text = f ? all.str() : std::string();
    if (!f) s.lastError = std::string("cannot read the vehicle file ") + path;
  }
  if (int bad = Parse(text, s.config)) {
    // Drops whatever was read before the bad line. The message must be set after the reset, which
    // would put "no error" over it.
    ResetState(s);
    s.lastError = "the vehicle file cannot be read at line " + std::to_string(bad);
  }
}

// Stores the text for PassThruGetLastError and hands the code back, so that a caller can fail in
// one return statement.
std::int32_t Fail(Sim& s, std::int32_t code, const std::string& text) {
  s.lastError = text;
  return code;
}

// Every call on the open device counts towards a configured loss.
bool LostNow(Sim& s) {
  // A negative lostAfter means no loss is configured. With lost_after 2 the first two calls count
  // it down to 0 and pass, and the third finds 0 and loses the device. The count stays at 0, so
  // after a close and a new open the next counted call loses the device again.
  if (s.config.lostAfter >= 0 && !s.lost) {
    if (s.config.lostAfter == 0)
      s.lost = true;
    else
      --s.config.lostAfter;
  }
  return s.lost;
}

// Returns from the calling function when the device is lost. It changes the loss counter, so it
// belongs after the lock is taken and once in a call. Open, close and the control functions leave
// it out and do not use up the count.
#define CHECK_DEVICE(s)                                                                       \
  do {                                                                                        \
    if (LostNow(s)) return Fail(s, ERR_DEVICE_NOT_CONNECTED, "the interface device is gone"); \
  } while (0)

Channel* FindChannel(Sim& s, std::uint32_t id) {
  auto it = s.channels.find(id);
  return it == s.channels.end() ? nullptr : &it->second;
}

// Tells whether the vehicle hears this channel: protocol, baud rate and the 29-bit flag must
// agree, and a transport that needs an initialisation must have had it. Other connect flags make
// no difference. A CAN11 vehicle, for example, stays silent on a channel opened at 250000 baud or
// with CAN_29BIT_ID.
bool Answers(const Sim& s, const Channel& c) {
  const Transport* t = s.config.vehicle;
  return t && c.protocolId == t->protocolId && c.baud == t->baud && (c.flags & CAN_29BIT_ID) == t->connectFlags &&
         (!t->needsInit || c.initialised);
}

bool Matches(const Filter& f, const std::uint8_t* data, std::size_t size) {
  // A message shorter than the mask does not match, and an empty mask matches everything. Example:
  // mask FF FF FF F8 with pattern 00 00 07 E8 lets 00 00 07 E9 through, since E9 & F8 is E8.
  if (f.mask.size() > size) return false;
  for (std::size_t i = 0; i < f.mask.size(); ++i)
    if ((data[i] & f.mask[i]) != (f.pattern[i] & f.mask[i])) return false;
  return true;
}

// Puts one answer of an ECU on the channel's receive queue, as the filters
// let it through.
void Deliver(Sim& s, Channel& c, const Ecu& e, const Bytes& payload, bool physical, std::uint64_t due) {
  // Needs a configured vehicle: ToVehicle has made sure of that through Answers before it gets
  // here. The time stamp is the due time, not the time of queueing, so a reader sees when the
  // answer arrived on the device's clock.
  Pending p{due, {}};
  PASSTHRU_MSG& m = p.msg;
  std::memset(&m, 0, sizeof m);
  m.Timestamp = static_cast<std::uint32_t>(due);
  Bytes id;
  if (IsCan(s.config.vehicle)) {
    // Example: ECU E8 answers with the id 00 00 07 E8 on CAN11, and ECU 10 with 18 DA F1 10 on
    // CAN29.
    id = s.config.vehicle->connectFlags ? Bytes{0x18, 0xDA, 0xF1, e.address} : Bytes{0x00, 0x00, 0x07, e.address};
  } else {
    std::uint8_t h0 = s.config.vehicle->header0;
    // On ISO14230 the first header byte carries the payload length in its low six bits: six bytes
    // give 0x86, and 63 or more give 0xBF. The other serial transports use the fixed byte from
    // their table row.
    if (s.config.vehicle->protocolId == ISO14230)
      h0 = static_cast<std::uint8_t>(0x80 | std::min<std::size_t>(payload.size(), 0x3F));
    id = {h0, static_cast<std::uint8_t>(physical ? 0xF1 : 0x6B), e.address};
  }
  // Filters are matched against the id or header followed by the whole answer, before any cutting
  // to a single frame, so a mask may reach into the payload.
  Bytes data = id;
  data.insert(data.end(), payload.begin(), payload.end());
  bool flowControlled = false, passed = false;
  // All filters are looked at, because a flow-control match must win over a pass match whichever
  // was set first.
  for (const auto& [fid, f] : c.filters) {
    if (!Matches(f, data.data(), data.size())) continue;
    (f.type == FLOW_CONTROL_FILTER ? flowControlled : passed) = true;
  }
  if (IsCan(s.config.vehicle) && !flowControlled) {
    if (!passed) return;
    // Only a raw frame gets through: the CAN id, the length byte and the
    // first bytes of the answer.
    std::size_t n = std::min(payload.size(), kRawFramePayload);
    // Example: a 20-byte answer leaves n at 7, so the message is the four id bytes, the length
    // byte 07 and seven bytes of the answer, 12 bytes in all.
    data = id;
    data.push_back(static_cast<std::uint8_t>(n));
    data.insert(data.end(), payload.begin(), payload.begin() + static_cast<long>(n));
    m.ProtocolID = CAN;
    m.RxStatus = s.config.vehicle->connectFlags;
  } else if (!passed && !flowControlled) {
    return;
  } else {
    m.ProtocolID = c.protocolId;
    m.RxStatus = IsCan(s.config.vehicle) ? s.config.vehicle->connectFlags : 0;
  }
  // The message record holds kMaxData bytes, so a longer answer is cut here before the copy.
  data.resize(std::min(data.size(), kMaxData));
  std::memcpy(m.Data, data.data(), data.size());
  m.DataSize = m.ExtraDataIndex = static_cast<std::uint32_t>(data.size());
  c.rx.push_back(p);
}

// A request written on a channel reaches the vehicle's ECUs.
void ToVehicle(Sim& s, Channel& c, const PASSTHRU_MSG& m) {
  // A vehicle that does not hear the channel gives no error. The write still succeeds, and the
  // reader merely gets no answer, as with a real car.
  if (!Answers(s, c) || m.DataSize > kMaxData) return;
  const std::size_t headerSize = IsCan(s.config.vehicle) ? 4 : 3;
  // Nothing after the id or header means there is no request to answer.
  if (m.DataSize <= headerSize) return;
  Bytes payload(m.Data + headerSize, m.Data + m.DataSize);
  // A request names one ECU (physical) or all of them (functional).
  std::optional<std::uint8_t> target;
  // With 11-bit ids the answer id is the request id plus 8, so 07 E0 asks ECU E8, while 07 DF lies
  // outside E0 to E7 and goes to all ECUs. On 29-bit ids the target is the third byte. On a serial
  // header it is the second byte, but only if an ECU has that address; any other value counts as
  // functional.
  if (IsCan(s.config.vehicle)) {
    if (s.config.vehicle->connectFlags) {
      if (m.Data[0] == 0x18 && m.Data[1] == 0xDA && m.Data[3] == 0xF1) target = m.Data[2];
    } else if (m.Data[2] == 0x07 && m.Data[3] >= 0xE0 && m.Data[3] <= 0xE7) {
      target = static_cast<std::uint8_t>(m.Data[3] + 8);
    }
  } else {
    for (const auto& e : s.config.ecus)
      if (e.address == m.Data[1]) target = e.address;
  }
  std::uint64_t now = NowMicros(s);
  for (const auto& e : s.config.ecus) {
    // A physical request for an address no ECU has is answered by nobody.
    if (target && *target != e.address) continue;
    // The answers are queued at once with due times ahead of now. With latency 10, gap 5 and three
    // answers they fall due 10, 15 and 20 ms after the write.
    std::uint64_t due = now + e.latencyMs * 1000ULL;
    for (const auto& a : AnswersOf(e, payload, due)) {
      Deliver(s, c, e, a, target.has_value(), due);
      due += e.gapMs * 1000ULL;
    }
  }
  s.arrived.notify_all();
}

// Gives an empty result for null and reads no further than the record, even when DataSize claims
// more.
Bytes BytesOf(const PASSTHRU_MSG* m) {
  if (!m) return {};
  return Bytes(m->Data, m->Data + std::min<std::size_t>(m->DataSize, kMaxData));
}

const char* FilterName(std::uint32_t type) {
  return type == PASS_FILTER           ? "PASS"
         : type == BLOCK_FILTER        ? "BLOCK"
         : type == FLOW_CONTROL_FILTER ? "FLOW_CONTROL"
                                       : "?";
}

}  // namespace

// ---- the standard driver functions ----

SIM_EXPORT std::int32_t PassThruOpen(const void* name, std::uint32_t* deviceId) {
  Sim& s = S();
  std::lock_guard g(s.lock);
  EnsureConfigured(s);
  if (!deviceId) return Fail(s, ERR_NULL_PARAMETER, "no device id pointer");
  if (s.open) return Fail(s, ERR_DEVICE_IN_USE, "the device is open already");
  // A configured open fault is checked before the name, so it shows for known and unknown names
  // alike.
  if (s.config.failOpen) return Fail(s, ERR_DEVICE_NOT_CONNECTED, "the simulated device does not answer");
  // A null name is looked up as an empty one, so the caller has to name one of the configured
  // devices.
  std::string n = name ? static_cast<const char*>(name) : "";
  bool known = false;
  for (const auto& d : s.config.devices) known = known || d.name == n;
  if (!known) return Fail(s, ERR_DEVICE_NOT_CONNECTED, "no device named '" + n + "'");
  s.open = true;
  s.lost = false;
  *deviceId = kDeviceId;
  s.capture.push_back("open " + n);
  return STATUS_NOERROR;
}

// Works on a lost device as well, so a caller can clean up and open again. Channels go with their
// filters and queued messages, but the capture stays for a test to read afterwards.
SIM_EXPORT std::int32_t PassThruClose(std::uint32_t deviceId) {
  Sim& s = S();
  std::lock_guard g(s.lock);
  if (!s.open || deviceId != kDeviceId) return Fail(s, ERR_INVALID_DEVICE_ID, "the device is not open");
  s.open = false;
  s.channels.clear();
  s.capture.push_back("close");
  return STATUS_NOERROR;
}

// Baud rate and flags are taken without a check against the vehicle. A mismatch shows only later,
// when Answers keeps the vehicle silent. The capture line for a CAN11 connection reads "connect 6
// 0x0 500000".
SIM_EXPORT std::int32_t PassThruConnect(std::uint32_t deviceId, std::uint32_t protocolId, std::uint32_t flags,
                                        std::uint32_t baud, std::uint32_t* channelId) {
  Sim& s = S();
  std::lock_guard g(s.lock);
  if (!s.open || deviceId != kDeviceId) return Fail(s, ERR_INVALID_DEVICE_ID, "the device is not open");
  CHECK_DEVICE(s);
  if (!channelId) return Fail(s, ERR_NULL_PARAMETER, "no channel id pointer");
  if (protocolId < J1850VPW || protocolId > ISO15765) return Fail(s, ERR_INVALID_PROTOCOL_ID, "unknown protocol");
  Channel c;
  c.protocolId = protocolId;
  c.flags = flags;
  c.baud = baud;
  *channelId = s.nextChannel++;
  s.channels[*channelId] = std::move(c);
  s.capture.push_back("connect " + std::to_string(protocolId) + " " + HexOf(flags) + " " + std::to_string(baud));
  return STATUS_NOERROR;
}

// There is no test for an open device here or in the other channel functions: PassThruClose
// empties the channel map, so a closed device ends in "no such channel".
SIM_EXPORT std::int32_t PassThruDisconnect(std::uint32_t channelId) {
  Sim& s = S();
  std::lock_guard g(s.lock);
  CHECK_DEVICE(s);
  if (!s.channels.erase(channelId)) return Fail(s, ERR_INVALID_CHANNEL_ID, "no such channel");
  s.capture.push_back("disconnect");
  return STATUS_NOERROR;
}

// Hands out messages that are due and sleeps until the wanted number is there or the time is up.
// On return *numMsgs holds the number delivered, also with ERR_TIMEOUT: asking for 5 with a
// time-out and getting 2 gives ERR_TIMEOUT with a count of 2. Without a time-out the same read
// returns STATUS_NOERROR, and ERR_BUFFER_EMPTY if nothing was due.
SIM_EXPORT std::int32_t PassThruReadMsgs(std::uint32_t channelId, PASSTHRU_MSG* msgs, std::uint32_t* numMsgs,
                                         std::uint32_t timeoutMs) {
  Sim& s = S();
  std::unique_lock g(s.lock);
  CHECK_DEVICE(s);
  if (!msgs || !numMsgs) return Fail(s, ERR_NULL_PARAMETER, "no message buffer");
  // The parameter is both the room on entry and the count on return, so the wanted number is saved
  // before it is zeroed.
  const std::uint32_t wanted = *numMsgs;
  *numMsgs = 0;
  if (s.instantReads) timeoutMs = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // Looked up anew on each round, because the wait releases the lock and another thread may
    // disconnect the channel meanwhile. A pointer kept across the wait could dangle.
    Channel* c = FindChannel(s, channelId);
    if (!c) return Fail(s, ERR_INVALID_CHANNEL_ID, "no such channel");
    std::uint64_t now = NowMicros(s);
    std::uint64_t nextDue = UINT64_MAX;
    for (auto it = c->rx.begin(); it != c->rx.end() && *numMsgs < wanted;) {
      if (it->dueMicros <= now) {
        msgs[(*numMsgs)++] = it->msg;
        it = c->rx.erase(it);
      } else {
        // Messages not yet due stay queued, and the earliest of them sets the next wake-up.
        nextDue = std::min(nextDue, it->dueMicros);
        ++it;
      }
    }
    // Also ends a read for 0 messages at once.
    if (*numMsgs == wanted) return STATUS_NOERROR;
    // Sleep until the deadline or the next due message, whichever is first. With 100 ms left and
    // an answer due in 10 ms the reader wakes after 10 ms.
    auto wake = deadline;
    if (nextDue != UINT64_MAX)
      wake = std::min(wake, std::chrono::steady_clock::now() + std::chrono::microseconds(nextDue - now));
    // Tested after the queue was scanned, so a read with time-out 0 still collects what is already
    // due.
    if (std::chrono::steady_clock::now() >= deadline) break;
    s.arrived.wait_until(g, wake);
  }
  if (*numMsgs > 0) return timeoutMs ? ERR_TIMEOUT : STATUS_NOERROR;
  return timeoutMs ? ERR_TIMEOUT : ERR_BUFFER_EMPTY;
}

// The request reaches the vehicle within the call, so there is no transmit queue and nothing to
// wait for. The messages are handled in order, and an error at one of them leaves the earlier ones
// sent.
SIM_EXPORT std::int32_t PassThruWriteMsgs(std::uint32_t channelId, const PASSTHRU_MSG* msgs, std::uint32_t* numMsgs,
                                          std::uint32_t /*timeoutMs*/) {
  Sim& s = S();
  std::lock_guard g(s.lock);
  CHECK_DEVICE(s);
  if (!msgs || !numMsgs) return Fail(s, ERR_NULL_PARAMETER, "no message buffer");
  Channel* c = FindChannel(s, channelId);
  if (!c) return Fail(s, ERR_INVALID_CHANNEL_ID, "no such channel");
  for (std::uint32_t i = 0; i < *numMsgs; ++i) {
    const PASSTHRU_MSG& m = msgs[i];
    if (m.DataSize > kMaxData) return Fail(s, ERR_INVALID_MSG, "message longer than its record");
    // Recorded before the configured fault is looked at, so the capture also shows a write that
    // then fails.
    s.capture.push_back("write " + std::to_string(m.ProtocolID) + " " + HexOf(m.TxFlags) + " : " + Hex(BytesOf(&m)));
    if (s.config.failWrite) return Fail(s, ERR_FAILED, "the simulated write failed");
    ToVehicle(s, *c, m);
    // Armed messages follow the first message of the write and are due at once, ahead of vehicle
    // answers that have a latency. They are used up here, so each is delivered one time.
    for (const auto& a : s.armed) c->rx.push_back(Pending{NowMicros(s), a});
    s.armed.clear();
  }
  return STATUS_NOERROR;
}

SIM_EXPORT std::int32_t PassThruStartPeriodicMsg(std::uint32_t channelId, const PASSTHRU_MSG* msg, std::uint32_t* msgId,
                                                 std::uint32_t intervalMs) {
  Sim& s = S();
  std::lock_guard g(s.lock);
  CHECK_DEVICE(s);
  Channel* c = FindChannel(s, channelId);
  if (!c) return Fail(s, ERR_INVALID_CHANNEL_ID, "no such channel");
  if (!msg || !msgId) return Fail(s, ERR_NULL_PARAMETER, "no message");
  // The lower bound also keeps the division by the interval in SimJ2534_PeriodicSent away from
  // zero.
  if (intervalMs < 5 || intervalMs > 65535) return Fail(s, ERR_INVALID_TIME_INTERVAL, "interval out of range");
  *msgId = s.nextPeriodic++;
  // Only the start time and the interval are kept. The message itself goes into the capture.
  c->periodic[*msgId] = Periodic{NowMicros(s), intervalMs};
  s.capture.push_back("periodic " + std::to_string(msg->ProtocolID) + " " + HexOf(msg->TxFlags) + " " +
                      std::to_string(intervalMs) + " : " + Hex(BytesOf(msg)));
  return STATUS_NOERROR;
}

SIM_EXPORT std::int32_t PassThruStopPeriodicMsg(std::uint32_t channelId, std::uint32_t msgId) {
  Sim& s = S();
  std::lock_guard g(s.lock);
  CHECK_DEVICE(s);
  Channel* c = FindChannel(s, channelId);
  if (!c) return Fail(s, ERR_INVALID_CHANNEL_ID, "no such channel");
  if (!c->periodic.erase(msgId)) return Fail(s, ERR_INVALID_MSG_ID, "no such periodic message");
  s.capture.push_back("stopperiodic " + std::to_string(msgId));
  return STATUS_NOERROR;
}

SIM_EXPORT std::int32_t PassThruStartMsgFilter(std::uint32_t channelId, std::uint32_t type, const PASSTHRU_MSG* mask,
                                               const PASSTHRU_MSG* pattern, const PASSTHRU_MSG* flowControl,
                                               std::uint32_t* filterId) {
  Sim& s = S();
  std::lock_guard g(s.lock);
  CHECK_DEVICE(s);
  Channel* c = FindChannel(s, channelId);
  if (!c) return Fail(s, ERR_INVALID_CHANNEL_ID, "no such channel");
  if (!mask || !pattern || !filterId) return Fail(s, ERR_NULL_PARAMETER, "no filter message");
  if (type == FLOW_CONTROL_FILTER && !flowControl) return Fail(s, ERR_NULL_PARAMETER, "no flow-control message");
  // Equal lengths let Matches index the pattern by the mask's positions.
  if (mask->DataSize != pattern->DataSize || mask->DataSize > 12)
    return Fail(s, ERR_INVALID_MSG, "mask and pattern differ");
  if (c->filters.size() >= kFiltersPerChannel) return Fail(s, ERR_EXCEEDED_LIMIT, "all filters in use");
  Filter f{type, pattern->ProtocolID, BytesOf(mask), BytesOf(pattern),
           type == FLOW_CONTROL_FILTER ? BytesOf(flowControl) : Bytes{}};
  *filterId = s.nextFilter++;
  // Built before f is moved into the map, since the move would leave its byte lists unusable for
  // the text.
  std::string line = std::string("filter ") + FilterName(type) + " " + std::to_string(pattern->ProtocolID) + " " +
                     HexOf(pattern->TxFlags) + " mask " + Hex(f.mask) + " pattern " + Hex(f.pattern);
  if (type == FLOW_CONTROL_FILTER) line += " flow " + Hex(f.flowControl);
  c->filters[*filterId] = std::move(f);
  s.capture.push_back(line);
  return STATUS_NOERROR;
}

SIM_EXPORT std::int32_t PassThruStopMsgFilter(std::uint32_t channelId, std::uint32_t filterId) {
  Sim& s = S();
  std::lock_guard g(s.lock);
  CHECK_DEVICE(s);
  Channel* c = FindChannel(s, channelId);
  if (!c) return Fail(s, ERR_INVALID_CHANNEL_ID, "no such channel");
  if (!c->filters.erase(filterId)) return Fail(s, ERR_INVALID_FILTER_ID, "no such filter");
  s.capture.push_back("stopfilter");
  return STATUS_NOERROR;
}

SIM_EXPORT std::int32_t PassThruSetProgrammingVoltage(std::uint32_t, std::uint32_t, std::uint32_t) {
  Sim& s = S();
  std::lock_guard g(s.lock);
  return Fail(s, ERR_NOT_SUPPORTED, "the simulated device has no programming voltage");
}

// Each of the three buffers must have room for kTextSize bytes.
SIM_EXPORT std::int32_t PassThruReadVersion(std::uint32_t deviceId, char* firmware, char* driver, char* api) {
  Sim& s = S();
  std::lock_guard g(s.lock);
  if (!s.open || deviceId != kDeviceId) return Fail(s, ERR_INVALID_DEVICE_ID, "the device is not open");
  CHECK_DEVICE(s);
  if (s.config.failVersion) return Fail(s, ERR_FAILED, "the simulated device gives no version");
  if (!firmware || !driver || !api) return Fail(s, ERR_NULL_PARAMETER, "no version text");
  std::snprintf(firmware, kTextSize, "%s", "SIM 1.0");
  std::snprintf(driver, kTextSize, "%s", "SIM 1.0");
  std::snprintf(api, kTextSize, "%s", "04.04");
  return STATUS_NOERROR;
}

SIM_EXPORT std::int32_t PassThruGetLastError(char* description) {
  Sim& s = S();
  std::lock_guard g(s.lock);
  // Returns without Fail, so the text of the earlier error is kept for a later, correct call.
  // Successful calls do not clear that text either.
  if (!description) return ERR_NULL_PARAMETER;
  std::snprintf(description, kTextSize, "%s", s.lastError.c_str());
  return STATUS_NOERROR;
}

#ifndef SIM_WITHOUT_IOCTL
// The id means the device for READ_TIMESTAMP and a channel for the other ioctls, which is why that
// one is handled before the channel lookup. A build with SIM_WITHOUT_IOCTL lacks this export.
SIM_EXPORT std::int32_t PassThruIoctl(std::uint32_t id, std::uint32_t ioctlId, void* input, void* output) {
  Sim& s = S();
  std::lock_guard g(s.lock);
  if (!s.open) return Fail(s, ERR_INVALID_DEVICE_ID, "the device is not open");
  CHECK_DEVICE(s);
  if (ioctlId == READ_TIMESTAMP) {
    if (id != kDeviceId) return Fail(s, ERR_INVALID_DEVICE_ID, "the time stamp is read on the device");
    if (!output) return Fail(s, ERR_NULL_PARAMETER, "no output");
    *static_cast<std::uint32_t*>(output) = static_cast<std::uint32_t>(NowMicros(s));
    return STATUS_NOERROR;
  }
  Channel* c = FindChannel(s, id);
  if (!c) return Fail(s, ERR_INVALID_CHANNEL_ID, "no such channel");
  switch (ioctlId) {
    case SET_CONFIG: {
      auto* list = static_cast<const SCONFIG_LIST*>(input);
      // An empty list may come without a parameter pointer.
      if (!list || (list->NumOfParams && !list->ConfigPtr)) return Fail(s, ERR_NULL_PARAMETER, "no configuration");
      // Parameters are written to the capture and not applied, so they do not change how the
      // vehicle answers.
      std::string line = "ioctl SET_CONFIG";
      for (std::uint32_t i = 0; i < list->NumOfParams; ++i)
        line += " " + HexOf(list->ConfigPtr[i].Parameter) + "=" + HexOf(list->ConfigPtr[i].Value);
      s.capture.push_back(line);
      return STATUS_NOERROR;
    }
    case FIVE_BAUD_INIT: {
      auto* in = static_cast<const SBYTE_ARRAY*>(input);
      auto* out = static_cast<SBYTE_ARRAY*>(output);
      if (!in || !in->BytePtr || !out || !out->BytePtr) return Fail(s, ERR_NULL_PARAMETER, "no init bytes");
      s.capture.push_back("ioctl FIVE_BAUD_INIT " + Hex(in->BytePtr, in->NumOfBytes));
      // Set before asking Answers, which would otherwise refuse a transport that needs an
      // initialisation. It is taken back if the vehicle stays silent.
      c->initialised = true;
      if (s.config.failFiveBaud || !Answers(s, *c)) {
        c->initialised = false;
        return Fail(s, ERR_TIMEOUT, "no key bytes after the five-baud address");
      }
      // NumOfBytes is the room on entry and the number written on return. With room for fewer than
      // two bytes the output is left alone and the call still succeeds.
      if (out->NumOfBytes >= 2) {
        out->BytePtr[0] = out->BytePtr[1] = 0x08;
        out->NumOfBytes = 2;
      }
      return STATUS_NOERROR;
    }
    case FAST_INIT: {
      auto* in = static_cast<const PASSTHRU_MSG*>(input);
      auto* out = static_cast<PASSTHRU_MSG*>(output);
      if (!in) return Fail(s, ERR_NULL_PARAMETER, "no start message");
      s.capture.push_back("ioctl FAST_INIT " + Hex(BytesOf(in)));
      c->initialised = true;
      // Only an ISO14230 vehicle takes the fast initialisation. The vehicle pointer can be read
      // here because Answers is false without a vehicle and ends the test first.
      if (s.config.failFastInit || !Answers(s, *c) || s.config.vehicle->protocolId != ISO14230) {
        c->initialised = false;
        return Fail(s, ERR_TIMEOUT, "no answer to the fast initialisation");
      }
      // The output is optional: with null the channel is initialised all the same.
      if (out) {
        const std::uint8_t answer[] = {0x83, 0xF1, 0x10, 0xC1, 0xEF, 0x8F};
        std::memset(out, 0, sizeof *out);
        out->ProtocolID = ISO14230;
        std::memcpy(out->Data, answer, sizeof answer);
        out->DataSize = out->ExtraDataIndex = sizeof answer;
      }
      return STATUS_NOERROR;
    }
    // Nothing to discard, as PassThruWriteMsgs passes each message on before it returns.
    case CLEAR_TX_BUFFER:
      s.capture.push_back("ioctl CLEAR_TX_BUFFER");
      return STATUS_NOERROR;
    case CLEAR_RX_BUFFER: {
      // Only what has arrived: answers still on their way come later.
      std::uint64_t now = NowMicros(s);
      std::erase_if(c->rx, [now](const Pending& p) { return p.dueMicros <= now; });
      s.capture.push_back("ioctl CLEAR_RX_BUFFER");
      return STATUS_NOERROR;
    }
    case ADD_TO_FUNCT_MSG_LOOKUP_TABLE: {
      auto* in = static_cast<const SBYTE_ARRAY*>(input);
      if (!in || !in->BytePtr) return Fail(s, ERR_NULL_PARAMETER, "no addresses");
      s.capture.push_back("ioctl ADD_TO_FUNCT_MSG_LOOKUP_TABLE " + Hex(in->BytePtr, in->NumOfBytes));
      return STATUS_NOERROR;
    }
    default:
      return Fail(s, ERR_INVALID_IOCTL_ID, "ioctl " + HexOf(ioctlId) + " is not simulated");
  }
}
#endif

// ---- the interface maker's extensions ----

SIM_EXPORT std::int32_t PassThruGetNextLinqor(char** name, std::uint32_t* number, char** address) {
  Sim& s = S();
  std::lock_guard g(s.lock);
  EnsureConfigured(s);
  // Three null pointers restart the enumeration. A caller does this first and then asks for one
  // device per call.
  if (!name && !number && !address) {
    s.enumeration = 0;
    return STATUS_NOERROR;
  }
  if (!name || !number || !address) return Fail(s, ERR_NULL_PARAMETER, "enumeration needs three outputs");
  // The end of the list is a success with a null name, not an error. The position stays at the end
  // until a restart.
  if (s.enumeration >= s.config.devices.size()) {
    *name = nullptr;
    *address = nullptr;
    *number = 0;
    return STATUS_NOERROR;
  }
  // The caller gets pointers into the configuration and must not free them. They hold until the
  // configuration is replaced or reset; plugging in another vehicle leaves the device list alone.
  Device& d = s.config.devices[s.enumeration++];
  *name = d.name.data();
  *address = d.address.data();
  *number = d.number;
  return STATUS_NOERROR;
}

// The maker's other extensions: the library binds them and calls none.
#define SIM_EXTENSION(fn)                                       \
  SIM_EXPORT std::int32_t fn() {                                \
    Sim& s = S();                                               \
    std::lock_guard g(s.lock);                                  \
    return Fail(s, ERR_NOT_SUPPORTED, #fn " is not simulated"); \
  }
#ifndef SIM_WITHOUT_EXTENSION
// A build with SIM_WITHOUT_EXTENSION lacks just this export, while the other extensions remain.
SIM_EXTENSION(PassThruReadLinqorConfig)
#endif
SIM_EXTENSION(PassThruWriteLinqorConfig)
SIM_EXTENSION(PassThruGetLinqorStatus)
SIM_EXTENSION(PassThruSetLinqorLeds)
SIM_EXTENSION(PassThruResetLinqor)
SIM_EXTENSION(PassThruGetLinqorSerial)

// ---- control ----

SIM_EXPORT int SimJ2534_Configure(const char* text) {
  Sim& s = S();
  std::lock_guard g(s.lock);
  // Set first of all, so that no later call loads the environment's file over this configuration.
  s.configured = true;
  ResetState(s);
  // A null text counts as an empty one, which gives no device and no vehicle.
  int bad = Parse(text ? text : "", s.config);
  // Without this reset the lines before the bad one would stay in force as half a configuration.
  if (bad) ResetState(s);
  return bad;
}

// Channels keep their initialised state and their queue, so answers of the former vehicle that are
// still on their way arrive as usual.
SIM_EXPORT int SimJ2534_PlugVehicle(const char* text) {
  Sim& s = S();
  std::lock_guard g(s.lock);
  EnsureConfigured(s);
  VehicleConfig plugged;
  // Parsed into a separate configuration, so that a text with a bad line leaves the present
  // vehicle in place.
  if (int bad = Parse(text ? text : "", plugged)) return bad;
  s.config.vehicle = plugged.vehicle;
  s.config.ecus = std::move(plugged.ecus);
  return 0;
}

// A caller can ask for the length with a null buffer and then pass one of that length plus 1 for
// the terminator.
SIM_EXPORT std::size_t SimJ2534_Capture(char* buffer, std::size_t size) {
  Sim& s = S();
  std::lock_guard g(s.lock);
  std::string all;
  for (const auto& l : s.capture) all += l + "\n";
  if (buffer && size) {
    // With size 10 and a capture of 25 characters, 9 are copied and the tenth byte ends the text,
    // while 25 is returned.
    std::size_t n = std::min(all.size(), size - 1);
    std::memcpy(buffer, all.data(), n);
    buffer[n] = '\0';
  }
  return all.size();
}

SIM_EXPORT void SimJ2534_ClearCapture() {
  Sim& s = S();
  std::lock_guard g(s.lock);
  s.capture.clear();
}

SIM_EXPORT void SimJ2534_SetDeviceLost(int lost) {
  Sim& s = S();
  std::lock_guard g(s.lock);
  s.lost = lost != 0;
  // A lostAfter left at 0 would lose the device again on the next counted call.
  if (!s.lost) s.config.lostAfter = -1;
  s.arrived.notify_all();
}

SIM_EXPORT void SimJ2534_SetClock(std::uint32_t micros) {
  Sim& s = S();
  std::lock_guard g(s.lock);
  // Cleared so that the next line reads the count without an earlier shift. Example: at 5000000
  // with micros 100 the new offset makes the clock read 4294967396, whose low 32 bits are 100.
  s.clockOffset = 0;
  auto now = static_cast<std::int64_t>(NowMicros(s));
  // Keep the clock's whole count above zero: only its low 32 bits are seen.
  s.clockOffset = static_cast<std::int64_t>(micros) - (now % 4294967296LL) + 4294967296LL;
}

SIM_EXPORT int SimJ2534_Inject(std::uint32_t protocolId, std::uint32_t rxStatus, const std::uint8_t* data,
                               std::uint32_t size, std::uint32_t extraDataIndex) {
  Sim& s = S();
  std::lock_guard g(s.lock);
  if (s.channels.empty()) return -1;
  Pending p{NowMicros(s), {}};
  std::memset(&p.msg, 0, sizeof p.msg);
  p.msg.ProtocolID = protocolId;
  p.msg.RxStatus = rxStatus;
  p.msg.Timestamp = static_cast<std::uint32_t>(p.dueMicros);
  p.msg.DataSize = size;  // as given: a hostile size is part of what a test may inject
  p.msg.ExtraDataIndex = extraDataIndex;
  // The copy is bounded by the record whatever size claims. With null data the message bytes stay
  // zero.
  if (data) std::memcpy(p.msg.Data, data, std::min<std::size_t>(size, kMaxData));
  // Channel ids only grow and the map is sorted by id, so the last entry is the channel opened
  // last.
  s.channels.rbegin()->second.rx.push_back(p);
  s.arrived.notify_all();
  return 0;
}

// Needs no open channel: the message waits in the simulator until PassThruWriteMsgs puts it on the
// channel that is written. Several armed messages keep their order.
SIM_EXPORT void SimJ2534_Arm(std::uint32_t protocolId, std::uint32_t rxStatus, const std::uint8_t* data,
                             std::uint32_t size, std::uint32_t extraDataIndex) {
  Sim& s = S();
  std::lock_guard g(s.lock);
  PASSTHRU_MSG m;
  std::memset(&m, 0, sizeof m);
  m.ProtocolID = protocolId;
  m.RxStatus = rxStatus;
  m.DataSize = size;
  m.ExtraDataIndex = extraDataIndex;
  if (data) std::memcpy(m.Data, data, std::min<std::size_t>(size, kMaxData));
  s.armed.push_back(m);
}

// Such a read works like one with time-out 0, so an empty queue gives ERR_BUFFER_EMPTY instead of
// ERR_TIMEOUT. Answers whose latency has not passed are still held back.
SIM_EXPORT void SimJ2534_SetInstantReads(int instant) {
  Sim& s = S();
  std::lock_guard g(s.lock);
  s.instantReads = instant != 0;
}

SIM_EXPORT std::uint32_t SimJ2534_PeriodicSent(std::uint32_t msgId) {
  Sim& s = S();
  std::lock_guard g(s.lock);
  // Periodic ids are counted across all channels, so an id is found on one channel at most.
  for (const auto& [id, c] : s.channels)
    if (auto it = c.periodic.find(msgId); it != c.periodic.end()) {
      std::uint64_t elapsedMs = (NowMicros(s) - it->second.startMicros) / 1000;
      // The plus 1 is the message sent at the start itself. With an interval of 2000 ms, 4500 ms
      // after the start gives 4500 / 2000 + 1 = 3.
      return static_cast<std::uint32_t>(elapsedMs / it->second.intervalMs + 1);
    }
  return 0;
}

// Given the Timestamp of a vehicle's signal answer, this returns the value that answer carried,
// because Deliver stamps the message with the same due time AnswersOf computed it for.
SIM_EXPORT double SimJ2534_SignalRaw(std::uint8_t pid, std::uint32_t micros) {
  Sim& s = S();
  std::lock_guard g(s.lock);
  for (const auto& e : s.config.ecus)
    for (const auto& sig : e.signals)
      if (sig.pid == pid) return SignalRaw(sig, micros);
  return -1;
}
