// A simulated dyno CPU box on a pseudo-terminal. It answers the box's
// one-letter commands with their fixed-length replies, from data the test
// supplies: the information block, the module slots and their identities,
// the box clock, analog readings and buffered samples, timer periods, pulse
// counts, tick lengths and buffered periods, and the replies of bus modules
// (by default a bus packet is echoed). Every byte received is logged, and
// so is every complete request, so tests can check masks and bus packets.
// It can also be told to go silent, answer late, send short replies or
// garbage, and to leave a number of pings unanswered.
//
// Channels are the box-wide channel numbers that travel in the requests.
//
// Beside data scripted byte by byte, the box can be driven by the physical
// state of a dyno (drum and engine speeds, weather, air/fuel, torque, brake
// temperatures): modules added with AddModule get their box channels as the
// library assigns them (running sums of each class's channel counts in
// slot order), the bus modules behind "M" keep registers, output and input
// lines, input words and memory, and Advance moves simulated time on,
// making drum and engine pulses (latest period, pulse count and, while
// sampling, the buffered periods of enabled channels) and buffered analog
// samples. Scripted data (SetAnalog, SetPeriod, ...) win over the physics.
//
// Buffered periods after "B": the first value is the time from "B" to the
// first pulse, the second the full period that ends at that pulse (equal to
// the first when no pulse came before "B"), then the periods that follow.
// A reader that drops the second value when it is not smaller than the
// first, and sums the rest, gets the pulse times since "B".
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "SerialPeer.h"

namespace talmik7::sim {

class SimCpuBox : public SerialPeer {
 public:
  static constexpr std::size_t kInfoBlockSize = 114;
  static constexpr std::size_t kClockTextSize = 14;
  // A request whose bytes stop coming is dropped after this long.
  static constexpr int kRequestGapMs = 100;

  struct Request {
    std::vector<std::uint8_t> bytes;  // the whole request, command letter first
    char Letter() const { return bytes.empty() ? '\0' : static_cast<char>(bytes[0]); }
  };

  // Replies to a bus packet: given the address byte, the command byte and the
  // payload, returns the reply; it is cut or zero-padded to the payload's length.
  // It runs on the box's thread with the box locked: it must not call the box.
  using BusHandler = std::function<std::vector<std::uint8_t>(std::uint8_t address, std::uint8_t command,
                                                             const std::vector<std::uint8_t>& payload)>;

  // A box with firmware 2.0, serial number 1234, built "2004-06-15", no
  // modules (first module byte 1, highest slot 0) and a clock that shows the
  // time of day as "00YYMMDDhhmmss".
  SimCpuBox();
  ~SimCpuBox() override;

  // ---- what the box holds ----
  void SetInfoBlock(const std::array<std::uint8_t, kInfoBlockSize>& block);
  std::array<std::uint8_t, kInfoBlockSize> InfoBlock() const;
  void SetFirmware(std::uint16_t version);     // info block bytes 60-61
  void SetSerialNumber(std::uint16_t serial);  // bytes 28-29
  void SetBuildDate(const std::string& text);  // zero-terminated from byte 30
  // The reply to "?".
  void SetModuleBytes(std::uint8_t first, std::uint8_t highestSlot);
  // The identity a slot gives to "Q": type id and revision. A list gives one
  // answer per query, the last one repeated.
  void SetModule(std::uint8_t slot, std::uint8_t type, std::uint8_t revision);
  void SetModuleAnswers(std::uint8_t slot, std::vector<std::pair<std::uint8_t, std::uint8_t>> answers);
  // The reply to "D" (cut or padded with '0' to 14 characters).
  void SetClockText(const std::string& text);
  void SetCheckByte(std::uint8_t value);  // reply to "C"
  void SetResetByte(std::uint8_t value);  // reply to "R"

