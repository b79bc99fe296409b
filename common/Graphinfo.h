// The run-data model: the records through which the main program and the run
// data library exchange loaded runs.
//
// TDllData is one set of loaded runs with the calculation settings; TRunData
// is one run (file information, texts, weather, load-test steps, the raw data
// blocks of its run file and its computed channels); TChannel is one computed
// channel; TGears holds gear segments that several channels of a run share;
// TDrumData, TRPMData, TIntData and TFloatData hold the decoded data blocks.
//
// Every list owns its objects through std::unique_ptr and every array is a
// std::vector, so clearing twice, removing out of range or destroying a set
// after it was cleared can never free anything twice. Gear segments are shared
// through std::shared_ptr: whichever channel goes last frees them.
//
// Where a record keeps an explicit `Count` beside its arrays, the arrays hold
// exactly `Count` entries (or none); Resize() keeps the two together.
//
// No-value markers: kNoValue (the lowest double) in the double arrays of the
// data blocks, negative infinity in channel values.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "ChannelId.h"
#include "UnitRecords.h"

namespace talmik7 {

// A missing value in the double arrays of the data blocks (bit pattern
// 0xFFEFFFFFFFFFFFFF).
inline constexpr double kNoValue = std::numeric_limits<double>::lowest();
// A missing value in float channel values.
inline constexpr float kNoFloatValue = -std::numeric_limits<float>::infinity();

inline bool HasValue(double v) { return v > kNoValue; }

// One row of the channel-type table.
struct TChannelTypeInfo {
  ChannelId type;
  const char* runDataName;  // the name a loaded run gives the channel, "" when none
  std::int32_t unitType;    // -1 when the type has no run-data channel
  const char* displayName;  // the English display name, "" when none
};
// The row of a type (0..33), or null for an unused type and for float channels.
const TChannelTypeInfo* FindChannelType(ChannelId type);

// The display unit table of a data set, indexed by unit type, and the
// correction-factor table.
using TUnitList = std::vector<std::unique_ptr<TUnit>>;
using TCFList = std::vector<std::unique_ptr<TCorrectionFactor>>;

// A run's line pen: colour and style only, so the run data library needs no
// GUI library. The graph turns it into a real pen; it keeps the run's colour
// slot (0..11) in Color.
struct TPen {
  enum Style : std::int32_t { psSolid = 0, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
  enum Mode : std::int32_t { pmBlack = 0, pmWhite, pmNop, pmNot, pmCopy, pmNotCopy, pmXor = 11 };

  std::uint32_t Color = 0;  // a colour in $00BBGGRR form, or the run's colour slot
  std::int32_t Style = psSolid;
  std::int32_t Width = 1;
  std::int32_t Mode = pmCopy;

  bool operator==(const TPen&) const = default;
};

// Gear segments of a run, found by the gear detection.
class TGears {
 public:
  virtual ~TGears() = default;

  std::vector<float> Ratio;          // mean gear ratio per segment, 1.0 when allocated
  std::vector<std::uint32_t> Start;  // first point index of each segment
  std::vector<std::uint32_t> End;    // last point index, inclusive
  std::vector<std::int32_t> Gear;    // gear number, 0 when allocated
  std::uint32_t SelectedGear = 0;    // the segment chosen on the graph screen
  std::uint32_t Count = 0;           // number of segments
};

// One (low, high) limit pair of a channel.
struct TLimitPair {
  float Low = -std::numeric_limits<float>::infinity();
  float High = std::numeric_limits<float>::infinity();
};

// Kept by the run data library for a channel (see TChannel::Computed).
struct TComputedValues;
// Kept by the run data library for a run (see TRunData::Work).
struct TRunWork;

// One computed channel of a run.
class TChannel {
 public:
  TChannel() = default;
  virtual ~TChannel() = default;
  TChannel(const TChannel&) = delete;
  TChannel& operator=(const TChannel&) = delete;

  // Creates the gear table when absent, drops its arrays and sets Count; a
  // non-zero count allocates the four arrays with Ratio 1.0 and the rest 0.
  void ResetGears(std::uint32_t count);

