/*
 * Turns the records of a run file into bytes and back. One template per record names its fields in
 * file order, and the Load or Store object handed to it decides the direction, so most public
 * Read, Skip and Write functions only start a template. Prologue::Read walks everything before the
 * data blocks in sequence, because where each section starts depends on lengths and counts read
 * earlier. WriteHead produces the same sections up to the block counts, which its caller writes
 * next. The CRC covers the whole image, so PatchCrc has to come after every other change to it.
 */
#include "RunFileFormat.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "Crc32.h"

namespace talmik7::runfile {
namespace {

// Both maker texts are 30 bytes long, which with the two closing bytes added by Stamp exactly
// fills kStampSize. A longer text would run past the array there.
constexpr std::string_view kMaker703 = "MH703\r\nQuendal Research 2002\r\n";
constexpr std::string_view kMaker704 = "MH704\r\nQuendal Research 2004\r\n";
constexpr std::string_view kZeroMarker = "zero";

// Throws EndsInside unless n items of itemSize bytes are left.
void NeedItems(const ByteReader& r, std::size_t n, std::size_t itemSize) {
  // Dividing what is left, instead of multiplying n, keeps the test free of overflow. With 10
  // bytes left and 4-byte items, 10 / 4 = 2, so n = 3 throws and reports a need of 12 bytes.
  if (n > r.Remaining() / itemSize) throw EndsInside(r.Pos(), n * itemSize, r.Size());
}

void SkipItems(ByteReader& r, std::size_t n, std::size_t itemSize) {
  NeedItems(r, n, itemSize);
  r.Skip(n * itemSize);
}

// Counts are stored in 16 bits. A longer array is cut to its first 65535 items, and since Items
// gets the same number, the count and the data written still agree.
std::uint16_t CountOf(std::size_t n) { return n > 0xFFFF ? 0xFFFF : static_cast<std::uint16_t>(n); }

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
      // The lead byte tells how many continuation bytes follow and holds the top bits of the code
      // point; the loop below adds six bits from each continuation byte.
      extra = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      cp = c & 0x07;
    } else {
      // A continuation byte without a lead, or a byte from 0xF8 up, ends up here. A lone 0xB0, the
      // degree sign in Windows-1252, is such a case and makes StoredText convert the text.
      return false;
    }
    // i + extra is the index of the last continuation byte, so a sequence cut off by the end of
    // the text is refused before it is read.
    if (i + extra >= s.size()) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    // The smallest code point that needs each number of continuation bytes. Overlong forms fall
    // below it: C0 80 decodes to 0, which is less than 0x80. Surrogates and values above 0x10FFFF
    // are refused too.
    static constexpr std::uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

// Goes no further than three bytes, enough for code points up to 0xFFFF, and both callers in
// StoredText stay below that. 0x20AC becomes E2 82 AC.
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
constexpr std::uint16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                           0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                           0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                           0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

// ---- versions ----

std::array<std::uint8_t, kStampSize> Stamp(RunFileVersion version) {
  // Any version other than MH704 gets the MH703 stamp.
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
  // Without a line feed, a file of exactly maxBytes bytes counts as cut by the limit, not as
  // ended: with a limit of 77, a 76-byte file sets reachedEnd and a 77-byte one does not.
  t.reachedEnd = fileStart.size() < maxBytes;
  return t;
}

RunFileVersion RecognizeTagLine(std::string_view line) {
  if (line == "M301\r\n") return RunFileVersion::M301;
  if (line == "MH100\r\n") return RunFileVersion::MH100;
  // The fifth character is looked at only when there is one, so a bare "MH70" is taken as MH703,
  // just as "MH705" is.
  if (line.size() >= 4 && line.substr(0, 4) == "MH70")
    return line.size() >= 5 && line[4] == '4' ? RunFileVersion::MH704 : RunFileVersion::MH703;
  return RunFileVersion::NotRunFile;
}

namespace {

// ---- field lists ----
//
// Each record's fields are listed once, in a template that takes either a
// Load (reads each field from a ByteReader into the record) or a Store
// (appends each field of a const record to a ByteWriter). A count and the
// array it counts are written from the array's size and read into a local
// that sizes the array, so reader and writer always agree on the layout.

class Load {
 public:
  // Lets a field list hold statements that are compiled for loading only, since Store is handed
  // const records that cannot be assigned to.
  static constexpr bool kLoads = true;
  // With keepArrays false the counted arrays are checked and passed over.
  explicit Load(ByteReader& r, bool keepArrays = true) : r_(r), keepArrays_(keepArrays) {}