  // Analog channel: readings for "A" (one per request, the last repeated),
  // bit count for "n" (10 unless set), buffered readings for "g"/"f".
  void SetAnalog(std::uint8_t channel, std::vector<std::uint16_t> readings);
  void SetAnalogBits(std::uint8_t channel, std::uint8_t bits);
  void SetAnalogBuffer(std::uint8_t channel, std::vector<std::uint16_t> readings);
  // Timer channel: latest period for "T", pulse count for "O" (cleared by
  // "o"), tick length in 50 ns steps for "N" (20 unless set), buffered
  // periods for "G"/"F".
  void SetPeriod(std::uint8_t channel, std::uint32_t ticks);
  void SetPulseCount(std::uint8_t channel, std::uint32_t count);
  void SetTickLength(std::uint8_t channel, std::uint32_t steps);
  void SetTimerBuffer(std::uint8_t channel, std::vector<std::uint32_t> periods);
  // How the box keeps a block it handed out with "f" or "F": by default it
  // empties the block on sending it; a box that keeps its blocks sends the
  // same block again to the next "f" or "F", until it begins or is reset.
  void SetKeepsBlocks(bool keeps);
  // Makes "g" (analog) or "G" (timer) report this count whatever is buffered;
  // "f"/"F" still send only what is buffered.
  void SetReportedCount(char letter, std::uint8_t channel, std::uint16_t count);

  void SetBusHandler(BusHandler handler);

  // ---- the physical dyno ----
  enum Quantity : int {
    kHumidity,        // percent (weather input 0)
    kPressure,        // inches of mercury (weather input 1)
    kAirTemperature,  // degrees Celsius (weather input 2)
    kWeatherSpare,    // weather input 3
    kAirFuel,         // ratio (Afr modules)
    kTorque,          // foot-pounds (Trq and HrTrq modules)
    kAux0,
    kAux1,
    kAux2,
    kAux3,  // Auxiliary inputs 0..3
    kQuantities
  };
  // A quantity reads as counts = (value - offset) / span * full scale, so
  // the polynomial {offset, span} of the reading turns it back.
  struct Scale {
    double offset = 0.0;
    double span = 1.0;
  };
  struct DrumState {
    double speed = 0.0;          // feet per second
    double circumference = 0.0;  // feet
    int pulsesPerRev = 1;
  };
  // The module of a slot (its answer to "Q"); the highest slot grows to it.
  void AddModule(std::uint8_t slot, std::uint8_t type, std::uint8_t revision);
  // Box channels of a slot's module as the library counts them.
  std::uint8_t AnalogChannelOf(std::uint8_t slot, std::uint8_t channel) const;
  std::uint8_t TimerChannelOf(std::uint8_t slot, std::uint8_t channel) const;
  // Whether output line `line` of a slot's module is switched on, and
  // switching it as the bus commands 0x20|n and 0x30|n do.
  bool OutputOn(std::uint8_t slot, std::uint8_t line) const;
  void SetOutputLine(std::uint8_t slot, std::uint8_t line, bool on);
  // The ticks between the last two pulses of a box channel (0 before two).
  std::uint32_t LastPeriod(std::uint8_t boxChannel) const;
  void SetDrum(int drum, DrumState state);  // the drum inputs 0..3 of the Drum module
  void SetDrumSpeed(int drum, double feetPerSecond);
  void SetEngine(double rpm, int degreesBetweenPulses);  // the Rpm module
  void SetQuantity(Quantity q, double value);
  void SetScale(Quantity q, Scale scale);
  // The counts an analog input of the box reads for a quantity now.
  std::uint16_t Reading(Quantity q, std::uint8_t boxChannel) const;
  void SetBrakeTemperature(int which, double degreesCelsius);  // registers 10 and 11
  // Moves simulated time on; analog samples are buffered 100 times a second.
  void Advance(double seconds);
  // The box was switched off and on and recorded `seconds` of the dyno as
  // it runs now on its own, without a "B" from the program: its buffers
  // hold that recording alone.
  void RecordOnItsOwn(double seconds);
  double SimTime() const;
  static constexpr double kAnalogSampleRate = 100.0;
  static constexpr std::size_t kBufferCapacity = 32768;  // values per channel

