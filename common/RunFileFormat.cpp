#include "RunFileFormat.h"

#include <algorithm>
#include <cstring>

#include "Crc32.h"

namespace talmik7::runfile {
namespace {

constexpr std::string_view kMaker703 = "MH703\r\nQuendal Research 2002\r\n";
constexpr std::string_view kMaker704 = "MH704\r\nQuendal Research 2004\r\n";
constexpr std::string_view kZeroMarker = "zero";

// Throws EndsInside unless n items of itemSize bytes are left.
void NeedItems(const ByteReader& r, std::size_t n, std::size_t itemSize) {
  if (n > r.Remaining() / itemSize) throw EndsInside(r.Pos(), n * itemSize, r.Size());
}

std::vector<std::uint32_t> ReadTicks(ByteReader& r, std::size_t n) {
  NeedItems(r, n, 4);
  std::vector<std::uint32_t> v(n);
  for (auto& t : v) t = r.U32();
  return v;
}

void SkipItems(ByteReader& r, std::size_t n, std::size_t itemSize) {
  NeedItems(r, n, itemSize);
  r.Skip(n * itemSize);
}

std::uint16_t CountOf(std::size_t n) {
  return n > 0xFFFF ? 0xFFFF : static_cast<std::uint16_t>(n);
}

// Appends at most 65535 values with a leading 16-bit count.
template <class T, class F>
void WriteCounted(ByteWriter& w, const std::vector<T>& v, F put) {
  std::uint16_t n = CountOf(v.size());
  w.U16(n);
  for (std::size_t i = 0; i < n; ++i) put(v[i]);
}

bool IsUtf8(std::span<const std::uint8_t> s) {
  std::size_t i = 0;
  while (i < s.size()) {
    std::uint8_t c = s[i];
    std::size_t extra;
    std::uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + extra >= s.size()) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    static constexpr std::uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

void AppendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Windows-1252 code points of 0x80..0x9F; the five undefined bytes map to
// the C1 controls of the same value.
constexpr std::uint16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

// ---- versions ----

std::array<std::uint8_t, kStampSize> Stamp(RunFileVersion version) {
  std::array<std::uint8_t, kStampSize> s{};
  std::string_view text = version == RunFileVersion::MH704 ? kMaker704 : kMaker703;
  std::memcpy(s.data(), text.data(), text.size());
  s[text.size()] = 0x1A;
  s[text.size() + 1] = 0;
  return s;
}

TagLine ReadTagLine(std::span<const std::uint8_t> fileStart, std::size_t maxBytes) {
  TagLine t;
  std::size_t n = std::min(maxBytes, fileStart.size());
  for (std::size_t i = 0; i < n; ++i) {
    t.text += static_cast<char>(fileStart[i]);
    if (fileStart[i] == '\n') return t;
  }
  t.reachedEnd = fileStart.size() < maxBytes;
  return t;
}

RunFileVersion RecognizeTagLine(std::string_view line) {
  if (line == "M301\r\n") return RunFileVersion::M301;
  if (line == "MH100\r\n") return RunFileVersion::MH100;
  if (line.size() >= 4 && line.substr(0, 4) == "MH70")
    return line.size() >= 5 && line[4] == '4' ? RunFileVersion::MH704 : RunFileVersion::MH703;
  return RunFileVersion::NotRunFile;
}

// ---- header, run block, step block, block counts ----

Header Header::Read(ByteReader& r) {
  Header h;
  r.Bytes(h.stamp.data(), h.stamp.size());
  h.titleLength = r.I32();
  h.notesLength = r.I32();
  h.code = r.Text(kCodeSize);
  h.altitude = r.I16();
  h.crc = r.U32();
  return h;
}

void Header::Write(ByteWriter& w) const {
  w.Bytes(stamp.data(), stamp.size());
  w.I32(titleLength);
  w.I32(notesLength);
  w.Text(code, kCodeSize);
  w.I16(altitude);
  w.U32(crc);
}

RunBlock RunBlock::Read(ByteReader& r) {
  RunBlock b;
  std::size_t start = r.Pos();
  b.dynoSerial = r.U32();
  b.stepBlockCount = r.U16();
  r.Skip(6);
  b.legacyCount = r.U16();
  b.programVersion = r.U16();
  b.programName = r.Text(16);
  r.Seek(start + kRunBlockSize);
  return b;
}

void RunBlock::Write(ByteWriter& w) const {
  w.U32(dynoSerial);
  w.U16(stepBlockCount);
  w.Zeros(6);
  w.U16(legacyCount);
  w.U16(programVersion);
  w.Text(programName, 16);
  w.Zeros(10);
  w.Text(kZeroMarker, 6);
  w.U32(0);
}

StepBlock StepBlock::Read(ByteReader& r) {
  StepBlock s;
  s.kind = r.U16();
  std::uint16_t a = r.U16();
  std::uint16_t b = r.U16();
  s.option = r.U16();
  s.reserved1 = r.U32();
  s.channelId = r.U32();
  s.tolerance = r.F32();
  s.setting = r.F32();
  s.reserved2 = r.U32();
  NeedItems(r, std::size_t{a} + b, 4);
  s.targets.resize(a);
  for (auto& v : s.targets) v = r.F32();
  s.durations.resize(b);
  for (auto& v : s.durations) v = r.F32();
  return s;
}

void StepBlock::Skip(ByteReader& r) {
  std::size_t start = r.Pos();
  std::uint16_t a = r.U16At(start + 2);
  std::uint16_t b = r.U16At(start + 4);
  r.Skip(kStepHeaderSize);
  SkipItems(r, std::size_t{a} + b, 4);
}

void StepBlock::Write(ByteWriter& w) const {
  w.U16(kind);
  w.U16(CountOf(targets.size()));
  w.U16(CountOf(durations.size()));
  w.U16(option);
  w.U32(reserved1);
  w.U32(channelId);
  w.F32(tolerance);
  w.F32(setting);
  w.U32(reserved2);
  for (std::size_t i = 0; i < CountOf(targets.size()); ++i) w.F32(targets[i]);
  for (std::size_t i = 0; i < CountOf(durations.size()); ++i) w.F32(durations[i]);
}

BlockCounts BlockCounts::Read(ByteReader& r) {
  BlockCounts c;
  c.dataBlocks = r.U16();
  c.systems = r.U16();
  c.controls = r.U16();
  return c;
}

void BlockCounts::Write(ByteWriter& w) const {
  w.U16(dataBlocks);
  w.U16(systems);
  w.U16(controls);
}

Prologue Prologue::Read(ByteReader& r, bool hasStepBlocks) {
  Prologue p;
  r.Seek(0);
  p.header = Header::Read(r);
  for (std::int32_t length : {p.header.titleLength, p.header.notesLength})
    if (length < 0) throw EndsInside(r.Pos(), static_cast<std::size_t>(-static_cast<std::int64_t>(length)), r.Size());
  p.title = r.Bytes(static_cast<std::size_t>(p.header.titleLength));
  p.notes = r.Bytes(static_cast<std::size_t>(p.header.notesLength));
  p.runBlock = RunBlock::Read(r);
  SkipItems(r, p.runBlock.legacyCount, kLegacyRecordSize);
  if (hasStepBlocks && p.runBlock.stepBlockCount != 0) {
    p.step = StepBlock::Read(r);
    for (std::uint16_t i = 1; i < p.runBlock.stepBlockCount; ++i) StepBlock::Skip(r);
  }
  p.cpuInfoOffset = r.Pos();
  r.Skip(kCpuInfoSize);
  p.counts = BlockCounts::Read(r);
  p.dataOffset = r.Pos();
  return p;
}

std::vector<std::uint8_t> StoredTextBytes(std::string_view text, bool countTerminator) {
  std::vector<std::uint8_t> v(text.begin(), text.end());
  if (countTerminator) v.push_back(0);
  return v;
}

void WriteHead(ByteWriter& w, Header header, std::span<const std::uint8_t> title,
               std::span<const std::uint8_t> notes, const RunBlock& runBlock, const StepBlock* step,
               std::span<const std::uint8_t, kCpuInfoSize> cpuInfo) {
  header.titleLength = static_cast<std::int32_t>(title.size());
  header.notesLength = static_cast<std::int32_t>(notes.size());
  header.Write(w);
  w.Bytes(title);
  w.Bytes(notes);
  runBlock.Write(w);
  if (step) step->Write(w);
  w.Bytes(cpuInfo.data(), cpuInfo.size());
}

// ---- measure header ----

MeasureHeader MeasureHeader::Read(ByteReader& r) {
  MeasureHeader h;
  r.Bytes(h.bytes.data(), h.bytes.size());
  return h;
}

std::uint32_t MeasureHeader::MeasureId() const { return GetU32(bytes.data()); }
void MeasureHeader::SetMeasureId(std::uint32_t id) { PutU32(bytes.data(), id); }

double MeasureHeader::Parameter(int k) const {
  if (k < 0 || k >= kParameters) return 0.0;
  std::uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = bits << 8 | bytes[6 + 8 * k + i];
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

void MeasureHeader::SetParameter(int k, double v) {
  if (k < 0 || k >= kParameters) return;
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  for (int i = 0; i < 8; ++i) bytes[6 + 8 * k + i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

std::uint16_t MeasureHeader::ChannelValue() const { return GetU16(bytes.data() + 62); }
std::uint16_t MeasureHeader::UnitType() const { return GetU16(bytes.data() + 64); }
void MeasureHeader::SetChannelValue(std::uint16_t v) { PutU16(bytes.data() + 62, v); }
void MeasureHeader::SetUnitType(std::uint16_t v) { PutU16(bytes.data() + 64, v); }

std::array<std::uint8_t, 4> MeasureHeader::ReactionTime() const {
  return {bytes[66], bytes[67], bytes[68], bytes[69]};
}

void MeasureHeader::SetReactionTime(const std::array<std::uint8_t, 4>& v) {
  std::memcpy(bytes.data() + 66, v.data(), v.size());
}

std::uint32_t MeasureHeader::WordAt32() const { return GetU32(bytes.data() + 32); }

std::uint32_t MeasureHeader::SensorId() const {
  std::uint32_t id = MeasureId();
  if (id == 0) return WordAt32();
  std::uint32_t instance = id >> 16;
  return (instance > 0 ? instance - 1 : 0) << 16 | (id & 0xFFFF);
}

// ---- data blocks ----

void WriteTimerHead(ByteWriter& w, std::uint16_t word, double tickPeriod, std::uint16_t count) {
  w.U16(word);
  w.F64(tickPeriod);
  w.U16(count);
}

void WriteAnalogHead(ByteWriter& w, std::uint16_t fullScale, double rate, std::uint16_t count) {
  w.U16(fullScale);
  w.F64(rate);
  w.U16(count);
}

SensorBlock SensorBlock::Read(ByteReader& r) {
  SensorBlock b;
  b.header = MeasureHeader::Read(r);
  b.channelMask = r.U16();
  b.channelSetting = r.U16();
  std::uint16_t n = r.U16();
  NeedItems(r, n, 8);
  b.coefs.resize(n);
  for (auto& c : b.coefs) c = r.F64();
  b.fullScale = r.U16();
  b.rate = r.F64();
  std::uint16_t m = r.U16();
  NeedItems(r, m, 2);
  b.samples.resize(m);
  for (auto& s : b.samples) s = r.U16();
  return b;
}

void SensorBlock::Skip(ByteReader& r) {
  r.Skip(kMeasureHeaderSize + 4);
  std::uint16_t n = r.U16();
  SkipItems(r, n, 8);
  r.Skip(2 + 8);
  std::uint16_t m = r.U16();
  SkipItems(r, m, 2);
}

void SensorBlock::WriteHead(ByteWriter& w) const {
  w.U8(kSensorBlock);
  header.Write(w);
  w.U16(channelMask);
  w.U16(channelSetting);
  WriteCounted(w, coefs, [&](double c) { w.F64(c); });
}

void SensorBlock::Write(ByteWriter& w) const {
  WriteHead(w);
  w.U16(fullScale);
  w.F64(rate);
  WriteCounted(w, samples, [&](std::uint16_t s) { w.U16(s); });
}

std::uint16_t RPMBlock::PlugDegrees() const { return GetU16(pickup.data()); }
void RPMBlock::SetPlugDegrees(std::uint16_t p) { PutU16(pickup.data(), p); }

RPMBlock RPMBlock::ReadSkippingTicks(ByteReader& r) {
  RPMBlock b;
  b.header = MeasureHeader::Read(r);
  b.measureWord = r.U16();
  r.Bytes(b.pickup.data(), b.pickup.size());
  b.multiplier = r.U16();
  b.tickPeriod = r.F64();
  std::uint16_t m = r.U16();
  SkipItems(r, m, 4);
  return b;
}

RPMBlock RPMBlock::Read(ByteReader& r) {
  RPMBlock b;
  b.header = MeasureHeader::Read(r);
  b.measureWord = r.U16();
  r.Bytes(b.pickup.data(), b.pickup.size());
  b.multiplier = r.U16();
  b.tickPeriod = r.F64();
  std::uint16_t m = r.U16();
  b.ticks = ReadTicks(r, m);
  return b;
}

void RPMBlock::WriteHead(ByteWriter& w) const {
  w.U8(kRPMBlock);
  header.Write(w);
  w.U16(measureWord);
  w.Bytes(pickup.data(), pickup.size());
}

void RPMBlock::Write(ByteWriter& w) const {
  WriteHead(w);
  WriteTimerHead(w, multiplier, tickPeriod, CountOf(ticks.size()));
  for (std::size_t i = 0; i < CountOf(ticks.size()); ++i) w.U32(ticks[i]);
}

DrumRecord DrumRecord::Read(ByteReader& r) {
  DrumRecord d;
  d.model = r.Text(8);
  d.serial = r.U32();
  d.pulsesPerRev = r.U16();
  d.inertia1 = r.F64();
  d.circumference = r.F64();
  d.inertia2 = r.F64();
  for (auto& c : d.lossCoefs) c = r.F64();
  d.speedLimit = r.F64();
  d.torqueLimit = r.F64();
  d.powerLimit = r.F64();
  for (auto& f : d.further) f = r.F64();
  d.furtherFloat = r.F32();
  d.furtherWord = r.U32();
  return d;
}

void DrumRecord::Write(ByteWriter& w) const {
  w.Text(model, 8);
  w.U32(serial);
  w.U16(pulsesPerRev);
  w.F64(inertia1);
  w.F64(circumference);
  w.F64(inertia2);
  for (double c : lossCoefs) w.F64(c);
  w.F64(speedLimit);
  w.F64(torqueLimit);
  w.F64(powerLimit);
  for (double f : further) w.F64(f);
  w.F32(furtherFloat);
  w.U32(furtherWord);
}

DrumBlock DrumBlock::Read(ByteReader& r) {
  DrumBlock b;
  b.header = MeasureHeader::Read(r);
  b.measureWord1 = r.U16();
  b.record = DrumRecord::Read(r);
  b.measureWord2 = r.U16();
  b.tickPeriod = r.F64();
  std::uint16_t m = r.U16();
  b.ticks = ReadTicks(r, m);
  b.recordAgain = DrumRecord::Read(r);
  return b;
}

DrumBlock DrumBlock::ReadSkippingTicks(ByteReader& r) {
  DrumBlock b;
  b.header = MeasureHeader::Read(r);
  b.measureWord1 = r.U16();
  b.record = DrumRecord::Read(r);
  b.measureWord2 = r.U16();
  b.tickPeriod = r.F64();
  std::uint16_t m = r.U16();
  SkipItems(r, m, 4);
  r.Skip(kDrumRecordSize);
  return b;
}

void DrumBlock::WriteHead(ByteWriter& w) const {
  w.U8(kDrumBlock);
  header.Write(w);
  w.U16(measureWord1);
  record.Write(w);
}

void DrumBlock::Write(ByteWriter& w) const {
  WriteHead(w);
  WriteTimerHead(w, measureWord2, tickPeriod, CountOf(ticks.size()));
  for (std::size_t i = 0; i < CountOf(ticks.size()); ++i) w.U32(ticks[i]);
  recordAgain.Write(w);
}

FloatHeader FloatHeader::Read(ByteReader& r) {
  FloatHeader h;
  h.header = MeasureHeader::Read(r);
  h.unitType = r.U16();
  h.samplesPerSecond = r.F64();
  h.name = r.Text(kFloatNameSize);
  h.count = r.U16();
  return h;
}

void FloatHeader::Write(ByteWriter& w) const {
  header.Write(w);
  w.U16(unitType);
  w.F64(samplesPerSecond);
  w.Text(name, kFloatNameSize);
  w.U16(count);
}

FloatBlock FloatBlock::Read(ByteReader& r) {
  FloatBlock b;
  b.head = FloatHeader::Read(r);
  NeedItems(r, b.head.count, 4);
  b.values.resize(b.head.count);
  for (auto& v : b.values) v = r.F32();
  return b;
}

void FloatBlock::Skip(ByteReader& r) {
  FloatHeader h = FloatHeader::Read(r);
  SkipItems(r, h.count, 4);
}

void FloatBlock::Write(ByteWriter& w) const {
  w.U8(kFloatBlock);
  FloatHeader h = head;
  h.count = CountOf(values.size());
  h.Write(w);
  for (std::size_t i = 0; i < h.count; ++i) w.F32(values[i]);
}

// ---- CRC rule ----

std::uint32_t StoredCrc(std::span<const std::uint8_t> image) {
  return image.size() < kHeaderSize ? 0 : GetU32(image.data() + kCrcOffset);
}

std::uint32_t ComputeCrc(std::span<const std::uint8_t> image) {
  static constexpr std::uint8_t kZero[4] = {0, 0, 0, 0};
  std::size_t split = std::min(image.size(), kCrcOffset);
  std::uint32_t c = CCrc32Dynamic::Update(0xFFFFFFFFu, image.data(), split);
  if (image.size() > kCrcOffset) {
    std::size_t field = std::min<std::size_t>(4, image.size() - kCrcOffset);
    c = CCrc32Dynamic::Update(c, kZero, field);
    c = CCrc32Dynamic::Update(c, image.data() + kCrcOffset + field, image.size() - kCrcOffset - field);
  }
  return ~c;
}

bool CrcMatches(std::span<const std::uint8_t> image) {
  return image.size() >= kHeaderSize && ComputeCrc(image) == StoredCrc(image);
}

bool PatchCrc(std::span<std::uint8_t> image) {
  if (image.size() < kHeaderSize) return false;
  PutU32(image.data() + kCrcOffset, ComputeCrc(image));
  return true;
}

// ---- texts ----

std::string StoredText(std::span<const std::uint8_t> bytes) {
  std::size_t n = 0;
  while (n < bytes.size() && bytes[n] != 0) ++n;
  bytes = bytes.first(n);
  if (IsUtf8(bytes)) return std::string(bytes.begin(), bytes.end());
  std::string out;
  out.reserve(n * 2);
  for (std::uint8_t c : bytes) {
    if (c < 0x80)
      out += static_cast<char>(c);
    else if (c < 0xA0)
      AppendUtf8(out, kCp1252High[c - 0x80]);
    else
      AppendUtf8(out, c);
  }
  return out;
}

}  // namespace talmik7::runfile