  // The overload is picked by the member's declared type, so that type fixes the width in the
  // file. Changing a record member from 16 to 32 bits changes the file layout.
  void operator()(std::uint8_t& v) { v = r_.U8(); }
  void operator()(std::uint16_t& v) { v = r_.U16(); }
  void operator()(std::int16_t& v) { v = r_.I16(); }
  void operator()(std::uint32_t& v) { v = r_.U32(); }
  void operator()(std::int32_t& v) { v = r_.I32(); }
  void operator()(float& v) { v = r_.F32(); }
  void operator()(double& v) { v = r_.F64(); }
  template <class T, std::size_t N>
  void operator()(std::array<T, N>& a) {
    if constexpr (std::is_same_v<T, std::uint8_t>)
      r_.Bytes(a.data(), N);
    else if constexpr (std::is_arithmetic_v<T>)
      r_.Array(a.data(), N);
    else
      for (T& v : a) (*this)(v);
  }
  void Text(std::string& s, std::size_t length) { s = r_.Text(length); }
  // Bytes the writer fills with a fixed text (zeros when empty); the reader passes over them.
  void Fixed(std::string_view, std::size_t length) { r_.Skip(length); }
  template <class T>
  void Items(std::vector<T>& v, std::size_t n) {
    // The check comes before the resize, so a damaged count throws instead of allocating for data
    // that are not there. It takes sizeof(T) as the stored size, which holds for the plain number
    // types used in these records.
    NeedItems(r_, n, sizeof(T));
    // The reader still moves past the items, but the vector stays empty, so its size says nothing
    // about the stored count.
    if (!keepArrays_) {
      r_.Skip(n * sizeof(T));
      return;
    }
    v.resize(n);
    if constexpr (std::is_same_v<T, std::uint8_t>)
      r_.Bytes(v.data(), n);
    else if constexpr (std::is_arithmetic_v<T>)
      r_.Array(v.data(), n);
    else
      for (T& item : v) (*this)(item);
  }

 private:
  ByteReader& r_;
  bool keepArrays_;
};

class Store {
 public:
  static constexpr bool kLoads = false;
  explicit Store(ByteWriter& w) : w_(w) {}

  void operator()(const std::uint8_t& v) { w_.U8(v); }
  void operator()(const std::uint16_t& v) { w_.U16(v); }
  void operator()(const std::int16_t& v) { w_.I16(v); }
  void operator()(const std::uint32_t& v) { w_.U32(v); }
  void operator()(const std::int32_t& v) { w_.I32(v); }
  void operator()(const float& v) { w_.F32(v); }
  void operator()(const double& v) { w_.F64(v); }
  template <class T, std::size_t N>
  void operator()(const std::array<T, N>& a) {
    if constexpr (std::is_same_v<T, std::uint8_t>)
      w_.Bytes(a.data(), N);
    else
      for (const T& v : a) (*this)(v);
  }
  void Text(const std::string& s, std::size_t length) { w_.Text(s, length); }
  void Fixed(std::string_view text, std::size_t length) { w_.Text(text, length); }
  template <class T>
  void Items(const std::vector<T>& v, std::size_t n) {
    // n must not exceed v.size(); the field lists ensure this by taking it from CountOf.
    for (std::size_t i = 0; i < n; ++i) (*this)(v[i]);
  }