  // ---- the bus modules behind "M" ----
  struct BusModule {
    std::array<std::uint8_t, 256> registers{};
    std::map<std::uint8_t, std::uint16_t> registers16;
    std::uint16_t outputs = 0;  // lines switched on by 0x30|n
    std::uint16_t inputs = 0;   // levels of the input lines
    std::uint16_t latches = 0;  // inputs that went on since last tested (0x70|n)
    std::array<std::uint16_t, 8> words{};
    std::array<std::uint8_t, 512> memory{};
    std::vector<std::pair<std::uint8_t, char>> indicators;  // (line, 'T' or 'R')
    bool calibrating = false;
    // Queries of a torque module's line 3 a calibration answers busy before
    // it ends by itself; -1: it lasts until stopped.
    int calibrationReads = -1;
    int calibrationLeft = -1;          // of the calibration under way
    std::uint8_t calibrationZero = 0;  // the zero register (3) when it ends
    int busyReads = 0;                 // HrTrq memory reads that answer 65535 first
  };
  struct BusPacket {
    std::uint8_t slot;
    std::uint8_t code;
    std::vector<std::uint8_t> args;  // payload after the code byte
  };
  BusModule Bus(std::uint8_t slot) const;
  void SetInputLine(std::uint8_t slot, std::uint8_t line, bool on);
  void SetInputWord(std::uint8_t slot, std::uint8_t n, std::uint16_t word);
  void SetRegister(std::uint8_t slot, std::uint8_t r, std::uint8_t v);
  // A 16-bit register as if written over the bus (the brake's DAC).
  void SetRegister16(std::uint8_t slot, std::uint8_t r, std::uint16_t v);
  void SetBusyReads(std::uint8_t slot, int count);
  // A torque calibration started on the slot ends by itself after this many
  // status queries (-1, the default: only a stop ends it), leaving `zero` in
  // the module's zero register.
  void SetCalibrationReads(std::uint8_t slot, int count, std::uint8_t zero = 0);
  // Bus packets received, in order (slot, code, arguments).
  std::vector<BusPacket> BusPackets() const;
  // Values written to an 8-bit register of a slot with 0xE3, in order.
  std::vector<std::uint8_t> RegisterWrites(std::uint8_t slot, std::uint8_t r) const;

  // The next ping is answered late: its reply is held back until the next
  // request comes (so the program has given up waiting for it) and goes
  // out then, before anything else. The reply to that next request follows
  // `gapMs` after the late one, without holding up the requests after it.
  void AnswerPingLate(int gapMs);

