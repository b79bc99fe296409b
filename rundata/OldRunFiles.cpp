#include "rundata/OldRunFiles.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "RunFileFormat.h"
#include "Solmet32.h"
#include "UnitRecords.h"
#include "rundata/BlockDecoding.h"
#include "rundata/BlockWalk.h"
#include "rundata/GenericIDList.h"
#include "rundata/Numeric.h"
#include "rundata/TextScanner.h"

namespace talmik7 {

using namespace runfile;

namespace {

constexpr std::size_t kLineBytes = m301::kLineBytes;
// Header lines end at a line feed or at a bare CR, for the header pass, the
// data pass and the rewrite alike, so all three find the same section lines.
constexpr TextScanner::LineEnd kHeaderLineEnd = TextScanner::LineEnd::LineFeedOrBareCr;
constexpr std::string_view kParametersLine = "<PARAMETERS>\r\n";
constexpr std::string_view kNotesLine = "<NOTES>\r\n";
constexpr std::string_view kRunDataLine = "<RUN_DATA>\r\n";

// Each wrap of the 24-bit microsecond counter of M301 drums adds 2^24 - 1
// microseconds to the pulse times.
constexpr double kM301CounterWrap = 16777215.0;
constexpr double kFahrenheitToCelsius = 0.5555555555555556;
constexpr double kTemperatureByteScale = 0.3135;
constexpr double kPsychrometerFactor = 0.00066;
constexpr int kMinRPMRecords = 7;
constexpr int kMaxPulsesPerRev = 5;

struct M301Parameters {
  float inertia1 = 0.0f;
  float circumference = 0.0f;  // feet
  std::int16_t altitude = 0;
  float inertia2 = 0.0f;
  float barometer = 0.0f;  // inches of mercury
  double dryBulb = 0.0;    // degrees Fahrenheit
  double wetBulb = 0.0;
  float rpmDivisor = 0.0f;  // B
  std::int16_t tireSpeedRating = 0;
  double redline = 0.0;            // thousands of RPM
  std::uint32_t pulsesPerRev = 1;  // K
};

// The ten parameters, and when asked the optional eleventh.
bool ReadParameters(TextScanner& text, M301Parameters& p, bool withPulses) {
  const bool ok = text.ReadFloat(p.inertia1) && text.ReadFloat(p.circumference) && text.ReadInt16(p.altitude) &&
                  text.ReadFloat(p.inertia2) && text.ReadFloat(p.barometer) && text.ReadDouble(p.dryBulb) &&
                  text.ReadDouble(p.wetBulb) && text.ReadFloat(p.rpmDivisor) && text.ReadInt16(p.tireSpeedRating) &&
                  text.ReadDouble(p.redline);
  if (!ok) return false;
  p.pulsesPerRev = 1;
  std::int16_t k = 0;
  if (withPulses && text.ReadInt16(k) && k >= 1 && k <= kMaxPulsesPerRev)
    p.pulsesPerRev = static_cast<std::uint32_t>(k);
  return true;
}

std::string Decode(std::string_view bytes) {
  return StoredText(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

void TrimLineEnds(std::string& s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ')) s.pop_back();
}

// Every line feed that does not follow a carriage return gets one before it.
std::string WithCrLf(const std::string& s) {
  std::string out;
  out.reserve(s.size() + 8);
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\n' && (i == 0 || s[i - 1] != '\r')) out += '\r';
    out += s[i];
  }
  return out;
}

// Acceleration between two speed records; no value when a speed or a time
// is 0 or less, or the two times are equal.
double Acceleration(double v0, double v1, double t0, double t1) {
  if (v0 <= 0.0 || v1 <= 0.0 || t0 <= 0.0 || t1 <= 0.0 || t1 == t0) return kNoValue;
  return (v1 - v0) / (t1 - t0);
}

// Keeps the first n records of a drum block whose data ended early.
void KeepRecords(TDrumData& d, std::uint32_t n) {
  d.Count = n;
  d.Ticks.resize(n);
  d.Speed.resize(n);
  d.SpeedTimes.resize(n);
  d.Accel.resize(n);
  d.PulseTimes.resize(n);
}

// The loss coefficients of an M301 drum (v squared, v, constant) by its first inertia term.
std::vector<double> M301LossCoefs(float inertia1) {
  if (inertia1 < 15.0f) return {6.9669e-05, 0.003580803, 1.312142606};
  if (inertia1 < 18.5f) return {2.2646e-05, 0.042055143, 1.54575811};
  if (inertia1 < 23.0f) return {6.9669e-05, 0.003580803, 1.312142606};
  if (inertia1 < 50.0f) return {0.0, 0.0, 0.0};
  if (inertia1 < 90.0f) return {0.000343035, 0.022526031, 2.743781049};
  return {0.0, 0.0, 0.0};
}

// A value in a display unit, truncated; the value itself when the result
// does not fit.
std::int32_t TruncatedInUnit(double v, const TUnitList* units, std::uint32_t unitType) {
  if (units && unitType < units->size() && (*units)[unitType]) {
    const double shown = std::trunc((*units)[unitType]->ToDisplay(v));
    if (std::isfinite(shown) && shown >= std::numeric_limits<std::int32_t>::min() &&
        shown <= std::numeric_limits<std::int32_t>::max())
      return static_cast<std::int32_t>(shown);
  }
  return static_cast<std::int32_t>(v);
}

void ClearBlocks(TRunData& run) {
  run.Drums.clear();
  run.RPMs.clear();
  run.Sensors.clear();
  run.Floats.clear();
}

// A signal name: up to the next comma or line end, at most 13 characters
// kept; the comma after it is consumed.
std::string ReadSignalName(TextScanner& text) {
  text.SkipSpace();
  std::string name;
  std::uint8_t c;
  for (int next = text.Peek(); next >= 0 && next != ',' && next != '\r' && next != '\n'; next = text.Peek()) {
    text.ReadByte(c);
    if (name.size() < m301::kSignalNameSize) name += static_cast<char>(c);
  }
  if (text.Peek() == ',') text.ReadByte(c);
  return name;
}

// The MH100 drum block (after its kind byte).
std::uint16_t ReadMH100DrumBlock(TRunData& run, ByteReader& r) {
  MeasureHeader::Read(r);
  r.U16();
  r.Skip(8);  // model text
  const std::uint16_t pulsesPerRev = r.U16();
  const double inertia1 = r.F64();
  const double circumference = r.F64();
  const double inertia2 = r.F64();
  std::vector<double> loss(3);
  for (double& c : loss) c = r.F64();
  r.F64();  // speed limit
  const double torqueLimit = r.F64();
  const double powerLimit = r.F64();
  r.Skip(24);
  r.U16();
  const double tickPeriod = r.F64();
  const std::uint16_t m = r.U16();
  if (m < mh100::kMinDrumIntervals) {
    r.Skip(std::size_t{m} * 4);
    run.AddDrumData(0);
    return 0;
  }
  if (r.Remaining() / 4 < m) throw EndsInside(r.Pos(), std::size_t{m} * 4, r.Size());
  std::vector<std::uint32_t> ticks(m);
  for (auto& t : ticks) t = r.U32();
  ApplyEndMarker(ticks);
  FoldFirstIntervals(ticks);
  for (std::size_t i = 1; i < ticks.size(); ++i) ticks[i] += ticks[i - 1];

  const std::uint32_t count = static_cast<std::uint32_t>(ticks.size());
  TDrumData& d = *run.Drums[run.AddDrumData(count)];
  d.Ticks = ticks;
  d.Inertia1 = NarrowToFloat(inertia1);
  d.Inertia2 = NarrowToFloat(inertia2);
  d.Circumference = NarrowToFloat(circumference);
  d.LossCoefs = std::move(loss);
  d.PulsesPerRev = pulsesPerRev;
  d.TickPeriod = tickPeriod;
  d.PowerLimit = NarrowToFloat(powerLimit / kPowerLimitDivisor);
  d.TorqueLimit = NarrowToFloat(torqueLimit * kTorqueLimitFactor);
  d.SerialText = "N/A";
  d.ReactionTime = {};
  std::fill(d.Accel.begin(), d.Accel.end(), kNoValue);

  // Speed over the last revolution (K pulses), as for MH70x drums.
  const std::uint32_t k = pulsesPerRev;
  std::uint32_t wraps = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (i > 0 && ticks[i] < ticks[i - 1]) ++wraps;
    d.PulseTimes[i] = (wraps * kCounterWrap + ticks[i]) * d.TickPeriod;
    if (i < std::uint64_t{k} + 1 || d.PulseTimes[i] == d.PulseTimes[i - k]) {
      d.Speed[i] = kNoValue;
      d.SpeedTimes[i] = kNoValue;
    } else {
      const double span = d.PulseTimes[i] - d.PulseTimes[i - k];
      d.Speed[i] = d.TickPeriod == 0.0 ? kNoValue : d.Circumference / span;
      d.SpeedTimes[i] = d.PulseTimes[i - k] + span * 0.5;
    }
    if (i >= 2) {
      d.Accel[i - 1] = Acceleration(d.Speed[i - 1], d.Speed[i], d.SpeedTimes[i - 1], d.SpeedTimes[i]);
      LowerTimeStep(run, d.PulseTimes[i] - d.PulseTimes[i - 1]);
    }
  }
  return 0;
}

// The MH100 drum hook of the header pass: the limit of the block's header is
// the tire speed rating; then the rest of the block is skipped.
void TakeMH100DrumHead(ByteReader& r, TRunData& run) {
  run.TireSpeedRating = MeasureHeader::Read(r).Limit();
  r.Skip(2 + mh100::kDrumRecordSize + 2 + 8);
  const std::uint16_t m = r.U16();
  if (r.Remaining() / 4 < m) throw EndsInside(r.Pos(), std::size_t{m} * 4, r.Size());
  r.Skip(std::size_t{m} * 4);
}

}  // namespace

// ---- M301 ----

M301HeaderLayout ScanM301Header(std::span<const std::uint8_t> image, std::size_t tagLineSize) {
  M301HeaderLayout h;
  TextScanner text(image, tagLineSize);
  std::string line;
  auto isSection = [](const std::string& l) { return l == kParametersLine || l == kNotesLine || l == kRunDataLine; };
  auto next = [&] { return text.GetLine(line, kLineBytes, kHeaderLineEnd); };
  [&] {
    h.titleBegin = text.Pos();
    if (!next()) return;
    h.titleEnd = text.Pos();
    h.hasTitle = line.size() >= 2 && line.front() == '<' && line.back() == '\n' && !isSection(line);
    if (line == kRunDataLine) return;
    if (line == kNotesLine) h.strayNotes = true;
    if (line != kParametersLine) {
      for (;;) {
        if (!next() || line == kRunDataLine) return;
        if (line == kNotesLine) h.strayNotes = true;
        if (line == kParametersLine) break;
      }
    }
    h.hasParameters = true;
    h.parametersPos = text.Pos();
    // Read as the data pass reads them, the optional eleventh included: a
    // number read passes over white space, so the lines after the
    // parameters start where they start for the data pass.
    M301Parameters p;
    if (!ReadParameters(text, p, true)) return;
    for (;;) {
      if (!next()) return;
      if (line == kRunDataLine) {
        h.notesMissing = true;
        return;
      }
      if (line == kNotesLine) break;
    }
    h.hasNotes = true;
    h.notesBegin = h.notesEnd = text.Pos();
    for (int k = 0; k < m301::kNoteLines && next() && line != kRunDataLine; ++k) h.notesEnd = text.Pos();
  }();
  // Any carriage return without its line feed in the header read.
  const std::size_t end = std::min(text.Pos(), image.size());
  for (std::size_t i = std::min(tagLineSize, end); i < end; ++i)
    if (image[i] == '\r' && (i + 1 >= image.size() || image[i + 1] != '\n')) h.bareCr = true;
  return h;
}

std::uint16_t LoadRunHeaderM301(std::span<const std::uint8_t> image, TRunData& run) {
  const M301HeaderLayout h = ScanM301Header(image, run.TagLine.size());
  TextScanner text(image, h.titleBegin);
  std::string line;
  text.GetLine(line, kLineBytes, kHeaderLineEnd);
  const std::size_t end = std::min(line.find_first_of("\r\n"), line.size());
  auto field = [&](std::size_t from, std::size_t n) {
    return from >= end ? std::string() : line.substr(from, std::min(n, end - from));
  };
  run.ClearStepBlock();
  // A section line in place of the title line gives no title.
  const bool section = line == kParametersLine || line == kNotesLine || line == kRunDataLine;
  run.Title = section ? std::string() : Decode(field(1, m301::kTitleWidth));
  run.Code = section ? std::string() : Decode(field(1 + m301::kTitleWidth, m301::kCodeWidth));

  if (!h.hasParameters) return 0;
  text.Seek(h.parametersPos);
  M301Parameters p;
  if (!ReadParameters(text, p, false)) return SolmetResult::EndsInside;
  run.Redline = p.redline * 1000.0;
  run.TireSpeedRating = p.tireSpeedRating;
  run.Barometer = p.barometer;
  run.Altitude = p.altitude;

  // A header that reaches "<RUN_DATA>" without a notes section has none; one
  // that ends first is cut short.
  if (!h.hasNotes) return h.notesMissing ? 0 : SolmetResult::EndsInside;
  // The note lines only: the header ends at "<RUN_DATA>".
  TextScanner notesText(image.first(h.notesEnd), h.notesBegin);
  std::string notes;
  for (int k = 0; k < m301::kNoteLines && notesText.GetLine(line, kLineBytes, kHeaderLineEnd); ++k) {
    if (k > 0 && !notes.empty()) notes += "\r\n";
    if (line.size() > 4) notes.append(line, 1, line.size() - 4);  // between "<" and ">\r\n"
    TrimLineEnds(notes);
  }
  run.Notes = Decode(notes);
  return 0;
}

namespace {

// What the drum records say follows them.
struct M301Follows {
  std::uint32_t rpmRecords = 0;
  std::uint32_t temperatureBytes = 0;
  bool filler = false;  // four bytes after the RPM records
};

// The drum: its record count, then one record per pulse. A cut keeps the
// records read so far.
std::uint16_t ReadM301Drum(TextScanner& text, const M301Parameters& p, TRunData& run, M301Follows& follows) {
  std::uint8_t b0, b1;
  if (!text.ReadByte(b0) || !text.ReadByte(b1)) return SolmetResult::EndsInside;
  const std::uint32_t count = (b0 & 0x0Fu) * 256u + b1;
  follows.filler = (b0 & m301::kFillerFlag) != 0;

  TDrumData& d = *run.Drums[run.AddDrumData(count)];
  d.Inertia1 = p.inertia1;
  d.Inertia2 = p.inertia2;
  d.Circumference = p.circumference;
  d.PulsesPerRev = p.pulsesPerRev;
  d.PowerLimit = d.TorqueLimit = std::numeric_limits<float>::infinity();
  d.SerialText = "N/A";
  d.TickPeriod = m301::kTickPeriod;
  std::fill(d.Accel.begin(), d.Accel.end(), kNoValue);

  const std::uint32_t k = p.pulsesPerRev;
  std::uint32_t wraps = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint8_t rec[4];
    if (!text.ReadBytes(rec, 4)) {
      KeepRecords(d, i);
      return SolmetResult::EndsInside;
    }
    const std::uint32_t value = m301::RecordValue(rec);
    d.Ticks[i] = value;
    if (value & m301::kHasTemperature) ++follows.temperatureBytes;
    if (value & m301::kHasRPM) ++follows.rpmRecords;
    const std::uint32_t counter = value & m301::kCounterMask;
    if (i > 0 && counter < (d.Ticks[i - 1] & m301::kCounterMask)) ++wraps;
    d.PulseTimes[i] = (counter + wraps * kM301CounterWrap) * d.TickPeriod;
    if (i >= k + 1 && d.PulseTimes[i] != d.PulseTimes[i - k]) {
      const double span = d.PulseTimes[i] - d.PulseTimes[i - k];
      d.Speed[i] = d.TickPeriod != 0.0 && span > 0.0 ? d.Circumference / span : kNoValue;
      d.SpeedTimes[i] = d.PulseTimes[i - k] + span * 0.5;
    } else {
      d.Speed[i] = kNoValue;
      d.SpeedTimes[i] = kNoValue;
    }
    if (i >= 2) {
      d.Accel[i - 1] = Acceleration(d.Speed[i - 1], d.Speed[i], d.SpeedTimes[i - 1], d.SpeedTimes[i]);
      LowerTimeStep(run, d.PulseTimes[i] - d.PulseTimes[i - 1]);
    }
  }
  d.LossCoefs = M301LossCoefs(d.Inertia1);
  return 0;
}

std::uint16_t ReadM301RPM(TextScanner& text, const M301Parameters& p, std::uint32_t rpmCount, TRunData& run) {
  const TDrumData& d = *run.Drums.front();
  const std::uint32_t count = d.Count;
  // The RPM records follow the drum records, one for each drum record that
  // says it has one. They are passed over when too few to make a block.
  std::vector<std::uint32_t> rpmValues(rpmCount);
  for (std::uint32_t& v : rpmValues) {
    std::uint8_t rec[4];
    if (!text.ReadBytes(rec, 4)) return SolmetResult::EndsInside;
    v = m301::RecordValue(rec);
  }
  if (rpmCount >= kMinRPMRecords) {
    TRPMData& r = *run.RPMs[run.AddRPMData(rpmCount)];
    r.TickPeriod = m301::kTickPeriod;
    const double divisor = std::trunc(static_cast<double>(p.rpmDivisor)) + 1.0;
    std::int64_t previous = -1;  // the drum record of the previous RPM record
    for (std::uint32_t u = 0; u < rpmCount; ++u) {
      const std::uint32_t value = rpmValues[u];
      r.Ticks[u] = value;
      std::int64_t j = previous + 1;
      while (j < static_cast<std::int64_t>(count) && !(d.Ticks[static_cast<std::size_t>(j)] & m301::kHasRPM)) ++j;
      if (j >= static_cast<std::int64_t>(count)) j = static_cast<std::int64_t>(count) - 1;
      const double t0 = previous > 0 ? d.SpeedTimes[static_cast<std::size_t>(previous)] : kNoValue;
      const double t1 = d.SpeedTimes[static_cast<std::size_t>(j)];
      r.Times[u] = previous > 0 && previous < j && HasValue(t0) && HasValue(t1) ? (t0 + t1) * 0.5 : kNoValue;
      const double pulses = static_cast<double>(value >> 24);
      const double ticks = static_cast<double>(value & m301::kCounterMask);
      const double period = ticks * r.TickPeriod * divisor;
      r.RPM[u] = period != 0.0 ? (pulses - 1.0) * 2.0 / period * 60.0 : kNoValue;
      previous = j;
    }
  }
  return 0;
}

// The weather from the temperature bytes and the parameters' bulb temperatures.
std::uint16_t ReadM301Weather(TextScanner& text, const M301Parameters& p, std::uint32_t temperatureCount,
                              TRunData& run) {
  const double dry = (p.dryBulb - 32.0) * kFahrenheitToCelsius;
  const double wet = (p.wetBulb - 32.0) * kFahrenheitToCelsius;
  run.VaporPressure = run.AirTemp = run.Humidity = 0.0;
  if (temperatureCount > 0) {
    run.Flags |= TRunData::kFlagCFApplied;
    std::uint64_t sum = 0;
    for (std::uint32_t i = 0; i < temperatureCount; ++i) {
      std::uint8_t b;
      if (!text.ReadByte(b)) return SolmetResult::EndsInside;
      if (b == 0 || b == 255)
        run.Flags &= ~TRunData::kFlagCFApplied;
      else
        sum += b;
    }
    if (run.Flags & TRunData::kFlagCFApplied) {
      run.AirTemp = static_cast<float>(static_cast<double>(sum) / temperatureCount) * kTemperatureByteScale;
      run.VaporPressure =
          SaturationPressure(static_cast<float>(wet)) - run.Barometer * kPsychrometerFactor * (dry - wet);
      run.Humidity = run.VaporPressure / SaturationPressure(static_cast<float>(run.AirTemp)) * 100.0;
    }
  }

  return 0;
}

}  // namespace

