// Byte layout of the current run files, MH703 and MH704, shared by the
// reader (the run data library) and the writers (the acquisition library).
//
// A run file is: header (50), title (T), notes (N), run block (52), R legacy
// records (36 each), the step blocks (MH704 only), the CPU information block
// (114), the block-count record (6), the data blocks and a trailer. Numbers
// are little-endian. MH704 differs from MH703 only by carrying a step block.
//
// Every Read function takes a ByteReader positioned at the start of its
// structure (for data blocks: just after the kind byte), checks each count
// against what is left before it allocates, and throws EndsInside when the
// data end inside the structure. Every Write function appends the exact
// bytes. The writer of a run file that streams samples from the hardware can
// write a block in pieces: the head of the block, then WriteTimerHead or
// WriteAnalogHead, then the values one by one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ByteIO.h"

namespace talmik7::runfile {

// ---- sizes and offsets ----

inline constexpr std::size_t kStampSize = 32;
inline constexpr std::size_t kHeaderSize = 50;
inline constexpr std::size_t kRunBlockSize = 52;
inline constexpr std::size_t kLegacyRecordSize = 36;
inline constexpr std::size_t kStepHeaderSize = 28;
inline constexpr std::size_t kCpuInfoSize = 114;
inline constexpr std::size_t kCpuFirmwareOffset = 60;  // 16-bit firmware version inside the CPU block
inline constexpr std::size_t kBlockCountsSize = 6;
inline constexpr std::size_t kMeasureHeaderSize = 70;
inline constexpr std::size_t kPickupRecordSize = 26;
inline constexpr std::size_t kDrumRecordSize = 110;
inline constexpr std::size_t kFloatHeaderSize = 92;
inline constexpr std::size_t kFloatNameSize = 10;
inline constexpr std::size_t kCodeSize = 4;
inline constexpr std::size_t kCrcOffset = 46;  // header bytes 46-49

// The first line of a file is read up to its line feed, at most this many bytes.
inline constexpr std::size_t kTagLineCheckBytes = 77;
inline constexpr std::size_t kTagLineLoadBytes = 127;

// A tick value that ends the usable data of a tick array.
inline constexpr std::uint32_t kTickEndMarker = 0x80000000u;
// What the run block carries as the program version and name.
inline constexpr std::uint16_t kProgramVersion = 700;
inline constexpr std::string_view kProgramName = "TALMIK7";
// The power and torque limits of a drum record are stored before scaling.
inline constexpr double kPowerLimitDivisor = 550.0;
inline constexpr double kTorqueLimitFactor = 14.005635;

// ---- versions ----

enum class RunFileVersion { NotRunFile, M301, MH100, MH703, MH704 };

// The stamps at the start of the header: the tag line, the maker line, 0x1A, 0.
std::array<std::uint8_t, kStampSize> Stamp(RunFileVersion version);  // MH703 or MH704

// The first line of a file as the readers take it.
struct TagLine {
  std::string text;         // up to and including the line feed, at most maxBytes
  bool reachedEnd = false;  // the file ended before a line feed and before maxBytes
};
TagLine ReadTagLine(std::span<const std::uint8_t> fileStart, std::size_t maxBytes);

// Version by the first line: exactly "M301\r\n" or "MH100\r\n"; "MH70" followed
// by '4' for MH704 and anything else for MH703; else not a run file.
RunFileVersion RecognizeTagLine(std::string_view line);
inline bool IsMH70x(RunFileVersion v) { return v == RunFileVersion::MH703 || v == RunFileVersion::MH704; }

// ---- data-block kinds ----

enum BlockKind : std::uint8_t {
  kFrequencyBlock = 0,  // written by a plain frequency measure; readers cannot read it
  kSensorBlock = 1,
  kRPMBlock = 2,
  kDrumBlock = 3,
  kFloatBlock = 4,
};

// ---- header, run block, step block, block counts ----

struct Header {
  std::array<std::uint8_t, kStampSize> stamp{};
  std::int32_t titleLength = 0;  // T bytes, the writer counts a terminating zero
  std::int32_t notesLength = 0;  // N bytes
  std::string code;              // run-type code, at most 4 characters ("RO", "AG", ...)
  std::int16_t altitude = 0;     // feet
  std::uint32_t crc = 0;