  // ---- faults ----
  void SetSilent(bool silent);               // answers nothing
  bool Silent() const;                       // answers nothing now
  void SetReplyDelay(int ms);                // waits before every reply
  void SetShortReplies(bool on);             // sends only the first half of every reply
  void SetGarbage(bool on);                  // sends random bytes instead of every reply ("P" never gets ".")
  void IgnorePings(int count);               // the next `count` "P" requests get no reply
  void SetUnanswered(char letter, bool on);  // requests with this letter get no reply
  // Sends bytes nobody asked for, at once.
  void SendUnasked(const std::vector<std::uint8_t>& bytes);
  // The next reply to a request with this letter goes out `ms` late; the
  // requests after it wait their turn behind it.
  void DelayReplyOnce(char letter, int ms);
  // The reply to "g" (analog) or "G" (timer) for the channel shows `shown`
  // as if garbled on the line; the box still sends what it holds.
  void GarbleCount(char letter, std::uint8_t channel, std::uint16_t shown);
  // From the next request with this letter for this box channel on (that
  // one included), the box answers nothing.
  void GoSilentAt(char letter, std::uint8_t channel);
  // From the next request with this letter (and, unless -1, this box
  // channel) on, that one included, the line is dead for `ms`: the box
  // neither takes nor answers the requests sent meanwhile (what it holds
  // stays as it was), then answers again.
  void SilenceFor(char letter, int ms, int channel = -1);
  // From the next request with this letter (and, unless -1, this box
  // channel) on, that one included, the line is dead for `requests`
  // requests of any letter: the box neither takes nor answers them, then
  // answers again. Counted in what the box was sent, not in time, so a
  // loaded machine that sends them late changes nothing.
  void DeafFor(char letter, int requests, int channel = -1);
  // Ends a deafness DeafFor began (the box answers the next request).
  void HearAgain();
  // The next reply to a request with this letter (and, unless -1, this box
  // channel) goes out `ms` late, while the box answers the requests after
  // it at once, as a box that answers out of turn.
  void DelayReplyAside(char letter, int ms, int channel = -1);
  // The next "f" or "F" reply for the channel stops after `values` values
  // and `bytes` bytes of the value after them, and the box answers nothing
  // from then on: the line was cut.
  void HangUpInBlock(char letter, std::uint8_t channel, std::size_t values, std::size_t bytes = 0);
  // The next "f" or "F" reply for the channel stops for `ms` after
  // `values` values and `bytes` bytes of the value after them, then goes
  // on: a box busy for a moment, or a machine that held the line's bytes
  // back (on a line at full speed: SetBlockRate(0)). What the box sends
  // after the block keeps its turn behind the block's rest.
  void PauseInBlock(char letter, std::uint8_t channel, std::size_t values, std::size_t bytes, int ms);
  // The next reply to a request with this letter (and, unless -1, this box
  // channel) reaches the program with bit `bit` of its byte `byte`
  // flipped, as a line without parity corrupts a byte in place.
  void FlipBitOnce(char letter, std::size_t byte, int bit, int channel = -1);
  // While on, a noise byte goes out on the line every `ms`, whatever the
  // box does (0: none): a noisy line, dead box or not.
  void NoiseEvery(int ms, std::uint8_t noise = 0xA5);
  // The next reply to a request with this letter for this box channel is
  // lost on the line: the box does what the request asks (a block it sends
  // is gone from it), but nothing of the reply reaches the program.
  void LoseReply(char letter, std::uint8_t channel);
  // "f" and "F" replies go out at this many bytes a second, one byte at a
  // time (0: at once), as on a slow or trickling line. The rate holds for
  // the bytes still to go: set to 0, the rest of a block goes out at once,
  // so a test can hold a block on the line until it saw what it waits for.
  void SetBlockRate(int bytesPerSecond);
  // Faults placed by the box's own count of the requests it has taken
  // (RequestsSeen: the request taken when the count read `request`): its
  // reply goes out `ms` late, the box taking the requests after it only
  // then, as a busy box does; or one noise byte goes out just ahead of it.
  // A request without a reply ("B", "E", a mask) has none to delay.
  void DelayReplyTo(std::size_t request, int ms);
  void StrayByteBefore(std::size_t request, std::uint8_t noise = 0xA5);
  // Noise on the line just ahead of the reply to that request: the bytes
  // go out at once, before a delay DelayReplyTo places on the reply (so
  // the reply follows them that late). None for a request without a reply.
  void NoiseAheadOf(std::size_t request, std::vector<std::uint8_t> noise);
  // After `after` replies to "g" or "G" for the channel as they are, the
  // next `times` show `shown`, as GarbleCount; then the box tells its
  // counts as they are again.
  void GarbleCountTimes(char letter, std::uint8_t channel, std::uint16_t shown, int times, int after = 0);

  // What a serial line does to the reply to the request the box's count
  // reads `request` at (RequestsSeen): at one byte of it (counted modulo
  // the reply's length, so it lands inside whatever the reply is), bits
  // flipped in place, the byte lost, the reply cut short just before it,
  // or the box stopping `pauseMs` before it (a reply of one byte: before
  // it). The box takes the requests after it only once it is sent.
  struct ReplyFault {
    std::size_t byte = 0;
    std::uint8_t flip = 0;  // bits flipped in the byte (0: none)
    bool drop = false;
    bool cut = false;
    int pauseMs = 0;
  };
  void FaultReplyTo(std::size_t request, ReplyFault fault);
  // The replies whose bytes were flipped in place, by letter and channel.
  std::vector<std::pair<char, std::uint8_t>> CorruptedReplies() const;
  // From the request the box's count reads `request` at, the box is dead
  // for `ms`: it neither takes nor answers what it is sent (each request
  // sent meanwhile is silence the program waits through), while a noise
  // byte goes out on the line every `noiseMs` (0: none).
  void DeadFrom(std::size_t request, int ms, int noiseMs);

