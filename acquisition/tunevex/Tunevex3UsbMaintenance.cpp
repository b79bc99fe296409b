// The III USB module's maintenance: the information blocks (and the words a
// model 118 module must hold in block 0), blocks 88 and 89, the output
// descriptor write, the output trims and the reset of every output to the
// factory layout.
#include <algorithm>
#include <cmath>

#include "Clock.h"
#include "tunevex/Tunevex3Usb.h"
#include "tunevex/TunevexProtocolValues.h"

namespace talmik7::tunevex {

namespace {

// The information words a model 118 module must hold in block 0.
constexpr std::size_t kModel118WordAt[4] = {36, 38, 52, 54};
constexpr std::uint16_t kModel118Words[4] = {1, 1, 41, 41};

// ApplyOutputTrims stores a trim as trim * 2 + 128, so this byte stands for a trim of 0.
constexpr std::uint8_t kNeutralTrim = 128;
constexpr std::uint16_t kResetRowStep = 250;
constexpr std::uint32_t kResetWriteMs = 10;
constexpr std::uint32_t kResetTableMs = 50;
// The check word fills the last two of the 172 bytes and covers bytes 0 to 169, the map byte at
// 140 among them.
constexpr std::size_t kBlock172CheckAt = 170;
constexpr std::size_t kBlock172MapsByte = 140;

// The factory configuration of a slot for an output kind: lowest and highest
// cell byte and the setting byte (fuel 1..200, ignition 90..110 with 10,
// other kinds and empty slots 1..254), gain 1.0 (20), offset 100.
struct FactoryConfiguration {
  int kind;
  std::uint8_t lowest, highest, setting;
};
constexpr FactoryConfiguration kFactoryFuel{kKindFuel, 1, 200, 0};
constexpr FactoryConfiguration kFactoryIgnition{kKindIgnition, 90, 110, 10};
constexpr FactoryConfiguration kFactoryOther{0, 1, 254, 0};
constexpr std::uint16_t kFactoryGain = 20;
constexpr std::int16_t kFactoryOffset = 100;

// A kind of 0 also gets the "other" values, which is how ResetOutputs fills the slots left without
// a kind.
const FactoryConfiguration& FactoryFor(int kind) {
  return kind == kKindFuel ? kFactoryFuel : kind == kKindIgnition ? kFactoryIgnition : kFactoryOther;
}

// Inverts the plain sum of the first 170 bytes. The sum is at most 170 * 255 = 43350, so it fits
// in 16 bits before the inversion; a block of zeros gives 0xFFFF.
std::uint16_t Block172CheckWord(const std::uint8_t* block) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < kBlock172CheckAt; ++i) sum += block[i];
  return static_cast<std::uint16_t>(~sum);
}

// The 172-byte block a module with a damaged one is given.
void DefaultBlock172(std::uint8_t* block) {
  // The zero fill has to come first, as the later fills cover only parts of the block. The check
  // word stays 0 here; ResetOutputs computes it before it writes the block.
  std::fill_n(block, Cmd::kBlock172Size, 0);
  std::fill_n(block, 128, 128);
  std::fill(block + 142, block + 156, 128);
  PutU16(block, 128, 1);
}

}  // namespace

// ---- information blocks ----

std::uint16_t Tunevex3Usb::ReadInfoBlock(int block, std::uint8_t* bytes) {
  if (block < 0 || block >= kBanks) return Result::kNoConfiguration;
  const std::uint16_t r = Exchange(Cmd::kReadInfo, static_cast<std::uint8_t>(block), 0, bytes);
  // A block whose check word does not match still counts as read: r stays 0, but the words from
  // the low limits up to the check word are zeroed. The table code takes a low and a high limit of
  // 0 as no limit given by the module.
  if (r == 0 && U16(bytes, kInfoCheckWord) != InfoCheckWord(bytes))
    for (std::size_t at = kInfoLowLimits; at <= kInfoCheckWord; at += 2) PutU16(bytes, at, 0);
  return r;
}

std::uint16_t Tunevex3Usb::WriteInfoBlock(int block, const std::uint8_t* bytes) {
  std::lock_guard device(deviceMutex_);
  return WriteInfoBlockLocked(block, bytes);
}

// The caller holds deviceMutex_ and passes kInfoBlockSize bytes. The kept block changes only after
// a successful write, so a failed one leaves InfoBlock(block) as it was.
std::uint16_t Tunevex3Usb::WriteInfoBlockLocked(int block, const std::uint8_t* bytes) {
  if (block < 0 || block >= kBanks) return Result::kNoConfiguration;
  std::array<std::uint8_t, kInfoBlockSize> copy{};
  std::copy_n(bytes, copy.size(), copy.begin());
  const auto address = static_cast<std::uint8_t>(block + protocol::kInfoBlockOffset);
  const std::uint16_t r = Exchange(Cmd::kWriteInfo, address, protocol::kInfoBlockGuard, copy.data());
  if (r == 0) std::copy(copy.begin(), copy.end(), InfoBlock(block));
  return r;
}

