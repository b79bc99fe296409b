// The link to the dyno's CPU box on a serial port.
//
// Every exchange is one command letter with a few argument bytes, then a
// fixed-length little-endian reply; there is no framing or checksum, only
// the lengths and the time-outs. Analog inputs and pulse timers are
// numbered box-wide: the slot table turns (module slot, channel of that
// module) into the box channel that travels in a request.
//
// The box's buffered channel data streams into the run file being written
// (RunFileWriter), which the link owns beside its own state.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AcqContract.h"
#include "RunFileFormat.h"
#include "SerialPort.h"
#include "dyno/RunFileWriter.h"
#include "framework/AcqRunFile.h"
#include "framework/StreamLink.h"

namespace talmik7 {

class Cpu : public AcqRunFile {
 public:
  // ---- the wire ----
  static constexpr const char* kLineFormat = "baud=57600 parity=N data=8 stop=1";
  // The format the port is left in when the link closes; the box expects it.
  static constexpr const char* kClosingLineFormat = "baud=9600 parity=E data=7 stop=2";
  static constexpr std::uint32_t kByteTimeoutMs = 5;    // per byte of a read or write
  static constexpr std::uint32_t kTotalTimeoutMs = 50;  // on top, per read or write
  // The box's own time-outs, the ones a link is opened with unless a test
  // on a loaded machine widens them (a late reply puts the exchanges out of
  // step).
  static constexpr StreamLink::Timing kBoxTiming{kByteTimeoutMs, kTotalTimeoutMs};
  static constexpr std::uint8_t kAlive = '.';  // reply to "P"
  static constexpr int kResyncPings = 4;
  // The longest a reply of the box may come late and still be on its way:
  // after an exchange that failed, the resync lets the line stay quiet
  // this long after the request before it pings, so the late reply is
  // dropped instead of being read as the answer to the next request.
  static constexpr std::uint32_t kLateReplyMs = 350;
  // While a run is begun, stopped, saved or re-armed, the line must stay
  // quiet after a whole reply for as long as the reply's next byte could
  // take: bytes that only ran ahead of the reply (noise before it) leave
  // its rest coming, and the exchange is out of step. Five characters at
  // the line's rate (a serial port hands received bytes on at most four
  // character times after they came, the next byte takes one more), and
  // never under a millisecond, the grain of the platform's waits.
  static constexpr int kReplyTailCharacters = 5;
  static constexpr std::chrono::milliseconds kReplyTailFloor{1};
  // Queries of the connection (identity, module bytes, clock) are asked
  // this many times when their reply does not come.
  static constexpr int kConnectTries = 3;
  // A block of the save of which nothing came because the box fell silent
  // is asked for this many times in all, while the box is not lost.
  static constexpr int kBlockTries = 3;
  // The stop of a run and its sample counts are asked this many times in
  // all, each again once the box answers after a silence (the link's rule
  // for a silent box decides how long that may take): a box that answers
  // the resyncs but never the request itself is not asked for ever.
  static constexpr int kStopTries = 3;
  // Proven readings of a block's count one ask takes at most, looking for
  // two that agree (or one equal to the count told before).
  static constexpr int kCountReadings = 4;
  // Reads of a block a box that keeps its blocks is asked for at most in a
  // save made again, looking for values equal to those kept or two reads
  // that agree with each other.
  static constexpr int kRereads = 3;
  // A timer block not proven by the ping after it stands when its periods
  // agree with those the live updates read during the pull: each within
  // this factor of the live one at the same moment, for at least three in
  // four of at least kFewestLiveReadings readings. Values a byte out of
  // step are off by two orders of magnitude and more; the period the box
  // measured at a live reading changes by a few percent from one pulse to
  // the next even through a pull's fastest rise.
  static constexpr double kLiveAgreement = 1.25;
  static constexpr std::size_t kFewestLiveReadings = 2;
  // A whole block whose counts agreed is taken for another recording's
  // (the live periods outside its range) only against at least this many
  // readings, a second of live updates: one or two read early in a
  // short pull are no ground to drop what the box counted twice.
  static constexpr std::size_t kFewestLiveReadingsToRefuse = 4;
  // A timer block the box sent less of than it announced stands only where
  // each of its periods (after the first, the time to the first pulse)
  // lies within this factor of the range read live: a byte lost on the
  // line puts every value after it out of step, off by orders of
  // magnitude, while a pull's own periods stay within the range its live
  // updates saw, give or take the pulses between two updates.
  static constexpr double kLiveRangeFactor = 4.0;
  // The most bytes taken as a block's late tail ahead of the ping's answer.
  static constexpr std::size_t kMostTailBytes = 16;
  // The begin of a run is sent at most this many times: once more only when
  // it never went out (its write found no room while the box held the line)
  // or nothing at all answered the ping after it within the link's bound,
  // and the box answers a resync then (a box that answers, however late,
  // was listening and began: it is never restarted).
  static constexpr int kBeginTries = 2;
  static constexpr std::uint8_t kModuleQuery = 130;  // the identity query of "Q"
  static constexpr double kTickStepSeconds = 50e-9;  // "N" counts steps of a 20 MHz clock
  static constexpr int kBurstReadings = 10;
  static constexpr int kMaskChannels = 16;  // box channels an enable mask can reach
  // The most values the box buffers for one channel: a larger count in a
  // "g" or "G" reply is garbled and its block is not asked for.
  static constexpr std::uint16_t kMaxBufferedValues = 32768;
  // The slowest line a box is run on; block reads keep to its pace.
  static constexpr std::uint32_t kSlowestLineBaud = 1200;