std::uint16_t LoadRunDataM301(std::span<const std::uint8_t> image, TRunData& run, const TUnitList* units) {
  ClearBlocks(run);
  run.LoadKind = 0;
  TextScanner text(image);
  if (!text.SkipPastLine(kParametersLine, kLineBytes, kHeaderLineEnd)) return SolmetResult::EndsInside;
  M301Parameters p;
  if (!ReadParameters(text, p, true)) return SolmetResult::EndsInside;
  run.Barometer = p.barometer;
  run.Altitude = TruncatedInUnit(p.altitude, units, UnitType::Length);
  if (!text.SkipPastLine(kRunDataLine, kLineBytes, kHeaderLineEnd)) return SolmetResult::EndsInside;

  M301Follows follows;
  if (const std::uint16_t r = ReadM301Drum(text, p, run, follows)) return r;
  if (const std::uint16_t r = ReadM301RPM(text, p, follows.rpmRecords, run)) return r;
  if (follows.filler) {
    std::uint8_t skip[4];
    if (!text.ReadBytes(skip, 4)) return SolmetResult::EndsInside;
  }
  if (const std::uint16_t r = ReadM301Weather(text, p, follows.temperatureBytes, run)) return r;
  if (!text.AtEnd()) ReadSignalBlock(text, run);
  return 0;
}