  static Header Read(ByteReader& r);
  void Write(ByteWriter& w) const;
};

struct RunBlock {
  std::uint32_t dynoSerial = 0;
  std::uint16_t stepBlockCount = 0;  // G: 0 or 1
  std::uint16_t legacyCount = 0;     // R: legacy 36-byte records that follow
  std::uint16_t programVersion = kProgramVersion;
  std::string programName{kProgramName};  // 16 bytes, zero-padded

  static RunBlock Read(ByteReader& r);
  // Writes the 52 bytes, with the "zero" marker at 42.
  void Write(ByteWriter& w) const;
};

struct StepBlock {
  static constexpr std::uint16_t kLoadTest = 1;     // load test with steps
  static constexpr std::uint16_t kLoadApplied = 2;  // load applied without steps

  std::uint16_t kind = 0;
  std::uint16_t option = 0;     // carried from the run setup
  std::uint32_t reserved1 = 0;  // bytes 8-11
  std::uint32_t channelId = 0;  // the controlled channel
  float tolerance = 0.0f;
  float setting = 0.0f;          // second step setting
  std::uint32_t reserved2 = 0;   // bytes 24-27
  std::vector<float> targets;    // A step targets
  std::vector<float> durations;  // B step durations

  // The 28-byte header and both arrays.
  static StepBlock Read(ByteReader& r);
  static void Skip(ByteReader& r);
  void Write(ByteWriter& w) const;
};

struct BlockCounts {
  std::uint16_t dataBlocks = 0;
  std::uint16_t systems = 0;   // acquisition systems whose records are in the trailer
  std::uint16_t controls = 0;  // control records in the trailer

  static BlockCounts Read(ByteReader& r);
  void Write(ByteWriter& w) const;
};

// The trailer after the counted data blocks opens with the identity of
// each bus module of the dyno after the CPU, slot by slot: its slot number,
// module type and revision. Three bytes of each acquisition system and the
// control records follow; the block-count record's second number counts
// identities and systems together.
struct ModuleIdentity {
  static constexpr std::size_t kSize = 3;
  // The module types of a weather module.
  static constexpr std::uint8_t kAtmoType = 2;
  static constexpr std::uint8_t kEtpType = 7;

  std::uint8_t slot = 0;
  std::uint8_t type = 0;
  std::uint8_t revision = 0;

  bool IsWeatherModule() const { return type == kAtmoType || type == kEtpType; }
  void Write(ByteWriter& w) const;
};

// True when the trailer, read from `r` at its start, names a weather module
// among the module identities: those that open it with slot numbers rising
// from 1 (a system's first byte, its connected flag, never rises past a
// slot). Reads no further than the trailer holds; false when it is cut.
bool TrailerNamesWeatherModule(ByteReader& r);

// Everything before the data blocks, as a reader takes it.
struct Prologue {
  Header header;
  std::vector<std::uint8_t> title;  // exactly T bytes
  std::vector<std::uint8_t> notes;  // exactly N bytes
  RunBlock runBlock;
  std::optional<StepBlock> step;  // the first step block, MH704 only
  BlockCounts counts;
  std::size_t cpuInfoOffset = 0;  // where the CPU information block lies in the file
  std::size_t dataOffset = 0;     // where the first data block starts

  // Reads from the start of the file. Step blocks are looked for only when
  // hasStepBlocks (the tag line says MH704) and G is not zero; the first is
  // kept and any further ones are skipped. A negative title or notes length
  // throws EndsInside as well.
  static Prologue Read(ByteReader& r, bool hasStepBlocks);
};

// Title and notes as the acquisition library stores them: the text and, when
// countTerminator, a terminating zero that T and N count.
std::vector<std::uint8_t> StoredTextBytes(std::string_view text, bool countTerminator = true);

// Writes everything before the block-count record: header (its T and N set
// from the sizes of title and notes), title, notes, run block, the step block
// when one is given (the run block's G is written as the caller set it) and
// the CPU information block.
void WriteHead(ByteWriter& w, Header header, std::span<const std::uint8_t> title, std::span<const std::uint8_t> notes,
               const RunBlock& runBlock, const StepBlock* step, std::span<const std::uint8_t, kCpuInfoSize> cpuInfo);

// ---- the measure header ----

// The 70-byte header that opens blocks 1 to 3 and the float-channel header.
// The acquisition library lays it out as a 32-bit measure id at 0 (low 16
// bits the sensor or measure number, high 16 bits the 1-based instance), a
// flags byte at 4 and doubles at 6 + 8k. The reader names some of those
// doubles and a few narrower fields near the end.
class MeasureHeader {
 public:
  static constexpr std::uint8_t kLive = 0x01;
  static constexpr std::uint8_t kSaved = 0x02;
  static constexpr std::uint8_t kCounted = 0x04;
  static constexpr std::uint8_t kFlag3 = 0x08;
  static constexpr int kParameters = 8;  // doubles at 6, 14, ..., 62

