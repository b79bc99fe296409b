/*
 * Talks to the BMW tuning module over a HID link: it reads and writes the live, configuration,
 * table and info blocks and loads firmware. Open starts the link and initialises, which caches the
 * module's blocks and builds from them the records that the table, map and calibration methods
 * use. Poll refreshes the live block and repeats the initialisation when it is missing. Exchanges
 * run under deviceMutex_ so that the bytes of two commands cannot mix; locked methods call one
 * another, so the mutex has to be recursive. Status codes are zero for success, and a sequence
 * stops at its first failure.
 */
#include "tunevex/TunevexBMW.h"

#include <algorithm>
#include <cmath>

#include "Clock.h"
#include "tunevex/TunevexFirmware.h"
#include "tunevex/TunevexProtocolValues.h"
#include "tunevex/TunevexTable.h"

namespace talmik7::tunevex {

namespace {

constexpr std::uint8_t kDone = 0xFF;
constexpr int kReadBlock82Attempts = 5;
constexpr std::uint32_t kReadBlock82PauseMs = 5;
// The output kinds of the module's two outputs, as their presence bytes say.
constexpr std::uint8_t kModuleOutputKinds[2] = {kKindFuel, 3};
// Bytes of the 24-byte block that travel with a kind 3 table, and where.
constexpr std::size_t kKind3ParameterFrom[7] = {9, 11, 12, 13, 14, 15, 18};
// The two arrays pair by index: block byte 9 is parameter 0, byte 11 parameter 2, byte 18
// parameter 7. Parameter 1 has no byte in the block, so reading and writing pass it over.
constexpr std::size_t kKind3ParameterTo[7] = {0, 2, 3, 4, 5, 6, 7};

// Live block fields (big-endian words).
constexpr std::size_t kLiveAfr = 0, kLiveFlags = 2, kLivePeriodA = 3, kLivePeriodB = 5, kLiveCellOut1 = 7,
                      kLiveCellOut0 = 8, kLiveThrottle = 10, kLiveOnTime = 11;
constexpr std::uint8_t kAfrValid = 0x01, kO2Negative = 0x02, kLoopClosed = 0x04;
// Configuration block fields.
constexpr std::size_t kConfModel = 2, kConfFlags = 3, kConfMultiplier = 7, kConfHighestRpm = 8;
constexpr std::uint8_t kUsePeriodB = 0x02;

// Module blocks carry the high byte first: 0x12, 0x34 reads as 0x1234. The cached records go
// through U16 and PutU16 instead.
std::uint16_t BE16(const std::uint8_t* p, std::size_t at) {
  return static_cast<std::uint16_t>((p[at] << 8) | p[at + 1]);
}
void PutBE16(std::uint8_t* p, std::size_t at, std::uint32_t v) {
  p[at] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
  p[at + 1] = static_cast<std::uint8_t>(v & 0xFF);
}

// Halves move away from zero on both sides: 2.5 becomes 3 and -2.5 becomes -3.
int RoundHalfAway(double v) { return static_cast<int>(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5)); }

}  // namespace

TunevexBMW::TunevexBMW() {
  maxThrottle_ = 255;
  rowStep_ = 500;
  firstRow_ = kFirstRowRpm;
  lastRow_ = kTopRpm;
  configurationMode_ = 0;
}

TunevexBMW::~TunevexBMW() { Close(); }

// The sum of the bytes modulo 256, inverted: 1, 2, 3 add up to 6 and give 0xF9. A block of zeros
// needs 0xFF, so one that is zero throughout fails the check.
std::uint8_t TunevexBMW::Checksum(const std::uint8_t* bytes, std::size_t count) {
  std::uint8_t sum = 0;
  for (std::size_t i = 0; i < count; ++i) sum = static_cast<std::uint8_t>(sum + bytes[i]);
  return static_cast<std::uint8_t>(~sum);
}

std::uint16_t TunevexBMW::SendCommand(std::uint8_t cmd, std::uint8_t a1, std::uint8_t a2) {
  // Drops input left from an earlier exchange, which would otherwise be read as the answer to this
  // command.
  hid_.Purge();
  const std::uint8_t frame[4] = {cmd, a1, a2, Checksum(std::array<std::uint8_t, 3>{cmd, a1, a2}.data(), 3)};
  for (std::uint8_t b : frame)
    if (const std::uint16_t r = hid_.WriteByte(b)) return r;
  std::uint8_t answer = 0;
  if (const std::uint16_t r = hid_.ReadByte(&answer)) return r;
  // The module acknowledges with the inverted command byte, so command 0x10 is answered by 0xEF.
  // Any other byte is an error, and the rest of the answer is left unread.
  return answer == static_cast<std::uint8_t>(~cmd) ? Result::kOk : Result::kNoEcho;
}

