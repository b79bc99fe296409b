/*
 * Drives a tuning module over a HID link: each request becomes a four-byte command, a data block
 * and a closing byte, retried as a whole by Exchange. Open leads to InitializeLocked, which fills
 * the kept blocks (info, settings, descriptors, configurations) from which the configuration mode
 * and channel list are worked out. Update then runs Poll, which refreshes the status and live
 * records and initialises again when the module's state has changed. Public entry points take
 * deviceMutex_ and call each other with it held, so it has to be a mutex the same thread can lock
 * again.
 */
#include "tunevex/Tunevex3Usb.h"

#include <algorithm>

#include "Clock.h"

namespace talmik7::tunevex {

namespace {
constexpr std::uint16_t kSettingsBit6 = 0x40, kSettingsBit7 = 0x80;
}  // namespace

// Inside a destructor the virtual Close resolves to this class's version, so the thread is stopped
// and the device closed while the members they use still exist.
Tunevex3Usb::~Tunevex3Usb() { Close(); }

// Stale input is purged first so that an old byte cannot pass for the echo. The check byte is the
// XOR of the other three: command 54 for output 3 is sent as 54, 3, 0, 53. Only a failed read of
// the echo is tried again; a wrong byte ends the command at once with kNoEcho.
std::uint16_t Tunevex3Usb::Command(std::uint8_t cmd, std::uint8_t a1, std::uint8_t a2) {
  hid_.Purge();
  const std::uint8_t frame[4] = {cmd, a1, a2, static_cast<std::uint8_t>(cmd ^ a1 ^ a2)};
  if (const std::uint16_t r = hid_.Write(frame, sizeof frame)) return r;
  std::uint8_t echo = 0;
  std::uint16_t r = 0;
  for (int attempt = 0; attempt < kEchoAttempts; ++attempt)
    if ((r = hid_.ReadByte(&echo)) == 0) break;
  if (r != 0) return r;
  if (echo != cmd) return Result::kNoEcho;
  std::uint8_t done = 0;
  if ((r = hid_.ReadByte(&done)) != 0) return r;
  if (done != kDone) return Result::kNoEcho;
  platform::Sleep(kAfterCommandMs);
  return Result::kOk;
}

// A read error and a wrong byte both come back as kNoDone, so the caller cannot tell them apart,
// unlike in Command, which passes the read error on.
std::uint16_t Tunevex3Usb::WaitDone() {
  std::uint8_t done = 0;
  if (hid_.ReadByte(&done) != 0 || done != kDone) return Result::kNoDone;
  return Result::kOk;
}

// `data` must hold command.size bytes; it is the source when toModule is set and the destination
// otherwise. A failure at any stage restarts from the command, since a block cannot be resumed
// midway. Pauses fall only between attempts: three attempts with 50 ms wait at most twice. The
// last error is returned, and a failed read may leave `data` partly overwritten.
std::uint16_t Tunevex3Usb::Exchange(const BlockCommand& command, std::uint8_t a1, std::uint8_t a2, std::uint8_t* data) {
  std::lock_guard device(deviceMutex_);
  std::uint16_t r = 0;
  for (int attempt = 0; attempt < command.attempts; ++attempt) {
    if (attempt > 0) {
      platform::Sleep(command.pauseMs);
      hid_.Purge();
    }
    r = Command(command.code, a1, a2);
    if (r == 0) r = command.toModule ? hid_.Write(data, command.size) : hid_.Read(data, command.size);
    if (r == 0 && command.beforeDoneMs) platform::Sleep(command.beforeDoneMs);
    if (r == 0) r = WaitDone();
    if (r == 0) {
      if (command.afterMs) platform::Sleep(command.afterMs);
      return Result::kOk;
    }
  }
  return r;
}

// The code that last worked is tried first, with all its attempts, before the other. If 32 fails
// and 36 answers, 36 is remembered and the next call starts with it, which spares the failed
// attempts on every poll.
std::uint16_t Tunevex3Usb::ReadStatus() {
  std::lock_guard device(deviceMutex_);
  const BlockCommand& a = statusCommand_ == Cmd::kStatusA.code ? Cmd::kStatusA : Cmd::kStatusB;
  const BlockCommand& b = statusCommand_ == Cmd::kStatusA.code ? Cmd::kStatusB : Cmd::kStatusA;
  std::uint16_t r = Exchange(a, 0, 0, status_.data());
  if (r == 0) return r;
  r = Exchange(b, 0, 0, status_.data());
  if (r == 0) statusCommand_ = b.code;
  return r;
}

std::uint16_t Tunevex3Usb::Open(const std::string& path) {
  Close();
  const std::uint16_t r = hid_.Open(path, kBaudRate);
  if (r != 0) {
    Close();
    connected_.store(false);
    return r;
  }
  // An initialisation that fails leaves the device open: the poll tries again.
  connected_.store(Initialize() == 0);
  return Result::kOk;
}

std::uint16_t Tunevex3Usb::Initialize() {
  std::lock_guard device(deviceMutex_);
  return InitializeLocked();
}

std::uint16_t Tunevex3Usb::InitializeLocked() {
  std::uint16_t r = ReadStatus();
  if (r == 0) {
    info_ = {};
    r = Exchange(Cmd::kReadInfo, 0, 0, InfoBlock(0));
    // A wrong check word does not fail the initialisation: the words from kInfoLowLimits through
    // the check word are zeroed, and the rest of the block is used as read.
    if (r == 0 && U16(InfoBlock(0), kInfoCheckWord) != InfoCheckWord(InfoBlock(0)))
      for (std::size_t at = kInfoLowLimits; at <= kInfoCheckWord; at += 2) PutU16(InfoBlock(0), at, 0);
  }
  if (r == 0) {
    highestRpm_ = U16(InfoBlock(0), kInfoHighestRpm);
    modelCode_ = U16(InfoBlock(0), kInfoModelCode);
    if (modelCode_ == kModel118) r = RewriteModel118Words();
  }
  if (r == 0) {
    platform::Sleep(10);
    r = Exchange(Cmd::kBankInfo, 0, 0, bankInfo_[0].data());
  }
  for (int bank = 0; r == 0 && bank < kBanks; ++bank) {
    bool present = false;
    for (int o = 0; o < 8; ++o) present = present || OutputPresent(bank, o);
    bankPresent_[bank] = present;
    // Bank 0's block was already read above, so only later banks are asked for here.
    if (present && bank > 0) r = Exchange(Cmd::kBankInfo, static_cast<std::uint8_t>(bank), 0, bankInfo_[bank].data());
  }
  for (int bank = 1; r == 0 && bank < kBanks; ++bank)
    if (bankPresent_[bank]) r = Exchange(Cmd::kReadInfo, static_cast<std::uint8_t>(bank), 0, InfoBlock(bank));
  if (r == 0) r = Exchange(Cmd::kCalibration, 0, 0, calibration_.data());
  if (r == 0) r = Exchange(Cmd::kReadSettings, 0, 0, settings_.data());
  if (r == 0) {
    rowStep_ = U16(settings_.data(), kSettingsRowStep);
    firstRow_ = kFirstRowRpm;
    lastRow_ = static_cast<std::uint16_t>(kFirstRowRpm + kRows * rowStep_);
    std::uint16_t flags = U16(settings_.data(), kSettingsFlags);
    const std::uint16_t before = flags;
    // Model 108 must have bit 6 clear and model 118 bit 7 set: on a 118, flags 0x0002 become
    // 0x0082. The block is written back only if this changed something, so a module already in
    // order is not written on each initialisation.
    if (modelCode_ == kModel108 && (flags & kSettingsBit6)) flags &= static_cast<std::uint16_t>(~kSettingsBit6);
    if (modelCode_ == kModel118 && !(flags & kSettingsBit7)) flags |= kSettingsBit7;
    if (flags != before) {
      PutU16(settings_.data(), kSettingsFlags, flags);
      r = Exchange(Cmd::kWriteSettings, 0, 0, settings_.data());
    }
  }
  // Outputs are numbered through the banks: output 11 is bank 1, output 3.
  for (int o = 0; r == 0 && o < kBanks * 8; ++o)
    if (OutputPresent(o / 8, o % 8)) r = Exchange(Cmd::kDescriptor, static_cast<std::uint8_t>(o), 0, Descriptor(o));
  for (int bank = 0; r == 0 && bank < kBanks; ++bank)
    if (bankPresent_[bank])  // block 60 is kept as it comes; its errors do not count
      Exchange(Cmd::kBlock60, static_cast<std::uint8_t>(bank), 0, block60_.data() + bank * 128);
  for (int bank = 0; r == 0 && bank < kBanks; ++bank)
    for (int c = 0; r == 0 && bankPresent_[bank] && c < 8; ++c)
      r = Exchange(Cmd::kConfiguration, static_cast<std::uint8_t>(bank * 8 + c), 0, Configuration(bank, c));
  // Needs both the descriptors and the configurations, so it follows their loops.
  if (r == 0) FindConfigurationMode();
  if (r != 0) {
    connected_.store(false);
  } else {
    // A missing expansion does not fail the initialisation. The flag has to be set before
    // BuildChannelList, which adds the expansion channels by it.
    expansionPresent_ = ReadExpansionIdentity() == 0;
    connected_.store(true);
    RebuildOutputLists(true);
    BuildChannelList();
  }
  initialised_ = r == 0;
  return r;
}

// Compares, per bank and kind, the outputs with the configurations in the active map's share of
// the eight slots; with two maps and map 1 active, these are slots 4 to 7. Four outputs of a kind
// give mode 0 with one configuration, mode 1 with four and mode 2 with two. One kind with several
// configurations in either bank rules out mode 0 for the whole module, and no maps at all gives
// mode 2.
void Tunevex3Usb::FindConfigurationMode() {
  const int maps = MapCount();
  if (maps == 0) {
    configurationMode_ = 2;
    return;
  }
  const int perMap = 8 / maps;
  const int first = perMap * ActiveMap();
  bool manyOfOne = false, countsMatch = true;
  for (int bank = 0; bank < kBanks; ++bank) {
    std::array<int, kOutputKinds> descriptors{}, configurations{};
    for (int o = 0; o < 8; ++o) {
      const int k = descriptors_[bank][o][kDescKind];
      if (k >= 1 && k < kOutputKinds) ++descriptors[k];
    }
    for (int c = first; c < first + perMap && c < 8; ++c) {
      const int k = configs_[bank][c][kConfKind];
      if (k >= 1 && k < kOutputKinds) ++configurations[k];
    }
    for (int k = 1; k < kOutputKinds; ++k) {
      if (descriptors[k] == 0) continue;
      manyOfOne = manyOfOne || configurations[k] > 1;
      countsMatch = countsMatch && configurations[k] == descriptors[k];
    }
  }
  configurationMode_ = !manyOfOne ? 0 : countsMatch ? 1 : 2;
}

std::uint16_t Tunevex3Usb::ReadExpansionIdentity() {
  std::array<std::uint8_t, 24> list{};
  std::uint16_t r = Exchange(Cmd::kExpansionList, 0, 0, list.data());
  if (r != 0) {
    platform::Sleep(kExpansionRetryMs);
    r = Exchange(Cmd::kExpansionList, 0, 0, list.data());
  }
  // An entry's upper five bits are its kind and the lower three its slot, counted from 1: 0x23 is
  // kind 4 in slot 3, asked for with argument 2. The first match decides, and its result is
  // returned without trying the probe below.
  if (r == 0)
    for (int e = 0; e < 4; ++e)
      if ((list[2 * e] >> 3) == kExpansionKind) {
        const int slot = list[2 * e] & 7;
        return Exchange(Cmd::kExpansionIdentity, static_cast<std::uint8_t>(slot - 1), 0, expansionIdentity_.data());
      }
  // Reached when the list could not be read twice or names no such kind; the four arguments are
  // then simply tried in turn.
  for (std::uint8_t a1 = 0; a1 < 4; ++a1) {
    platform::Sleep(kExpansionRetryMs);
    if (Exchange(Cmd::kExpansionIdentity, a1, 0, expansionIdentity_.data()) == 0) return Result::kOk;
  }
  return Result::kNoExpansion;
}

void Tunevex3Usb::BuildChannelList() {
  // Output order: per bank the distinct configuration indexes of its outputs.
  std::vector<std::pair<int, int>> order;  // (bank, configuration)
  for (int bank = 0; bank < kBanks; ++bank) {
    std::vector<int> seen;
    for (int o = 0; o < 8; ++o) {
      const std::uint8_t* d = descriptors_[bank][o].data();
      if (d[kDescKind] == 0 || d[kDescConfiguration] >= 8) continue;
      if (std::find(seen.begin(), seen.end(), d[kDescConfiguration]) != seen.end()) continue;
      seen.push_back(d[kDescConfiguration]);
      order.emplace_back(bank, d[kDescConfiguration]);
    }
  }
  auto ofKind = [&](int kind) {
    int n = 0;
    for (auto [bank, c] : order) n += configs_[bank][c][kConfKind] == kind ? 1 : 0;
    return n;
  };
  std::vector<std::int16_t> types{1, 2};
  const int fuel = ofKind(kKindFuel), ignition = ofKind(kKindIgnition);
  types.insert(types.end(), static_cast<std::size_t>(fuel), 3);
  types.insert(types.end(), static_cast<std::size_t>(fuel), 4);
  types.insert(types.end(), static_cast<std::size_t>(ignition), 16);
  if (MapCount() > 1) types.push_back(6);
  if (expansionPresent_) types.insert(types.end(), {7, 9, 8});
  // Repeated types get their occurrence in the high byte so that each channel is distinct: three
  // entries of type 3 become 0x0003, 0x0103 and 0x0203. Entries already numbered are skipped as
  // starting points.
  for (std::size_t i = 0; i < types.size(); ++i) {
    if ((types[i] >> 8) != 0) continue;
    int n = 1;
    for (std::size_t j = i + 1; j < types.size(); ++j)
      if (types[j] == types[i]) types[j] = static_cast<std::int16_t>(types[j] | (n++ << 8));
  }
  std::vector<TunevexChannel> channels;
  for (std::int16_t t : types) channels.push_back(TunevexChannel{t, static_cast<float>(kNoValue)});
  SetChannels(std::move(channels));
}

std::uint16_t Tunevex3Usb::Poll() {
  std::lock_guard device(deviceMutex_);
  std::uint16_t r = ReadStatus();
  if (r != 0) {
    connected_.store(false);
    return r;
  }
  connected_.store(true);
  bool reinitialise = (status_[kStatusFlags] & kStatusReinitialise) != 0 || !initialised_;
  if (!reinitialise)
    for (int pick = 0; pick < kDescriptorPicks; ++pick) {
      const int o = static_cast<int>(picks_() % 8);
      if (!OutputPresent(0, o)) continue;
      std::array<std::uint8_t, kDescriptorSize> now{};
      if ((r = Exchange(Cmd::kDescriptor, static_cast<std::uint8_t>(o), 0, now.data())) != 0) return r;
      reinitialise = now != descriptors_[0][o];
      break;
    }
  if (reinitialise && (r = InitializeLocked()) != 0) return r;
  std::array<bool, kOutputKinds> read{};
  for (int o = 0; o < kBanks * 8; ++o) {
    const int kind = Descriptor(o)[kDescKind];
    if (kind == 0) continue;
    // In mode 0 the first output of each kind stands for the rest, across all banks, so four
    // outputs of one kind cost one exchange. In the other modes each output with a kind is read.
    const bool once = configurationMode_ == 0 && kind < kOutputKinds;
    if (once && read[kind]) continue;
    if ((r = Exchange(Cmd::kLiveRecord, static_cast<std::uint8_t>(o), 0, LiveRecord(o))) != 0) return r;
    if (kind < kOutputKinds) read[kind] = true;
  }
  if (expansionPresent_) r = Exchange(Cmd::kExpansionBlock, 0, 0, expansion_.data());
  return r;
}

std::uint16_t Tunevex3Usb::Update() {
  TakeSamples();
  // While the sampling thread runs it alone uses the device, and it ends
  // when the device's reader does; the link is looked at once it has.
  if (IsSampling()) return Result::kOk;
  if (!hid_.IsOpen() || !hid_.IsRunning()) {
    Close();
    return Result::kLinkClosed;
  }
  std::uint16_t r = 0;
  {
    std::lock_guard device(deviceMutex_);
    r = Poll();
  }
  if (r != 0) return r;
  // Reached only after a complete poll, so values are not taken from a half-refreshed set of
  // blocks.
  SetLiveValuesFromBlocks();
  return Result::kOk;
}

std::uint16_t Tunevex3Usb::Close() {
  connected_.store(false);
  // Stopped before the device mutex is taken below: a thread still waiting for that mutex could
  // not finish while it was held here.
  StopThread();
  initialised_ = false;
  ClearSampled();
  // The recording stays: a module lost inside a run keeps what it recorded
  // before the loss until the run is saved (the owner's Reset clears it).
  SetChannels({});
  {
    std::lock_guard device(deviceMutex_);
    ClearRecords();
    hid_.Close();
  }
  return Result::kOk;
}

// Reads straight into the caller's buffer, which must hold kBankInfoSize bytes; the copy kept in
// bankInfo_ is not changed.
std::uint16_t Tunevex3Usb::ReadBankInfo(int bank, std::uint8_t* bytes) {
  if (bank < 0 || bank >= kBanks) return Result::kNoConfiguration;
  return Exchange(Cmd::kBankInfo, static_cast<std::uint8_t>(bank), 0, bytes);
}

}  // namespace talmik7::tunevex