  // ---- the information block ----
  static constexpr std::size_t kInfoBlockSize = runfile::kCpuInfoSize;
  static constexpr std::size_t kSerialNumberOffset = 28;  // 16-bit
  static constexpr std::size_t kBuildDateOffset = 30;     // zero-terminated text
  static constexpr std::size_t kBuildDateSize = runfile::kCpuFirmwareOffset - kBuildDateOffset;
  static constexpr std::size_t kFirmwareOffset = runfile::kCpuFirmwareOffset;  // 16-bit: major in the high byte
  static constexpr std::uint16_t kFirstCurrentFirmware = 0x0100;

  // ---- status after opening: the hardware check's own bits ----
  static constexpr std::uint16_t kStatusNoAnswer = cardcheck::kNoAnswer;
  static constexpr std::uint16_t kStatusObsoleteFirmware = cardcheck::kObsoleteFirmware;
  static constexpr std::uint16_t kStatusNoModules = cardcheck::kModuleMissing;
  static constexpr std::uint16_t kStatusPortNotOpened = cardcheck::kPortNotOpened;

  // The first channels of a slot's module: running sums of the channel
  // counts that the modules of the slots below registered.
  struct SlotEntry {
    std::uint8_t firstAnalog = 0;
    std::uint8_t firstTimer = 0;
    std::uint8_t firstBus = 0;
    bool operator==(const SlotEntry&) const = default;
  };

  // Opens the port by name ("com3") with the link's time-outs and checks the
  // box: `status` and `connected` tell the outcome.
  explicit Cpu(const std::string& portName, StreamLink::Timing timing = kBoxTiming);
  // Leaves the port in the closing format and closes it; the run file and
  // the configuration file are the dyno object's to close.
  ~Cpu();
  Cpu(const Cpu&) = delete;
  Cpu& operator=(const Cpu&) = delete;