// The short form of a command has no checksum and no acknowledgement. Success means only that the
// byte was written; the caller finds out from the data that follows whether the module took it.
std::uint16_t TunevexBMW::SendByteCommand(std::uint8_t cmd) {
  hid_.Purge();
  const std::uint16_t r = hid_.WriteByte(cmd);
  platform::Sleep(kByteCommandMs);
  return r;
}

std::uint16_t TunevexBMW::WriteBytes(const std::uint8_t* bytes, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i)
    if (const std::uint16_t r = hid_.WriteByte(bytes[i])) return r;
  return Result::kOk;
}

std::uint16_t TunevexBMW::ReadBlock(std::uint8_t cmd, std::uint8_t* out, std::size_t size, bool checked) {
  std::lock_guard device(deviceMutex_);
  if (const std::uint16_t r = SendByteCommand(cmd)) return r;
  if (const std::uint16_t r = hid_.Read(out, size)) return r;
  // The last byte is the checksum of those before it. On a mismatch the caller's buffer already
  // holds the bad bytes, so callers read into a local or go by the status.
  if (checked && Checksum(out, size - 1) != out[size - 1]) return Result::kChecksum;
  return Result::kOk;
}

// Writes a checked block and reads it back with its read command: the
// module's checksum must be the one sent.
std::uint16_t TunevexBMW::WriteChecked(std::uint8_t writeCmd, std::uint8_t readCmd, std::uint8_t* block,
                                       std::size_t size) {
  std::lock_guard device(deviceMutex_);
  // The checksum goes into the caller's own buffer, so a cached block passed in is changed even
  // when the write fails.
  block[size - 1] = Checksum(block, size - 1);
  std::uint16_t r = SendByteCommand(writeCmd);
  if (r == 0) r = WriteBytes(block, size);
  if (r != 0) return r;
  platform::Sleep(kReadBackMs);
  std::vector<std::uint8_t> back(size, 0);
  // Read unchecked because the comparison below is the test: the checksum that comes back must
  // equal the one just computed.
  if ((r = ReadBlock(readCmd, back.data(), size, false)) != 0) return r;
  return back[size - 1] == block[size - 1] ? Result::kOk : Result::kNoDone;
}

std::uint16_t TunevexBMW::ReadBlock82(std::uint8_t argument, std::uint8_t* block) {
  std::lock_guard device(deviceMutex_);
  std::uint16_t r = 0;
  // Each attempt repeats the whole exchange, since a block without its closing byte cannot be
  // trusted to be complete. The status returned is that of the last attempt, and the buffer may
  // hold data from a failed one.
  for (int attempt = 0; attempt < kReadBlock82Attempts; ++attempt) {
    if (attempt > 0) platform::Sleep(kReadBlock82PauseMs);
    r = SendCommand(BmwCmd::kLiveBlock, argument, 0);
    if (r == 0) r = hid_.Read(block, kLiveSize);
    std::uint8_t done = 0;
    if (r == 0) r = hid_.ReadByte(&done) == 0 && done == kDone ? Result::kOk : Result::kNoDone;
    if (r == 0) return r;
  }
  return r;
}

std::uint16_t TunevexBMW::ReadIdentity(std::uint8_t* identity) {
  std::lock_guard device(deviceMutex_);
  // The two low bytes of the tick count go along as arguments; nothing here compares the answer
  // with them.
  const std::uint32_t seed = platform::GetTickCount();
  std::uint16_t r =
      SendCommand(BmwCmd::kIdentity, static_cast<std::uint8_t>(seed), static_cast<std::uint8_t>(seed >> 8));
  std::array<std::uint8_t, kIdentitySize + 1> block{};
  if (r == 0) r = hid_.Read(block.data(), block.size());
  if (r == 0 && Checksum(block.data(), kIdentitySize) != block[kIdentitySize]) r = Result::kChecksum;
  std::uint8_t done = 0;
  if (r == 0) r = hid_.ReadByte(&done) == 0 && done == kDone ? Result::kOk : Result::kNoDone;
  // Copied out only after the checksum and the closing byte have both passed, so a failed read
  // leaves the caller's buffer as it was.
  if (r == 0) std::copy_n(block.begin(), kIdentitySize, identity);
  return r;
}