// Compares with the kept block 0 and talks to the module only when a word differs. The whole block
// is sent with just the four words changed. As a failed write leaves the kept block alone, the
// next call finds the difference again.
std::uint16_t Tunevex3Usb::RewriteModel118Words() {
  bool right = true;
  for (int i = 0; i < 4; ++i) right = right && U16(InfoBlock(0), kModel118WordAt[i]) == kModel118Words[i];
  if (right) return Result::kOk;
  std::array<std::uint8_t, kInfoBlockSize> block{};
  std::copy_n(InfoBlock(0), block.size(), block.begin());
  for (int i = 0; i < 4; ++i) PutU16(block.data(), kModel118WordAt[i], kModel118Words[i]);
  return WriteInfoBlockLocked(0, block.data());
}

std::uint16_t Tunevex3Usb::ReadBlock88(std::uint8_t* bytes, std::size_t length) {
  // The caller's buffer must be exactly as long as the command's block; another length is refused
  // before Exchange gets the pointer.
  if (length != Cmd::kReadBlock88.size) return Result::kWrongLength;
  return Exchange(Cmd::kReadBlock88, 0, 0, bytes);
}

std::uint16_t Tunevex3Usb::WriteBlock89(const std::uint8_t* bytes, std::size_t length) {
  if (length != Cmd::kWriteBlock89.size) return Result::kWrongLength;
  std::array<std::uint8_t, 128> copy{};
  std::copy_n(bytes, copy.size(), copy.begin());
  return Exchange(Cmd::kWriteBlock89, 0, 0, copy.data());
}

// ---- output descriptors and trims ----

std::uint16_t Tunevex3Usb::WriteDescriptor(int output, const std::uint8_t* descriptor) {
  // The output number runs through all banks: 11 is output 3 of bank 1. It is not checked here, so
  // callers must pass 0 to kBanks * 8 - 1.
  std::array<std::uint8_t, kDescriptorSize> copy{};
  std::copy_n(descriptor, copy.size(), copy.begin());
  const auto address = static_cast<std::uint8_t>(output);
  const std::uint16_t r = Exchange(Cmd::kWriteDescriptor, address,
                                   static_cast<std::uint8_t>(address ^ protocol::kDescriptorGuard), copy.data());
  if (r != 0) return r;
  if (output / 8 > 0) platform::Sleep(kBankWriteSettleMs);
  // The kept descriptor follows the module only after a successful write. WriteMap and
  // ApplyOutputTrims build their next descriptors from it.
  descriptors_[output / 8][output % 8] = copy;
  return Result::kOk;
}

std::array<std::uint8_t, kDescriptorSize> Tunevex3Usb::KeptDescriptor(int output) const {
  std::lock_guard device(deviceMutex_);
  // An output out of range gives a descriptor of zeros, whose kind 0 is what ResetOutputs treats
  // as no kind.
  if (output < 0 || output >= kBanks * 8) return {};
  return descriptors_[output / 8][output % 8];
}

std::vector<OutputEntry> Tunevex3Usb::OutputList(int kind) const {
  std::lock_guard device(deviceMutex_);
  if (kind < 0 || kind >= kOutputKinds) return {};
  return outputLists_[kind];
}

// Only records the trim; the module sees it when ApplyOutputTrims runs. The index is a position in
// the kind's output list, not an output number.
std::uint16_t Tunevex3Usb::SetOutputTrim(int kind, int index, float trim) {
  std::lock_guard device(deviceMutex_);
  if (kind < 0 || kind >= kOutputKinds || index < 0 || index >= static_cast<int>(outputLists_[kind].size()))
    return Result::kNoConfiguration;
  outputLists_[kind][index].trim = trim;
  outputLists_[kind][index].hasTrim = true;
  return Result::kOk;
}