  // ---- exchanges ----
  bool Send(const void* bytes, std::size_t count);
  // True when every byte arrived in time.
  bool Receive(void* buffer, std::size_t count);
  bool Ping();
  // Clears the line and pings until the box answers (true). A box that
  // does not answer counts as lost only once it has given no answer for
  // kSilentBeforeLostMs (or at once when the port itself failed), whatever
  // exchange met the silence, so a busy PC or a box silent for a moment
  // loses nothing.
  bool Resync();
  static constexpr std::uint32_t kSilentBeforeLostMs = 2000;
  // Brings a line left out of step back: a resync, unless one already went
  // unanswered since the last ClearOutOfStep (the box is silent: the
  // exchanges after it fail at once instead of each waiting on the line).
  // True when the line is clear.
  bool Recover();
  // Waits for a box that fell silent to answer again: resyncs until it
  // does (true) or the link is lost (false).
  bool AwaitBox();
  // While one lives (as a run file is written, and inside the begin, the
  // stop, its counts and the re-arm), a reply the box has not begun within
  // its time-out is waited for until the box has been silent for
  // kSilentBeforeLostMs after the request: a late answer is taken as its
  // own request's, never left on the line for the next exchange to read. A
  // busy box that answers late hands over what it holds, and the box hands
  // a block out only once: its late answer is taken, never dropped and
  // asked for again. A request the box never saw costs that wait, then a
  // resync and the request again.
  class SavingRun {
   public:
    explicit SavingRun(Cpu& cpu) : cpu_(cpu), was_(cpu.patient_) { cpu_.patient_ = true; }
    ~SavingRun() { cpu_.patient_ = was_; }
    SavingRun(const SavingRun&) = delete;
    SavingRun& operator=(const SavingRun&) = delete;

   private:
    Cpu& cpu_;
    bool was_;
  };
  // True while the line may hold bytes of an exchange that failed: no
  // request goes out before a resync clears it.
  bool LineUnsettled() const { return lineUnsettled_; }

  // A reply that came short, a reply of the wrong shape, or bytes on the
  // line that no request asked for: the exchanges since the last clear are
  // out of step and none of their values can be trusted. Clearing it
  // starts a new group of exchanges (an update, a save): the first request
  // of the group resyncs a line still unsettled.
  bool OutOfStep() const { return outOfStep_; }
  void ClearOutOfStep() {
    KeepLiveReadings();
    outOfStep_ = false;
    resyncUnanswered_ = false;
  }
  // Marks the exchanges out of step (a caller that checked a reply's
  // shape): the line is resynced before the next request.
  void MarkOutOfStep() { Fault(); }
  // True once a box that answered stopped answering a resync: from then on
  // every exchange fails at once instead of waiting on the silent line.
  bool LinkLost() const { return linkLost_; }
  // How many exchanges have failed or come out of step since the link was
  // opened: work that spans several groups of exchanges (the preparation
  // of a run) compares it before and after to know it went through whole.
  std::uint32_t FaultCount() const { return faults_; }

  // Identity of the module in a slot: type id in the low byte, revision in
  // the high byte. A query byte without bit 7 sends nothing and gives 0;
  // so does a reply that does not come.
  std::uint16_t QueryModule(std::uint8_t slot, std::uint8_t query);
  // The same, asked up to kConnectTries times; none when no reply came.
  std::optional<std::uint16_t> AskModule(std::uint8_t slot, std::uint8_t query);
  void AddSlotChannels(std::uint8_t slot, std::uint8_t analog, std::uint8_t timer, std::uint8_t bus);
  // Entry of a slot; slots past the highest give the empty entry.
  SlotEntry Slot(std::uint8_t slot) const;
  std::uint8_t AnalogChannel(std::uint8_t slot, std::uint8_t channel) const;
  std::uint8_t TimerChannel(std::uint8_t slot, std::uint8_t channel) const;

  // Mask bits reach the box with the next Reset; box channels from 16 on
  // cannot be enabled.
  void EnableAnalog(std::uint8_t slot, std::uint8_t channel);
  void EnableTimer(std::uint8_t slot, std::uint8_t channel);
  void ClearEnables();

  void Reset();
  // "B" and "E" have no reply: each is followed by a ping, and the box's
  // answer to it (waited for up to the link's bound) tells that the box was
  // listening when the command came. True when the box began: an answer
  // out of step is confirmed by a ping on a clear line; a begin that never
  // went out, or that nothing answered, is sent again once the box answers
  // a resync (kBeginTries), and is false when the box never took it.
  bool Begin();
  // True when the box took the stop: a box that fell silent is waited for
  // and the stop sent again once it answers, as long as the link's rule for
  // a silent box lets (kStopTries); false when the link was lost meanwhile.
  bool End();
  bool Check();
  // The clock text, asked up to kConnectTries times; false when no whole
  // reply came.
  bool ReadClock(std::uint8_t* buffer, std::size_t count);