  std::string Name;  // "Time", "Speed", ..., or a float channel's name starting with "*"
  std::string Text2;
  std::string Text3;
  // Gear segments; the same table may be shared by several channels of a run.
  std::shared_ptr<TGears> Gears;
  // Zeroed by each recalculation; the step search stores the run's time step here.
  double PointSpacing = 0.0;
  std::uint32_t Count = 0;                              // number of values
  const float* XValues = nullptr;                       // the X channel's values (borrowed)
  std::vector<float> Values;                            // Count values; -infinity where there is none
  std::int32_t UnitType = 0;                            // index into the data set's unit table
  float Max = -std::numeric_limits<float>::infinity();  // largest finite value
  float Min = std::numeric_limits<float>::infinity();   // smallest finite value
  float XMax = -std::numeric_limits<float>::infinity();
  float XMin = std::numeric_limits<float>::infinity();
  float UpperLimit = std::numeric_limits<float>::infinity();  // clamp after smoothing
  float LowerLimit = -std::numeric_limits<float>::infinity();
  std::int32_t SmoothKey = -1;  // smoothing level of the last calculation, -1 never
  std::int32_t CFKey = -1;      // correction-factor index of the last calculation
  std::int32_t LineIndex = -1;  // -1 none, 0 X axis, 1..6 Y lines
  ChannelId Id;                 // low 16 bits the type, high 16 bits the instance
  // A second identifier beside Id, which the graph gives the channels it
  // asks for; kept in memory only, never stored.
  std::int32_t Key = 0;
  std::uint8_t Numbered = 0;  // 1 when the display name carries the instance number
  std::array<TLimitPair, 3> LimitPairs{};
  std::int32_t FloatTag = 0;  // a float channel's header value
  // The run data library's copy of the values as computed, before gear
  // masking, smoothing and clamping, with what they were computed from; a
  // recalculation from the same inputs (a new smoothing level, say) starts
  // from it. Null when nothing is kept.
  std::shared_ptr<TComputedValues> Computed;
};

// A drum block.
class TDrumData {
 public:
  virtual ~TDrumData() = default;
  // Sets Count and sizes the five per-pulse arrays to it (empty for 0).
  void Resize(std::uint32_t n);

  std::vector<std::uint32_t> Ticks;  // cumulative tick counter per pulse
  std::uint32_t Count = 0;           // number of pulses
  std::vector<double> Speed;         // per pulse, feet per second
  std::vector<double> SpeedTimes;    // time of each speed value
  std::vector<double> Accel;         // entry i belongs to pulse i
  std::vector<double> PulseTimes;    // time of each pulse, also the time base of Accel
  double TickPeriod = 0.0;           // seconds per counter tick
  float Circumference = 0.0f;        // feet
  float Inertia1 = 0.0f;
  float Inertia2 = 0.0f;
  float PowerLimit = 0.0f;
  float TorqueLimit = 0.0f;
  std::uint32_t PulsesPerRev = 0;              // counter intervals per revolution after merging
  std::string SerialText;                      // the drum's serial number as decimal text
  std::vector<double> LossCoefs;               // v squared, v, constant
  std::array<std::uint8_t, 4> ReactionTime{};  // header bytes 66-69, written back on request
};

// An engine RPM block.
class TRPMData {
 public:
  virtual ~TRPMData() = default;
  void Resize(std::uint32_t n);

  std::vector<std::uint32_t> Ticks;
  std::uint32_t Count = 0;
  std::vector<double> RPM;
  std::vector<double> Times;
  double TickPeriod = 0.0;
};

// The 70-byte measure header of a data block, kept as stored.
using TMeasureHeaderBytes = std::array<std::uint8_t, 70>;

// A sensor block.
class TIntData {
 public:
  virtual ~TIntData() = default;
  void Resize(std::uint32_t n);

  TMeasureHeaderBytes Header{};
  std::vector<double> Values;
  std::vector<double> Times;
  std::uint32_t Count = 0;
  std::vector<double> Coefs;  // polynomial coefficients, lowest order first
  std::uint32_t CoefCount = 0;
  // 256 air temperature, 257 humidity, 258 barometer, 260 and 1028 air/fuel,
  // 261 torque cell; a later instance carries its number in the high 16 bits.
  std::uint32_t SensorId = 0;
};

// A float-channel block.
class TFloatData {
 public:
  virtual ~TFloatData() = default;
  void Resize(std::uint32_t n);