void TunevexBMW::TakeLiveBlock(const std::array<std::uint8_t, kLiveSize>& block) {
  liveBlock_ = block;
  // The status record is rebuilt from nothing for every block, so the throttle is its only nonzero
  // field.
  status_ = {};
  PutU16(status_.data(), kStatusThrottle, block[kLiveThrottle]);
}

void TunevexBMW::FillOutputRecord(int output) {
  if (output < 0 || output > 1) return;
  std::uint8_t* record = LiveRecord(output);
  record[kLiveKind] = bankInfo_[0][kBankPresence + output];
  // The block stores the two cells in the reverse order of the outputs: output 1 at byte 7, output
  // 0 at byte 8.
  record[kLiveCell] = liveBlock_[output == 0 ? kLiveCellOut0 : kLiveCellOut1];
  const std::uint16_t period =
      BE16(liveBlock_.data(), (configBlock_[kConfFlags] & kUsePeriodB) ? kLivePeriodB : kLivePeriodA);
  const std::uint8_t multiplier = configBlock_[kConfMultiplier];
  const double clock = U16(bankInfo_[0].data(), kBankInfoSize - 2);
  // A zero period or multiplier gives 0 instead of a division by zero. With clock 2000, period 40
  // and multiplier 1 the result is 2000 / 40 * 120 = 6000 rpm.
  const std::uint32_t rpm =
      period == 0 || multiplier == 0 ? 0 : static_cast<std::uint32_t>(clock / (period * multiplier) * 60.0 * 2.0);
  // Capped to fit the 16-bit field: clock 2040 with period and multiplier 1 would give 244800 and
  // is stored as 65535.
  PutU16(record, kLiveRpm, std::min<std::uint32_t>(rpm, 0xFFFF));
  PutU16(record, 4, 0);
  PutU16(record, 6, BE16(liveBlock_.data(), kLiveOnTime));
  PutU16(record, 8, BE16(liveBlock_.data(), kLivePeriodA));
}

void TunevexBMW::MakeRecords() {
  // The throttle calibration: the 24-byte block's readings at fixed points.
  for (int i = 0; i < kCalibrationPoints; ++i) {
    // The record holds all readings as 16-bit words first, then one byte per point for its
    // position.
    PutU16(calibration_.data(), 2 * i, block24_[i]);
    calibration_[2 * kCalibrationPoints + i] = kDefaultCalibrationPoints[i];
  }
  settings_[kSettingsMapCount] = 1;
  modelCode_ = configBlock_[kConfModel];
  highestRpm_ = BE16(configBlock_.data(), kConfHighestRpm);
  bankPresent_ = {true, false, false, false};
  for (int o = 0; o < 2; ++o) {
    // Configuration and descriptor are built here from constants, not read from the module, so
    // each initialisation puts these values back.
    std::uint8_t* conf = Configuration(0, o);
    std::fill(conf, conf + kConfigurationSize, 0);
    conf[kConfKind] = kModuleOutputKinds[o];
    conf[kConfLowest] = 1;
    conf[kConfHighest] = 228;
    conf[kConfSetting] = 28;
    PutU16(conf, kConfGain, 20);  // gain 1.0
    PutU16(conf, kConfOffset, kConfigurationOffset);
    std::uint8_t* d = Descriptor(o);
    std::fill(d, d + kDescriptorSize, 0);
    d[kDescKind] = kModuleOutputKinds[o];
    d[kDescConfiguration] = 0;
    d[kDescTrim] = 128;
  }
}

std::uint16_t TunevexBMW::Initialize() {
  std::lock_guard device(deviceMutex_);
  return InitializeLocked();
}

