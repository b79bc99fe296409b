// The III USB module's map tables, whole maps, map names, calibration, map
// selection and settings. The maintenance blocks, the output reset and the
// trims are in Tunevex3UsbMaintenance.cpp, the firmware loader in
// Tunevex3UsbFirmware.cpp.
#include <algorithm>
#include <cmath>

#include "Clock.h"
#include "tunevex/Tunevex3Usb.h"
#include "tunevex/TunevexTable.h"

namespace talmik7::tunevex {

namespace {

// Pause between a failed read of a whole table block and the attempt to read it row by row.
constexpr std::uint32_t kTableRetryMs = 10;
constexpr std::uint32_t kConfigurationWriteMs = 50;
// Pause between reading the shared name area and writing it back.
constexpr std::uint32_t kMapNameWriteMs = 100;
constexpr std::uint32_t kKindWrittenMs = 100;
constexpr std::uint32_t kSlotClearedMs = 50;
// Pauses after a descriptor is pointed at its table: one table of a kind
// for all its outputs, or one table per output.
constexpr std::uint32_t kSharedDescriptorMs = 10;
constexpr std::uint32_t kOwnDescriptorMs = 50;
constexpr std::uint16_t kMapSettingsBit1 = 0x02, kMapSettingsBit6 = 0x40;
// A table block is stored row by row, so the cell of a row and throttle column is at row * 9 +
// column.
constexpr int kThrottleColumns = 9;
constexpr int kTableRows = Tunevex::kRows;  // engine-speed rows of a table block

// The row of a break-point mask bit: bit n of mask byte i is row 72 - 8i + n.
std::size_t MaskByte(int row) { return kConfMask + static_cast<std::size_t>(9 - row / 8); }
// Row 13, for example, is bit 5 of mask byte 8: 13 / 8 is 1, 9 - 1 is 8, and 13 % 8 is 5.
int MaskBit(int row) { return row % 8; }

// Halves go towards the larger number, also below zero: 2.5 gives 3 and -2.5 gives -2, where
// std::round would give -3.
int RoundHalfUp(double v) { return static_cast<int>(std::floor(v + 0.5)); }

}  // namespace

// Called with deviceMutex_ held. ResetOutputs clears initialised_, so the first table or map
// access after a reset passes through Initialize here.
std::uint16_t Tunevex3Usb::EnsureInitialised() {
  if (initialised_) return Result::kOk;
  return Initialize();
}

// Searches only the first map's slots and then moves the hit by perMap * map, so it relies on the
// maps having their kinds in the same order. With two maps, a kind found in slot 1 gives slot 5
// for map 1. On failure to find the kind, bank and slot are left untouched.
bool Tunevex3Usb::FindConfiguration(int map, std::int16_t kind, int* bank, int* slot) const {
  const int maps = MapCount();
  if (maps <= 0) return false;
  const int perMap = 8 / maps;
  // The low byte of the kind word is the kind, the high byte says which table of that kind: 0x0102
  // asks for the second table of kind 2. The count runs on from bank to bank, and only matching
  // slots lower it.
  int wanted = (kind >> 8) & 0xFF;
  for (int b = 0; b < kBanks; ++b)
    for (int s = 0; s < perMap; ++s)
      if (configs_[b][s][kConfKind] == (kind & 0xFF) && wanted-- == 0) {
        *bank = b;
        *slot = s + perMap * map;
        return *slot < 8;
      }
  return false;
}

std::uint16_t Tunevex3Usb::ReadSettings(int bank, std::uint8_t* settings) {
  return Exchange(Cmd::kReadSettings, static_cast<std::uint8_t>(bank), 0, settings);
}

// Only bank 0 is kept in settings_, so the getters for the percent setting and the setting pair
// describe that bank. Higher banks get a settling pause instead.
std::uint16_t Tunevex3Usb::WriteSettings(int bank, std::uint8_t* settings) {
  const std::uint16_t r = Exchange(Cmd::kWriteSettings, static_cast<std::uint8_t>(bank), 0, settings);
  if (r == 0 && bank > 0) platform::Sleep(kBankWriteSettleMs);
  if (r == 0 && bank == 0) std::copy_n(settings, kSettingsSize, settings_.begin());
  return r;
}

// Reads the module's current settings rather than trusting settings_, so bytes the callback leaves
// alone go back as they were. A callback returning false ends the call with kOk and no write;
// after a failed read it is not called at all.
std::uint16_t Tunevex3Usb::ChangeSettings(int bank, const std::function<bool(std::uint8_t*)>& change) {
  std::array<std::uint8_t, kSettingsSize> s{};
  if (const std::uint16_t r = ReadSettings(bank, s.data())) return r;
  return change(s.data()) ? WriteSettings(bank, s.data()) : Result::kOk;
}

// ReadStatus comes first, so the status bytes the callback does not touch are written back as last
// read.
std::uint16_t Tunevex3Usb::ChangeStatus(const std::function<void(std::uint8_t*)>& change) {
  if (const std::uint16_t r = ReadStatus()) return r;
  change(status_.data());
  return Exchange(Cmd::kWriteStatus, 0, 0, status_.data());
}

// Sends the kept configuration, so callers edit Configuration(bank, slot) before calling. The
// address counts slots through the banks: slot 3 of bank 1 is 11.
std::uint16_t Tunevex3Usb::WriteConfiguration(int bank, int slot) {
  const std::uint16_t r =
      Exchange(Cmd::kWriteConfiguration, static_cast<std::uint8_t>(bank * 8 + slot), 0, Configuration(bank, slot));
  if (r == 0 && bank > 0) platform::Sleep(kBankWriteSettleMs);
  return r;
}

// ---- tables ----

std::uint16_t Tunevex3Usb::ReadTable(int map, TunevexTable& table) {
  std::lock_guard device(deviceMutex_);
  if (const std::uint16_t r = EnsureInitialised()) return r;
  if (MapCount() < 1 || map < 0 || map >= MapCount()) return Result::kNoSuchMap;
  // With a step of 0 all rows would stand at kFirstRowRpm, and the table could not be spread over
  // engine speed.
  if (rowStep_ == 0) return Result::kNoRowStep;
  int bank = 0, slot = 0;
  if (!FindConfiguration(map, table.kind, &bank, &slot)) return Result::kNoConfiguration;
  return ReadTableAt(bank, slot, table);
}

// The caller holds deviceMutex_ and has checked the map and the row step. The module's cells lie
// on fixed, evenly spaced rows; they are read first, then the configuration that gives them scale
// and break points, and last they are resampled onto the table's own break points.
std::uint16_t Tunevex3Usb::ReadTableAt(int bank, int slot, TunevexTable& table) {
  const auto at = static_cast<std::uint8_t>(bank * 8 + slot);
  std::vector<std::uint8_t> block(Cmd::kTableBlockSize, 0);
  std::uint16_t r = Exchange(Cmd::kReadTableBlock, at, 0, block.data());
  // The error of the block read is dropped and replaced by the result of the row reads, which end
  // at the first row that fails.
  if (r != 0) {
    platform::Sleep(kTableRetryMs);
    r = 0;
    for (int row = 0; r == 0 && row < kTableRows; ++row)
      r = Exchange(Cmd::kReadTableRow, at, static_cast<std::uint8_t>(row), block.data() + row * kThrottleColumns);
  }
  // Refreshes the kept slot too. CellValue needs this configuration to turn the bytes read above
  // into values.
  if (r == 0) r = Exchange(Cmd::kConfiguration, at, 0, Configuration(bank, slot));
  if (r != 0) return r;
  const std::uint8_t* conf = Configuration(bank, slot);

  TunevexTable made(static_cast<std::int16_t>(conf[kConfKind]));
  for (int row = 0; row < kTableRows; ++row)
    if (conf[MaskByte(row)] & (1 << MaskBit(row))) made.InsertBreakPoint(kFirstRowRpm + row * rowStep_);
  // An empty mask means that no break point was stored. WriteTableAt writes one for a table whose
  // break points all lie between the module's rows, and such a table comes back with this default
  // set.
  if (made.breakPoints.empty()) {
    made.InsertBreakPoint(kFirstRowRpm);
    made.InsertBreakPoint(highestRpm_);
    made.FillBreakPoints(250);
  }
  // The calibration block holds kCalibrationPoints words followed by as many percent bytes; those
  // bytes serve as the table's row labels.
  std::vector<int> labels(calibration_.begin() + 2 * kCalibrationPoints, calibration_.begin() + 3 * kCalibrationPoints);
  made.SetRows(labels);
  // Gain is stored in steps of 0.05: a stored 20 is 1.0. WriteTableAt multiplies by 20 to reverse
  // this.
  made.gain = static_cast<float>(U16(conf, kConfGain) * 0.05);
  made.offset = S16(conf, kConfOffset);
  const int kind = conf[kConfKind] & 7;
  const std::uint16_t low = U16(InfoBlock(0), kInfoLowLimits + 2 * kind);
  const std::uint16_t high = U16(InfoBlock(0), kInfoHighLimits + 2 * kind);
  // The module's own limits, in tenths (1500 is 150.0), win over the configuration's bytes. The
  // bytes are used when both limits are 0, and only with a gain other than 0; otherwise the table
  // keeps the limits it was made with.
  if (low != 0 || high != 0) {
    made.lowest = static_cast<float>(low * 0.1);
    made.highest = static_cast<float>(high * 0.1);
  } else if (U16(conf, kConfGain) != 0) {
    made.lowest = static_cast<float>(CellValue(conf[kConfLowest], conf));
    made.highest = static_cast<float>(CellValue(conf[kConfHighest], conf));
  }
  table.CopyFrom(made);

  // r79 becomes the first row at or above the break point. It is not reset between break points,
  // which works because they are in rising order.
  int r79 = 0;
  for (int b = 0; b < table.BreakPointCount(); ++b) {
    const int x = table.breakPoints[b];
    while (r79 < kTableRows && kFirstRowRpm + r79 * rowStep_ < x) ++r79;
    // With rows 250 apart, a break point 375 above the first row stops at r79 = 2, so rows 1 and 2
    // are used, at 250 and 500. Outside the module's rows the first or last row's value is held.
    for (int k = 0; k < table.RowCount() && k < kThrottleColumns; ++k) {
      auto value = [&](int row) { return static_cast<float>(CellValue(block[row * kThrottleColumns + k], conf)); };
      float v = 0;
      if (r79 == 0)
        v = value(0);
      else if (r79 >= kTableRows)
        v = value(kTableRows - 1);
      else
        v = TunevexTable::Interpolate(static_cast<float>(x), static_cast<float>(kFirstRowRpm + (r79 - 1) * rowStep_),
                                      static_cast<float>(kFirstRowRpm + r79 * rowStep_), value(r79 - 1), value(r79));
      // The cast drops the fraction, so 12.7 is stored in the cell as 12.
      table.SetCell(k, b, static_cast<int>(v));
    }
  }
  return Result::kOk;
}

std::uint16_t Tunevex3Usb::WriteTable(int map, TunevexTable& table) {
  std::lock_guard device(deviceMutex_);
  if (const std::uint16_t r = EnsureInitialised()) return r;
  if (MapCount() < 1 || map < 0 || map >= MapCount()) return Result::kNoSuchMap;
  if (rowStep_ == 0) return Result::kNoRowStep;
  int bank = 0, slot = 0;
  // The slot is found by the kinds already in the module, so this call replaces an existing table.
  // Only WriteMap assigns kinds to slots anew.
  if (!FindConfiguration(map, table.kind, &bank, &slot)) return Result::kNoConfiguration;
  return WriteTableAt(bank, slot, table);
}

// The caller holds deviceMutex_. The kept configuration is filled before the cells are converted,
// because StoredByte uses its gain and offset. The table is not const: its limits are overwritten
// when the module has limits for the kind.
std::uint16_t Tunevex3Usb::WriteTableAt(int bank, int slot, TunevexTable& table) {
  // The module's tables have its nine throttle rows; another shape has no
  // place in its table block.
  if (table.RowCount() != 0 && table.RowCount() != kThrottleColumns) return Result::kWrongLength;
  std::uint8_t* conf = Configuration(bank, slot);
  conf[kConfKind] = static_cast<std::uint8_t>(table.kind & 0xFF);
  // A gain of 1.23 becomes 24.6, is stored as 25 and reads back as 1.25. A negative gain is stored
  // as 0.
  PutU16(conf, kConfGain, static_cast<std::uint32_t>(std::max(0, RoundHalfUp(table.gain * 20.0))));
  // Going through a signed 16-bit value keeps negative offsets: -40 is stored as 0xFFD8, which S16
  // reads as -40.
  PutU16(conf, kConfOffset, static_cast<std::uint32_t>(static_cast<std::int16_t>(table.offset)));
  const int kind = table.kind & 7;
  const std::uint16_t low = U16(InfoBlock(0), kInfoLowLimits + 2 * kind);
  const std::uint16_t high = U16(InfoBlock(0), kInfoHighLimits + 2 * kind);
  if (low != 0 || high != 0) {
    table.lowest = static_cast<float>(low * 0.1);
    table.highest = static_cast<float>(high * 0.1);
  }
  conf[kConfLowest] = static_cast<std::uint8_t>(StoredByte(table.lowest, conf));
  conf[kConfHighest] = static_cast<std::uint8_t>(StoredByte(table.highest, conf));
  conf[kConfSetting] = 0;
  std::fill_n(conf + kConfMask, kConfMaskBytes, 0);

  // This fill is what the module gets for a table without break points or rows; otherwise the loop
  // below overwrites all of it.
  std::vector<std::uint8_t> block(Cmd::kTableBlockSize, static_cast<std::uint8_t>(S16(conf, kConfOffset)));
  const int count = table.BreakPointCount();
  if (count > 0 && table.RowCount() > 0) {
    // The reverse of the resampling in ReadTableAt: b is the first break point at or above the
    // module's row. With stored bytes 40 and 80 at break points 1000 apart, the row halfway
    // between gets 60. Rows outside the break points take the nearest end column.
    int b = 0;
    for (int row = 0; row < kTableRows; ++row) {
      const int s = kFirstRowRpm + row * rowStep_;
      while (b < count && table.breakPoints[b] < s) ++b;
      for (int k = 0; k < kThrottleColumns; ++k) {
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
        // Cells are held within the configuration's range. std::clamp requires that the lowest
        // byte is not above the highest.
        block[row * kThrottleColumns + k] =
            static_cast<std::uint8_t>(std::clamp<int>(v, conf[kConfLowest], conf[kConfHighest]));
      }
    }
  }
  const auto at = static_cast<std::uint8_t>(bank * 8 + slot);
  // The cells go before the configuration, so if this write fails the module still has its former
  // configuration for the slot.
  if (const std::uint16_t r = Exchange(Cmd::kWriteTableBlock, at, 0, block.data())) return r;
  // Only break points that fall exactly on a row speed can be recorded; the others survive only
  // through the interpolated cells.
  for (int row = 0; row < kTableRows; ++row)
    if (table.HasBreakPoint(kFirstRowRpm + row * rowStep_))
      conf[MaskByte(row)] |= static_cast<std::uint8_t>(1 << MaskBit(row));
  platform::Sleep(kConfigurationWriteMs);
  return WriteConfiguration(bank, slot);
}

// ---- maps ----

std::uint16_t Tunevex3Usb::ReadMap(int map, TunevexMap& out) {
  // ReadMapName locks deviceMutex_ again further down, so this relies on a mutex that one thread
  // may take twice.
  std::lock_guard device(deviceMutex_);
  if (const std::uint16_t r = EnsureInitialised()) return r;
  if (MapCount() < 1 || map < 0 || map >= MapCount()) return Result::kNoSuchMap;
  if (rowStep_ == 0) return Result::kNoRowStep;
  // The caller's ignition table is set aside before Clear removes it. It is put back when the
  // module has fuel tables but no ignition table.
  std::unique_ptr<TunevexTable> keptIgnition;
  if (TunevexTable* t = out.Table(kKindIgnition, 0)) keptIgnition = std::make_unique<TunevexTable>(*t);
  out.Clear();
  out.modelCode = modelCode_;
  out.rowStep = static_cast<std::int16_t>(rowStep_);
  const int perMap = 8 / MapCount();
  std::uint16_t result = 0;
  for (int bank = 0; bank < kBanks; ++bank) {
    if (!bankPresent_[bank]) continue;
    // With two maps, map 1 covers slots 4 to 7 of each bank present.
    for (int s = perMap * map; s < perMap * (map + 1); ++s) {
      const auto at = static_cast<std::uint8_t>(bank * 8 + s);
      if (const std::uint16_t r = Exchange(Cmd::kConfiguration, at, 0, Configuration(bank, s))) {
        // A failed slot does not stop the reading; the last error seen is returned once the other
        // slots have been tried.
        result = r;
        continue;
      }
      const int kind = configs_[bank][s][kConfKind];
      if (kind < 1 || kind > TunevexMap::kKinds) continue;
      if (const std::uint16_t r = ReadTableAt(bank, s, *out.AddTable(static_cast<std::int16_t>(kind)))) result = r;
    }
  }
  if (out.TableCount(kKindFuel) > 0 && out.TableCount(kKindIgnition) == 0) {
    TunevexTable* ignition = out.AddTable(kKindIgnition);
    if (keptIgnition) {
      *ignition = *keptIgnition;
    } else {
      ignition->Setup(*out.Table(kKindFuel, 0));
    }
  }
  // Gives each table the kind word FindConfiguration expects, so the second table of kind 2
  // becomes 0x0102. It runs after the ignition table was added, so that one is numbered as well.
  for (int k = 1; k <= TunevexMap::kKinds; ++k)
    for (int i = 0; i < out.TableCount(k); ++i) out.Table(k, i)->kind = static_cast<std::int16_t>(k | (i << 8));
  // matchState is 0 for a single fuel table, 1 when the tables agree with the outputs and 2 when
  // they do not: four fuel outputs with two fuel tables give 2. An ignition output count of 0 or
  // 255 is not compared.
  const int fuelOutputs = static_cast<int>(outputLists_[kKindFuel].size());
  const int ignitionOutputs = static_cast<int>(outputLists_[kKindIgnition].size());
  if (out.TableCount(kKindFuel) == 1)
    out.matchState = 0;
  else if (fuelOutputs != out.TableCount(kKindFuel) ||
           (ignitionOutputs != 0 && ignitionOutputs != 255 && ignitionOutputs != out.TableCount(kKindIgnition)))
    out.matchState = 2;
  else
    out.matchState = 1;
  // Output counts, name and map number are filled in only after a reading without errors.
  if (result == 0) {
    for (int k = 0; k < kOutputKinds; ++k) out.outputCounts[k] = static_cast<std::uint8_t>(outputLists_[k].size());
    result = ReadMapName(map, &out.name);
    out.mapNumber = static_cast<std::uint8_t>(map);
  }
  return result;
}

std::uint16_t Tunevex3Usb::WriteMap(int map, TunevexMap& in) {
  std::lock_guard device(deviceMutex_);
  if (const std::uint16_t r = EnsureInitialised()) return r;
  if (MapCount() < 1 || map < 0 || map >= MapCount()) return Result::kNoSuchMap;
  if (rowStep_ == 0) return Result::kNoRowStep;
  const int perMap = 8 / MapCount();
  const int fuelTables = in.TableCount(kKindFuel);
  // Either one fuel table serves all fuel outputs, or there must be as many fuel tables as fuel
  // outputs over all banks.
  const bool oneFuel = fuelTables == 1;
  if (!oneFuel && fuelTables != static_cast<int>(outputLists_[kKindFuel].size())) return Result::kMapDoesNotFit;

  // The plan: each table's slot in the map's range (index c) and the
  // outputs whose descriptors then point at it. One fuel table: each kind's
  // first table serves every output of the kind; else each output of a kind
  // gets its own table. A plan that needs more slots than the map's range
  // holds would write into the next map's: it is refused before anything is
  // written.
  struct Write {
    int bank, c;
    TunevexTable* table;
    std::vector<int> outputs;
  };
  std::vector<Write> writes;
  for (int bank = 0; bank < kBanks; ++bank) {
    if (!bankPresent_[bank]) continue;
    // Slots are handed out anew in each bank, in order of kind; a kind without outputs in the
    // bank, or without tables in the map, takes none.
    int c = 0;
    for (int kind = 1; kind <= TunevexMap::kKinds; ++kind) {
      std::vector<int> outputs;
      for (int o = 0; o < 8; ++o)
        if (descriptors_[bank][o][kDescKind] == kind) outputs.push_back(o);
      const int tables = in.TableCount(kind);
      if (outputs.empty() || tables == 0) continue;
      if (oneFuel) {
        writes.push_back({bank, c++, in.Table(kind, 0), outputs});
      } else if (static_cast<int>(outputs.size()) >= tables) {
        for (int m = 0; m < tables; ++m) writes.push_back({bank, c++, in.Table(kind, m), {outputs[m]}});
      }
    }
    if (c > perMap) return Result::kMapDoesNotFit;
  }

  // On models 108 and 125 bit 6 of the flags is set while the map is
  // written; when this write set it, it is cleared again at the end.
  std::array<std::uint8_t, kSettingsSize> settings{};
  // True only if this call set the bit itself, so a bit that was already set is left set at the
  // end.
  bool flagSet = false;
  std::uint16_t r = 0;
  if (modelCode_ == kModel108 || modelCode_ == kModel125) {
    bool setting = false;
    // settings receives the block with the bit set, which the end of the function needs for
    // clearing it. Returning setting avoids a write when the bit is already there.
    r = ChangeSettings(0, [&](std::uint8_t* s) {
      setting = !(U16(s, kSettingsFlags) & kMapSettingsBit6);
      PutU16(s, kSettingsFlags, U16(s, kSettingsFlags) | kMapSettingsBit6);
      std::copy_n(s, settings.size(), settings.begin());
      return setting;
    });
    flagSet = setting && r == 0;
  }
  std::array<std::array<bool, 8>, kBanks> used{};
  for (std::size_t i = 0; r == 0 && i < writes.size(); ++i) {
    const Write& w = writes[i];
    // The table goes to the absolute slot: index 2 of map 1 with two maps is slot 6.
    r = WriteTableAt(w.bank, perMap * map + w.c, *w.table);
    used[w.bank][perMap * map + w.c] = true;
    if (r != 0) break;
    platform::Sleep(oneFuel ? kKindWrittenMs : kConfigurationWriteMs);
    for (std::size_t k = 0; r == 0 && k < w.outputs.size(); ++k) {
      const int output = w.bank * 8 + w.outputs[k];
      std::array<std::uint8_t, kDescriptorSize> descriptor = descriptors_[w.bank][w.outputs[k]];
      // The descriptor gets the index within the map, not the absolute slot, just as ResetOutputs
      // does it.
      descriptor[kDescConfiguration] = static_cast<std::uint8_t>(w.c);
      r = WriteDescriptor(output, descriptor.data());
      platform::Sleep(oneFuel ? kSharedDescriptorMs : kOwnDescriptorMs);
    }
  }
  for (int bank = 0; r == 0 && bank < kBanks; ++bank)
    for (int s = perMap * map; r == 0 && bankPresent_[bank] && s < perMap * (map + 1); ++s) {
      if (used[bank][s]) continue;
      // Slots of this map that the plan does not fill get kind 0, or ReadMap would still find
      // their old tables.
      Configuration(bank, s)[kConfKind] = 0;
      r = WriteConfiguration(bank, s);
      platform::Sleep(kSlotClearedMs);
    }
  if (r == 0) r = WriteMapName(map, in.name);
  // The map's match state differs from the mode the module was initialised with, so it is
  // initialised again before the calibration is handled.
  if (r == 0 && in.matchState != configurationMode_) r = InitializeLocked();
  // The first table's row labels become the calibration's percent bytes. The open and closed ends
  // just read are passed on, and SetThrottleCalibration recomputes the points between them.
  if (r == 0 && in.total > 0) {
    r = Exchange(Cmd::kCalibration, 0, 0, calibration_.data());
    for (int i = 0; r == 0 && i < kCalibrationPoints && i < static_cast<int>(in.all[0]->rowLabels.size()); ++i)
      calibration_[2 * kCalibrationPoints + i] = static_cast<std::uint8_t>(in.all[0]->rowLabels[i]);
    if (r == 0) r = SetThrottleCalibration(U16(calibration_.data(), 16), U16(calibration_.data(), 0));
  }
  in.mapNumber = static_cast<std::uint8_t>(map);
  // Runs even after an error, so the bit does not stay set; the earlier error takes precedence
  // over one from this write.
  if (flagSet) {
    platform::Sleep(kBankWriteSettleMs);
    PutU16(settings.data(), kSettingsFlags, U16(settings.data(), kSettingsFlags) & ~kMapSettingsBit6);
    const std::uint16_t restored = WriteSettings(0, settings.data());
    if (r == 0) r = restored;
  }
  return r;
}

// ---- names, calibration, selection ----

std::uint16_t Tunevex3Usb::ReadMapName(int map, std::string* name) {
  std::lock_guard device(deviceMutex_);
  if (MapCount() < 1 || map < 0 || map >= MapCount()) return Result::kNoSuchMap;
  std::vector<std::uint8_t> area(Cmd::kMapNameAreaSize, 0);
  if (const std::uint16_t r = Exchange(Cmd::kReadMapNames, 0, 0, area.data())) return r;
  // The maps share the name area equally. The MapCount check above also prevents a division by
  // zero here.
  const std::size_t part = Cmd::kMapNameAreaSize / MapCount();
  name->clear();
  // A name that fills its whole part has no zero byte at the end, so the end of the part must stop
  // the loop too.
  for (std::size_t i = part * map; i < part * (map + 1) && area[i] != 0; ++i) *name += static_cast<char>(area[i]);
  return Result::kOk;
}

std::uint16_t Tunevex3Usb::WriteMapName(int map, const std::string& name) {
  std::lock_guard device(deviceMutex_);
  if (MapCount() < 1 || map < 0 || map >= MapCount()) return Result::kNoSuchMap;
  std::vector<std::uint8_t> area(Cmd::kMapNameAreaSize, 0);
  BlockCommand once = Cmd::kReadMapNames;
  once.attempts = 1;
  // The names of all maps are written as one area, so the area is read first to preserve the
  // others. If that fails, nothing is written.
  if (const std::uint16_t r = Exchange(once, 0, 0, area.data())) return r;
  platform::Sleep(kMapNameWriteMs);
  const std::size_t part = Cmd::kMapNameAreaSize / MapCount();
  // A longer name is cut to its part, and a shorter one is followed by zeros, which removes the
  // rest of the old name.
  for (std::size_t i = 0; i < part; ++i)
    area[part * map + i] = i < name.size() ? static_cast<std::uint8_t>(name[i]) : 0;
  return Exchange(Cmd::kWriteMapNames, 0, 0, area.data());
}

std::uint16_t Tunevex3Usb::GetThrottleCalibration(int* open, int* closed) {
  if (!initialised_ || !connected_.load()) return Result::kNotConnected;
  *open = U16(calibration_.data(), 2 * (kCalibrationPoints - 1));
  *closed = U16(calibration_.data(), 0);
  return Result::kOk;
}

// Each point is placed by its percent byte: with closed 100 and open 900, 25 percent gives 300. An
// open value below the closed one works as well. calibration_ is replaced only after a successful
// write.
std::uint16_t Tunevex3Usb::SetThrottleCalibration(int open, int closed) {
  std::lock_guard device(deviceMutex_);
  auto block = calibration_;
  for (int i = 0; i < kCalibrationPoints; ++i) {
    const double p = block[2 * kCalibrationPoints + i];
    PutU16(block.data(), 2 * i, static_cast<std::uint32_t>(RoundHalfUp(p * 0.01 * (open - closed) + closed)));
  }
  const std::uint16_t r = Exchange(Cmd::kWriteCalibration, 0, 0, block.data());
  if (r == 0) calibration_ = block;
  return r;
}

std::uint16_t Tunevex3Usb::SelectMap(int map) {
  std::lock_guard device(deviceMutex_);
  if (map < 0 || map >= MapCount()) return Result::kNoSuchMap;
  return ChangeStatus([map](std::uint8_t* status) {
    status[kStatusActiveMap] = static_cast<std::uint8_t>(map);
    status[kStatusMapByte3] = 255;
  });
}

// Inverts the three low input bits of the last status read: a low part of 5 is reported as 2.
std::uint16_t Tunevex3Usb::GetInputState(int* state) {
  *state = ~status_[kStatusInputs] & 7;
  return Result::kOk;
}

// The status stores adjustments with 100 added, so a byte of 95 is -5.
std::uint16_t Tunevex3Usb::GetAdjustments(int* a, int* b, int* c) {
  if (!initialised_) return Result::kNotInitialised;
  *a = status_[kStatusAdjustments] - 100;
  *b = status_[kStatusAdjustments + 1] - 100;
  *c = status_[kStatusAdjustments + 2] - 100;
  return Result::kOk;
}

// Each value needs to lie between -100 and 155 to fit the byte after 100 is added. This call does
// not initialise the module itself.
std::uint16_t Tunevex3Usb::SetAdjustments(int a, int b, int c) {
  std::lock_guard device(deviceMutex_);
  if (!initialised_) return Result::kNotInitialised;
  return ChangeStatus([&](std::uint8_t* status) {
    const int values[3] = {a, b, c};
    for (int i = 0; i < 3; ++i) status[kStatusAdjustments + i] = static_cast<std::uint8_t>(values[i] + 100);
  });
}

// ---- settings ----

std::uint16_t Tunevex3Usb::GetPercentSetting(double* percent, int* byte, int* signedByte) {
  *percent = (32760 - U16(settings_.data(), 12)) / 327.6;
  *byte = settings_[14];
  *signedByte = settings_[15] - 100;
  return Result::kOk;
}

std::uint16_t Tunevex3Usb::SetPercentSetting(double percent, int byte, int signedByte) {
  std::lock_guard device(deviceMutex_);
  // NaN becomes 0 because std::clamp would let it through. The stored word falls as the percentage
  // rises: 0 percent is 32760 and 100 percent is 0.
  const double p = std::isnan(percent) ? 0.0 : std::clamp(percent, 0.0, 100.0);
  return ChangeSettings(0, [&](std::uint8_t* s) {
    PutU16(s, 12, static_cast<std::uint32_t>(32760 - p * 327.6));
    s[14] = static_cast<std::uint8_t>(byte);
    s[15] = static_cast<std::uint8_t>(signedByte + 100);
    return true;
  });
}

std::uint16_t Tunevex3Usb::GetSettingPair(int* first, int* second) {
  *first = U16(settings_.data(), 10);
  *second = U16(settings_.data(), 8);
  return Result::kOk;
}

std::uint16_t Tunevex3Usb::SetSettingPair(int first, int second) {
  std::lock_guard device(deviceMutex_);
  // Starts from the kept settings of bank 0, not from a fresh read; WriteSettings takes the copy
  // over only if the module accepts it.
  auto s = settings_;
  PutU16(s.data(), 10, static_cast<std::uint32_t>(first));
  PutU16(s.data(), 8, static_cast<std::uint32_t>(second));
  if (const std::uint16_t r = WriteSettings(0, s.data())) return r;
  // The second bank's copy is a courtesy: its failure is not the operator's.
  ChangeSettings(1, [&](std::uint8_t* bank1) {
    const std::uint16_t flags = U16(bank1, kSettingsFlags);
    // Bank 1 keeps its other flags and takes bit 1 from bank 0: 0xA0 with a set bit 1 in bank 0
    // becomes 0xA2.
    PutU16(bank1, kSettingsFlags, (flags & ~kMapSettingsBit1) | (U16(s.data(), kSettingsFlags) & kMapSettingsBit1));
    PutU16(bank1, 10, static_cast<std::uint32_t>(first));
    PutU16(bank1, 8, static_cast<std::uint32_t>(second));
    return true;
  });
  return Result::kOk;
}

std::uint16_t Tunevex3Usb::SetFlagBit1(bool on) {
  std::lock_guard device(deviceMutex_);
  // Reports whether the flags changed, so bank 0 is not written when bit 1 already has the wanted
  // state.
  auto apply = [on](std::uint8_t* s) {
    const std::uint16_t flags = U16(s, kSettingsFlags);
    const std::uint16_t changed = on ? (flags | kMapSettingsBit1) : (flags & ~kMapSettingsBit1);
    PutU16(s, kSettingsFlags, changed);
    return changed != flags;
  };
  if (const std::uint16_t r = ChangeSettings(0, apply)) return r;
  for (int bank = 1; bank < kBanks; ++bank) {
    // Of the other banks, only those with an ignition output in the kept descriptors are changed.
    bool ignition = false;
    for (int o = 0; o < 8; ++o) ignition = ignition || descriptors_[bank][o][kDescKind] == kKindIgnition;
    if (!ignition) continue;
    // A bank of ignition outputs holds 0xA0 in the flags' low byte beside bit 1.
    const std::uint16_t r = ChangeSettings(bank, [&](std::uint8_t* b) {
      const std::uint16_t flags = U16(b, kSettingsFlags);
      if ((flags & 0xFF & ~kMapSettingsBit1) != 0xA0)
        PutU16(b, kSettingsFlags, (flags & 0xFF00) | 0xA0 | (flags & kMapSettingsBit1));
      return apply(b);
    });
    // The first failing bank ends the loop; bank 0 and the banks done before it keep the new
    // state.
    if (r) return r;
  }
  return Result::kOk;
}

}  // namespace talmik7::tunevex