  // Replies that do not arrive read as 0.
  std::uint16_t ReadAnalog(std::uint8_t slot, std::uint8_t channel);
  // A full scale is the input's own: while a run file is written, an input
  // whose reply does not come (or comes out of step) reads as what the box
  // said of it before (0 when it never did).
  std::uint16_t ReadFullScale(std::uint8_t slot, std::uint8_t channel);
  // The counts of a run's samples (after the stop), each answer waited for
  // up to the link's bound and taken once two answers of the box agree:
  // asked again, as the stop is, each time the box answers after a silence
  // or out of step. A count is 0 only from
  // the box's answer: one that never came reads as 0 and adds one to
  // CountsUnknown.
  std::uint16_t ReadAnalogCount(std::uint8_t slot, std::uint8_t channel);
  // Asks the count, then the readings; stores at most `capacity` of them
  // (the rest are read and dropped, keeping the line in step) and returns
  // how many were stored. A count whose reply did not come asks for no
  // readings.
  std::size_t ReadAnalogBlock(std::uint8_t slot, std::uint8_t channel, std::uint16_t* buffer, std::size_t capacity);
  void ReadAnalogBurst(std::uint8_t slot, std::uint8_t channel, std::array<std::uint16_t, kBurstReadings>& buffer);
  std::uint32_t ReadPeriod(std::uint8_t slot, std::uint8_t channel);
  std::uint32_t ReadPulseCount(std::uint8_t slot, std::uint8_t channel);
  void ClearPulseCount(std::uint8_t slot, std::uint8_t channel);
  double ReadTickLength(std::uint8_t slot, std::uint8_t channel);  // seconds per tick
  std::uint16_t ReadTimerCount(std::uint8_t slot, std::uint8_t channel);
  // How many count reads got no answer since the link was opened: a run's
  // end compares it before and after to know its counts are the box's.
  std::uint32_t CountsUnknown() const { return countsUnknown_; }
  std::size_t ReadTimerBlock(std::uint8_t slot, std::uint8_t channel, std::uint32_t* buffer, std::size_t capacity);

  // A packet to a bus module: `length` bytes of `buffer` go out and the
  // reply comes back into them. An address with bit 7 set is sent as its
  // low four bits, any other is relative to the slot's first bus address.
  bool ModuleCommand(std::uint8_t slot, std::uint8_t address, std::uint8_t command, std::uint16_t length,
                     std::uint8_t* buffer);

  // Stream a channel's data from the box into the run file; true when every
  // value arrived and every write succeeded. When the box stops sending,
  // the block's count is set to the values written, so the file stays whole.
  // A block the box holds fewer values of than it announced since it began
  // the run (a count answered at the end of the run, a fetch whose values
  // never came) is not whole, even empty: values were lost. An exchange of
  // the block that comes out of step before the box hands the block out
  // (bytes nobody asked for, a garbled count) is asked again on a clear
  // line; values that come out of step (more bytes than the block's
  // announced length) are never kept, and the block is asked again. The
  // values the box handed out in step are kept until it is reset or
  // begins a run; a block is written only with values of the same pull:
  // one kept whole is written from what was kept; otherwise what the box
  // holds now is fetched when it is the rest of the pull (a box that
  // empties a block as it hands it out) or the whole of it (a box that
  // keeps it, read afresh), and when it is neither (the box recorded
  // again on its own, or lost values) only what was kept is written and
  // the block is missing.
  bool SaveTimerBlock(std::uint8_t slot, std::uint8_t channel);
  bool SaveAnalogBlock(std::uint8_t slot, std::uint8_t channel);
  bool SaveAnalogBurst(std::uint8_t slot, std::uint8_t channel);