std::uint16_t TunevexBMW::InitializeLocked() {
  initialised_ = true;
  std::array<std::uint8_t, kLiveSize> live{};
  std::uint16_t r = ReadBlock(BmwCmd::kLiveBlock, live.data(), kLiveSize, false);
  if (r == 0) TakeLiveBlock(live);
  // From here on a step runs only while r is still 0, so the first failure skips the rest and is
  // the status returned.
  if (r == 0) r = ReadBlock(BmwCmd::kReadConfiguration, configBlock_.data(), kConfigSize, false);
  if (r == 0) r = ReadBlock(BmwCmd::kReadBlock24, block24_.data(), kBlock24Size, false);
  if (r != 0) settings_[kSettingsMapCount] = 1;
  if (r == 0) {
    connected_.store(true);
    MakeRecords();
    r = ReadBlock(BmwCmd::kModuleInfo, moduleInfo_.data(), kModuleInfoSize, true);
  }
  if (r == 0) {
    bankInfo_ = {};
    bankInfo_[0][kBankPresence] = kModuleOutputKinds[0];
    bankInfo_[0][kBankPresence + 1] = kModuleOutputKinds[1];
    PutU16(bankInfo_[0].data(), 0, static_cast<std::uint32_t>(moduleInfo_[1]) << 8);
    // A byte of 250 gives a clock of 2000. It has to be in place before FillOutputRecord below,
    // which divides it by the period.
    PutU16(bankInfo_[0].data(), kBankInfoSize - 2, moduleInfo_[4] * 8u);  // the engine-speed clock
    platform::Sleep(kModuleInfoAgainMs);
    r = ReadBlock(BmwCmd::kModuleInfo, moduleInfo_.data(), kModuleInfoSize, false);
  }
  if (r == 0) r = ReadInfoBlock(0, InfoBlock(0));
  if (r == 0) {
    std::vector<TunevexChannel> channels;
    // This order is the channel order that callers see. Each value starts as kNoValue until a
    // sample is taken.
    for (std::int16_t t : {1, 2, 32, 3, 4, 34, 33}) channels.push_back(TunevexChannel{t, static_cast<float>(kNoValue)});
    SetChannels(std::move(channels));
    RebuildOutputLists(false);
    for (int o = 0; o < 2; ++o) FillOutputRecord(o);
  }
  // A failure anywhere above leaves this false, which makes the next good Poll initialise again.
  initialised_ = r == 0;
  return r;
}

std::uint16_t TunevexBMW::Open(const std::string& path) {
  Close();
  const std::uint16_t r = hid_.Open(path, kBaudRate);
  if (r != 0) {
    Close();
    return r;
  }
  // A module that does not initialise still counts as opened: the result is kOk, connected_ tells
  // the difference, and later polls try again.
  connected_.store(Initialize() == 0);
  return Result::kOk;
}

std::uint16_t TunevexBMW::Close() {
  connected_.store(false);
  // The thread is stopped before the lock is taken. A poll in progress needs the same lock, so
  // waiting for the thread while holding it could block for good.
  StopThread();
  std::lock_guard device(deviceMutex_);
  initialised_ = false;
  hid_.Close();
  return Result::kOk;
}

std::uint16_t TunevexBMW::Poll() {
  std::lock_guard device(deviceMutex_);
  std::array<std::uint8_t, kLiveSize> live{};
  std::uint16_t r = ReadBlock(BmwCmd::kLiveBlock, live.data(), kLiveSize, true);
  // The poll's own block is the one its records and samples show.
  if (r == 0) TakeLiveBlock(live);
  // After a failed initialisation or a firmware load, the first poll that gets an answer reads the
  // whole module again.
  if (r == 0 && !initialised_) r = InitializeLocked();
  connected_.store(r == 0);
  if (r == 0)
    for (int o = 0; o < 2; ++o)
      if (bankInfo_[0][kBankPresence + o] != 0) FillOutputRecord(o);
  return r;
}

std::uint16_t TunevexBMW::Update() {
  TakeSamples();
  // While the sampling thread runs it alone uses the device (it refreshes
  // the live block with every poll), and it ends when the device's reader
  // does; the link is looked at once it has.
  if (IsSampling()) return Result::kOk;
  if (!hid_.IsOpen() || !hid_.IsRunning()) {
    Close();
    return Result::kLinkClosed;
  }
  std::uint16_t r = Poll();
  if (r == 0) SetLiveValuesFromBlocks();
  if (r == 0 && !initialised_) r = Initialize();
  // Whatever made the poll fail, the caller sees kNotConnected and the link stays open for another
  // try. Only a link that is no longer open or running is closed, above.
  if (r != 0) {
    connected_.store(false);
    return Result::kNotConnected;
  }
  return Result::kOk;
}

double TunevexBMW::SampleValue(std::int16_t type) const {
  const int kind = type & 0xFF;
  // Kinds 32 to 34 come straight from the live block; the others are left to ComputeValue.
  if (kind < 32 || kind > 34) return ComputeValue(type);
  if (!connected_.load()) return kNoValue;
  const std::uint8_t flags = liveBlock_[kLiveFlags];
  switch (kind) {
    case 32:
      // The word counts hundredths: 1470 is 14.70. Without the valid flag there is no value,
      // whatever the word says.
      return (flags & kAfrValid) ? BE16(liveBlock_.data(), kLiveAfr) * 0.01 : kNoValue;
    case 33:
      return (flags & kLoopClosed) ? 1.0 : -1.0;
    default:
      // Three states in one number: 0 while the valid flag is off, otherwise -1 or 1 by the sign
      // flag.
      return !(flags & kAfrValid) ? 0.0 : (flags & kO2Negative) ? -1.0 : 1.0;
  }
}