  TMeasureHeaderBytes Header{};
  std::uint32_t Count = 0;
  std::vector<float> Values;
  std::vector<double> Times;
  ChannelId Id;      // the name's id from the library's name list
  std::string Name;  // "*" followed by the block's name
};

// One loaded run.
class TRunData {
 public:
  // Flags bits.
  static constexpr std::uint32_t kFlagCFApplied = 0x100;
  static constexpr std::uint32_t kFlagCrcMismatch = 0x800;
  static constexpr std::uint32_t kFlagKeepStepRanges = 0x20000;
  // A weather value the run has no reading of: a current file whose weather
  // module (named by its trailer, or by another of its values) gave no
  // block of it (the box never gave it in step), or a value that is no
  // finite reading within its sensor's range (a block whose samples are all
  // over full scale, no number, infinity), in any version. The value reads
  // 0 and is no measurement; nothing is computed from it. Older files never
  // mark a value they do not hold.
  static constexpr std::uint32_t kFlagNoAirTemp = 0x40000;
  static constexpr std::uint32_t kFlagNoHumidity = 0x80000;
  static constexpr std::uint32_t kFlagNoBarometer = 0x100000;
  static constexpr std::uint32_t kFlagsNoWeather = kFlagNoAirTemp | kFlagNoHumidity | kFlagNoBarometer;

  TRunData();
  virtual ~TRunData();
  TRunData(const TRunData&) = delete;
  TRunData& operator=(const TRunData&) = delete;

  // List operations. Each Add returns the new object's index.
  std::uint32_t AddChannel(ChannelId type, std::int32_t unitType, const std::string& name);
  std::uint32_t AddNumberedChannel(ChannelId type, std::int32_t unitType, std::uint8_t numbered,
                                   const std::string& name);
  void SetChannelCount(std::uint32_t n);
  std::uint32_t AddDrumData(std::uint32_t n);
  std::uint32_t AddRPMData(std::uint32_t n);
  std::uint32_t AddIntData(std::uint32_t n);
  std::uint32_t AddFloatData(std::uint32_t n);
  bool RemoveDrumData(std::uint32_t index);
  bool RemoveFloatData(std::uint32_t index);
  // Removes the k-th (0-based) float block whose Id has that type in its low 16 bits.
  bool RemoveFloatDataOfType(ChannelId type, std::uint32_t k);
  // Destroys every channel and data block, empties the texts, the X list and
  // the selected slots.
  void Clear();

  std::uint32_t ChannelCount() const { return static_cast<std::uint32_t>(Channels.size()); }
  std::uint32_t DrumCount() const { return static_cast<std::uint32_t>(Drums.size()); }
  std::uint32_t RPMCount() const { return static_cast<std::uint32_t>(RPMs.size()); }
  std::uint32_t SensorCount() const { return static_cast<std::uint32_t>(Sensors.size()); }
  std::uint32_t FloatCount() const { return static_cast<std::uint32_t>(Floats.size()); }
  std::uint32_t XCount() const { return static_cast<std::uint32_t>(XChannels.size()); }
  // The step block as stored: zero it (kind 0, no counts) and drop the step arrays.
  void ClearStepBlock();