// Stops at the first failed write, and descriptors written before it keep their new trims. hasTrim
// stays set, so a repeated call writes the same trims again.
std::uint16_t Tunevex3Usb::ApplyOutputTrims() {
  std::lock_guard device(deviceMutex_);
  if (const std::uint16_t r = EnsureInitialised()) return r;
  for (int kind = 0; kind < kOutputKinds; ++kind)
    for (std::size_t i = 0; i < outputLists_[kind].size(); ++i) {
      const OutputEntry& entry = outputLists_[kind][i];
      if (!entry.hasTrim) continue;
      const int output = NthOutput(kind, static_cast<int>(i));
      if (output < 0) continue;
      // Starting from the kept descriptor preserves the kind and the configuration index; only the
      // trim byte is replaced.
      std::array<std::uint8_t, kDescriptorSize> descriptor = descriptors_[output / 8][output % 8];
      // Trims of +-64 fill the byte; a larger one is held at its end.
      const double stored = std::round(entry.trim * 2.0 + kNeutralTrim);
      // A trim of -3.5 gives 121, and 64 gives 256, which is held at 255. NaN has to be caught
      // first, since std::clamp would pass it on and its conversion to a byte is undefined.
      descriptor[kDescTrim] = static_cast<std::uint8_t>(std::clamp(std::isnan(stored) ? 128.0 : stored, 0.0, 255.0));
      if (const std::uint16_t r = WriteDescriptor(output, descriptor.data())) return r;
    }
  return Result::kOk;
}

// ---- the factory reset of the outputs ----