std::uint16_t TunevexBMW::ReadBankInfo(int bank, std::uint8_t* bytes) {
  if (bank != 0) return Result::kNoConfiguration;
  std::array<std::uint8_t, kModuleInfoSize> info{};
  const std::uint16_t r = ReadBlock(BmwCmd::kModuleInfo, info.data(), kModuleInfoSize, true);
  // The caller gets the record built at initialisation. The fresh read serves only to show that
  // the module answers with a good checksum.
  if (r == 0) std::copy(bankInfo_[0].begin(), bankInfo_[0].end(), bytes);
  return r;
}

// ---- tables and maps ----

bool TunevexBMW::TableSlot(int map, std::int16_t kind, int* slot) const {
  // A map takes two neighbouring slots: map 0 keeps its kind 1 table in slot 0 and its kind 3
  // table in slot 1. The slot is added to the read and write command codes.
  if (kind != 1 && kind != 3) return false;
  *slot = map + (kind == 3 ? 1 : 0);
  return *slot < kTableSlots;
}

std::uint16_t TunevexBMW::ReadTable(int map, TunevexTable& table) {
  std::lock_guard device(deviceMutex_);
  int slot = 0;
  if (table.kind != 1 && table.kind != 3) return Result::kNoConfiguration;
  if (map < 0 || map >= MapCount()) return Result::kNoSuchMap;
  if (!TableSlot(map, table.kind, &slot)) return Result::kNoConfiguration;
  std::array<std::uint8_t, kTableSize> first{}, second{};
  std::uint16_t r = ReadBlock(static_cast<std::uint8_t>(BmwCmd::kReadTable + slot), first.data(), kTableSize, false);
  if (r == 0) {
    platform::Sleep(kTableRereadMs);
    r = ReadBlock(static_cast<std::uint8_t>(BmwCmd::kReadTable + slot), second.data(), kTableSize, false);
  }
  if (r != 0) return r;
  // Tables are read without a checksum test, so two reads in a row have to agree before the bytes
  // are used.
  if (first != second) return Result::kNoDone;
  // A table that comes with its own break points keeps them and is filled by interpolation; only
  // an empty one gets the module's column spacing.
  if (table.breakPoints.empty()) {
    table.InsertBreakPoint(kFirstRowRpm);
    table.InsertBreakPoint(kTopRpm);
    table.FillBreakPoints(kColumnRpm);
  }
  const std::uint8_t* conf = Configuration(0, table.kind == 1 ? 0 : 1);
  table.gain = static_cast<float>(U16(conf, kConfGain) * 0.05);
  table.offset = S16(conf, kConfOffset);
  table.lowest = static_cast<float>(CellValue(conf[kConfLowest], conf));
  table.highest = static_cast<float>(CellValue(conf[kConfHighest], conf));
  if (table.RowCount() == 0) table.SetRows({0, 2, 5, 10, 20, 40, 60, 80, 100});
  for (int b = 0; b < table.BreakPointCount(); ++b) {
    const int x = table.breakPoints[b];
    // Column 0 is the top speed and each further column is one step lower. c becomes the first
    // column at or below x: for x one and a half steps under the top it is 2, and the value lies
    // between columns 1 and 2. Speeds outside the columns take the nearest end.
    int c = 0;
    while (c < kTableColumns && kTopRpm - kColumnRpm * c > x) ++c;
    for (int k = 0; k < table.RowCount() && k < kCalibrationPoints; ++k) {
      auto value = [&](int column) { return static_cast<float>(CellValue(first[k * kTableColumns + column], conf)); };
      float v = 0;
      if (c == 0)
        v = value(0);
      else if (c >= kTableColumns)
        v = value(kTableColumns - 1);
      else
        v = TunevexTable::Interpolate(static_cast<float>(x), static_cast<float>(kTopRpm - kColumnRpm * (c - 1)),
                                      static_cast<float>(kTopRpm - kColumnRpm * c), value(c - 1), value(c));
      table.SetCell(k, b, RoundHalfAway(v));
    }
  }
  if (table.kind == 3)
    for (int i = 0; i < 7; ++i) table.parameters[kKind3ParameterTo[i]] = block24_[kKind3ParameterFrom[i]];
  return Result::kOk;
}