  std::array<std::uint8_t, kMeasureHeaderSize> bytes{};

  MeasureHeader() = default;
  explicit MeasureHeader(const std::array<std::uint8_t, kMeasureHeaderSize>& b) : bytes(b) {}

  static MeasureHeader Read(ByteReader& r);
  void Write(ByteWriter& w) const { w.Bytes(bytes.data(), bytes.size()); }

  // The writer's fields.
  std::uint32_t MeasureId() const;
  void SetMeasureId(std::uint32_t id);
  void SetMeasureId(std::uint16_t number, std::uint16_t instance) {
    SetMeasureId(static_cast<std::uint32_t>(instance) << 16 | number);
  }
  std::uint16_t Number() const { return static_cast<std::uint16_t>(MeasureId() & 0xFFFF); }
  std::uint16_t Instance() const { return static_cast<std::uint16_t>(MeasureId() >> 16); }
  std::uint8_t Flags() const { return bytes[4]; }
  void SetFlags(std::uint8_t f) { bytes[4] = f; }
  double Parameter(int k) const;
  void SetParameter(int k, double v);

  // The reader's fields.
  double LowerDisplayLimit() const { return Parameter(0); }  // offset 6
  double UpperDisplayLimit() const { return Parameter(1); }  // offset 14
  double LowWarning() const { return Parameter(3); }         // offset 30
  double Limit() const { return Parameter(4); }              // offset 38: redline, tire speed rating
  double HighWarning() const { return Parameter(5); }        // offset 46
  void SetLowerDisplayLimit(double v) { SetParameter(0, v); }
  void SetUpperDisplayLimit(double v) { SetParameter(1, v); }
  void SetLowWarning(double v) { SetParameter(3, v); }
  void SetLimit(double v) { SetParameter(4, v); }
  void SetHighWarning(double v) { SetParameter(5, v); }
  std::uint16_t ChannelValue() const;  // offset 62, float channels
  std::uint16_t UnitType() const;      // offset 64, float channels
  void SetChannelValue(std::uint16_t v);
  void SetUnitType(std::uint16_t v);
  std::array<std::uint8_t, 4> ReactionTime() const;  // offset 66, drum blocks
  void SetReactionTime(const std::array<std::uint8_t, 4>& v);

  // The 32-bit word at offset 32 (inside the double at 30): the sensor id of
  // a sensor block whose id field is zero.
  std::uint32_t WordAt32() const;
  // The sensor id of a sensor block: the sensor number in the low 16 bits,
  // the instance less one in the high 16 bits (256 for the first air
  // temperature sensor, 0x10105 for a second torque cell). A header whose id
  // field is zero gives the word at offset 32 instead.
  std::uint32_t SensorId() const;
};

// ---- data blocks (each Read starts just after the kind byte) ----

// The head of timer data: a word (1 in the files the dyno writes), the tick
// period and the number of 32-bit ticks that follow.
void WriteTimerHead(ByteWriter& w, std::uint16_t word, double tickPeriod, std::uint16_t count);
// The head of analog data: the full scale, the rate (samples per second) and
// the number of 16-bit samples that follow.
void WriteAnalogHead(ByteWriter& w, std::uint16_t fullScale, double rate, std::uint16_t count);

struct SensorBlock {
  MeasureHeader header;
  std::uint16_t channelMask = 0;
  std::uint16_t channelSetting = 0;
  std::vector<double> coefs;    // c0 .. c(n-1)
  std::uint16_t fullScale = 0;  // F
  double rate = 0.0;            // samples per second
  std::vector<std::uint16_t> samples;

