/*
 * Drives bus modules from measures or direct calls, and saves each control as a block of the run
 * file. Construction consumes the configuration in order: the common record first, then the
 * class's own parameters, both through the first module. CtlDyn's Update turns measure values into
 * bar levels and logs values over its threshold, while WriteBlock sends the common part followed
 * by what WriteExtra adds. Modules and measures are borrowed and must outlive the control, since
 * the CtlDyn destructor still sends commands.
 */
#include "dyno/controls/Controls.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "ByteIO.h"
#include "Clock.h"
#include "FileOps.h"
#include "Paths.h"
#include "dyno/measures/Measure.h"
#include "dyno/modules/Module.h"
#include "dyno/modules/Modules.h"

namespace talmik7 {

// ---- Control ----

Control::Control(std::uint8_t kind, std::span<pModule* const> modules, std::span<pMeasure* const> measures)
    : moduleCount_(static_cast<std::uint8_t>(modules.size())),
      modules_(modules.first(moduleCount_)),
      measureCount_(static_cast<std::uint8_t>(measures.size())),
      measures_(measures.first(measureCount_)),
      kind_(kind) {
  // Must run before a derived constructor reads its own bytes, which follow these six. Without a
  // module the record stays zero, so IsSaved is false and WriteBlock writes nothing.
  Read(record_.data(), record_.size());
}

void Control::Read(void* into, std::size_t count) {
  if (pModule* m = First()) m->ReadBytes(count, into);
}

// Kind, record and module count take 8 bytes, then come one slot byte per module, the measure
// count, four bytes per measure id and the extra part. A CtlDyn with one module and two measures
// gives 8 + 1 + 1 + 8 + 8 = 26 bytes.
bool Control::WriteBlock() {
  if (!IsSaved()) return true;
  pModule* first = First();
  if (!first) return false;
  ByteWriter head;
  head.U8(kind_);
  head.Bytes(record_.data(), record_.size());
  head.U8(moduleCount_);
  bool ok = first->WriteBytes(head.Size(), head.Buffer().data());
  // Each module writes its own slot number.
  for (pModule* m : modules_) {
    const std::uint8_t slot = m ? m->GetSlot() : 0;
    // The write stands left of ok, so an earlier failure does not keep later slots from being
    // sent. A null module sends no byte and fails the block.
    ok = (m && m->WriteBytes(1, &slot)) && ok;
  }
  ByteWriter tail;
  tail.U8(measureCount_);
  for (pMeasure* measure : measures_) tail.U32(measure ? measure->GetId() : 0);
  WriteExtra(tail);
  return first->WriteBytes(tail.Size(), tail.Buffer().data()) && ok;
}

// ---- CtlLed ----

CtlLed::CtlLed(std::span<pModule* const> modules, std::span<pMeasure* const> measures) : CtlLed(0, modules, measures) {}

CtlLed::CtlLed(std::uint8_t kind, std::span<pModule* const> modules, std::span<pMeasure* const> measures)
    : Control(kind, modules, measures) {
  for (pModule* m : modules_) m->IndicatorR(0);
}

// A character other than these four leaves the line as it is.
void CtlLed::SetIndicatorOn(std::uint8_t line, char c) {
  for (pModule* m : modules_) {
    switch (c) {
      case '0':
        m->LineOff(line);
        break;
      case '1':
        m->LineOn(line);
        break;
      case 'R':
        m->IndicatorR(line);
        break;
      case 'T':
        m->IndicatorT(line);
        break;
      default:
        break;
    }
  }
}

// The test stands left of any, so every module is asked even after one has answered true.
bool CtlLed::AnyTest40(std::uint8_t line) {
  bool any = false;
  for (pModule* m : modules_) any = m->TestLine40(line) || any;
  return any;
}

// ---- CtlDyn ----

CtlDyn::CtlDyn(std::span<pModule* const> modules, std::span<pMeasure* const> measures) : CtlLed(1, modules, measures) {
  std::uint8_t b[8] = {};
  Read(b, sizeof b);
  threshold_ = ByteReader(b, sizeof b).F64();
  // At least two entries, because Update reads indexes 0 and 1. Their zeros match the registers
  // cleared below, so a first level of 0 needs no write.
  lastLevels_.assign(2 * std::max<std::size_t>(moduleCount_, 1), 0);
  overThreshold_ = 0;
  for (pModule* m : modules_) {
    m->WriteRegister(kLevelARegister, 0);
    m->WriteRegister(kLevelBRegister, 0);
  }
}

CtlDyn::~CtlDyn() {
  for (pModule* m : modules_)
    for (std::uint8_t line : {4, 3, 2}) m->LineOff(line);
  for (pModule* m : modules_) {
    m->WriteRegister(kLevelARegister, 0);
    m->WriteRegister(kLevelBRegister, 0);
  }
}

// Linear from lo to hi, rounded down: with lo 100 and hi 300, a value of 200 gives half of
// kLevelASteps. The equality test prevents a division by zero.
std::uint16_t CtlDyn::LevelA(double v, double lo, double hi) {
  if (v < lo) return 0;
  if (v > hi) return kLevelASteps;
  if (hi == lo) return 0;
  return static_cast<std::uint16_t>((v - lo) * kLevelASteps / (hi - lo));
}

// Starts at 1 as soon as mid is reached: with mid 200 and hi 400, 200 gives 1, 300 gives 9 and 400
// gives 17.
std::uint16_t CtlDyn::LevelB(double v, double mid, double hi) {
  if (v < mid) return 0;
  if (v > hi) return kLevelBSteps;
  if (hi == mid) return 1;
  return static_cast<std::uint16_t>((v - mid) * 16 / (hi - mid) + 1);
}

// The highest level among the measures wins for each bar, and only the first module shows the
// bars. Each call logs one point for each measure over the threshold, so the call rate sets how
// fast the graph points file grows.
void CtlDyn::Update() {
  overThreshold_ = 0;
  std::uint16_t levelA = 0, levelB = 0;
  for (pMeasure* measure : measures_) {
    const double lo = measure->GetParameter(0);
    const double mid = measure->GetParameter(3);
    const double hi = measure->GetParameter(4);
    const double v = measure->GetValue();
    if (v > threshold_) {
      overThreshold_ = 1;
      AppendGraphPoint(v, static_cast<std::uint32_t>(std::time(nullptr)));
    }
    levelA = std::max(levelA, LevelA(v, lo, hi));
    levelB = std::max(levelB, LevelB(v, mid, hi));
  }
  pModule* first = First();
  if (!first) return;
  // The bars are sent only when they change.
  if (levelA != lastLevels_[0]) {
    lastLevels_[0] = levelA;
    first->WriteRegister(kLevelARegister, static_cast<std::uint8_t>(levelA));
  }
  if (levelB != lastLevels_[1]) {
    lastLevels_[1] = levelB;
    first->WriteRegister(kLevelBRegister, static_cast<std::uint8_t>(levelB));
  }
}

void CtlDyn::ResetRun() {
  for (pModule* m : modules_)
    for (std::uint8_t line : {4, 3, 2}) m->IndicatorR(line);
}

void CtlDyn::EndRun() {
  for (pModule* m : modules_)
    for (std::uint8_t line : {4, 3, 2}) m->LineOff(line);
}

void CtlDyn::SwitchOutput8(bool on) {
  for (pModule* m : modules_) on ? m->LineOn(8) : m->LineOff(8);
}

bool CtlDyn::TestLatch6() {
  bool any = false;
  for (pModule* m : modules_) any = m->TestLine70(6) || any;
  return any;
}

bool CtlDyn::TestLine8() {
  bool any = false;
  for (pModule* m : modules_) any = m->TestLine10(8) || any;
  return any;
}

// Gate for the brake functions: null when the index is past the list or the module's revision is
// too low, which makes them return their fallback or do nothing.
pModule* CtlDyn::Brake(std::size_t moduleIndex) const {
  pModule* m = At(moduleIndex);
  return m && m->GetRevision() >= kFirstBrakeRevision ? m : nullptr;
}

bool CtlDyn::TestLine10(std::size_t moduleIndex) {
  pModule* m = Brake(moduleIndex);
  return m && m->TestLine10(10);
}

void CtlDyn::WriteDac(int value) {
  // Clamped while still an int, so a negative or large value cannot wrap when narrowed to 16 bits.
  const auto v = static_cast<std::uint16_t>(std::clamp<int>(value, kDacMin, kDacMax));
  for (pModule* m : modules_) m->WriteRegister16(kDacRegister, v);
}

std::uint8_t CtlDyn::ReadBrakeConfiguration(std::size_t moduleIndex) {
  pModule* m = Brake(moduleIndex);
  // Takes the top two bits of the register, so 0x40 gives 1 and 0xC0 gives 3. Without a brake
  // module the answer is 2.
  return m ? static_cast<std::uint8_t>((m->ReadRegister(kConfigRegister) >> 6) & 3) : 2;
}

double CtlDyn::ReadBrakeTemperature(int which, std::size_t moduleIndex) {
  if (which != 0 && which != 1) return 0.0;
  pModule* m = Brake(moduleIndex);
  if (!m) return 0.0;
  // Full scale 255 stands for 500, so a reading of 51 gives 100.
  return m->ReadRegister(which == 0 ? kTempRegister0 : kTempRegister1) * 500.0 / 255.0;
}

void CtlDyn::SetTemperature(std::uint8_t reg, double degrees, std::size_t moduleIndex) {
  pModule* m = Brake(moduleIndex);
  if (!m) return;
  // NaN is handled apart because clamp would let it through to the integer conversion. The factors
  // below amount to 0.51 per degree, rounded down: 250 becomes 127, which GetTemperature reads
  // back as about 249.
  const double d = std::isnan(degrees) ? 0.0 : std::clamp(degrees, 0.0, 500.0);
  m->WriteRegister(reg, static_cast<std::uint8_t>(d * 0.01 * 255 * 0.2));
}

double CtlDyn::GetTemperature(std::uint8_t reg, std::size_t moduleIndex) {
  pModule* m = Brake(moduleIndex);
  return m ? m->ReadRegister(reg) * 5.0 / 255.0 * 100.0 : 0.0;
}

std::uint8_t CtlDyn::ReadWordHighByte() {
  pModule* m = First();
  return m ? static_cast<std::uint8_t>(m->ReadInputWord(0) >> 8) : 0;
}

std::uint16_t CtlDyn::ReadWordSelect(bool flag) {
  pModule* m = First();
  return m ? m->ReadInputWord(flag ? 3 : 4) : 0;
}

bool CtlDyn::ReadWordBit12() {
  pModule* m = First();
  if (!m) return false;
  const std::uint16_t word = m->ReadInputWord(0);
  // A word with 0xFF as its high byte also has bit 12 set, so the range test rejects it first:
  // 0x1000 gives true, 0xFFFF false.
  return word < 0xFF00 && (word & 0x1000) != 0;
}

void CtlDyn::WriteExtra(ByteWriter& w) const { w.F64(threshold_); }

// ---- CtlRpm, CtlAfr ----

CtlRpm::CtlRpm(std::span<pModule* const> modules, std::span<pMeasure* const> measures) : CtlLed(2, modules, measures) {
  std::uint8_t b[2] = {};
  Read(b, sizeof b);
  value_ = GetU16(b);
  // The register takes only the low byte, while WriteExtra saves all 16 bits.
  for (pModule* m : modules_) m->WriteRegister(kRegister, static_cast<std::uint8_t>(value_));
}

void CtlRpm::WriteExtra(ByteWriter& w) const { w.U16(value_); }

CtlAfr::CtlAfr(std::span<pModule* const> modules, std::span<pMeasure* const> measures) : CtlLed(3, modules, measures) {
  std::uint8_t b[2] = {};
  Read(b, sizeof b);
  value_ = GetU16(b);
  for (pModule* m : modules_) m->WriteRegister(kRegister, static_cast<std::uint8_t>(value_));
}

// The constructor sent the low byte to the register; the high byte is an indicator character, so
// 0x3005 hands over '0'.
CtlAfr::~CtlAfr() { SetIndicator(static_cast<char>(value_ >> 8)); }

// ---- torque calibration ----

CtlTrq::CtlTrq(std::span<pModule* const> modules, std::span<pMeasure* const> measures) : CtlLed(4, modules, measures) {
  Read(&setting_, 1);
  for (pModule* m : modules_) m->WriteRegister(kRegister, setting_);
}

std::uint16_t CtlTrq::ReadZero() {
  pModule* m = First();
  return m ? m->ReadRegister(kRegister) : 0;
}

void CtlTrq::StartCalibration() {
  for (pModule* m : modules_) m->SendCode00(1);
}

void CtlTrq::StopCalibration() {
  for (pModule* m : modules_) m->SendCode00(2);
}

// With a 100, b 50 and d 2 the result is 4; a zero b returns d unchanged instead of dividing.
double CtlTrq::SpanCoefficient(double a, double b, std::uint16_t, double d) { return b == 0.0 ? d : a * d / b; }

void CtlTrq::WriteExtra(ByteWriter& w) const { w.U8(setting_); }

CtlHrTrq::CtlHrTrq(std::span<pModule* const> modules, std::span<pMeasure* const> measures)
    : CtlLed(4, modules, measures) {
  Read(&setting_, 1);
}

// True until the status register reads kStatusDone. Revisions below 2 answer false, matching
// StartCalibration, which sends them nothing.
bool CtlHrTrq::CalibrationStatus() {
  pModule* m = First();
  if (!m || m->GetRevision() < 2) return false;
  return m->ReadRegister(kStatusRegister) != kStatusDone;
}

std::uint16_t CtlHrTrq::ReadZero() {
  pModule* m = First();
  if (!m) return 0;
  double mean = 0.0;
  for (int k = 0; k < kZeroReadings; ++k) {
    const double v = ReadHrTrqWord(*m, true);
    // Running mean without a stored sum: readings 10 and 20 give 10, then 10 + 5 = 15. The pause
    // below falls only between readings, and it blocks the caller.
    mean = v / (k + 1) + static_cast<double>(k) / (k + 1) * mean;
    if (k + 1 < kZeroReadings) platform::Sleep(kZeroSpacingMs);
  }
  return static_cast<std::uint16_t>(mean + 0.5);
}

void CtlHrTrq::StartCalibration() {
  pModule* m = First();
  if (m && m->GetRevision() >= 2) m->SendCode00(1);
}

double CtlHrTrq::SpanCoefficient(double a, double, std::uint16_t c, double) {
  // Takes a fresh averaged reading, so this call waits as long as ReadZero. With a 50, c 1000 and
  // a reading of 14107, z is 0.2 and the result 250.
  const double z = (static_cast<double>(ReadZero()) - c) / 65535.0;
  return z == 0.0 ? 0.0 : a / z;
}

// Cancels the scaled word at y: with x 250 and y 13107 the offset is -50.
double CtlHrTrq::OffsetCoefficient(double x, std::uint16_t y) { return -x * y / 65535.0; }

void CtlHrTrq::WriteExtra(ByteWriter& w) const { w.U8(setting_); }

// ---- the over-threshold record ----

namespace {
// Made as any file of the user's, through the umask.
constexpr mode_t kGraphPointsMode = 0666;
}  // namespace

std::string GraphPointsPath() { return platform::UserDataFolder() + "/" + kGraphPointsName; }

bool AppendGraphPoint(double value, std::uint32_t unixSeconds) {
  namespace fs = std::filesystem;
  const fs::path path = GraphPointsPath();
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  const auto size = fs::file_size(path, ec);
  // A size that cannot be read, as for a file not yet made, does not stop the append. A record
  // that exactly reaches the limit is still added.
  if (!ec && size + kGraphPointSize > kGraphPointsLimit) return false;
  ByteWriter w(kGraphPointSize);
  w.F64(value);
  w.U32(unixSeconds);
  // A record is added whole or not at all, so the file stays a run of
  // whole records.
  return platform::AppendToFile(path, w.Buffer().data(), w.Size(), kGraphPointsMode) == 0;
}

}  // namespace talmik7