std::uint16_t TunevexBMW::WriteTableBlock(int map, TunevexTable& table, bool readBack) {
  std::lock_guard device(deviceMutex_);
  int slot = 0;
  if (table.kind != 1 && table.kind != 3) return Result::kNoConfiguration;
  if (map < 0 || map >= MapCount()) return Result::kNoSuchMap;
  if (!TableSlot(map, table.kind, &slot)) return Result::kNoConfiguration;
  // A table without rows is allowed and sends a block of the fill value; otherwise the rows must
  // match the block's rows exactly, because the loop below reads every one.
  if (table.RowCount() != 0 && table.RowCount() != kCalibrationPoints) return Result::kWrongLength;
  const std::uint8_t* conf = Configuration(0, table.kind == 1 ? 0 : 1);
  std::array<std::uint8_t, kTableSize> block{};
  // The low byte of the offset fills the block, and it is what gets sent when the table has no
  // break points or no rows.
  block.fill(static_cast<std::uint8_t>(S16(conf, kConfOffset)));
  const int count = table.BreakPointCount();
  if (count > 0 && table.RowCount() > 0) {
    int b = 0;
    // Going from the last column to the first makes the speed s rise, so b only ever moves
    // forward. This needs the break points in ascending order.
    for (int c = kTableColumns - 1; c >= 0; --c) {
      const int s = kTopRpm - kColumnRpm * c;
      while (b < count && table.breakPoints[b] < s) ++b;
      for (int k = 0; k < kCalibrationPoints; ++k) {
        // Cells are turned into stored bytes before interpolating, so the blend is made in the
        // module's units. ReadTable does the reverse and blends converted values.
        auto stored = [&](int column) { return static_cast<float>(StoredByte(table.Cell(k, column), conf)); };
        int v = 0;
        if (b == 0)
          v = static_cast<int>(stored(0));
        else if (b >= count)
          v = static_cast<int>(stored(count - 1));
        else
          v = static_cast<int>(
              TunevexTable::Interpolate(static_cast<float>(s), static_cast<float>(table.breakPoints[b - 1]),
                                        static_cast<float>(table.breakPoints[b]), stored(b - 1), stored(b)));
        // The conversion to int above drops the fraction, so 100.7 is stored as 100. The clamp
        // then keeps the bytes 0 and 255 out of the interpolated cells.
        block[k * kTableColumns + c] = static_cast<std::uint8_t>(std::clamp(v, 1, 254));
      }
    }
  }
  std::uint16_t r = SendByteCommand(static_cast<std::uint8_t>(BmwCmd::kWriteTable + slot));
  if (r == 0) r = WriteBytes(block.data(), block.size());
  if (r != 0 || !readBack) return r;
  platform::Sleep(kTableReadBackMs);
  std::array<std::uint8_t, kTableSize> back{};
  if ((r = ReadBlock(static_cast<std::uint8_t>(BmwCmd::kReadTable + slot), back.data(), kTableSize, false)) != 0)
    return r;
  // The whole block is compared, not just one byte, so a single differing cell makes the write
  // fail.
  return back == block ? Result::kOk : Result::kNoDone;
}

std::uint16_t TunevexBMW::WriteTable(int map, TunevexTable& table) { return WriteTableBlock(map, table, true); }
// Success here means only that the bytes were sent; nothing is read back.
std::uint16_t TunevexBMW::WriteTableRaw(int map, TunevexTable& table) { return WriteTableBlock(map, table, false); }

std::uint16_t TunevexBMW::ReadMap(int map, TunevexMap& out) {
  std::lock_guard device(deviceMutex_);
  if (map < 0 || map >= MapCount()) return Result::kNoSuchMap;
  out.Clear();
  out.rowStep = static_cast<std::int16_t>(rowStep_);
  out.modelCode = modelCode_;
  TunevexTable* fuel = out.AddTable(1);
  fuel->InsertBreakPoint(kFirstRowRpm);
  fuel->InsertBreakPoint(kTopRpm);
  fuel->FillBreakPoints(kColumnRpm);
  TunevexTable* second = out.AddTable(3);
  // The second table is set up from the first before either is read, so ReadTable finds break
  // points already there.
  second->Setup(*fuel);
  std::uint16_t r = ReadTable(map, *fuel);
  if (r == 0) r = ReadTable(map, *second);
  // Set even when a read failed, so the caller must go by the status; WriteMap accepts any map
  // whose matchState is 0.
  out.matchState = 0;
  out.mapNumber = static_cast<std::uint8_t>(map);
  return r;
}