  static SensorBlock Read(ByteReader& r);
  static void Skip(ByteReader& r);
  // Kind byte and the whole block.
  void Write(ByteWriter& w) const;
  // Kind byte, header, coefficient record and coefficients: what comes before the analog head.
  void WriteHead(ByteWriter& w) const;
  // The readings are fractions of the full scale: a block without one
  // cannot be read, and a file that holds one does not load.
  bool Readable() const { return fullScale != 0; }
};

struct RPMBlock {
  MeasureHeader header;
  std::uint16_t measureWord = 0;
  std::array<std::uint8_t, kPickupRecordSize> pickup{};  // bytes 0-1: crank degrees between plug fires
  std::uint16_t multiplier = 1;                          // M
  double tickPeriod = 0.0;                               // seconds per counter tick
  std::vector<std::uint32_t> ticks;

  std::uint16_t PlugDegrees() const;
  void SetPlugDegrees(std::uint16_t p);

  static RPMBlock Read(ByteReader& r);
  // Reads only what comes before the ticks and skips them: the header pass.
  static RPMBlock ReadSkippingTicks(ByteReader& r);
  // The same in two steps, so that what the head holds is known before the
  // ticks are checked: the header, measure word and pickup record (what
  // WriteHead writes after the kind byte), then the timer head and ticks.
  static RPMBlock ReadHead(ByteReader& r);
  static void SkipRest(ByteReader& r);
  void Write(ByteWriter& w) const;
  // Kind byte, header, measure word, pickup record: what comes before the timer head.
  void WriteHead(ByteWriter& w) const;
};

struct DrumRecord {
  std::string model;  // 8 bytes, zero-padded
  std::uint32_t serial = 0;
  std::uint16_t pulsesPerRev = 0;
  double inertia1 = 0.0;
  double circumference = 0.0;  // feet
  double inertia2 = 0.0;
  std::array<double, 3> lossCoefs{};  // of v squared, of v, constant
  double speedLimit = 0.0;
  double torqueLimit = 0.0;  // before scaling
  double powerLimit = 0.0;   // before scaling
  std::array<double, 2> further{};
  float furtherFloat = 0.0f;
  std::uint32_t furtherWord = 0;

  static DrumRecord Read(ByteReader& r);
  void Write(ByteWriter& w) const;
};

struct DrumBlock {
  MeasureHeader header;
  std::uint16_t measureWord1 = 0;
  DrumRecord record;
  std::uint16_t measureWord2 = 1;
  double tickPeriod = 0.0;
  std::vector<std::uint32_t> ticks;
  DrumRecord recordAgain;  // written again after the ticks; readers skip it

  static DrumBlock Read(ByteReader& r);
  static DrumBlock ReadSkippingTicks(ByteReader& r);  // the second record is skipped too
  // The same in two steps: the header, measure word and drum record (what
  // WriteHead writes after the kind byte), then the ticks and the second record.
  static DrumBlock ReadHead(ByteReader& r);
  static void SkipRest(ByteReader& r);
  void Write(ByteWriter& w) const;
  // Kind byte, header, measure word, drum record: what comes before the timer head.
  // After the ticks the writer appends the drum record once more.
  void WriteHead(ByteWriter& w) const;
};

struct FloatHeader {
  MeasureHeader header;
  std::uint16_t unitType = 0;     // bytes 70-71
  double samplesPerSecond = 0.0;  // bytes 72-79
  std::string name;               // bytes 80-89, not terminated when 10 long
  std::uint16_t count = 0;        // bytes 90-91

  static FloatHeader Read(ByteReader& r);
  void Write(ByteWriter& w) const;
};

struct FloatBlock {
  FloatHeader head;
  std::vector<float> values;  // head.count values; -infinity where there is none

  static FloatBlock Read(ByteReader& r);
  static void Skip(ByteReader& r);
  // Kind byte, header with its count set to the number of values, values.
  void Write(ByteWriter& w) const;
};

// ---- CRC rule ----

// The CRC stored in header bytes 46-49 (0 when the image is shorter than the header).
std::uint32_t StoredCrc(std::span<const std::uint8_t> image);
// The CRC-32 of the whole image taken with bytes 46-49 as zero.
std::uint32_t ComputeCrc(std::span<const std::uint8_t> image);
// False as well when the image is shorter than the header.
bool CrcMatches(std::span<const std::uint8_t> image);
// Stores ComputeCrc into bytes 46-49; false when the image is shorter than the header.
bool PatchCrc(std::span<std::uint8_t> image);

// ---- texts ----

// A stored text field: up to its first zero byte. Kept as it is when it is
// UTF-8, else taken as Windows-1252 (the texts of older files) and converted.
std::string StoredText(std::span<const std::uint8_t> bytes);

}  // namespace talmik7::runfile