 private:
  ByteWriter& w_;
};

// The head of counted data: a word, a double (tick period or rate) and the
// count of the items that follow; then the items.
template <class Io, class W, class D, class V>
void CountedData(Io& io, W& word, D& period, V& items) {
  // When storing, n is the array's size. When loading, it starts from an empty array and io(n)
  // replaces it with the stored count, which is why io(n) has to come before Items.
  std::uint16_t n = CountOf(items.size());
  io(word);
  io(period);
  io(n);
  io.Items(items, n);
}

// The fields before crc take 32 + 4 + 4 + 4 + 2 = 46 bytes, which is kCrcOffset. A field added or
// resized here would move the CRC away from where StoredCrc, ComputeCrc and PatchCrc expect it.
template <class Io, class H>
void HeaderFields(Io& io, H& h) {
  io(h.stamp);
  io(h.titleLength);
  io(h.notesLength);
  io.Text(h.code, kCodeSize);
  io(h.altitude);
  io(h.crc);
}

// The fields before the marker take 4 + 2 + 6 + 2 + 2 + 16 + 10 = 42 bytes, and the marker and the
// last filler bring the block to 52.
template <class Io, class B>
void RunBlockFields(Io& io, B& b) {
  io(b.dynoSerial);
  io(b.stepBlockCount);
  io.Fixed({}, 6);
  io(b.legacyCount);
  io(b.programVersion);
  io.Text(b.programName, 16);
  io.Fixed({}, 10);
  io.Fixed(kZeroMarker, 6);
  io.Fixed({}, 4);
}

// Both counts stand in the 28-byte header ahead of both arrays, so they are held in locals until
// the header has passed.
template <class Io, class S>
void StepBlockFields(Io& io, S& s) {
  std::uint16_t targets = CountOf(s.targets.size());
  std::uint16_t durations = CountOf(s.durations.size());
  io(s.kind);
  io(targets);
  io(durations);
  io(s.option);
  io(s.reserved1);
  io(s.channelId);
  io(s.tolerance);
  io(s.setting);
  io(s.reserved2);
  io.Items(s.targets, targets);
  io.Items(s.durations, durations);
}

template <class Io, class C>
void BlockCountsFields(Io& io, C& c) {
  io(c.dataBlocks);
  io(c.systems);
  io(c.controls);
}

// Kept apart from the samples so that WriteHead can emit just this part when the samples are
// streamed after it.
template <class Io, class B>
void SensorHeadFields(Io& io, B& b) {
  io(b.header.bytes);
  io(b.channelMask);
  io(b.channelSetting);
  std::uint16_t n = CountOf(b.coefs.size());
  io(n);
  io.Items(b.coefs, n);
}

template <class Io, class B>
void SensorFields(Io& io, B& b) {
  SensorHeadFields(io, b);
  CountedData(io, b.fullScale, b.rate, b.samples);
}

template <class Io, class B>
void RPMHeadFields(Io& io, B& b) {
  io(b.header.bytes);
  io(b.measureWord);
  io(b.pickup);
}

template <class Io, class B>
void RPMFields(Io& io, B& b) {
  RPMHeadFields(io, b);
  CountedData(io, b.multiplier, b.tickPeriod, b.ticks);
}

// The fields add up to the 110 bytes of kDrumRecordSize. A drum block holds this record twice, so
// a change here shifts both copies.
template <class Io, class D>
void DrumRecordFields(Io& io, D& d) {
  io.Text(d.model, 8);
  io(d.serial);
  io(d.pulsesPerRev);
  io(d.inertia1);
  io(d.circumference);
  io(d.inertia2);
  io(d.lossCoefs);
  io(d.speedLimit);
  io(d.torqueLimit);
  io(d.powerLimit);
  io(d.further);
  io(d.furtherFloat);
  io(d.furtherWord);
}

template <class Io, class B>
void DrumHeadFields(Io& io, B& b) {
  io(b.header.bytes);
  io(b.measureWord1);
  DrumRecordFields(io, b.record);
}

template <class Io, class B>
void DrumRestFields(Io& io, B& b) {
  CountedData(io, b.measureWord2, b.tickPeriod, b.ticks);
  DrumRecordFields(io, b.recordAgain);
}

// The count is passed separately because its source differs: a FloatHeader on its own uses its own
// count, while a FloatBlock uses the number of its values.
template <class Io, class H, class N>
void FloatHeaderFields(Io& io, H& h, N& count) {
  io(h.header.bytes);
  io(h.unitType);
  io(h.samplesPerSecond);
  io.Text(h.name, kFloatNameSize);
  io(count);
}

template <class Io, class B>
void FloatBlockFields(Io& io, B& b) {
  std::uint16_t n = CountOf(b.values.size());
  FloatHeaderFields(io, b.head, n);
  io.Items(b.values, n);
  // Loading copies the stored count into the head. Storing ignores head.count and writes the size
  // of values, so a stale count in the head does no harm.
  if constexpr (Io::kLoads) b.head.count = n;
}

// A record read with its field list.
template <class R, class F>
R LoadWith(ByteReader& r, F fields, bool keepArrays = true) {
  // The record is built here and returned only when complete; if the data end early, the exception
  // leaves the caller without a half-filled one.
  R record;
  Load io(r, keepArrays);
  fields(io, record);
  return record;
}

}  // namespace

// ---- header, run block, step block, block counts ----

Header Header::Read(ByteReader& r) {
  return LoadWith<Header>(r, [](Load& io, Header& h) { HeaderFields(io, h); });
}

void Header::Write(ByteWriter& w) const {
  Store io(w);
  HeaderFields(io, *this);
}

RunBlock RunBlock::Read(ByteReader& r) {
  return LoadWith<RunBlock>(r, [](Load& io, RunBlock& b) { RunBlockFields(io, b); });
}

void RunBlock::Write(ByteWriter& w) const {
  Store io(w);
  RunBlockFields(io, *this);
}

StepBlock StepBlock::Read(ByteReader& r) {
  return LoadWith<StepBlock>(r, [](Load& io, StepBlock& s) { StepBlockFields(io, s); });
}

// Parses into a record that is thrown away, because the block's length is known only from the two
// counts inside it.
void StepBlock::Skip(ByteReader& r) {
  LoadWith<StepBlock>(
      r, [](Load& io, StepBlock& s) { StepBlockFields(io, s); }, false);
}

void StepBlock::Write(ByteWriter& w) const {
  Store io(w);
  StepBlockFields(io, *this);
}

BlockCounts BlockCounts::Read(ByteReader& r) {
  return LoadWith<BlockCounts>(r, [](Load& io, BlockCounts& c) { BlockCountsFields(io, c); });
}

void BlockCounts::Write(ByteWriter& w) const {
  Store io(w);
  BlockCountsFields(io, *this);
}

void ModuleIdentity::Write(ByteWriter& w) const {
  w.U8(slot);
  w.U8(type);
  w.U8(revision);
}

bool TrailerNamesWeatherModule(ByteReader& r) {
  std::uint8_t lastSlot = 0;
  while (r.CanRead(ModuleIdentity::kSize)) {
    ModuleIdentity id;
    id.slot = r.U8();
    id.type = r.U8();
    id.revision = r.U8();
    // Slots must keep rising, so a repeated or lower number marks the end of the identities. After
    // slots 1, 2 and 4, a first byte of 1 stops the search. The test comes before the type test so
    // that a byte of the records behind is not taken for a module type.
    if (id.slot <= lastSlot) return false;
    if (id.IsWeatherModule()) return true;
    lastSlot = id.slot;
  }
  return false;
}

Prologue Prologue::Read(ByteReader& r, bool hasStepBlocks) {
  Prologue p;
  r.Seek(0);
  p.header = Header::Read(r);
  // A negative length has to be caught before the cast to size_t, which would turn it into a huge
  // number. It is widened to 64 bits before the sign is turned because the lowest 32-bit value has
  // no positive counterpart in 32 bits.
  for (std::int32_t length : {p.header.titleLength, p.header.notesLength})
    if (length < 0) throw EndsInside(r.Pos(), static_cast<std::size_t>(-static_cast<std::int64_t>(length)), r.Size());
  p.title = r.Bytes(static_cast<std::size_t>(p.header.titleLength));
  p.notes = r.Bytes(static_cast<std::size_t>(p.header.notesLength));
  p.runBlock = RunBlock::Read(r);
  SkipItems(r, p.runBlock.legacyCount, kLegacyRecordSize);
  // For files without step blocks the stored count is ignored, even when it is not zero.
  if (hasStepBlocks && p.runBlock.stepBlockCount != 0) {
    p.step = StepBlock::Read(r);
    for (std::uint16_t i = 1; i < p.runBlock.stepBlockCount; ++i) StepBlock::Skip(r);
  }
  // Noted here because it varies with the file. With a 5-byte title, 1-byte notes, no legacy
  // records and no step block it is 50 + 5 + 1 + 52 = 108, and dataOffset becomes 108 + 114 + 6 =
  // 228.
  p.cpuInfoOffset = r.Pos();
  r.Skip(kCpuInfoSize);
  p.counts = BlockCounts::Read(r);
  p.dataOffset = r.Pos();
  return p;
}

// With the terminator an empty text still gives one zero byte, so its stored length is 1, not 0.
std::vector<std::uint8_t> StoredTextBytes(std::string_view text, bool countTerminator) {
  std::vector<std::uint8_t> v(text.begin(), text.end());
  if (countTerminator) v.push_back(0);
  return v;
}

// The header is taken by value, so setting the lengths leaves the caller's copy alone. The run
// block's counts must match what is written: stepBlockCount 1 exactly when step is given, and
// legacyCount 0, as no legacy records are written. Otherwise a reader would look for the CPU block
// at the wrong place.
void WriteHead(ByteWriter& w, Header header, std::span<const std::uint8_t> title, std::span<const std::uint8_t> notes,
               const RunBlock& runBlock, const StepBlock* step, std::span<const std::uint8_t, kCpuInfoSize> cpuInfo) {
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

// The bytes are gathered from the highest down, so the result does not depend on the machine's
// byte order. Parameter 3 starts at 6 + 8 * 3 = 30. An index outside 0 to 7 reads as 0.0.
double MeasureHeader::Parameter(int k) const {
  if (k < 0 || k >= kParameters) return 0.0;
  std::uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = bits << 8 | bytes[6 + 8 * k + i];
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// An index out of range is ignored. Parameter 7 fills bytes 62 to 69, which also hold the channel
// value, unit type and reaction time, so setting it overwrites all three.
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

std::array<std::uint8_t, 4> MeasureHeader::ReactionTime() const { return {bytes[66], bytes[67], bytes[68], bytes[69]}; }

void MeasureHeader::SetReactionTime(const std::array<std::uint8_t, 4>& v) {
  std::memcpy(bytes.data() + 66, v.data(), v.size());
}

// These four bytes lie inside parameter 3, so SetLowWarning changes them as well.
std::uint32_t MeasureHeader::WordAt32() const { return GetU32(bytes.data() + 32); }

// The stored instance counts from 1 and the result from 0: 0x00020105 gives 0x10105. A stored
// instance of 0 is treated like 1, so 0x00000100 and 0x00010100 both give 256.
std::uint32_t MeasureHeader::SensorId() const {
  std::uint32_t id = MeasureId();
  if (id == 0) return WordAt32();
  std::uint32_t instance = id >> 16;
  return (instance > 0 ? instance - 1 : 0) << 16 | (id & 0xFFFF);
}

// ---- data blocks ----

void WriteTimerHead(ByteWriter& w, std::uint16_t word, double tickPeriod, std::uint16_t count) {
  Store io(w);
  io(word);
  io(tickPeriod);
  io(count);
}

void WriteAnalogHead(ByteWriter& w, std::uint16_t fullScale, double rate, std::uint16_t count) {
  WriteTimerHead(w, fullScale, rate, count);
}

SensorBlock SensorBlock::Read(ByteReader& r) {
  return LoadWith<SensorBlock>(r, [](Load& io, SensorBlock& b) { SensorFields(io, b); });
}

void SensorBlock::Skip(ByteReader& r) {
  LoadWith<SensorBlock>(
      r, [](Load& io, SensorBlock& b) { SensorFields(io, b); }, false);
}

void SensorBlock::WriteHead(ByteWriter& w) const {
  w.U8(kSensorBlock);
  Store io(w);
  SensorHeadFields(io, *this);
}

void SensorBlock::Write(ByteWriter& w) const {
  w.U8(kSensorBlock);
  Store io(w);
  SensorFields(io, *this);
}

std::uint16_t RPMBlock::PlugDegrees() const { return GetU16(pickup.data()); }
void RPMBlock::SetPlugDegrees(std::uint16_t p) { PutU16(pickup.data(), p); }

RPMBlock RPMBlock::Read(ByteReader& r) {
  return LoadWith<RPMBlock>(r, [](Load& io, RPMBlock& b) { RPMFields(io, b); });
}

// Multiplier and tick period are filled in, ticks stays empty, and the reader ends up behind the
// whole block.
RPMBlock RPMBlock::ReadSkippingTicks(ByteReader& r) {
  return LoadWith<RPMBlock>(
      r, [](Load& io, RPMBlock& b) { RPMFields(io, b); }, false);
}

// Stops before the timer head, so multiplier and tickPeriod keep their initial values of 1 and 0.
// SkipRest must be called on the same reader before the next block can be read.
RPMBlock RPMBlock::ReadHead(ByteReader& r) {
  return LoadWith<RPMBlock>(r, [](Load& io, RPMBlock& b) { RPMHeadFields(io, b); });
}

void RPMBlock::SkipRest(ByteReader& r) {
  LoadWith<RPMBlock>(
      r, [](Load& io, RPMBlock& b) { CountedData(io, b.multiplier, b.tickPeriod, b.ticks); }, false);
}

void RPMBlock::WriteHead(ByteWriter& w) const {
  w.U8(kRPMBlock);
  Store io(w);
  RPMHeadFields(io, *this);
}

void RPMBlock::Write(ByteWriter& w) const {
  w.U8(kRPMBlock);
  Store io(w);
  RPMFields(io, *this);
}

DrumRecord DrumRecord::Read(ByteReader& r) {
  return LoadWith<DrumRecord>(r, [](Load& io, DrumRecord& d) { DrumRecordFields(io, d); });
}

void DrumRecord::Write(ByteWriter& w) const {
  Store io(w);
  DrumRecordFields(io, *this);
}

DrumBlock DrumBlock::Read(ByteReader& r) {
  return LoadWith<DrumBlock>(r, [](Load& io, DrumBlock& b) {
    DrumHeadFields(io, b);
    DrumRestFields(io, b);
  });
}

// Only the ticks are passed over. Both drum records are fixed fields and are parsed, so
// recordAgain is filled here too.
DrumBlock DrumBlock::ReadSkippingTicks(ByteReader& r) {
  return LoadWith<DrumBlock>(
      r,
      [](Load& io, DrumBlock& b) {
        DrumHeadFields(io, b);
        DrumRestFields(io, b);
      },
      false);
}

DrumBlock DrumBlock::ReadHead(ByteReader& r) {
  return LoadWith<DrumBlock>(r, [](Load& io, DrumBlock& b) { DrumHeadFields(io, b); });
}

void DrumBlock::SkipRest(ByteReader& r) {
  LoadWith<DrumBlock>(
      r, [](Load& io, DrumBlock& b) { DrumRestFields(io, b); }, false);
}

void DrumBlock::WriteHead(ByteWriter& w) const {
  w.U8(kDrumBlock);
  Store io(w);
  DrumHeadFields(io, *this);
}

// recordAgain is written as it stands and not copied from record, so the caller has to fill both.
void DrumBlock::Write(ByteWriter& w) const {
  w.U8(kDrumBlock);
  Store io(w);
  DrumHeadFields(io, *this);
  DrumRestFields(io, *this);
}

// Leaves the reader at the first value; count tells how many floats follow.
FloatHeader FloatHeader::Read(ByteReader& r) {
  return LoadWith<FloatHeader>(r, [](Load& io, FloatHeader& h) { FloatHeaderFields(io, h, h.count); });
}

// Writes count as it is set, unlike FloatBlock::Write, so it must equal the number of values the
// caller appends.
void FloatHeader::Write(ByteWriter& w) const {
  Store io(w);
  FloatHeaderFields(io, *this, count);
}

FloatBlock FloatBlock::Read(ByteReader& r) {
  return LoadWith<FloatBlock>(r, [](Load& io, FloatBlock& b) { FloatBlockFields(io, b); });
}

void FloatBlock::Skip(ByteReader& r) {
  LoadWith<FloatBlock>(
      r, [](Load& io, FloatBlock& b) { FloatBlockFields(io, b); }, false);
}

void FloatBlock::Write(ByteWriter& w) const {
  w.U8(kFloatBlock);
  Store io(w);
  FloatBlockFields(io, *this);
}

// ---- CRC rule ----

std::uint32_t StoredCrc(std::span<const std::uint8_t> image) {
  return image.size() < kHeaderSize ? 0 : GetU32(image.data() + kCrcOffset);
}

// Runs over the bytes before the CRC field, then zeros in its place, then the rest, so the image
// itself need not be changed. An image that ends inside the field gets only as many zeros as it
// has bytes there: 48 bytes are taken as 46 + 2 + 0.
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
  // The old CRC bytes count as zero in the sum, so patching the same image twice gives the same
  // result.
  PutU32(image.data() + kCrcOffset, ComputeCrc(image));
  return true;
}

// ---- texts ----

std::string StoredText(std::span<const std::uint8_t> bytes) {
  std::size_t n = 0;
  while (n < bytes.size() && bytes[n] != 0) ++n;
  // The text is cut at the zero before the encoding is judged, so leftover bytes behind it cannot
  // affect the choice.
  bytes = bytes.first(n);
  if (IsUtf8(bytes)) return std::string(bytes.begin(), bytes.end());
  std::string out;
  out.reserve(n * 2);
  // Only 0x80 to 0x9F need the table; from 0xA0 up the byte equals its code point. 0x80 becomes
  // 0x20AC, and 0xB0 stays 0xB0 and is written as C2 B0.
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