std::uint16_t TunevexBMW::WriteMap(int map, TunevexMap& in) {
  std::lock_guard device(deviceMutex_);
  if (in.matchState != 0) return Result::kMapStateNotZero;
  std::uint16_t r = 0;
  for (int i = 0; r == 0 && i < in.TableCount(1); ++i) r = WriteTable(map, *in.Table(1, i));
  for (int i = 0; r == 0 && i < in.TableCount(3); ++i) {
    TunevexTable& t = *in.Table(3, i);
    // The kind 3 parameters are not part of the table block. They are gathered in the cached
    // 24-byte block, which goes out once after all tables.
    for (int p = 0; p < 7; ++p) block24_[kKind3ParameterFrom[p]] = t.parameters[kKind3ParameterTo[p]];
    r = WriteTable(map, t);
  }
  if (r == 0) r = WriteChecked(BmwCmd::kWriteBlock24, BmwCmd::kReadBlock24, block24_.data(), kBlock24Size);
  return r;
}

// Answers from the cached record: the first point is the closed reading, the last the open one.
std::uint16_t TunevexBMW::GetThrottleCalibration(int* open, int* closed) {
  *open = U16(calibration_.data(), 2 * (kCalibrationPoints - 1));
  *closed = U16(calibration_.data(), 0);
  return Result::kOk;
}

std::uint16_t TunevexBMW::SetThrottleCalibration(int open, int closed) {
  std::lock_guard device(deviceMutex_);
  // Works on a copy, so the kind 3 parameters sharing this block are sent back unchanged and the
  // cache stays as it was if the write fails.
  auto block = block24_;
  for (int i = 0; i < kCalibrationPoints; ++i) {
    // Each point is a percentage of the way from closed to open: closed 40, open 200 and point 50
    // give 0.5 * 160 + 40 = 120.
    const double reading = std::floor(kDefaultCalibrationPoints[i] * 0.01 * (open - closed) + closed + 0.5);
    block[i] = static_cast<std::uint8_t>(static_cast<int>(reading) & 0xFF);
  }
  const std::uint16_t r = WriteChecked(BmwCmd::kWriteBlock24, BmwCmd::kReadBlock24, block.data(), kBlock24Size);
  if (r == 0) {
    block24_ = block;
    for (int i = 0; i < kCalibrationPoints; ++i) PutU16(calibration_.data(), 2 * i, block24_[i]);
  }
  return r;
}

std::uint16_t TunevexBMW::WriteInfoBlock(int block, const std::uint8_t* bytes) {
  std::lock_guard device(deviceMutex_);
  if (block != 0) return Result::kNoConfiguration;
  std::array<std::uint8_t, kInfoRecordSize> record{};
  std::copy_n(bytes, 6, record.begin());
  // The record swaps the pairs at 6 and 8 relative to the info block: bytes 6 to 9 holding a, b,
  // c, d are sent as c, d, a, b. ReadInfoBlock swaps them back, so the two must change together.
  record[6] = bytes[8], record[7] = bytes[9], record[8] = bytes[6], record[9] = bytes[7];
  record[kInfoRecordSize - 1] = Checksum(record.data(), kInfoRecordSize - 1);
  std::uint16_t r = SendByteCommand(BmwCmd::kWriteInfoRecord);
  if (r == 0) r = WriteBytes(record.data(), record.size());
  if (r == 0) {
    // The highest engine speed lives in the configuration block, so that block is written as well,
    // after the record.
    PutBE16(configBlock_.data(), kConfHighestRpm, highestRpm_);
    r = WriteChecked(BmwCmd::kWriteConfiguration, BmwCmd::kReadConfiguration, configBlock_.data(), kConfigSize);
  }
  // The cached copy changes only once both writes have succeeded.
  if (r == 0) std::copy_n(bytes, kInfoBlockSize, InfoBlock(0));
  return r;
}