  // Lets go of the values the box handed out of its blocks, once the pull
  // they belong to is held in a file that loads: a further save of the run
  // asks the box alone.
  void LetGoHandedOut() {
    timerBlocks_.fill(BoxBlock{});
    analogBlocks_.fill(BoxBlock{});
    savesOfPull_ = 0;
    recordedSince_ = samePullUnproven_ = cameOutOfStep_ = false;
  }
  // After a save: the box's buffer changed since it told the pull's
  // counts, or it recorded again since an earlier save of the pull (its
  // counts, or the values it keeps, are another recording's). What the
  // pull lacks for it is named beside.
  bool RecordedSince() const;
  // After a save: values a box that empties its blocks handed out came out
  // of step, could not be proven, and are gone from it.
  bool ValuesCameOutOfStep() const { return cameOutOfStep_; }
  // After a save that did not come whole: asks the count of a block the
  // box sent whole, which tells whether it keeps its blocks, so a save
  // made again holds the box to it.
  void LearnHowBlocksAreKept();

  // The run file being written and the run configuration being read, for
  // the dyno object and the modules and measures that write and read their
  // own sections.
  RunFileWriter& RunFile() { return runFile_; }
  const RunFileWriter& RunFile() const { return runFile_; }
  // The acquisition systems write their blocks into the same file.
  bool WriteRunItem(const void* bytes, std::size_t length) override { return runFile_.Write(bytes, length); }
  // Starts the run file for `path` with its head, the box's information
  // block last.
  void BeginRunFile(const std::string& path);

  // ---- fields of the information block ----
  std::uint16_t SerialNumber() const;
  std::string BuildDate() const;
  std::uint16_t FirmwareVersion() const;

  // ---- state ----
  // 1 while the box answers; `Status` tells why not (kStatus... bits).
  std::uint8_t Connected() const { return connected; }
  std::uint16_t Status() const { return status; }
  bool PortOpen() const { return port.IsOpen(); }
  const std::array<std::uint8_t, kInfoBlockSize>& InfoBlock() const { return infoBlock; }
  std::uint8_t FirstModuleByte() const { return firstModuleByte; }
  std::uint8_t HighestSlot() const { return highestSlot; }
  const std::vector<SlotEntry>& SlotTable() const { return slotTable; }
  std::uint16_t TimerEnableMask() const { return timerEnableMask; }
  std::uint16_t AnalogEnableMask() const { return analogEnableMask; }

  // Values the last streamed block holds in the run file.
  std::uint16_t LastBlockValues() const { return lastBlockValues_; }

 private:
  platform::SerialPort port;
  StreamLink link;
  platform::SerialSettings serialSettings;
  platform::SerialTimeouts timeouts;
  std::array<std::uint8_t, kInfoBlockSize> infoBlock{};
  std::uint8_t firstModuleByte = 0;
  std::uint8_t highestSlot = 0;
  std::vector<SlotEntry> slotTable;
  std::uint16_t timerEnableMask = 0;
  std::uint16_t analogEnableMask = 0;
  std::uint8_t connected = 0;
  std::uint16_t status = 0;
  RunFileWriter runFile_;