  // On input: filter RPM spikes when loading; on output: 1 when the filter changed a point.
  std::uint8_t CleanRPM = 1;
  std::vector<std::unique_ptr<TChannel>> Channels;
  std::vector<std::unique_ptr<TDrumData>> Drums;
  std::vector<std::unique_ptr<TRPMData>> RPMs;
  std::vector<std::unique_ptr<TIntData>> Sensors;
  std::vector<std::unique_ptr<TFloatData>> Floats;
  std::vector<TChannel*> XChannels;      // borrowed from Channels; an entry may be null
  std::array<TChannel*, 12> Selected{};  // borrowed from Channels
  double TimeStep = 0.0;                 // common time base, seconds
  std::uint32_t Points = 0;
  // File times as local date-times: days since 30 December 1899, time as fraction.
  double WriteTime = 0.0;
  double CreateTime = 0.0;
  double AccessTime = 0.0;
  std::string FileName;  // file name with extension
  std::string Path;      // full path
  std::string TagLine;   // first line of the file with its line end
  std::string Title;
  std::string DateText;  // WriteTime in the user's short date and long time format
  std::string Code;      // run-type code ("RO", ...)
  std::string ExtraText1;
  std::string ExtraText2;
  std::string Notes;     // lines separated by CR LF
  double Redline = 0.0;  // RPM
  std::uint32_t PlugDegrees = 0;
  double TireSpeedRating = 0.0;
  std::int32_t AltitudeDisplay = 0;
  std::int32_t Altitude = 0;  // feet
  double BarometerDisplay = 0.0;
  double VaporDisplay = 0.0;
  double AirTempDisplay = 0.0;
  double HumidityDisplay = 0.0;
  double Barometer = 0.0;      // inches of mercury
  double VaporPressure = 0.0;  // inches of mercury
  double AirTemp = 0.0;        // degrees Celsius
  double Humidity = 0.0;       // percent
  double CF = 1.0;
  // After CalculateData: why the selected correction factor was not
  // computed (CF is then 1.0 and kFlagCFApplied clear): the kFlagNo... bits
  // of the weather values it needs and the run lacks, or kCFNoFactor when
  // the run's weather gives it no number above 0. 0 when it was computed
  // or lacked nothing (no weather module: a barometer of 0).
  std::uint32_t CFLacks = 0;
  static constexpr std::uint32_t kCFNoFactor = 0x1;
  std::uint32_t Flags = 0;
  std::int16_t LoadKind = 0;  // copy of StepKind; non-zero: the brake loaded the drum
  // The run file's first load-test step block, as stored.
  std::uint16_t StepKind = 0;  // 1 load test with steps, 2 load applied without steps
  std::uint16_t StepTargetCount = 0;
  std::uint16_t StepTimeCount = 0;
  std::uint16_t StepOption = 0;
  std::uint32_t StepReserved1 = 0;
  ChannelId StepChannelId;
  float StepTolerance = 0.0f;
  float StepSetting = 0.0f;
  std::uint32_t StepReserved2 = 0;
  std::vector<float> StepTargets;
  std::vector<float> StepTimes;
  // Step ranges found by the calculations: point indexes of start, middle, end.
  std::uint32_t StepCount = 0;
  std::vector<std::uint32_t> StepStart;
  std::vector<std::uint32_t> StepMid;
  std::vector<std::uint32_t> StepEnd;
  std::vector<std::uint32_t> ExtraArray;
  std::array<TPen, 6> Pens{};
  // The run data library's work formed once from the data blocks and shared
  // by the channels (resampled drum terms, engine speeds, cell torques),
  // with what it was formed from. Null when nothing is kept.
  std::shared_ptr<TRunWork> Work;
};

// One set of loaded runs with the calculation settings. The graph's data set
// derives from it.
class TDllData {
 public:
  static constexpr int kAxes = 7;  // 0 the X axis, 1..6 the Y axes
  // A set holds at most this many runs, one a colour slot of the graph.
  static constexpr int kMaxRuns = 12;

  TDllData() = default;
  virtual ~TDllData();
  TDllData(const TDllData&) = delete;
  TDllData& operator=(const TDllData&) = delete;

  std::uint32_t RunCount() const { return static_cast<std::uint32_t>(Runs.size()); }
  std::uint32_t UnitCount() const { return static_cast<std::uint32_t>(Units.size()); }
  std::uint32_t CFCount() const { return static_cast<std::uint32_t>(CFs.size()); }
  std::uint32_t DistinctCount() const { return static_cast<std::uint32_t>(DistinctIds.size()); }
  // Destroys every run and empties the distinct-channel table and the graphable flags.
  void ClearRuns();

  std::int32_t Smoothing = 0;  // 0..5
  ChannelId XChannelId;
  std::array<ChannelId, 12> SelectedIds{};  // slot k draws as line k mod 6 + 1
  std::vector<std::unique_ptr<TRunData>> Runs;
  TUnitList Units;  // indexed by unit type
  std::int32_t SelectedCF = 0;
  TCFList CFs;
  std::vector<ChannelId> DistinctIds;  // entry 0 included
  std::vector<TUnit*> DistinctUnits;   // borrowed from Units
  std::vector<std::string> ChannelNames;
  std::vector<std::string> ChannelUnitNames;
  std::vector<std::string> ChannelShortNames;
  std::array<std::vector<std::uint8_t>, kAxes> Graphable;
  std::uint8_t RecalcAll = 0;
  // Threads a calculation of the set works on at most, the calling thread
  // included; 0: the library's default (the processor count, at most 4).
  std::uint32_t Threads = 0;
};

}  // namespace talmik7