  // ---- many faults in one pull ----
  // The box's buffer of a timer channel rewritten between two asks of its
  // count, as another recording's periods: at the first count ask ("G")
  // for the channel taken from request number `fromRequest` on (the box's
  // own count, RequestsSeen) once the box told the channel's count cleanly
  // (CountToldCleanly; this ask's reply may be what proves the last), and
  // only where this ask's exchange is clean too (no fault placed on it or
  // the two requests after it). So the program has heard the pull's count
  // and hears the new one: it can tell the two apart. The fault waits
  // until then.
  void RewriteBufferBeforeCount(std::uint8_t channel, std::size_t fromRequest, std::vector<std::uint32_t> periods);
  // The request number at which the buffer of the channel was rewritten.
  std::optional<std::size_t> BufferRewrittenAt(std::uint8_t channel) const;
  // Whether, since the box last began, it told the channel's count ("G")
  // cleanly: the reply went out at once with nothing ahead of it, the
  // request did not wait behind a late reply, and so did the next reply
  // it sent. What a program that proves each reply in step can be sure of.
  bool CountToldCleanly(std::uint8_t channel) const;

  // Noise on the line ahead of the reply to the next request with this
  // letter that the box takes once its count of requests reads at least
  // `fromRequest`, the reply following `lateMs` later (the box taking the
  // requests after it only then). Faults placed so take their turn: each
  // waits for the one placed before it.
  // With a box channel (not -1), only a request for it counts.
  void NoiseAheadOfNext(char letter, std::vector<std::uint8_t> noise, int lateMs, std::size_t fromRequest = 0,
                        int channel = -1);
  // Just before the box takes the request its count reads `request` at,
  // its buffer of periods for the timer channel is replaced with
  // `periods`, as if it had recorded anew.
  void RewriteTimerBufferAt(std::size_t request, std::uint8_t channel, std::vector<std::uint32_t> periods);

  // ---- what the box saw ----
  std::vector<std::uint8_t> Received() const;
  std::vector<Request> Requests() const;
  // Requests with this command letter, in order.
  std::vector<Request> Requests(char letter) const;
  void ClearLog();
  // Requests taken since the box started; ClearLog leaves it.
  std::size_t RequestsSeen() const;
  // The values the box handed out for a channel ("f" or "F") since it last
  // began a run, in order, whether or not they reached the program.
  std::vector<std::uint32_t> HandedOut(char letter, std::uint8_t channel) const;
  // Waits until at least `count` complete requests were logged.
  bool WaitForRequests(std::size_t count, int timeoutMs) const;
  std::uint16_t TimerMask() const;   // last "X"
  std::uint16_t AnalogMask() const;  // last "x"
  bool Sampling() const;             // between "B" and "E"
  // What the box holds of a run for a channel now: periods, readings.
  std::size_t BufferedPeriods(std::uint8_t channel) const;
  std::size_t BufferedReadings(std::uint8_t channel) const;

 protected:
  void OnReceived(const std::uint8_t* bytes, std::size_t count, TimePoint now) override;
  void OnIdle(TimePoint now) override;
  bool IdleWanted() const override;
  TimePoint NextDue() const override;

 private:
  // Physics under the lock.
  struct SlotChannels {
    std::uint8_t analog = 0, timer = 0;
  };
  std::vector<SlotChannels> SlotTable() const;
  // The module type and channel behind a box channel; false when none.
  bool OwnerOfAnalog(std::uint8_t box, std::uint8_t& slot, std::uint8_t& type, std::uint8_t& ch) const;
  bool PhysicalAnalog(std::uint8_t box, std::uint16_t& reading);
  std::uint16_t Counts(Quantity q, std::uint8_t box) const;
  void StartSampling();
  void ClearBuffers();
  void Pulse(std::uint8_t box, double t);
  std::vector<std::uint8_t> AnswerBus(const std::vector<std::uint8_t>& payload);

