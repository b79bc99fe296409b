/*
 * Carries out the maker-specific exchanges with Ford and GM controllers: connect setup, periodic
 * packets, support checks, trouble codes and the VIN in blocks. A switch on the shared ecuType
 * picks the message form, Send writes it, and where an answer is awaited Listen passes the
 * received messages to a lambda that recognises the right one. Many answers carry the request's
 * mode plus 0x40, so 0x22 is answered by 0x62, and 0x7F marks a reply that names the request's
 * mode. Connect calls EnhancedConnectSetup before HaltDpids; SetUpDpids defines the packets and
 * their matchers before it starts the packets.
 */
#include "vehicle/Enhanced.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "vehicle/Acquisition.h"
#include "vehicle/ArvilState.h"
#include "vehicle/ErrorStore.h"
#include "vehicle/Exchange.h"

namespace arvil {

using namespace j2534;

namespace {

constexpr std::uint32_t kWriteTimeoutMs = 100;
// These are the packet numbers SetUpDpids hands out: Ford counts up from 1 to 15, GM counts down.
constexpr std::uint8_t kFordFirstDpid = 1, kFordDpids = 15;
constexpr std::uint8_t kGmFirstDpid = 0xFE, kGmDpids = 16;  // 0xFE down to 0xEF
constexpr std::uint8_t kDefinitionBase = 0x48;              // OR the parameter's size
constexpr std::uint32_t kClass2StartReadMsgs = 5;
constexpr std::uint32_t kClass2StartReadTimeoutMs = 500;
constexpr std::size_t kClass2BlockBytes = 6;

int Type() { return State().ecuType; }

bool IsFord(int type) { return type == FORD_CAN || type == FORD_SCP; }

// ISO 15765 with frame padding, J1850 without.
PASSTHRU_MSG Iso(std::initializer_list<std::uint8_t> data) { return Message(ISO15765, ISO15765_FRAME_PAD, data); }
// A J1850 message begins with three header bytes, so its mode byte is at index 3. An ISO 15765
// message begins with a four-byte CAN identifier, so there the mode is at index 4. The index tests
// in the lambdas below differ for this reason.
PASSTHRU_MSG Pwm(std::initializer_list<std::uint8_t> data) { return Message(J1850PWM, 0, data); }
PASSTHRU_MSG Vpw(std::initializer_list<std::uint8_t> data) { return Message(J1850VPW, 0, data); }

// Clear (when asked) and write; the J2534 failure or 0.
int Send(const PASSTHRU_MSG& m, bool clearFirst) {
  // Clearing removes messages received earlier, so that a following Listen cannot take an old one
  // for the answer to this request.
  if (clearFirst)
    if (auto rc = ClearRx()) return J2534Failure(rc);
  if (auto rc = WriteOne(m, kWriteTimeoutMs)) return J2534Failure(rc);
  return 0;
}

int BadEcuType() {
  SetErrorText("Bad ecutype %s (%d)", EcuTypeName(), Type());
  return kInternal;
}

int NoAnswer() {
  SetErrorText("ECU failed to respond");
  return kEcuTimeout;
}

std::uint8_t Hi(std::uint16_t v) { return static_cast<std::uint8_t>(v >> 8); }
std::uint8_t Lo(std::uint16_t v) { return static_cast<std::uint8_t>(v); }

// Asks the ECU to put one parameter into the periodic packet dpid and waits for its confirmation.
// Returns 0 when confirmed, the timeout code on silence, or the failure of the write or the
// listening.
int Define(std::uint8_t dpid, const ParamNode& p) {
  // A size of 2 gives 0x48 | 2 = 0x4A. The OR leaves the base bits intact for sizes below 8.
  const auto def = static_cast<std::uint8_t>(kDefinitionBase | (p.Size & 0xFF));
  const std::uint8_t idH = Hi(p.Address), idL = Lo(p.Address);
  bool done = false;
  int rc = 0;
  switch (Type()) {
    case FORD_SCP:
      if ((rc = Send(Pwm({0x64, 0x10, 0xF1, 0x2C, dpid, def, idH, idL}), true))) return rc;
      rc = Listen(100, 100, Window::Fixed, done, [&](const Answer& a) {
        // This controller confirms in two ways: with 0x6C and the packet number, or with the 0x7F
        // form whose last status byte is 0. A 0x7F with another status is ignored and ends as no
        // answer.
        bool ok = (a.At(3) == 0x6C && a.At(4) == dpid) || (a.At(3) == 0x7F && a.At(5) == dpid && a.At(8) == 0);
        return ok ? Take::Done : Take::Ignored;
      });
      break;
    case FORD_CAN:
      if ((rc = Send(Iso({0x00, 0x00, 0x07, 0xDF, 0xA1, dpid, def, idH, idL}), true))) return rc;
      rc = Listen(50, 50, Window::Fixed, done,
                  [&](const Answer& a) { return a.At(4) == 0xE1 && a.At(5) == dpid ? Take::Done : Take::Ignored; });
      break;
    case GM_GMLAN:
      // This form carries no definition byte; the ECU gets just the packet number and the
      // parameter's identifier.
      if ((rc = Send(Iso({0x00, 0x00, 0x07, 0xDF, 0x2C, dpid, idH, idL}), false))) return rc;
      rc = Listen(50, 50, Window::Fixed, done,
                  [&](const Answer& a) { return a.At(4) == 0x6C && a.At(5) == dpid ? Take::Done : Take::Ignored; });
      break;
    case GM_CLASS2:
      if ((rc = Send(Vpw({0x6C, 0x10, 0xF1, 0x2C, dpid, def, idH, idL, 0xFF, 0xFF}), false))) return rc;
      rc = Listen(500, 500, Window::Fixed, done,
                  [&](const Answer& a) { return a.At(3) == 0x6C && a.At(4) == dpid ? Take::Done : Take::Ignored; });
      break;
    default:
      return BadEcuType();
  }
  if (rc) return rc;
  // A driver failure has returned above, so reaching this with done unset means that no matching
  // answer came.
  return done ? 0 : NoAnswer();
}

// The matcher of the ECU's periodic packets of one DPID for one parameter.
void AddDpidMatcher(std::uint8_t dpid, const ParamNode& p) {
  // The value bytes are delivered to the parameter's own channel; the items without a channel are
  // fixed bytes that identify the packet.
  ChanNode* channel = FindChannelOf(p);
  const auto size = static_cast<std::uint16_t>(p.Size);
  std::vector<MatchItem> items;
  switch (Type()) {
    case FORD_SCP:
    case GM_CLASS2:
      // In packet order: the fixed byte 0x6A, the packet number, then size bytes of the value.
      items = {{nullptr, 0, 0, 1, 0x6A}, {nullptr, 0, 1, 1, dpid}, {channel, 1, 2, size, 0}};
      break;
    case FORD_CAN:
      items = {{nullptr, 0, 1, 1, 0xE0}, {nullptr, 0, 2, 1, dpid}, {channel, 1, 3, size, 0}};
      break;
    case GM_GMLAN:
      // These packets start directly with their number, so there is one fixed byte instead of two.
      items = {{nullptr, 0, 0, 1, dpid}, {channel, 1, 1, size, 0}};
      break;
    default:
      return;
  }
  AddMatcher(0, items);
}

// Starts the periodic packets that SetUpDpids has defined. It reports nothing: a failed write ends
// the remaining starts.
void StartDpids(const std::vector<std::uint8_t>& dpids) {
  switch (Type()) {
    case FORD_CAN:
      // One message starts the packets together, so the list of numbers is not needed here.
      Send(Iso({0x00, 0x00, 0x07, 0xDF, 0xA0, 0x08}), false);
      PauseMs(100);
      break;
    case FORD_SCP:
      if (ClearRx() != 0) return;
      for (std::uint8_t d : dpids) {
        if (Send(Pwm({0x64, 0x10, 0xF1, 0x2A, 0x04, d}), false)) return;
        // The pause follows each packet, so starting all 15 takes at least 3.75 seconds.
        PauseMs(250);
      }
      break;
    case GM_GMLAN:
      for (std::uint8_t d : dpids) {
        if (Send(Iso({0x00, 0x00, 0x07, 0xDF, 0xAA, 0x04, d}), false)) return;
        PauseMs(250);
      }
      break;
    case GM_CLASS2: {
      // One start message holds up to four packet numbers, and each group has its own rate byte.
      // Four groups of four cover the 16 numbers GM may use.
      static constexpr std::uint8_t kRates[] = {0x14, 0x24, 0x34, 0x44};
      for (std::size_t g = 0; g * 4 < dpids.size() && g < std::size(kRates); ++g) {
        std::uint8_t d[4] = {};
        // Unused places stay 0. Six packets give one message with 0xFE, 0xFD, 0xFC, 0xFB and a
        // second with 0xFA, 0xF9, 0, 0.
        for (std::size_t i = 0; i < 4 && g * 4 + i < dpids.size(); ++i) d[i] = dpids[g * 4 + i];
        if (Send(Vpw({0x6C, 0x10, 0xF1, 0x2A, kRates[g], d[0], d[1], d[2], d[3]}), false)) return;
        // Takes up to five messages off the channel and discards them before the next group is
        // sent. Only a lost device is noted from the result.
        std::vector<PASSTHRU_MSG> dropped(kClass2StartReadMsgs);
        std::uint32_t n = kClass2StartReadMsgs;
        NoteDriverResult(pt::ReadMsgs(State().channelId, dropped.data(), &n, kClass2StartReadTimeoutMs));
      }
      break;
    }
    default:
      break;
  }
}

// Codes collected into the caller's array: non-zero codes only, and a full
// array reported when another arrives.
struct CodeSink {
  // May be null; the codes are then counted up to the capacity but not stored.
  std::uint16_t* codes;
  int capacity;
  std::uint8_t* count;
  int stored = 0;
  bool full = false;
  // Returns false only when a further non-zero code finds no room. An array that is exactly filled
  // is therefore not yet an error: with capacity 2, the third code sets full.
  bool Put(std::uint16_t code) {
    // A zero code is padding in the answer and uses no place.
    if (code == 0) return true;
    if (stored == capacity) {
      full = true;
      return false;
    }
    if (codes) codes[stored] = code;
    *count = static_cast<std::uint8_t>(++stored);
    return true;
  }
};

// The codes stored so far stay in the caller's array, and the count already matches them.
int ExpectedCodes(int n, const CodeSink& sink) {
  SetErrorText("Expected %d codes. Only read %d before timeout.", n, sink.stored);
  return kEcuTimeout;
}

int TooSmall(int n, const CodeSink& sink) {
  SetErrorText("Buffer too small: expected/maxsize = %d/%d", n, sink.capacity);
  return kBufferTooSmall;
}

// Only tests that the vehicle answers this request; the value itself is dropped. The text set here
// replaces the more general one of the failed read.
int MilStatus(int protocol) {
  std::uint32_t value = 0;
  if (int rc = ReadPidOf(protocol, 0x01, value)) {
    SetErrorText("No response reading mil status");
    return rc;
  }
  return 0;
}

// Reads the number of codes first, because the code messages have no end mark: the listening is
// finished when that many have been stored.
int CodesFordScp(CodeSink& sink) {
  if (int rc = MilStatus(J1850PWM_OBD)) return rc;
  std::uint32_t n = 0;
  if (int rc = J1850PwmReadMode22(n)) {
    SetErrorText("No response reading number of continuous DTCs");
    return rc;
  }
  if (n == 0) return 0;
  if (int rc = Send(Pwm({0x64, 0x10, 0xF1, 0x13}), true)) return rc;
  bool done = false;
  int rc = Listen(100, 100, Window::Restarting, done, [&](const Answer& a) {
    if (a.At(3) != 0x53) return Take::Ignored;
    // One message holds up to three codes, at bytes 4, 6 and 8. The test against End() stops at a
    // shorter message, so four codes need at least two messages.
    for (std::size_t i = 4; i <= 8 && i + 2 <= a.End(); i += 2)
      if (!sink.Put(static_cast<std::uint16_t>(a.Byte(i) << 8 | a.Byte(i + 1)))) return Take::Done;
    return sink.stored == static_cast<int>(n) ? Take::Done : Take::Used;
  });
  if (rc) return rc;
  // Tested before done, because a full array also ends the listening with Take::Done.
  if (sink.full) return TooSmall(static_cast<int>(n), sink);
  return done ? 0 : ExpectedCodes(static_cast<int>(n), sink);
}

// Asks for the number of codes, then for the codes. Both requests are broadcast, so more than one
// ECU may answer each.
int CodesFordCan(CodeSink& sink) {
  if (int rc = Send(Iso({0x00, 0x00, 0x07, 0xDF, 0x22, 0x02, 0x00}), true)) return rc;
  std::uint8_t n = 0;
  bool done = false;
  int rc = Listen(50, 50, Window::Restarting, done, [&](const Answer& a) {
    if (a.At(4) != 0x62 || a.At(5) != 0x02 || a.At(6) != 0x00 || a.At(7) < 0) return Take::Ignored;
    // Adds the counts of the answering ECUs: one reporting 2 and another 1 make 3 codes to wait
    // for. The test of At(7) above makes sure that the byte was received.
    n = static_cast<std::uint8_t>(n + a.m.Data[7]);
    return Take::Used;
  });
  if (rc) return rc;
  if (n == 0) return 0;
  if (int r = Send(Iso({0x00, 0x00, 0x07, 0xDF, 0x18, 0x00, 0xFF, 0x00}), true)) return r;
  rc = Listen(50, 50, Window::Restarting, done, [&](const Answer& a) {
    if (a.At(4) != 0x58) return Take::Ignored;
    // Each entry takes three bytes, of which the first two are the code. With the data ending at
    // 12, entries start at 6 and 9.
    for (std::size_t i = 6; i + 2 <= a.End(); i += 3)
      if (!sink.Put(static_cast<std::uint16_t>(a.Byte(i) << 8 | a.Byte(i + 1)))) return Take::Done;
    return sink.stored == n ? Take::Done : Take::Used;
  });
  if (rc) return rc;
  if (sink.full) return TooSmall(n, sink);
  return done ? 0 : ExpectedCodes(n, sink);
}

// Needs no count in advance: each message brings one code, and a message with three zero bytes
// closes the list.
int CodesGmlan(CodeSink& sink) {
  if (int rc = Send(Iso({0x00, 0x00, 0x07, 0xDF, 0xA9, 0x81, 0x12}), false)) return rc;
  bool done = false;
  int rc = Listen(500, 100, Window::Restarting, done, [&](const Answer& a) {
    if (a.At(4) != 0x81 || a.At(7) < 0) return Take::Ignored;
    // All three bytes must be zero to end the list. A zero code with a non-zero third byte is
    // passed on and skipped by Put.
    if (a.m.Data[5] == 0 && a.m.Data[6] == 0 && a.m.Data[7] == 0) return Take::Done;
    return sink.Put(static_cast<std::uint16_t>(a.m.Data[5] << 8 | a.m.Data[6])) ? Take::Used : Take::Done;
  });
  if (rc) return rc;
  if (sink.full) {
    SetErrorText("Buffer too small: maxsize = %d", sink.capacity);
    return kBufferTooSmall;
  }
  if (!done) {
    SetErrorText("Only read %d before timeout.", sink.stored);
    return kEcuTimeout;
  }
  return 0;
}

// Sends two forms of the same request, which differ in the last byte: 0xFF asks for the number of
// codes, 0x00 for the codes themselves.
int CodesClass2(CodeSink& sink) {
  if (int rc = MilStatus(J1850VPW_OBD)) return rc;
  if (int rc = Send(Vpw({0x6C, 0x10, 0xF1, 0x19, 0x12, 0xFF, 0xFF}), false)) return rc;
  // -1 means that no count was received, which differs from an ECU that reports 0 codes.
  int n = -1;
  bool done = false;
  int rc = Listen(500, 500, Window::Fixed, done, [&](const Answer& a) {
    if (a.At(3) != 0x59 || a.At(5) < 0) return Take::Ignored;
    n = a.m.Data[5];
    return Take::Done;
  });
  if (rc) return rc;
  if (n < 0) {
    SetErrorText("No response for number of codes");
    return kEcuTimeout;
  }
  if (n == 0) return 0;
  if (int r = Send(Vpw({0x6C, 0x10, 0xF1, 0x19, 0x12, 0xFF, 0x00}), true)) return r;
  rc = Listen(500, 500, Window::Restarting, done, [&](const Answer& a) {
    if (a.At(3) != 0x59 || a.At(5) < 0) return Take::Ignored;
    // A zero code ends the list here, so it has to be recognised before Put, which would merely
    // skip it.
    if (a.m.Data[4] == 0 && a.m.Data[5] == 0) return Take::Done;
    return sink.Put(static_cast<std::uint16_t>(a.m.Data[4] << 8 | a.m.Data[5])) ? Take::Used : Take::Done;
  });
  if (rc) return rc;
  if (sink.full) return TooSmall(n, sink);
  return done ? 0 : ExpectedCodes(n, sink);
}

}  // namespace

// Prepares the open vehicle channel for the maker's extra messages. Driver failures of a filter or
// periodic message do not fail the setup; only a lost device is noted.
int EnhancedConnectSetup() {
  const std::uint32_t channel = State().channelId;
  std::uint32_t id = 0;
  // A pass filter on a range of 11-bit CAN identifiers.
  auto pass = [&](std::uint8_t maskLow, std::uint8_t idHigh, std::uint8_t idLow) {
    // A message passes when its identifier, ANDed with the mask, equals the pattern. With mask
    // 0x7F0 and pattern 0x6A0, 0x6A5 passes and 0x6B0 does not.
    PASSTHRU_MSG mask = Message(CAN, 0, {0x00, 0x00, 0x07, maskLow});
    PASSTHRU_MSG pattern = Message(CAN, 0, {0x00, 0x00, idHigh, idLow});
    NoteDriverResult(pt::StartMsgFilter(channel, PASS_FILTER, &mask, &pattern, nullptr, &id));
  };
  // The interface device repeats this message by itself at the given interval in milliseconds, so
  // no thread of the library has to send it.
  auto tester = [&](std::initializer_list<std::uint8_t> data, std::uint32_t intervalMs) {
    PASSTHRU_MSG m = Iso(data);
    NoteDriverResult(pt::StartPeriodicMsg(channel, &m, &id, intervalMs));
  };
  switch (Type()) {
    case FORD_CAN:
      pass(0xF0, 0x06, 0xA0);  // 0x6A0 to 0x6AF
      tester({0x00, 0x00, 0x07, 0xDF, 0x3F}, 1000);
      return 0;
    case GM_GMLAN:
      pass(0xF8, 0x05, 0xE8);  // 0x5E8 to 0x5EF
      pass(0xF8, 0x06, 0xE8);  // 0x6E8 to 0x6EF
      tester({0x00, 0x00, 0x07, 0xE0, 0x3E}, 4000);
      return 0;
    case FORD_SCP:
    case GM_CLASS2:
    case OBD_GENERIC:
      return 0;
    default:
      return BadEcuType();
  }
}

// Stops periodic packets so that defining new ones starts from a quiet bus. Generic OBD has none
// and answers 0 at once.
int HaltDpids() {
  bool done = false;
  switch (Type()) {
    case FORD_CAN: {
      // The confirmation is exactly five bytes: four of identifier and the 0xE0. Its absence is no
      // error, as done is not examined.
      if (int rc = Send(Iso({0x00, 0x00, 0x07, 0xDF, 0xA0, 0x0A}), true)) return rc;
      return Listen(50, 50, Window::Fixed, done,
                    [](const Answer& a) { return a.At(4) == 0xE0 && a.m.DataSize == 5 ? Take::Done : Take::Ignored; });
    }
    case FORD_SCP: {
      if (int rc = Send(Pwm({0x64, 0x10, 0xF1, 0x25}), true)) return rc;
      int answer = -1;
      int rc = Listen(500, 100, Window::Fixed, done, [&](const Answer& a) {
        // An answer too short to contain the status byte at index 8 is ignored, so the direct read
        // below stays within the received data.
        if (a.At(3) != 0x7F || a.At(4) != 0x25 || a.At(8) < 0) return Take::Ignored;
        answer = a.m.Data[8];
        return Take::Done;
      });
      if (rc) return rc;
      if (answer < 0) return NoAnswer();
      // In this 0x7F answer a status of 0 means accepted, so only another value is a rejection.
      if (answer != 0) {
        SetErrorText("ECU rejected request to halt periodic data transfer");
        return kFailed;
      }
      // Three messages of five numbers cover 1 to 15, the full range that SetUpDpids may use for
      // Ford. If kFordDpids changes, this table must change with it.
      const std::initializer_list<std::uint8_t> undefine[] = {
          {0x64, 0x10, 0xF1, 0x2A, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05},
          {0x64, 0x10, 0xF1, 0x2A, 0x00, 0x06, 0x07, 0x08, 0x09, 0x0A},
          {0x64, 0x10, 0xF1, 0x2A, 0x00, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F}};
      for (const auto& d : undefine) {
        if (int r = Send(Pwm(d), false)) return r;
        PauseMs(50);
      }
      return 0;
    }
    case GM_GMLAN:
      // No answer is read for the GM forms; a fixed pause gives the ECUs time to fall silent.
      if (int rc = Send(Iso({0x00, 0x00, 0x07, 0xDF, 0xAA, 0x00}), false)) return rc;
      PauseMs(1000);
      return 0;
    case GM_CLASS2:
      if (int rc = Send(Vpw({0x6C, 0xFE, 0xF1, 0x20}), false)) return rc;
      PauseMs(250);
      return 0;
    case OBD_GENERIC:
      return 0;
    default:
      return BadEcuType();
  }
}

// Turns waiting enhanced parameter groups into periodic packets, one packet for each distinct
// address, until the groups or the packet numbers run out. Groups beyond the limit of 15 or 16
// packets are not popped.
void SetUpDpids() {
  const int type = Type();
  // Generic OBD has no such packets, and values outside the enumeration are turned away too.
  if (type < FORD_CAN || type >= OBD_GENERIC) return;
  std::uint8_t dpid = IsFord(type) ? kFordFirstDpid : kGmFirstDpid;
  const int numbers = IsFord(type) ? kFordDpids : kGmDpids;
  std::vector<std::uint8_t> defined;
  for (int i = 0; i < numbers; ++i) {
    const ParamNode* p = PopFirstEnhancedGroup();
    if (!p) break;
    Define(dpid, *p);
    // Other groups reading the same address share this packet: each gets its own matcher, and no
    // second packet number is spent.
    AddDpidMatcher(dpid, *p);
    while (const ParamNode* q = PopGroupWithAddress(p->Address)) AddDpidMatcher(dpid, *q);
    defined.push_back(dpid);
    dpid = static_cast<std::uint8_t>(IsFord(type) ? dpid + 1 : dpid - 1);
  }
  // Last on purpose: a packet that arrived before its matcher was registered would find no
  // channel.
  StartDpids(defined);
}

// Asks once for the parameter and collects the addresses of the ECUs that deliver it. A result of
// 0 with count 0 is possible and means that none was recorded.
int EnhancedSupportCheck(const ParamNode& p, std::uint32_t& count, std::uint8_t* responders) {
  count = 0;
  const std::uint8_t idH = Hi(p.Address), idL = Lo(p.Address);
  bool done = false;
  int result = 0;
  switch (Type()) {
    case FORD_CAN:
    case GM_GMLAN: {
      if (int rc = Send(Iso({0x00, 0x00, 0x07, 0xDF, 0x22, idH, idL}), true)) return rc;
      // Several ECUs may answer the broadcast, so matching messages are Take::Used and the
      // listening goes on. Rejections are ignored, because another ECU may still support the
      // parameter.
      return Listen(50, 50, Window::Restarting, done, [&](const Answer& a) {
        if (a.At(4) != 0x62 || a.At(5) != idH || a.At(6) != idL) return Take::Ignored;
        // The last identifier byte tells the ECU: an answer from 0x7E8 is recorded as 0xE8.
        // Answers beyond kMaxResponders are dropped, which protects the caller's array.
        if (count < static_cast<std::uint32_t>(kMaxResponders)) responders[count++] = a.m.Data[3];
        return Take::Used;
      });
    }
    case FORD_SCP: {
      if (int rc = Send(Pwm({0x64, 0x10, 0xF1, 0x22, idH, idL}), true)) return rc;
      int rc = Listen(100, 100, Window::Fixed, done, [&](const Answer& a) {
        // Only a rejection with status 0x12 counts as unsupported; other rejections are ignored.
        if (a.At(3) == 0x7F && a.At(4) == 0x22 && a.At(5) == idH && a.At(6) == idL && a.At(8) == 0x12) {
          result = kNotSupported;
          return Take::Done;
        }
        if (a.At(3) == 0x62 && a.At(4) == idH && a.At(5) == idL) {
          // Byte 2 of a J1850 header is the sender's address. The first answer ends the listening,
          // so count reaches 1 at most.
          responders[count++] = a.m.Data[2];
          return Take::Done;
        }
        return Take::Ignored;
      });
      if (rc) return rc;
      if (result) SetErrorText("ECU rejected the parameter as unsupported");
      return result;
    }
    case GM_CLASS2: {
      if (int rc = Send(Vpw({0x6C, 0x10, 0xF1, 0x22, idH, idL, 0x01}), true)) return rc;
      int rc = Listen(500, 500, Window::Fixed, done, [&](const Answer& a) {
        if (a.At(3) == 0x7F && a.At(4) == 0x22 && a.At(5) == idH && a.At(6) == idL) {
          result = kNotSupported;
          return Take::Done;
        }
        if (a.At(3) == 0x62 && a.At(4) == idH && a.At(5) == idL) {
          responders[count++] = a.m.Data[2];
          return Take::Done;
        }
        return Take::Ignored;
      });
      if (rc) return rc;
      // Here silence is an error of its own, kept apart from a clear rejection.
      if (result)
        SetErrorText("The ECU responded that this parameter is not supported");
      else if (!done)
        return NoAnswer();
      return result;
    }
    default:
      return BadEcuType();
  }
}

// Only sends the request and returns. The receive buffer is not cleared, so messages already
// waiting there are not lost.
int EnhancedRequest(const ParamNode& p) {
  const std::uint8_t idH = Hi(p.Address), idL = Lo(p.Address);
  switch (Type()) {
    case FORD_CAN:
    case GM_GMLAN:
      return Send(Iso({0x00, 0x00, 0x07, 0xDF, 0x22, idH, idL}), false);
    case FORD_SCP:
      return Send(Pwm({0x64, 0x10, 0xF1, 0x22, idH, idL}), false);
    case GM_CLASS2:
      return Send(Vpw({0x6C, 0x10, 0xF1, 0x22, idH, idL, 0x01}), false);
    default:
      return BadEcuType();
  }
}

int ReadCodesEnhanced(std::uint16_t* codes, std::uint8_t* count) {
  if (!count) {
    SetErrorText("Parameter numcodes was NULL");
    return kNullArgument;
  }
  // The capacity has to be taken from *count before it is zeroed below; from then on the same
  // variable holds the number of stored codes and stays current even when a read fails.
  CodeSink sink{codes, *count, count};
  if (codes) std::fill(codes, codes + sink.capacity, 0);
  *count = 0;
  switch (Type()) {
    case FORD_SCP:
      return CodesFordScp(sink);
    case FORD_CAN:
      return CodesFordCan(sink);
    case GM_GMLAN:
      return CodesGmlan(sink);
    case GM_CLASS2:
      return CodesClass2(sink);
    default:
      return BadEcuType();
  }
}

// On entry *capacity is the room in the buffer; on success it becomes the number of bytes
// received. Other results leave it unchanged.
int ReadBlockClass2(std::uint8_t block, std::uint8_t* buffer, std::uint32_t* capacity) {
  if (!buffer) {
    SetErrorText("Parameter result was NULL");
    return kNullArgument;
  }
  if (!capacity) {
    SetErrorText("Parameter length was NULL");
    return kNullArgument;
  }
  if (int rc = Send(Vpw({0x6C, 0x10, 0xF1, 0x3C, block}), false)) return rc;
  // -1 stands for no answer yet, so that silence can be told from a delivered block (0) and a
  // rejection.
  int result = -1;
  bool done = false;
  int rc = Listen(500, 500, Window::Fixed, done, [&](const Answer& a) {
    if (a.At(3) == 0x7F && a.At(4) == 0x3C && a.At(5) == block) {
      SetErrorText("ECU rejected mode 3C read data block request");
      result = kFailed;
      return Take::Done;
    }
    if (a.At(3) == 0x7C && a.At(4) == block) {
      // The payload: from byte 5 to the extra-data index, never a negative length.
      const std::uint32_t n = a.End() > 5 ? static_cast<std::uint32_t>(a.End() - 5) : 0;
      // An oversized answer still fills the buffer with its first bytes before the error is
      // reported.
      const std::uint32_t copied = std::min(n, *capacity);
      std::memcpy(buffer, a.m.Data + 5, copied);
      if (n > *capacity) {
        SetErrorText("ECU response (%d bytes) was larger than buffer (%d bytes)", static_cast<int>(n),
                     static_cast<int>(*capacity));
        result = kBufferTooSmall;
      } else {
        *capacity = n;
        result = 0;
      }
      return Take::Done;
    }
    return Take::Ignored;
  });
  if (rc) return rc;
  return result < 0 ? NoAnswer() : result;
}

// Joins three blocks into 17 characters and a terminator: 5 + 6 + 6. The first byte of block 1 is
// skipped. If any block fails, vin is left untouched.
int ReadVinClass2(char* vin) {
  // Zeroed because a block may deliver fewer than six bytes; the VIN then reads as a shorter
  // string instead of containing random bytes.
  std::uint8_t blocks[3][kClass2BlockBytes] = {};
  for (std::uint8_t b = 1; b <= 3; ++b) {
    std::uint32_t capacity = kClass2BlockBytes;
    if (int rc = ReadBlockClass2(b, blocks[b - 1], &capacity)) return rc;
  }
  // Bytes a block did not deliver stay zero.
  std::memcpy(vin, blocks[0] + 1, 5);
  std::memcpy(vin + 5, blocks[1], 6);
  std::memcpy(vin + 11, blocks[2], 6);
  vin[17] = '\0';
  return 0;
}

}  // namespace arvil