  // The exchanges are out of step and the line is unsettled.
  void Fault();
  // A send or receive failed: the exchange is out of step, and the link is
  // lost when the port itself failed.
  void LinkFailed();
  // Starts a request with its command letter: bytes already waiting on
  // the line belong to no request and put the exchange out of step; on an
  // unsettled line the request goes out only after a resync.
  bool Start(char letter);
  // Little-endian replies; a reply that does not arrive whole reads as 0.
  std::uint16_t Reply16();
  std::uint32_t Reply32();
  // A request of a letter and one channel byte.
  bool Request(char letter, std::uint8_t channel);
  // The whole reply to a request of a letter and its argument bytes, asked
  // up to `tries` times (a resync before each new try); false when none
  // came whole.
  bool Exchange(char letter, const std::uint8_t* args, std::size_t argCount, void* reply, std::size_t size, int tries);
  // The count reply of "g" or "G"; none when it did not come whole. A count
  // that came in step is noted as one the box told of the block.
  std::optional<std::uint16_t> CountReply(char letter, std::uint8_t boxChannel);
  // A count of a block, proven in step (Proven), taken only when it equals
  // the one the box told of the block since it last handed values of it
  // out (at the stop, or the same count asked before), or, where it told
  // none, the same count asked again at once and proven too. A count not
  // proven is none and the exchange out of step, to be asked again on a
  // clear line, never read into a block. Two proven counts that differ
  // (while the box is not sampling) mean the box's buffer changed: the
  // block is marked as no longer the pull's, and none is taken. A count
  // taken is what the box holds of the block, beside what it handed out
  // before.
  std::optional<std::uint16_t> AgreedCount(char letter, std::uint8_t boxChannel);
  // The box answered what it was asked (a ping, a reply proven in step):
  // the clock of its silence starts again.
  void Answered();
  // The count the box told of a block ("F" or "f" and its box channel),
  // proven in step, since it last handed values of it out, began or was
  // reset; none while it told none.
  std::optional<std::uint16_t>& Told(char fetchLetter, std::uint8_t boxChannel);
  // The line is proven in step after the reply just read: no exchange
  // came out of step since `faults`, and the box's answer to a ping comes
  // next, with nothing on the line before it. What a reply held is
  // remembered, compared or used only once this holds; the quiet tail
  // after each reply is an extra check, never the proof (a USB adapter
  // hands bytes on per frame or per its latency timer).
  bool Proven(std::uint32_t faults);
  // What the box told of a block ("F" or "f" and its box channel) and
  // handed out of it since it was reset or began a run.
  struct BoxBlock {
    // The pull's length (once told): the box's first count in step since
    // it began the run (at its stop), or, when none came or the box did
    // not take the stop, the count its first save fetched by.
    bool told = false;
    std::uint16_t announced = 0;
    // The values it handed out in step, as they came.
    std::vector<std::uint8_t> kept;
    // Values it handed out came out of step: they are lost.
    bool spoiled = false;
    // Values the box handed out of the block (fetches of which bytes
    // came): a box that empties a block holds the pull's length less
    // these.
    std::size_t handed = 0;
    // Two counts of the block proven in step differed: the box's buffer
    // changed, and what it holds is not the pull's.
    bool changed = false;
    // The box sent values of it (bytes of a fetch came): its count after
    // that tells how it keeps its blocks.
    bool sentOut = false;
    // The pull's length was settled on after readings that disagreed (one
    // of them corrupted, or the buffer rewritten between them): the values
    // fetched by it stand only once what they hold proves them the pull's.
    bool doubted = false;
    // Proven counts of it heard since one was last settled on.
    std::vector<std::uint16_t> heard;
  };
  // The first count after the box sent values of a block tells whether
  // it keeps its blocks (LearnKeeping); a save made again holds it to it.
  void LearnKeeping(const BoxBlock& block, std::uint16_t count);
  std::optional<bool> boxKeeps_;
  // ---- proving a block ----
  // After a block's values (as many bytes as it announced): the ping
  // right after it. True when it was answered exactly in step (its answer
  // first, alone, the line quiet after it). Otherwise `tail` gets every
  // byte that came between the block and the answer (none when the answer
  // did not come last), and the line is resynced before the next request.
  bool PingAfterBlock(std::vector<std::uint8_t>& tail, bool& answered);
  // The values of a block not proven by the ping after it: the bytes as
  // they came, or moved back in step by the bytes ahead of the ping's
  // answer, that `proves` accepts (none when no one of them is, or more
  // than one).
  static std::optional<std::vector<std::uint8_t>> PutBackInStep(
      const std::vector<std::uint8_t>& came, const std::vector<std::uint8_t>& tail, std::size_t length,
      const std::function<bool(const std::vector<std::uint8_t>&)>& proves);
  // Whether a timer block's periods agree with those read live while the
  // box recorded the pull (kLiveAgreement); unknown without enough of them.
  enum class Live { Agrees, Differs, Unknown };
  Live AgreesWithLive(std::uint8_t boxChannel, const std::vector<std::uint8_t>& bytes) const;
  // Whether the periods read live lie within the range of a timer block's
  // (kLiveAgreement), at whatever moment each was read: a block that holds
  // every pulse of the pull holds each speed the live updates saw, however
  // late a busy machine stamped them. Differs only against at least
  // kFewestLiveReadingsToRefuse readings, most of them outside.
  Live LiveWithinBlock(std::uint8_t boxChannel, const std::vector<std::uint8_t>& bytes) const;
  // A block the box sent less of than it announced (`came`): the box
  // stopped inside it, or bytes were lost on the line. A timer block stands
  // when its periods lie within the live range (kLiveRangeFactor); without
  // enough live readings, and for other blocks, when the box did not
  // answer at once after it (`boxAnswered`: it stopped), or when whole
  // values came (it sent fewer than it counted; a byte lost on the line
  // leaves a value cut short).
  bool ShortBlockStands(char letter, std::uint8_t boxChannel, const std::vector<std::uint8_t>& came,
                        bool boxAnswered) const;
  // A period read live: when (seconds after the begin went out) and how
  // long (ticks).
  struct LiveReading {
    double at = 0.0;
    std::uint32_t ticks = 0;
  };
  // Keeps the periods of the group of exchanges now ending when it came in
  // step (ClearOutOfStep).
  void KeepLiveReadings();
  bool recording_ = false;
  // When the box began, by the library's clock (ms): the one the pull's
  // logged readings carry, and the one a simulation keeps in pace with the
  // box it runs faster than real time.
  std::uint32_t beginAt_ = 0;
  std::vector<std::pair<std::uint8_t, LiveReading>> pendingLive_;
  std::array<std::vector<LiveReading>, 256> livePeriods_{};
  // Values a box that empties its blocks handed out came out of step.
  bool cameOutOfStep_ = false;
  BoxBlock& Block(char fetchLetter, std::uint8_t boxChannel);
  // Every value of the pull was handed out in step and kept.
  static bool KeptWhole(const BoxBlock& block, std::size_t size);
  // What a count the box tells now holds of the pull: the rest of it
  // beside what it handed out, the whole of it again, or other values.
  // Lost: the rest of what it handed out, some of which never came in step.
  enum class BoxHolds { Rest, Whole, Lost, Other };
  BoxHolds Holds(BoxBlock& block, std::uint16_t count, std::size_t size) const;
  static std::size_t ValueSize(char letter) { return letter == 'F' || letter == 'G' ? 4 : 2; }
  // The first byte of a reply may come until then.
  std::chrono::steady_clock::time_point ReplyBound() const;
  // A command the run's record rests on (the stop, a count): `attempt`
  // sends it and takes its answer, true when it came whole and in step;
  // when it did not, the box is waited for and asked again, up to
  // kStopTries times in all while the link is not lost.
  template <class Attempt>
  bool UntilAnswered(Attempt attempt);
  // A run's count (letter "g" or "G"), asked until answered.
  std::uint16_t RunCount(char letter, std::uint8_t boxChannel);
  // The count taken (AgreedCount), asked until answered; none when it never
  // was, or when the block's buffer changed.
  std::optional<std::uint16_t> CountUntilAnswered(char letter, std::uint8_t boxChannel);
  // Runs a block of the save; when nothing of it came because the box fell
  // silent, waits for the box and writes the block again from its start.
  template <class Attempt>
  bool SaveBlock(Attempt attempt);
  // Reads `count` values of `size` bytes; stores the first `capacity`.
  std::size_t ReadValues(std::size_t count, std::size_t size, void* store, std::size_t capacity);
  // Writes the block's head (ending in its count), asks the box for the
  // block with `letter` and writes its values of `size` bytes as they
  // arrive; when fewer come (or the count is more than the box can hold),
  // the count in the file is set to the values written and the result is
  // false.
  bool StreamBlock(const ByteWriter& head, char letter, std::uint8_t boxChannel, std::uint16_t count, std::size_t size,
                   bool countKnown);
  // Before a save made again writes anything: every block of the pull the
  // box told or handed out is counted, a kept block's too, and a box that
  // keeps its blocks shows it still holds the values kept. Any count other
  // than what the box can still hold of the pull, or values that differ,
  // mean it recorded since: nothing more is fetched, and only what was
  // kept is written. A count that cannot be proven leaves the same doubt.
  void CheckSamePull();
  // After a block's values (`came`, `length` bytes announced): proven by
  // the ping right after it, or by what it holds (the values kept of it
  // before, `earlier`; a timer block's periods against those read live),
  // as it came or put back in step (`came` replaced, `moved`). A block the
  // box stopped sending inside stands unless bytes came behind it.
  bool ProveBlock(char letter, std::uint8_t boxChannel, std::vector<std::uint8_t>& came, std::size_t length,
                  const std::vector<std::uint8_t>& earlier, bool& moved);
  // A block a save made again reads afresh from a box that keeps its
  // blocks: its values, proven in step or equal to those kept; none when
  // neither.
  std::optional<std::vector<std::uint8_t>> Reread(char letter, std::uint8_t box, std::uint16_t count, std::size_t size,
                                                  const std::vector<std::uint8_t>& kept);
  // After a block: values the box sends beyond its announced count are
  // read off the line (bounded; kept in `extra` when given) so the next
  // exchange is in step; true when there were none.
  bool LineQuietAfterBlock(std::vector<std::uint8_t>* extra = nullptr);
  // Ends a saved block: resyncs when it came out of step; `earlier` is the
  // out-of-step state from before the block.
  void AfterBlock(bool earlier);