std::uint16_t ReadSignalBlock(TextScanner& text, TRunData& run) {
  std::string word;
  std::int32_t n = 0;
  // "NUM_SIGS" and the signal count: the first word followed by a number.
  while (text.ReadWord(word)) {
    if (text.ReadInt(n) || word == "NUM_SIGS") break;
  }
  // "SIGNAL" and the names.
  std::vector<std::string> names;
  while (text.ReadWord(word)) {
    if (word != "SIGNAL") continue;
    if (n >= 1 && n <= m301::kMaxSignals)
      for (std::int32_t k = 0; k < n; ++k) names.push_back(ReadSignalName(text));
    break;
  }
  // "INTERVAL" and the sample interval in seconds.
  double interval = 0.0;
  while (text.ReadWord(word))
    if (text.ReadDouble(interval)) break;

  if (n < 1 || n > m301::kMaxSignals || text.AtEnd() || !(interval > 0.0)) return 0;
  std::string line;
  bool data = false;
  while (!data && text.GetLine(line)) data = line.rfind("DATA", 0) == 0;
  if (!data) return 0;

  const std::uint32_t signals = static_cast<std::uint32_t>(n);
  const std::uint32_t samples = static_cast<std::uint32_t>(text.Remaining() / 4 / signals);
  std::vector<TFloatData*> blocks;
  for (std::uint32_t k = 0; k < signals; ++k) {
    TFloatData& f = *run.Floats[run.AddFloatData(samples)];
    f.Name = "*" + Decode(k < names.size() ? names[k] : std::string());
    f.Id = ChannelType::Of(ChannelId(LibraryIDList().FindOrAdd(f.Name)));
    blocks.push_back(&f);
  }
  for (std::uint32_t i = 0; i < samples; ++i) {
    for (TFloatData* f : blocks) {
      text.ReadFloat32(f->Values[i]);
      f->Times[i] = i * interval;
    }
  }
  return 0;
}