  // Length of the request starting the pending bytes; 0 while unknown.
  std::size_t RequestLength() const;
  // Builds the reply to one complete request (under the lock).
  std::vector<std::uint8_t> Answer(const std::vector<std::uint8_t>& request, bool& replies);
  // The count a "g" or "G" reply shows for a channel (under the lock).
  std::uint16_t Garbled(char letter, std::uint8_t channel, std::uint16_t count);

  mutable std::mutex lock_;
  mutable std::condition_variable logged_;

  // Box contents.
  std::array<std::uint8_t, kInfoBlockSize> info_{};
  std::uint8_t firstModuleByte_ = 0;
  std::uint8_t highestSlot_ = 0;
  std::map<std::uint8_t, std::deque<std::pair<std::uint8_t, std::uint8_t>>> modules_;
  std::string clock_;
  std::uint8_t checkByte_ = 1;
  std::uint8_t resetByte_ = 'R';
  std::map<std::uint8_t, std::deque<std::uint16_t>> analog_;
  std::map<std::uint8_t, std::uint8_t> analogBits_;
  std::map<std::uint8_t, std::deque<std::uint16_t>> analogBuffer_;
  std::map<std::uint8_t, std::uint32_t> period_;
  std::map<std::uint8_t, std::uint32_t> pulses_;
  std::map<std::uint8_t, std::uint32_t> tickLength_;
  std::map<std::uint8_t, std::deque<std::uint32_t>> timerBuffer_;
  std::map<std::uint8_t, std::uint16_t> reportedAnalog_, reportedTimer_;
  std::map<std::uint8_t, std::uint16_t> lastAnalogCount_, lastTimerCount_;
  bool keepsBlocks_ = false;
  BusHandler bus_;

  // The physical dyno.
  struct TimerSource {
    double phase = 0.0;       // fraction of the way to the next pulse
    double lastPulse = -1.0;  // seconds; negative before the first
    bool firstAfterBegin = true;
  };
  std::map<std::uint8_t, std::uint8_t> moduleTypes_;  // slot -> type, of AddModule
  std::array<DrumState, 4> drums_{};
  double engineRpm_ = 0.0;
  int engineDegrees_ = 360;
  std::array<double, kQuantities> quantities_{};
  std::array<Scale, kQuantities> scales_{};
  std::array<double, 2> brakeTemps_{};
  std::map<std::uint8_t, TimerSource> sources_;
  double simTime_ = 0.0;
  double beginTime_ = 0.0;
  double nextAnalogSample_ = 0.0;
  std::map<std::uint8_t, BusModule> busModules_;
  std::vector<BusPacket> busPackets_;
  // A ping to answer late, and its reply once held back.
  bool latePing_ = false;
  int lateGapMs_ = 0;
  bool holdingPing_ = false;
  std::vector<std::uint8_t> heldPing_;
  std::vector<std::pair<TimePoint, std::vector<std::uint8_t>>> scheduled_;
  void SendScheduled(TimePoint now);