  bool outOfStep_ = false;
  bool linkLost_ = false;
  std::uint32_t faults_ = 0;
  // The line may hold bytes of a failed exchange.
  bool lineUnsettled_ = false;
  // A resync went unanswered since the group of exchanges began.
  bool resyncUnanswered_ = false;
  // A reply of the block being saved did not come (the box fell silent).
  bool replyMissed_ = false;
  // The block being saved was asked of the box ("f" or "F" went out), how
  // many of its values came in step, and whether they came out of step.
  bool handedOut_ = false;
  std::uint16_t fetched_ = 0;
  bool fetchSpoiled_ = false;
  // The box did not take the stop of the run: its counts are the pull's
  // only from the save's.
  bool stopMissed_ = false;
  // When the last request went out.
  std::chrono::steady_clock::time_point lastRequest_{};
  // A block of the run file being written fell behind the line's pace.
  bool blockFellBehind_ = false;
  // When the box last answered what it was asked (Answered), and when a
  // whole reply or block values last came at all.
  std::chrono::steady_clock::time_point lastAnswer_{};
  std::chrono::steady_clock::time_point lastReply_{};
  static constexpr std::uint32_t kAfterBlockDrainMs = 500;
  std::uint16_t lastBlockValues_ = 0;
  // A run file is being written (SavingRun).
  bool patient_ = false;
  // Saves of the pull the box recorded last (a save made again checks the
  // box first), and what that check found.
  int savesOfPull_ = 0;
  bool recordedSince_ = false;
  bool samePullUnproven_ = false;
  static constexpr std::size_t kBoxChannels = 256;
  std::array<BoxBlock, kBoxChannels> timerBlocks_{}, analogBlocks_{};
  std::array<std::optional<std::uint16_t>, kBoxChannels> toldTimer_{}, toldAnalog_{};
  // How long the line must stay quiet after a reply (kReplyTailCharacters).
  std::chrono::steady_clock::duration replyTail_ = kReplyTailFloor;
  // Full scales and tick lengths (in steps) the box answered in step, by
  // box channel.
  std::array<std::uint16_t, kBoxChannels> fullScales_{};
  std::array<std::uint32_t, kBoxChannels> tickSteps_{};
  std::uint32_t countsUnknown_ = 0;
};

}  // namespace talmik7