// ---- MH100 ----

std::uint16_t LoadRunHeaderMH100(std::span<const std::uint8_t> image, TRunData& run) {
  run.ClearStepBlock();
  if (image.size() < mh100::kHeaderSize) return SolmetResult::EndsInside;
  run.Code = StoredText(image.subspan(mh100::kCodeOffset, mh100::kCodeSize));
  run.Title = StoredText(image.subspan(mh100::kTitleOffset, mh100::kTitleSize));
  TrimLineEnds(run.Title);
  std::string notes = StoredText(image.subspan(mh100::kNotesOffset, mh100::kNotesSize));
  TrimLineEnds(notes);
  run.Notes = WithCrLf(notes);
  ByteReader r(image.data(), image.size());
  run.Altitude = r.I16At(mh100::kAltitudeOffset);

  std::uint16_t result = 0;
  try {
    r.Seek(mh100::kHeaderSize);
    r.Skip(kCpuInfoSize);
    const BlockCounts counts = BlockCounts::Read(r);
    WalkBlocks(r, counts.dataBlocks, HeaderPass(run, TakeMH100DrumHead), result);
  } catch (const EndsInside&) {
    result |= SolmetResult::EndsInside;
  }
  return result;
}

std::uint16_t LoadRunDataMH100(std::span<const std::uint8_t> image, TRunData& run) {
  ClearBlocks(run);
  run.LoadKind = 0;
  std::uint16_t result = 0;
  try {
    ByteReader r(image.data(), image.size());
    r.Seek(mh100::kHeaderSize);
    r.Skip(kCpuInfoSize);
    const BlockCounts counts = BlockCounts::Read(r);
    // A block that cannot be decoded does not end the walk; only the end of the file does.
    WalkBlocks(r, counts.dataBlocks, DataPass(run, ReadMH100DrumBlock), result);
  } catch (const EndsInside&) {
    result |= SolmetResult::EndsInside;
  }
  run.VaporPressure = SaturationPressure(static_cast<float>(run.AirTemp)) * run.Humidity * 0.01;
  return result;
}

}  // namespace talmik7