std::uint16_t TunevexBMW::ReadInfoBlock(int block, std::uint8_t* bytes) {
  if (block != 0) return Result::kNoConfiguration;
  std::array<std::uint8_t, kInfoRecordSize> record{};
  const std::uint16_t r = ReadBlock(BmwCmd::kReadInfoRecord, record.data(), kInfoRecordSize, false);
  if (r == 0) {
    std::fill(bytes, bytes + kInfoBlockSize, 0);
    std::copy_n(record.begin(), 6, bytes);
    bytes[8] = record[6], bytes[9] = record[7], bytes[6] = record[8], bytes[7] = record[9];
  }
  // These two come from the cached configuration block, so they are refreshed even when the record
  // could not be read.
  modelCode_ = configBlock_[kConfModel];
  highestRpm_ = BE16(configBlock_.data(), kConfHighestRpm);
  return r;
}

std::uint16_t TunevexBMW::LoadFirmwareFile(const std::string& path, const FlashProgress& progress) {
  std::vector<std::string> lines;
  if (!ReadFirmwareLines(path, &lines)) return Result::kFileMissing;
  return FlashFirmware(lines, progress);
}

std::uint16_t TunevexBMW::EnterLoader(const std::uint8_t* identity) {
  // The guard is computed from the module's identity, so ReadIdentity has to succeed first. It
  // travels as the two command arguments, high byte first.
  const std::uint16_t guard = BmwLoaderGuard(identity, kIdentitySize);
  const std::uint16_t r =
      SendCommand(BmwCmd::kEnterLoader, static_cast<std::uint8_t>(guard >> 8), static_cast<std::uint8_t>(guard & 0xFF));
  platform::Sleep(kEnterLoaderMs);
  return r;
}

// The first line (the file's S0 header) is not sent; every other line goes
// to the loader as its binary record.
std::uint16_t TunevexBMW::FlashFirmware(const std::vector<std::string>& lines, const FlashProgress& progress) {
  const int count = static_cast<int>(lines.size());
  // The callback may be empty. Later calls come while the device lock is held, so it must not wait
  // for another thread that needs the device.
  if (progress) progress(count, 0);
  // The whole load is one exchange: a poll waits until it is over.
  std::lock_guard device(deviceMutex_);
  if (!hid_.IsOpen()) return Result::kLinkClosed;
  // Every record is made before the loader is entered: a file with a line
  // the loader could not take sends nothing.
  std::vector<std::vector<std::uint8_t>> records(lines.size());
  for (std::size_t i = 1; i < lines.size(); ++i) {
    // An empty line keeps an empty record, which is not sent but still counts in the progress.
    if (lines[i].empty()) continue;
    auto record = BmwFirmwareRecord(lines[i]);
    if (!record) return Result::kFirmwareUnreadable;
    records[i] = std::move(*record);
  }

  std::array<std::uint8_t, kIdentitySize> identity{};
  if (ReadIdentity(identity.data()) != 0) return Result::kNotConnected;
  std::uint16_t r = EnterLoader(identity.data());
  if (r != 0) return r;
  if (hid_.SetBaudRate(kBaudRate) != 0) r = EnterLoader(identity.data());
  if (r == 0) r = SendCommand(BmwCmd::kLoaderStep, identity[2], identity[6]);
  // Merging the codes keeps the cause of the failure visible and marks that the loader step was
  // not completed.
  if (r != 0) return static_cast<std::uint16_t>(r | Result::kNotSupported);

  // The module runs its loader now: what the link knew of it is read again
  // once its program runs.
  initialised_ = false;
  connected_.store(false);
  std::uint16_t result = 0;
  for (int i = 1; result == 0 && i < count; ++i) {
    if (!records[i].empty()) {
      std::uint8_t answer = 0;
      bool answered = false;
      // A record is sent again only when no answer came at all. Any answer ends the loop, and a
      // refusal stops the whole load.
      for (int send = 0; !answered && send < kRecordSends; ++send) {
        // Clears a late answer to the previous sending, which would otherwise be taken as the
        // reply to this one.
        hid_.Purge();
        if ((result = WriteBytes(records[i].data(), records[i].size())) != 0) break;
        for (int read = 0; !answered && read < kAnswerReads; ++read) answered = hid_.ReadByte(&answer) == 0;
      }
      if (result != 0) break;
      if (!answered || answer != protocol::kLineAccepted) {
        result = Result::kLineRefused;
        break;
      }
    }
    // Lines done so far: the last report is (count, count).
    if (progress) progress(count, i + 1);
  }
  // The baud rate is set on the failing path too, and its status is merged in, so 0 means that
  // both the load and this step succeeded.
  return static_cast<std::uint16_t>(result | hid_.SetBaudRate(kBaudRate));
}

}  // namespace talmik7::tunevex