  // Faults.
  bool silent_ = false;
  int delayMs_ = 0;
  bool short_ = false;
  bool garbage_ = false;
  int pingsToIgnore_ = 0;
  std::set<char> unanswered_;
  std::map<char, int> delayOnce_;
  std::map<std::pair<char, std::uint8_t>, std::uint16_t> garbledCounts_;
  std::map<std::pair<char, std::uint8_t>, int> garbledTimes_;    // replies left to garble; none: all
  std::map<std::pair<char, std::uint8_t>, int> garbledAfter_;    // replies to leave as they are first
  std::map<std::size_t, int> lateReplies_;                       // request number -> ms
  std::map<std::size_t, std::uint8_t> strayBytes_;               // request number -> noise byte
  std::map<std::size_t, std::vector<std::uint8_t>> noiseAhead_;  // request number -> noise sent first
  std::map<std::size_t, ReplyFault> replyFaults_;                // request number -> the line's fault
  std::vector<std::pair<char, std::uint8_t>> corrupted_;
  std::map<std::size_t, std::pair<int, int>> deadFrom_;  // request number -> (ms, noise every ms)
  TimePoint noiseUntil_ = TimePoint::max();              // a dead spell's noise ends
  // Flips, drops or cuts the reply as its fault says; the pause it holds, and where.
  int ApplyReplyFault(std::size_t seen, char letter, std::uint8_t channel, std::vector<std::uint8_t>& reply,
                      std::size_t& pauseAt);
  std::size_t requestsSeen_ = 0;
  struct NoiseAheadOfLetter {
    char letter = 0;
    std::vector<std::uint8_t> noise;
    int lateMs = 0;
    std::size_t from = 0;
    int channel = -1;
  };
  std::vector<NoiseAheadOfLetter> noiseAheadOfLetter_;
  std::map<std::size_t, std::pair<std::uint8_t, std::vector<std::uint32_t>>> rewrites_;
  std::map<std::pair<char, std::uint8_t>, std::vector<std::uint32_t>> handedOut_;
  char silenceLetter_ = 0;
  int silenceChannel_ = -1;
  int silenceMs_ = 0;
  TimePoint silentUntil_{};
  char deafLetter_ = 0;
  int deafChannel_ = -1;
  int deafFor_ = 0;   // requests the box ignores, counted from the first with deafLetter_
  int deafLeft_ = 0;  // requests it still will not see
  struct LateAside {
    int ms = 0;
    int channel = -1;  // -1: any
  };
  std::map<char, LateAside> delayAside_;
  char silentAt_ = 0;
  std::uint8_t silentChannel_ = 0;
  char hangUpLetter_ = 0;
  std::uint8_t hangUpChannel_ = 0;
  std::size_t hangUpBytes_ = 0;  // of the block, where the line is cut
  struct BlockPause {
    char letter = 0;
    std::uint8_t channel = 0;
    std::size_t bytes = 0;  // of the block, before the pause
    int ms = 0;
  };
  BlockPause pause_;
  struct BitFlip {
    char letter = 0;
    int channel = -1;
    std::size_t byte = 0;
    int bit = 0;
  };
  BitFlip flip_;
  int noiseEveryMs_ = 0;
  std::uint8_t noiseByte_ = 0xA5;
  TimePoint nextNoise_{};
  std::map<char, std::uint8_t> lostReplies_;
  int blockRate_ = 0;
  // Block bytes on a slow line, in order, and when the first of them goes.
  std::deque<std::uint8_t> paced_;
  TimePoint nextPaced_{};
  std::mt19937 noise_{12345};

  // Many faults in one pull: rewrites waiting for their count ask, the
  // channels whose count the box told cleanly, the count reply waiting to
  // be proven by the next one, and when the last late reply went out (a
  // request taken just after it waited behind it).
  struct CountRewrite {
    std::size_t from = 0;
    std::vector<std::uint32_t> periods;
  };
  std::map<std::uint8_t, CountRewrite> countRewrites_;
  std::map<std::uint8_t, std::size_t> rewrittenAt_;
  std::set<std::uint8_t> countsToldCleanly_;
  std::optional<std::uint8_t> countToProve_;
  TimePoint lateSentAt_{};
  // A request taken this soon after a late reply went out waited behind it.
  static constexpr int kQueuedBehindLateMs = 5;
  // Whether the reply to that request meets a fault placed on it, or the
  // box answers every request so.
  bool ExchangeFaulted(std::size_t request, char letter, std::uint8_t channel) const;
  // Before the box answers request `seen`: a rewrite due now (clean: the
  // exchange meets no fault).
  void BeforeAnswer(std::size_t seen, char letter, std::uint8_t channel, bool clean);
  // After it answered (or not): what the box told cleanly.
  void AfterAnswer(char letter, std::uint8_t channel, bool replies, bool clean);

  // State the requests set.
  std::uint16_t timerMask_ = 0;
  std::uint16_t analogMask_ = 0;
  bool sampling_ = false;

  // Log and parser.
  std::vector<std::uint8_t> received_;
  std::vector<Request> requests_;
  std::vector<std::uint8_t> pending_;
  TimePoint lastByte_{};
};

}  // namespace talmik7::sim