std::uint16_t Tunevex3Usb::ResetOutputs(int mapCount) {
  // The steps share r: the first failure skips the steps after it and is returned. Nothing is
  // rolled back, so the module then keeps whatever was already written.
  std::lock_guard device(deviceMutex_);
  // The configuration slots are shared out evenly among the maps.
  if (mapCount < 1 || mapCount > kConfigurationsPerBank) return Result::kNoSuchMap;

  // 1. The module's highest engine speed, its outputs and its settings.
  std::array<std::uint8_t, kInfoBlockSize> info{};
  std::uint16_t r = ReadInfoBlock(0, info.data());
  if (r == 0) r = Exchange(Cmd::kBankInfo, 0, 0, bankInfo_[0].data());
  if (r != 0) return r;
  const std::uint32_t highest = U16(info.data(), kInfoHighestRpm);
  // With a highest speed of 9000 the two words become 3000 and 6000. highest is 32 bits wide, so
  // doubling a 16-bit speed cannot overflow.
  r = ChangeSettings(0, [&](std::uint8_t* s) {
    s[kSettingsMapCount] = static_cast<std::uint8_t>(mapCount);
    PutU16(s, 2, highest / 3);
    PutU16(s, 4, highest * 2 / 3);
    PutU16(s, kSettingsRowStep, kResetRowStep);
    return true;
  });
  if (r != 0) return r;
  rowStep_ = kResetRowStep;
  firstRow_ = kFirstRowRpm;
  lastRow_ = static_cast<std::uint16_t>(kFirstRowRpm + kRows * rowStep_);
  // The kept state no longer describes the module, so the next call that goes through
  // EnsureInitialised runs Initialize again, even if a later step here fails.
  initialised_ = false;
  for (int bank = 0; bank < kBanks; ++bank) {
    bool present = false;
    for (int o = 0; o < 8; ++o) present = present || OutputPresent(bank, o);
    bankPresent_[bank] = present;
  }

  // 2. The other banks' map counts.
  for (int bank = 1; r == 0 && bank < kBanks; ++bank) {
    if (!bankPresent_[bank]) continue;
    r = ChangeSettings(bank, [mapCount](std::uint8_t* b) {
      b[kSettingsMapCount] = static_cast<std::uint8_t>(mapCount);
      return true;
    });
  }

  // 3. The descriptors as they are, and per bank its kinds in output order.
  std::array<std::vector<int>, kBanks> kinds;
  for (int o = 0; r == 0 && o < kBanks * 8; ++o) {
    if (!OutputPresent(o / 8, o % 8)) continue;
    r = Exchange(Cmd::kDescriptor, static_cast<std::uint8_t>(o), 0, Descriptor(o));
    const int k = Descriptor(o)[kDescKind];
    auto& bankKinds = kinds[o / 8];
    // Each kind is listed once, at its first output: kinds 1, 1, 2, 1 give the list 1, 2. The
    // position in this list becomes the slot within a map in step 5.
    if (r == 0 && k != 0 && std::find(bankKinds.begin(), bankKinds.end(), k) == bankKinds.end()) bankKinds.push_back(k);
  }

  // 4. Every output at configuration 0 with a neutral trim.
  for (int o = 0; r == 0 && o < kBanks * 8; ++o) {
    if (!OutputPresent(o / 8, o % 8)) continue;
    std::array<std::uint8_t, kDescriptorSize> d{};
    std::copy_n(Descriptor(o), d.size(), d.begin());
    // Byte 0 is kept and the rest cleared. The clearing must precede the trim, or it would wipe
    // it.
    std::fill(d.begin() + 1, d.end(), 0);
    d[kDescTrim] = kNeutralTrim;
    r = WriteDescriptor(o, d.data());
    platform::Sleep(kResetWriteMs);
  }

  // 5. Each map's slots get the bank's kinds in order; the first map's
  // descriptors point at them.
  const int perMap = kConfigurationsPerBank / mapCount;
  for (int bank = 0; r == 0 && bank < kBanks; ++bank) {
    if (!bankPresent_[bank]) continue;
    for (int m = 0; r == 0 && m < mapCount; ++m)
      for (int j = 0; r == 0 && j < perMap; ++j) {
        // With two maps of four slots each, the second kind of map 1 (j = 1, m = 1) lands in slot
        // 5.
        const int e = j + perMap * m;
        const int f = j < static_cast<int>(kinds[bank].size()) ? kinds[bank][j] : 0;
        const FactoryConfiguration& factory = FactoryFor(f);
        std::uint8_t* conf = Configuration(bank, e);
        // conf is the kept copy that WriteConfiguration sends, so it is edited in place; clearing
        // it first removes what an earlier configuration left in the bytes not set below.
        std::fill(conf, conf + kConfigurationSize, 0);
        conf[kConfKind] = static_cast<std::uint8_t>(f);
        conf[kConfLowest] = factory.lowest;
        conf[kConfHighest] = factory.highest;
        conf[kConfSetting] = factory.setting;
        PutU16(conf, kConfGain, kFactoryGain);
        PutU16(conf, kConfOffset, static_cast<std::uint16_t>(kFactoryOffset));
        // A set mask bit marks a table row as a break point, so the factory layout has one on
        // every row.
        std::fill_n(conf + kConfMask, kConfMaskBytes, 0xFF);
        r = WriteConfiguration(bank, e);
        platform::Sleep(kResetWriteMs);
        // Descriptors are written only while the first map is filled. They hold a slot number
        // within the map, so j is stored rather than e. For an empty slot f is 0, which matches no
        // output.
        for (int o = 0; r == 0 && m == 0 && o < 8; ++o) {
          const std::uint8_t* kept = descriptors_[bank][o].data();
          if (kept[kDescKind] == 0) break;
          if (kept[kDescKind] != f) continue;
          std::array<std::uint8_t, kDescriptorSize> d{};
          d[kDescKind] = kept[kDescKind];
          d[kDescConfiguration] = static_cast<std::uint8_t>(j);
          d[kDescTrim] = kNeutralTrim;
          r = WriteDescriptor(bank * 8 + o, d.data());
          platform::Sleep(kResetWriteMs);
        }
      }
  }

  // 6. Every configuration with a kind gets a table of its offset.
  for (int bank = 0; r == 0 && bank < kBanks; ++bank)
    for (int c = 0; r == 0 && bankPresent_[bank] && c < kConfigurationsPerBank; ++c) {
      if (configs_[bank][c][kConfKind] == 0) continue;
      // The factory offset of 100 gives a table full of bytes 100, which lies inside all three
      // factory ranges.
      std::vector<std::uint8_t> block(Cmd::kTableBlockSize,
                                      static_cast<std::uint8_t>(S16(Configuration(bank, c), kConfOffset)));
      r = Exchange(Cmd::kWriteTableBlock, static_cast<std::uint8_t>(bank * 8 + c), 0, block.data());
      platform::Sleep(kResetTableMs);
    }

  // 7. The block that tells the module it holds more than one map.
  std::array<std::uint8_t, Cmd::kBlock172Size> block{};
  if (r == 0) r = Exchange(Cmd::kReadBlock172, 0, 0, block.data());
  if (r == 0) {
    // A block with a wrong check word is replaced before its map byte is looked at, so damaged
    // bytes are not carried on.
    if (U16(block.data(), kBlock172CheckAt) != Block172CheckWord(block.data())) DefaultBlock172(block.data());
    const std::uint8_t before = block[kBlock172MapsByte];
    // Only bit 0 changes: 0x04 becomes 0x05 for two or more maps, and 0x05 becomes 0x04 for one.
    block[kBlock172MapsByte] = static_cast<std::uint8_t>(mapCount >= 2 ? (before | 1) : (before & ~1));
    if (block[kBlock172MapsByte] != before) {
      // Byte 140 is part of the sum, so the check word must be recomputed after it changes and
      // before the write.
      PutU16(block.data(), kBlock172CheckAt, Block172CheckWord(block.data()));
      r = Exchange(Cmd::kWriteBlock172, 0, 0, block.data());
    }
  }

  // 8. The first map is the active one.
  if (r == 0) r = SelectMap(0);
  return r;
}

}  // namespace talmik7::tunevex
