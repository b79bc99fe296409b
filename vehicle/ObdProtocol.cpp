/*
 * Finds out which OBD-II transport a vehicle answers on and runs the generic diagnostic services
 * over it. A public service looks up the table row of the current protocol, builds a request from
 * that row, writes it and lets a lambda pick the matching answers while Listen runs. Detection has
 * to succeed first: it opens the channel, sets up filters and bus initialisation, proves the link
 * with a PID $00 read and only then records the protocol in the shared State. The internal
 * functions take the row as an argument, because detection needs some of them before a current
 * protocol exists.
 */
#include "vehicle/ObdProtocol.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "vehicle/ArvilState.h"
#include "vehicle/ErrorStore.h"
#include "vehicle/Exchange.h"
#include "vehicle/J2534.h"
#include "vehicle/PassThru.h"

namespace arvil {

using namespace j2534;

namespace {

constexpr std::uint32_t kPauseAfterFailedDetectMs = 15;
constexpr std::uint32_t kVpwReadPidWriteTimeoutMs = 500;  // the slow bus needs longer to send
constexpr std::size_t kFilterSlots = 10;                  // message filters a J2534-1 channel offers
constexpr std::size_t kInitKeyBytes = 50;                 // output room of the five-baud initialisation

struct Family;
using DetectFn = int (*)(const Family&);

// What differs between the six transports.
struct Family {
  const char* prefix;
  int obd;  // ObdProtocol value
  std::uint32_t protocolId;
  std::uint32_t baud;
  std::uint32_t connectFlags;
  std::uint32_t txFlags;
  // Copied in front of the payload by Request. On CAN these four bytes are the identifier, most
  // significant byte first, so {0x00, 0x00, 0x07, 0xDF} is 0x7DF.
  std::uint8_t header[4];   // request header (ISO 14230: the format byte carries the length)
  // Offsets into an answer are counted from here: service at headerSize, echoed PID at headerSize
  // + 1, first data byte at headerSize + 2. That is index 5 on the serial buses and 6 on CAN.
  std::uint8_t headerSize;  // also where the answer's service byte lies
  std::uint32_t writeTimeoutMs;
  std::uint32_t windowMs;
  std::uint32_t readTimeoutMs;
  // Consulted by the PID read and the code read only; CheckPidWith and the mode $22 read clear the
  // buffer whatever this says.
  bool flushBeforeReads;  // CLEAR_RX_BUFFER before the PID and code reads (all but J1850 VPW)
  // Contract: 0 leaves the channel open and its id in State; any other result means no channel is
  // left open, so the next family can connect.
  DetectFn detect;
  std::uint32_t requestPauseMs;  // after the answers, before the next request
  bool IsCan() const { return protocolId == ISO15765; }
};

int DetectVpw(const Family&);
int DetectPwm(const Family&);
int Detect9141(const Family&);
int Detect14230(const Family&);
int DetectCan11(const Family&);
int DetectCan29(const Family&);

// The K-line's shortest pause between an ECU's answer and the next request.
constexpr std::uint32_t kKLineP3MinMs = 55;

// In the order detection tries them.
const Family kFamilies[] = {
    {"j1850vpw", J1850VPW_OBD, J1850VPW, 10400, 0, 0, {0x68, 0x6A, 0xF1}, 3, 100, 500, 500, false, DetectVpw, 0},
    {"j1850pwm", J1850PWM_OBD, J1850PWM, 41666, 0, 0, {0x61, 0x6A, 0xF1}, 3, 100, 100, 100, true, DetectPwm, 0},
    {"iso9141",
     ISO9141_OBD,
     ISO9141,
     10400,
     0,
     0,
     {0x68, 0x6A, 0xF1},
     3,
     500,
     290,
     290,
     true,
     Detect9141,
     kKLineP3MinMs},
    {"iso14230",
     ISO14230_OBD,
     ISO14230,
     10400,
     0,
     0,
     {0xC0, 0x33, 0xF1},
     3,
     500,
     290,
     290,
     true,
     Detect14230,
     kKLineP3MinMs},
    {"iso15765_11",
     ISO15765_11_OBD,
     ISO15765,
     500000,
     0,
     ISO15765_FRAME_PAD,
     {0x00, 0x00, 0x07, 0xDF},
     4,
     100,
     100,
     100,
     true,
     DetectCan11,
     0},
    {"iso15765_29",
     ISO15765_29_OBD,
     ISO15765,
     500000,
     CAN_29BIT_ID,
     ISO15765_FRAME_PAD | CAN_29BIT_ID,
     {0x18, 0xDB, 0x33, 0xF1},
     4,
     100,
     50,
     50,
     true,
     DetectCan29,
     0},
};

// The pointer refers to the constant table, so it stays valid and must not be freed. Null means
// that no row has this protocol, as is the case while it is undetermined.
const Family* FamilyOf(int protocol) {
  for (const auto& f : kFamilies)
    if (f.obd == protocol) return &f;
  return nullptr;
}

std::uint32_t Channel() { return State().channelId; }

// A request of the family: its header, then the payload.
PASSTHRU_MSG Request(const Family& f, std::initializer_list<std::uint8_t> payload) {
  PASSTHRU_MSG m = Message(f.protocolId, f.txFlags, {});
  std::memcpy(m.Data, f.header, f.headerSize);
  // The low bits of the format byte hold the payload length: the payload 01 00 gives 0xC0 | 2 =
  // 0xC2, and the request becomes C2 33 F1 01 00. The length is left out of the other families'
  // headers, which are sent as the table has them.
  if (f.protocolId == ISO14230) m.Data[0] = static_cast<std::uint8_t>(0xC0 | payload.size());
  m.DataSize = f.headerSize;
  for (auto b : payload) m.Data[m.DataSize++] = b;
  // No extra bytes such as a checksum follow the payload in a request, so the index equals the
  // data size.
  m.ExtraDataIndex = m.DataSize;
  return m;
}

std::int32_t Write(const PASSTHRU_MSG& m, std::uint32_t timeoutMs) { return WriteOne(m, timeoutMs); }

// Supplies the family's two timings, so the callers choose only the window kind and what to take
// from an answer. The call is qualified to reach the shared Listen and not this overload.
template <class TakeFn>
int Listen(const Family& f, Window kind, bool& done, TakeFn take) {
  return arvil::Listen(f.windowMs, f.readTimeoutMs, kind, done, take);
}

// A positive answer carries the requested service plus 0x40, so callers pass 0x41 for mode $01. A
// negative pid skips the second comparison, which the code read needs because a $43 answer echoes
// no PID.
bool IsAnswer(const Answer& a, const Family& f, int service, int pid) {
  return a.At(f.headerSize) == service && (pid < 0 || a.At(f.headerSize + 1u) == pid);
}

// Sends one mode $01 request and takes the first matching answer; answers of further ECUs are not
// combined. The result is 8 when the window ends without a match, and value is then left
// untouched.
int ReadPidWith(const Family& f, std::uint8_t pid, std::uint32_t& value) {
  const std::uint8_t asked = f.IsCan() ? 0 : pid;
  if (f.flushBeforeReads)
    if (auto rc = ClearRx()) return J2534Failure(rc);
  std::uint32_t writeTimeout = f.protocolId == J1850VPW ? kVpwReadPidWriteTimeoutMs : f.writeTimeoutMs;
  if (auto rc = Write(Request(f, {0x01, asked}), writeTimeout)) return J2534Failure(rc);
  bool done = false;
  int rc = Listen(f, Window::Fixed, done, [&](const Answer& a) {
    if (!IsAnswer(a, f, 0x41, asked)) return Take::Ignored;
    // Data bytes A to D are packed with A on top: the answer data BE 1F B8 10 becomes 0xBE1FB810.
    // ReadCodesWith relies on this when it takes the code count from the top byte.
    const std::size_t A = f.headerSize + 2u;
    value = static_cast<std::uint32_t>(a.Byte(A)) << 24 | static_cast<std::uint32_t>(a.Byte(A + 1)) << 16 |
            static_cast<std::uint32_t>(a.Byte(A + 2)) << 8 | a.Byte(A + 3);
    return Take::Done;
  });
  if (rc) return rc;
  if (!done) {
    SetErrorText("No response to mode 0x1 pid 0x%X", asked);
    return 8;
  }
  return 0;
}

// Collects the address of every ECU that answers within the window, instead of stopping at the
// first. Both output pointers may be null; a non-null responders needs room for kMaxResponders
// bytes. A result of 0 does not mean that someone answered, so callers have to look at the count,
// as DetectCan29 does.
int CheckPidWith(const Family& f, std::uint8_t pid, std::uint32_t* count, std::uint8_t* responders) {
  if (count) *count = 0;
  if (auto rc = ClearRx()) return J2534Failure(rc);
  if (auto rc = Write(Request(f, {0x01, pid}), f.writeTimeoutMs)) return J2534Failure(rc);
  std::uint32_t n = 0;
  bool done = false;
  int rc = Listen(f, Window::Restarting, done, [&](const Answer& a) {
    int address = -1;
    if (IsAnswer(a, f, 0x41, pid))
      address = a.At(f.headerSize - 1u);
    else if (f.obd == ISO15765_29_OBD && a.m.ProtocolID == CAN && a.At(5) == 0x41 && a.At(6) == pid)
      address = a.At(3);  // a raw frame, before the flow-control filters exist
    if (address < 0) return Take::Ignored;
    // A list holds eight ECUs; more answers are not taken.
    if (n < static_cast<std::uint32_t>(kMaxResponders)) {
      if (responders) responders[n] = static_cast<std::uint8_t>(address);
      ++n;
    }
    return Take::Used;
  });
  if (count) *count = n;
  return rc;
}

// Returns as soon as the request is written. It neither clears the receive buffer nor listens, so
// collecting the answer is left to the caller.
int SendPidWith(const Family& f, std::uint8_t pid) {
  if (auto rc = Write(Request(f, {0x01, pid}), f.writeTimeoutMs)) return J2534Failure(rc);
  return 0;
}

// Works in two steps: mode $01 PID $01 tells how many codes to expect, then mode $03 is read until
// that many have arrived. On entry *count is the capacity of codes, on return the number of codes
// found. With a null codes the codes are still counted against the capacity but not stored.
int ReadCodesWith(const Family& f, std::uint16_t* codes, std::uint8_t* count) {
  if (!count) {
    SetErrorText("Parameter numcodes was NULL");
    return 3;
  }
  // The capacity has to be saved before *count is reset to 0 for the result.
  const int capacity = *count;
  if (codes) std::fill(codes, codes + capacity, 0);
  *count = 0;
  int total = 0;
  if (f.IsCan()) {
    if (auto rc = ClearRx()) return J2534Failure(rc);
    if (auto rc = Write(Request(f, {0x01, 0x01}), f.writeTimeoutMs)) return J2534Failure(rc);
    std::uint8_t sum = 0;
    bool done = false;
    bool answered = false;
    int rc = Listen(f, Window::Restarting, done, [&](const Answer& a) {
      if (!IsAnswer(a, f, 0x41, 0x01) || a.At(f.headerSize + 2u) < 0) return Take::Ignored;
      // Each ECU reports its own count, so the counts are added up. Bit 7 is the malfunction lamp
      // flag and is masked off: 0x82 and 0x03 give 2 + 3 = 5.
      sum = static_cast<std::uint8_t>(sum + (a.Byte(f.headerSize + 2u) & 0x7F));
      answered = true;
      return Take::Used;
    });
    if (rc) return rc;
    // No ECU answered: the count is unknown, not 0 (a car with the ignition
    // off is not a car without codes).
    if (!answered) {
      SetErrorText("No response reading number of DTCs");
      return 8;
    }
    total = sum;
  } else {
    std::uint32_t value = 0;
    if (int rc = ReadPidWith(f, 0x01, value)) {
      SetErrorText("No response reading number of DTCs");
      return rc;
    }
    // The count sits in data byte A, the top byte of value, below the lamp flag: 0x83076500 gives
    // 0x83 & 0x7F = 3.
    total = static_cast<int>((value >> 24) & 0x7F);
  }
  // With no codes stored the mode $03 request is not sent, and *count stays 0.
  if (total == 0) return 0;
  if (f.flushBeforeReads)
    if (auto rc = ClearRx()) return J2534Failure(rc);
  if (auto rc = Write(Request(f, {0x03}), f.writeTimeoutMs)) return J2534Failure(rc);
  int n = 0;
  int result = 0;
  bool done = false;
  int rc = Listen(f, Window::Restarting, done, [&](const Answer& a) {
    if (!IsAnswer(a, f, 0x43, -1)) return Take::Ignored;
    // Serial answers carry three pairs; CAN answers pairs up to the message's end.
    const std::size_t first = f.IsCan() ? 6 : 4;
    const std::size_t end = f.IsCan() ? a.End() : std::min<std::size_t>(a.End(), first + 6);
    // The i + 1 < end test drops a lone last byte, so a pair is never read half outside the range.
    for (std::size_t i = first; i + 1 < end; i += 2) {
      std::uint16_t code = static_cast<std::uint16_t>(a.Byte(i) << 8 | a.Byte(i + 1));
      // Unused pairs are filled with zeros and count neither as codes nor towards the capacity.
      if (code == 0) continue;
      // Tested before storing, so codes is never written past its capacity. The codes taken up to
      // here stay in the buffer, *count equals the capacity, and the call ends with 17.
      if (n == capacity) {
        SetErrorText("Buffer too small: expected/maxsize = %d/%d", total, capacity);
        result = 17;
        return Take::Done;
      }
      if (codes) codes[n] = code;
      *count = static_cast<std::uint8_t>(++n);
    }
    return n == total ? Take::Done : Take::Used;
  });
  if (rc) return rc;
  if (result) return result;
  // Reached when the window ended before the announced number of codes came. The codes read so far
  // remain available to the caller together with the result 8.
  if (!done) {
    SetErrorText("Expected %d codes. Only read %d before timeout.", total, n);
    return 8;
  }
  return 0;
}

// A result of 0 says that the request was written; no answer is awaited, so it does not confirm
// that an ECU has cleared anything.
int ClearCodesWith(const Family& f) {
  if (auto rc = Write(Request(f, {0x04}), f.writeTimeoutMs)) return J2534Failure(rc);
  return 0;
}

constexpr std::size_t kVinLength = 17;
constexpr int kSerialVinMessages = 5;

// The caller's buffer must hold 18 characters, 17 and the terminator. On a failed listen or an
// incomplete identification it receives an empty string; when the write itself fails it is left as
// it was.
int ReadVinWith(const Family& f, char* vin) {
  if (auto rc = Write(Request(f, {0x09, 0x02}), f.writeTimeoutMs)) return J2534Failure(rc);
  std::string held;
  int expected = 1;
  bool done = false;
  int rc = Listen(f, Window::Fixed, done, [&](const Answer& a) {
    if (!IsAnswer(a, f, 0x49, 0x02)) return Take::Ignored;
    if (f.IsCan()) {
      // The driver hands the whole identification over in one message.
      for (std::size_t i = 7; i < 7 + kVinLength && i < a.End(); ++i) held += static_cast<char>(a.m.Data[i]);
      return held.size() == kVinLength ? Take::Done : Take::Ignored;
    }
    // Serial answers are numbered from 1 at index 5. Only the number expected next is accepted,
    // which keeps the characters in order and drops repeats.
    if (a.At(5) != expected) return Take::Ignored;
    for (std::size_t i = 6; i < a.End() && held.size() < kVinLength; ++i)
      if (a.m.Data[i]) held += static_cast<char>(a.m.Data[i]);
    ++expected;
    return expected > kSerialVinMessages || held.size() == kVinLength ? Take::Done : Take::Used;
  });
  if (rc) {
    vin[0] = '\0';
    return rc;
  }
  // The length is checked as well as done, because the fifth serial message ends the listening
  // even if fewer than 17 characters were gathered.
  if (!done || held.size() != kVinLength) {
    vin[0] = '\0';
    SetErrorText("No response for read VIN");
    return 8;
  }
  std::memcpy(vin, held.data(), kVinLength);
  vin[kVinLength] = '\0';
  return 0;
}

// ---- detection ----

int OpenChannel(const Family& f) {
  std::uint32_t channel = 0;
  std::int32_t rc = pt::Connect(State().deviceId, f.protocolId, f.connectFlags, f.baud, &channel);
  NoteDriverResult(rc);
  if (rc) return J2534Failure(rc);
  State().channelId = channel;
  return 0;
}

void CloseChannel() { NoteDriverResult(pt::Disconnect(Channel())); }

// A failure after the channel was opened closes it first.
int FailOpen(int code) {
  CloseChannel();
  return code;
}

// A caller that has no use for the filter's id passes null; the driver still gets a valid place to
// write it. flow is null for pass filters and required for flow-control filters.
std::int32_t Filter(std::uint32_t type, const PASSTHRU_MSG& mask, const PASSTHRU_MSG& pattern, const PASSTHRU_MSG* flow,
                    std::uint32_t* id) {
  std::uint32_t scratch = 0;
  std::int32_t rc = pt::StartMsgFilter(Channel(), type, &mask, &pattern, flow, id ? id : &scratch);
  NoteDriverResult(rc);
  return rc;
}

// The two pass filters of J1850 and ISO 9141: answers to the functional
// address (second header byte 0x6A or 0x6B) and answers to the tester.
std::int32_t SerialPassFilters(const Family& f) {
  // The mask 0xFE ignores the lowest bit, so 0x6A and 0x6B both compare equal to 0x6A. The zero
  // mask bytes around it accept any first and third header byte.
  if (auto rc = Filter(PASS_FILTER, Message(f.protocolId, 0, {0x00, 0xFE, 0x00}),
                       Message(f.protocolId, 0, {0x00, 0x6A, 0x00}), nullptr, nullptr))
    return rc;
  return Filter(PASS_FILTER, Message(f.protocolId, 0, {0x00, 0xFF, 0x00}), Message(f.protocolId, 0, {0x00, 0xF1, 0x00}),
                nullptr, nullptr);
}

std::int32_t SetConfig(std::uint32_t parameter, std::uint32_t value) {
  SCONFIG c{parameter, value};
  SCONFIG_LIST list{1, &c};
  std::int32_t rc = pt::Ioctl(Channel(), SET_CONFIG, &list, nullptr);
  NoteDriverResult(rc);
  return rc;
}

// Wakes the K-line ECUs with the address 0x33 sent at five baud. The key bytes that come back are
// not evaluated; only the driver's result decides.
std::int32_t FiveBaudInit() {
  std::uint8_t address = 0x33, keys[kInitKeyBytes] = {};
  SBYTE_ARRAY in{1, &address}, out{kInitKeyBytes, keys};
  std::int32_t rc = pt::Ioctl(Channel(), FIVE_BAUD_INIT, &in, &out);
  NoteDriverResult(rc);
  return rc;
}

// Has the driver repeat the message by itself, so the session stays alive while the program is
// idle. The id is not kept: the message runs until the channel is closed.
std::int32_t KeepAlive(const Family& f, std::initializer_list<std::uint8_t> data, std::uint32_t intervalMs) {
  PASSTHRU_MSG m = Message(f.protocolId, f.txFlags, data);
  std::uint32_t id = 0;
  std::int32_t rc = pt::StartPeriodicMsg(Channel(), &m, &id, intervalMs);
  NoteDriverResult(rc);
  return rc;
}

// The mandatory PID $00 read that ends every detection.
int ReadPid00(const Family& f) {
  std::uint32_t value = 0;
  if (ReadPidWith(f, 0x00, value) != 0) {
    // Replaces the more specific text set by ReadPidWith, so each family reports a silent vehicle
    // in the same way.
    SetErrorText("The ECU did not respond to a mandatory mode $01 pid $00");
    return FailOpen(6);
  }
  return 0;
}

// Leaves the enclosing detect function when a driver call fails. J2534Failure is evaluated before
// FailOpen disconnects, so the driver's error text belongs to the failed call and not to the
// disconnect. The do/while form makes it a single statement, which the unbraced if in Detect14230
// depends on.
#define DRIVER_STEP(call)                                              \
  do {                                                                 \
    if (std::int32_t rc_ = (call)) return FailOpen(J2534Failure(rc_)); \
  } while (0)

int DetectVpw(const Family& f) {
  if (int rc = OpenChannel(f)) return rc;
  DRIVER_STEP(SerialPassFilters(f));
  if (int rc = ReadPid00(f)) return rc;
  DRIVER_STEP(KeepAlive(f, {0x6C, 0x10, 0xF1, 0x3F}, 1000));
  return 0;
}

int DetectPwm(const Family& f) {
  if (int rc = OpenChannel(f)) return rc;
  // The interface has to take the tester's address 0xF1 itself, because on this bus the receiving
  // node acknowledges frames.
  DRIVER_STEP(SetConfig(NODE_ADDRESS, 0xF1));
  DRIVER_STEP(SerialPassFilters(f));
  // Answers are sent to the functional address 0x6B, which the interface accepts only once it is
  // in its lookup table. The pass filters alone would not bring them in.
  std::uint8_t functional = 0x6B;
  SBYTE_ARRAY table{1, &functional};
  DRIVER_STEP(pt::Ioctl(Channel(), ADD_TO_FUNCT_MSG_LOOKUP_TABLE, &table, nullptr));
  DRIVER_STEP(ClearRx());
  if (int rc = ReadPid00(f)) return rc;
  DRIVER_STEP(KeepAlive(f, {0x64, 0x10, 0xF1, 0x3F}, 1000));
  return 0;
}

int Detect9141(const Family& f) {
  if (int rc = OpenChannel(f)) return rc;
  DRIVER_STEP(SerialPassFilters(f));
  // An ISO 9141 ECU does not answer requests until this initialisation has been done, so it has to
  // precede the PID read.
  DRIVER_STEP(FiveBaudInit());
  if (int rc = ReadPid00(f)) return rc;
  DRIVER_STEP(KeepAlive(f, {0x68, 0x6A, 0xF1, 0x01, 0x00}, 2000));
  return 0;
}

int Detect14230(const Family& f) {
  if (int rc = OpenChannel(f)) return rc;
  // Mask and pattern 0x80 look at the top bit of the first byte only, so every message whose
  // format byte has that bit set passes, whatever its length bits say.
  DRIVER_STEP(
      Filter(PASS_FILTER, Message(f.protocolId, 0, {0x80}), Message(f.protocolId, 0, {0x80}), nullptr, nullptr));
  PASSTHRU_MSG start = Message(f.protocolId, 0, {0xC1, 0x33, 0xF1, 0x81});
  PASSTHRU_MSG reply = Message(f.protocolId, 0, {});
  std::int32_t rc = pt::Ioctl(Channel(), FAST_INIT, &start, &reply);
  NoteDriverResult(rc);
  // A failed fast initialisation is not an error yet, as some ECUs know only the slow one.
  // Detection gives up only if the five-baud attempt fails too.
  if (rc) DRIVER_STEP(FiveBaudInit());
  DRIVER_STEP(ClearRx());
  if (int r = ReadPid00(f)) return r;
  DRIVER_STEP(KeepAlive(f, {0xC2, 0x33, 0xF1, 0x01, 0x00}, 2000));
  return 0;
}

int DetectCan11(const Family& f) {
  if (int rc = OpenChannel(f)) return rc;
  DRIVER_STEP(SetConfig(CAN_MIXED_FORMAT, 1));
  std::uint32_t slots[kFilterSlots] = {};
  // One filter for each of the eight ECU identifier pairs. For k = 3 answers are taken from 0x7EB
  // and flow-control frames go to 0x7E3. Without a matching filter the driver cannot put together
  // answers of several frames, such as the VIN.
  for (std::uint8_t k = 0; k < 8; ++k) {
    PASSTHRU_MSG mask = Message(ISO15765, ISO15765_FRAME_PAD, {0xFF, 0xFF, 0xFF, 0xFF});
    PASSTHRU_MSG pattern =
        Message(ISO15765, ISO15765_FRAME_PAD, {0x00, 0x00, 0x07, static_cast<std::uint8_t>(0xE8 + k)});
    PASSTHRU_MSG flow = Message(ISO15765, ISO15765_FRAME_PAD, {0x00, 0x00, 0x07, static_cast<std::uint8_t>(0xE0 + k)});
    DRIVER_STEP(Filter(FLOW_CONTROL_FILTER, mask, pattern, &flow, &slots[k]));
  }
  DRIVER_STEP(ClearRx());
  return ReadPid00(f);
}

int DetectCan29(const Family& f) {
  if (int rc = OpenChannel(f)) return rc;
  // The 29-bit ECU addresses are not known in advance, so raw frames are let in first to learn who
  // answers. Mixed format makes the ISO 15765 channel deliver these frames as CAN messages.
  DRIVER_STEP(SetConfig(CAN_MIXED_FORMAT, 1));
  std::uint32_t slots[kFilterSlots] = {};
  DRIVER_STEP(Filter(PASS_FILTER, Message(CAN, f.txFlags, {0xFF, 0xFF, 0x00, 0x00}),
                     Message(CAN, f.txFlags, {0x18, 0xDA, 0x00, 0x00}), nullptr, &slots[0]));
  std::uint32_t count = 0;
  std::uint8_t responders[kMaxResponders] = {};
  if (int rc = CheckPidWith(f, 0x00, &count, responders)) return FailOpen(rc);
  if (count == 0) {
    SetErrorText("Zero responses while attempting to detect 29-bit ECUs");
    return FailOpen(6);
  }
  // The raw filter and mixed format have done their work once the addresses are known. Removing
  // them before the flow-control filters are set keeps later answers from also arriving as raw
  // frames; slots[0] is free for reuse.
  DRIVER_STEP(pt::StopMsgFilter(Channel(), slots[0]));
  DRIVER_STEP(SetConfig(CAN_MIXED_FORMAT, 0));
  for (std::uint32_t i = 0; i < count && i < kFilterSlots; ++i) {
    // For an ECU at 0x10 the pattern is 18 DA F1 10, from ECU to tester, and the flow-control
    // identifier is 18 DA 10 F1, the same two addresses swapped.
    const std::uint8_t xx = responders[i];
    PASSTHRU_MSG mask = Message(ISO15765, f.txFlags, {0xFF, 0xFF, 0xFF, 0xFF});
    PASSTHRU_MSG pattern = Message(ISO15765, f.txFlags, {0x18, 0xDA, 0xF1, xx});
    PASSTHRU_MSG flow = Message(ISO15765, f.txFlags, {0x18, 0xDA, xx, 0xF1});
    DRIVER_STEP(Filter(FLOW_CONTROL_FILTER, mask, pattern, &flow, &slots[i]));
  }
  return ReadPid00(f);
}

#undef DRIVER_STEP

// The family of the current protocol, or the dispatch error.
const Family* Current(int& rc) {
  const int p = State().obdProtocol;
  const Family* f = FamilyOf(p);
  if (!f) {
    SetErrorText("Bad obdprotocol %s (%d)", ObdProtocolName(p), p);
    rc = 22;
  }
  return f;
}

}  // namespace

const char* ObdProtocolName(int protocol) {
  // Indexed by the protocol's numeric value, so the order of the names must follow the ObdProtocol
  // values.
  static constexpr const char* kNames[] = {"UNDETERMINDED_OBD", "ISO15765_11_OBD", "ISO15765_29_OBD", "J1850PWM_OBD",
                                           "J1850VPW_OBD",      "ISO9141_OBD",     "ISO14230_OBD"};
  return protocol >= 0 && protocol < static_cast<int>(std::size(kNames)) ? kNames[protocol] : "*unknown*";
}
const char* EcuTypeName(int ecuType) {
  static constexpr const char* kNames[] = {"FORD_CAN", "FORD_SCP", "GM_GMLAN", "GM_CLASS2", "OBD_GENERIC"};
  return ecuType >= 0 && ecuType < static_cast<int>(std::size(kNames)) ? kNames[ecuType] : "*unknown*";
}
const char* ObdProtocolName() { return ObdProtocolName(State().obdProtocol); }

std::uint32_t RequestPauseMs() {
  const Family* f = FamilyOf(State().obdProtocol);
  return f ? f->requestPauseMs : 0;
}
const char* EcuTypeName() { return EcuTypeName(State().ecuType); }

// Asks the driver for its own description, so call it right after the failure, before another
// driver call can replace that text. The result is 6 whatever the driver's code was; the code
// itself survives only in the error text.
int J2534Failure(std::int32_t code) {
  NoteDriverResult(code);
  char text[kTextSize] = "";
  pt::GetLastError(text);
  text[kTextSize - 1] = '\0';
  SetErrorText("PassThru error %s (%d) '%s'", CodeName(code), static_cast<int>(code), text);
  return 6;
}

int DetectObdProtocol() {
  // The protocol of the last success first, then the others in their order.
  std::vector<const Family*> order;
  if (const Family* last = FamilyOf(State().lastGoodProtocol)) order.push_back(last);
  for (const auto& f : kFamilies)
    if (order.empty() || order.front() != &f) order.push_back(&f);
  bool first = true;
  for (const Family* f : order) {
    if (!first) PauseMs(kPauseAfterFailedDetectMs);
    first = false;
    if (f->detect(*f) == 0) {
      State().obdProtocol = f->obd;
      State().lastGoodProtocol = f->obd;
      return 0;
    }
  }
  // After a failure the services answer 22 until a detection succeeds. lastGoodProtocol is kept,
  // so the next attempt still begins with it.
  State().obdProtocol = UNDETERMINDED_OBD;
  SetErrorText("The vehicle didn't respond. Make sure the ignition is in KOEO or KOER.");
  return 6;
}

int ReadPid(std::uint8_t pid, std::uint32_t& value) {
  int rc = 0;
  const Family* f = Current(rc);
  return f ? ReadPidWith(*f, pid, value) : rc;
}

int ReadPidOf(int protocol, std::uint8_t pid, std::uint32_t& value) {
  const Family* f = FamilyOf(protocol);
  if (!f) {
    SetErrorText("Bad obdprotocol %s (%d)", ObdProtocolName(protocol), protocol);
    return 22;
  }
  return ReadPidWith(*f, pid, value);
}

int CheckPid(std::uint8_t pid, std::uint32_t* count, std::uint8_t* responders) {
  int rc = 0;
  const Family* f = Current(rc);
  return f ? CheckPidWith(*f, pid, count, responders) : rc;
}

int SendPid(std::uint8_t pid) {
  int rc = 0;
  const Family* f = Current(rc);
  return f ? SendPidWith(*f, pid) : rc;
}

int ReadCodesGeneric(std::uint16_t* codes, std::uint8_t* count) {
  int rc = 0;
  const Family* f = Current(rc);
  return f ? ReadCodesWith(*f, codes, count) : rc;
}

int ClearCodesGeneric() {
  int rc = 0;
  const Family* f = Current(rc);
  return f ? ClearCodesWith(*f) : rc;
}

int ReadVinGeneric(char* vin) {
  int rc = 0;
  const Family* f = Current(rc);
  return f ? ReadVinWith(*f, vin) : rc;
}

// Addresses the PWM row directly, whatever protocol is current, so the open channel must be a
// J1850 PWM one. Returns 0 with a one-byte value, 1 when the ECU refuses the identifier and 8 when
// nothing fitting arrives.
int J1850PwmReadMode22(std::uint32_t& value) {
  const Family& f = *FamilyOf(J1850PWM_OBD);
  if (auto rc = ClearRx()) return J2534Failure(rc);
  if (auto rc = Write(Message(J1850PWM, 0, {0x64, 0x10, 0xF1, 0x22, 0x02, 0x00}), f.writeTimeoutMs))
    return J2534Failure(rc);
  int result = 8;
  bool done = false;
  int rc = Listen(f, Window::Fixed, done, [&](const Answer& a) {
    // A refusal repeats the request after 7F, that is 22 02 00, and carries the reason at index 8;
    // only reason 0x12 ends the wait.
    if (a.At(3) == 0x7F && a.At(4) == 0x22 && a.At(5) == 0x02 && a.At(6) == 0x00 && a.At(8) == 0x12) {
      result = 1;
      return Take::Done;
    }
    // In a positive answer 62 02 00 is followed by the value at index 6; an answer that stops
    // before that byte is passed over.
    if (a.At(3) == 0x62 && a.At(4) == 0x02 && a.At(5) == 0x00 && a.At(6) >= 0) {
      value = a.m.Data[6];
      result = 0;
      return Take::Done;
    }
    return Take::Ignored;
  });
  if (rc) return rc;
  if (result == 1)
    SetErrorText("ECU rejected the parameter as unsupported");
  else if (result == 8)
    SetErrorText("No response to mode 0x22 pid 0x%X", 0x200);
  return result;
}

}  // namespace arvil
