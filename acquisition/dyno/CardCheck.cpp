/*
 * Finds out what dyno hardware is on the line and fills the shared state and the run record from
 * it. CheckHardware is the main path: it drops the old connection, reads the drum configurations,
 * opens the link, searches the slots, builds the channel table from the modules found, connects
 * the systems in use and notes the hardware details. The search results stay in State(), where the
 * table builder and other dyno code read them, so they are reset before each search. The remaining
 * functions handle stored options, channel marks and the clock text.
 */
#include "dyno/CardCheck.h"

#include <climits>
#include <cmath>
#include <fstream>
#include <memory>

#include "AcqSystem.h"
#include "ByteIO.h"
#include "Makeruninfo.h"
#include "Registry.h"
#include "dyno/Dive.h"
#include "dyno/LibraryState.h"
#include "dyno/LiveUpdate.h"
#include "dyno/RunConfig.h"
#include "dyno/modules/ModuleProfiles.h"
#include "framework/AcqSystemList.h"

namespace talmik7 {

namespace {

using namespace cardcheck;

// The range maximum of a channel that names none. Its derived warning limits then start at about
// 1.93e9, far above ordinary readings.
constexpr double kIntMax = INT_MAX;

// Runs `use` on the options key; false (and nothing done) when the key
// cannot be opened.
template <class F>
bool WithOptions(F&& use) {
  const std::string key = GetLibraryRegKey();
  if (key.empty()) return false;
  platform::Registry reg(platform::Hive::CurrentUser);
  if (!reg.OpenKey(key, true)) return false;
  use(reg);
  reg.CloseKey();
  return true;
}

// A missing value is first written with its default, so the option is present in the key after the
// first read.
bool ReadBoolOption(platform::Registry& reg, const std::string& name, bool byDefault) {
  if (!reg.ValueExists(name)) reg.WriteBool(name, byDefault);
  return reg.ReadBool(name, byDefault);
}

// ---- the channel table ----

struct Gains {
  double p = 0.0, i = 0.0, d = 0.0;
};

// The table's rows name these members in designated initializers, which must follow the order of
// declaration; moving a member breaks them. A null gain pointer leaves the new channel's own gains
// as they are.
struct ChannelShape {
  const char* name;
  ChannelId id;
  std::uint32_t unitType;
  std::int16_t flags = 0;
  double rangeMin = 0.0;
  double rangeMax = kIntMax;
  // Warning limits: 0.9, 0.95 and 1.0 of the range maximum unless explicit.
  bool explicitLimits = false;
  double lowWarning = 0.0, limit = 0.0, highWarning = 0.0;
  const Gains* eddy = nullptr;
  const Gains* propAir = nullptr;
  double airFuelType = 0.0;
};

// Turns one row into a channel. The range is set first because the default limits are taken from
// it: a maximum of 100 gives 90, 95 and 100.
void Append(THardware& hw, const ChannelShape& chan) {
  auto ch = std::make_unique<THWChannel>();
  ch->name = chan.name;
  ch->id = chan.id;
  ch->unitType = chan.unitType;
  ch->flags = chan.flags;
  if (chan.eddy) {
    // The working gains start out as the eddy set; the propAir set is only stored beside them.
    ch->gainP = ch->eddyP = chan.eddy->p;
    ch->gainI = ch->eddyI = chan.eddy->i;
    ch->gainD = ch->eddyD = chan.eddy->d;
  }
  if (chan.propAir) {
    ch->propAirP = chan.propAir->p;
    ch->propAirI = chan.propAir->i;
    ch->propAirD = chan.propAir->d;
  }
  ch->airFuelType = chan.airFuelType;
  ch->value = THWChannel::kNoReading;  // until the first live update reads it
  ch->SetRangeMin(chan.rangeMin);
  ch->SetRangeMax(chan.rangeMax);
  // Read back from the channel, so the limits follow the maximum it really holds.
  const double max = ch->RangeMax();
  ch->SetLowWarning(chan.explicitLimits ? chan.lowWarning : 0.9 * max);
  ch->SetLimit(chan.explicitLimits ? chan.limit : 0.95 * max);
  ch->SetHighWarning(chan.explicitLimits ? chan.highWarning : max);
  // ch still owns the channel and frees it on return, so this pointer is good only during the
  // call.
  hw.AddChannel(ch.get());
}

// Puts the warnings 5 % either side of a limit: a redline of 7000 gives 6650, 7000 and 7350. The
// shape is taken by value, so the caller's row stays as it was, and the range maximum is not
// touched.
ChannelShape Around(ChannelShape chan, double limit) {
  chan.explicitLimits = true;
  chan.lowWarning = 0.95 * limit;
  chan.limit = limit;
  chan.highWarning = 1.05 * limit;
  return chan;
}

// The signs fit an error of set point minus input, as in PIDControl: RPM and speed gains are
// negative, so a reading above its target raises the demand, while the positive torque gain raises
// it when the torque is too low.
constexpr Gains kRpmEddy{-0.0045, 0.0, -10.0};
constexpr Gains kRpmPropAir{-0.0015, 0.001, -32.0};
constexpr Gains kSpeedEddy{-0.23864, 0.0, -9.0};
constexpr Gains kSpeedPropAir{-0.085, 0.001, -23.0};
constexpr Gains kTorqueGains{0.04, 0.0, -0.0001};
constexpr Gains kBrakingGains{1.0, 0.0, 0.0};

// Adds the channels in a fixed order, with those of one kind in the order of their modules, so the
// k-th Torque row belongs to torqueList[k]. CheckHardware calls this only with a weather and an
// RPM module present; torque, air/fuel and auxiliary modules are optional and bring their rows
// only when found.
void BuildChannels(THardware& hw, const KavrinState& s, const TMakeRun& run) {
  const bool weather = s.weatherModule >= 0;
  const bool rpm = !s.rpmList.empty();
  const bool torque = !s.torqueList.empty();
  if (weather) {
    Append(hw, {.name = "Humidity", .id = ChannelType::Humidity, .unitType = 0, .rangeMax = 100.0});
    Append(hw, {.name = "Pressure", .id = ChannelType::AirPressure, .unitType = 12});
    Append(hw, {.name = "Air Temperature", .id = ChannelType::AirTemperature, .unitType = 11});
  }
  for (std::size_t k = 0; k < s.rpmList.size(); ++k)
    Append(hw, Around({.name = "RPM",
                       .id = ChannelType::RPM,
                       .unitType = 5,
                       .flags = 0x07,
                       .eddy = &kRpmEddy,
                       .propAir = &kRpmPropAir},
                      run.redline));
  const ChannelShape speed = Around({.name = "Speed",
                                     .id = ChannelType::Speed,
                                     .unitType = 2,
                                     .flags = 0x07,
                                     .eddy = &kSpeedEddy,
                                     .propAir = &kSpeedPropAir},
                                    run.tireSpeedRating);
  Append(hw, speed);
  if (s.config2Valid) {
    // A valid second configuration adds a second speed channel with the same limits and gains but
    // no flags.
    ChannelShape second = speed;
    second.flags = 0;
    Append(hw, second);
  }
  if (s.afrModule >= 0)
    Append(hw, {.name = "Air/Fuel Ratio",
                .id = ChannelType::AirFuel,
                .unitType = 6,
                .rangeMin = s.options.minAirFuel,
                .rangeMax = s.options.maxAirFuel,
                .airFuelType = 1.0});
  for (std::size_t k = 0; k < s.torqueList.size(); ++k)
    Append(hw, {.name = "Torque",
                .id = ChannelType::MeasuredTorque,
                .unitType = 10,
                .flags = 0x04,
                .eddy = &kTorqueGains,
                .propAir = &kTorqueGains});
  if (s.auxModule >= 0)
    for (std::size_t j = 0; j < kAnalogInputs; ++j)
      Append(hw, {.name = "Analog", .id = ChannelType::Analog, .unitType = 0});
  if (rpm) {
    Append(hw, {.name = "Gear Ratio", .id = ChannelType::Gear, .unitType = 7});
    if (s.config2Valid) Append(hw, {.name = "Gear Ratio", .id = ChannelType::Gear, .unitType = 7});
    if (torque) {
      Append(hw, {.name = "Engine Torque",
                  .id = ChannelType::SSTorque,
                  .unitType = 10,
                  .flags = 0x04,
                  .eddy = &kTorqueGains,
                  .propAir = &kTorqueGains});
      Append(hw, {.name = "Engine Power", .id = ChannelType::SSPower, .unitType = 9});
    }
  }
  // The pull's own power and torque at the drums (the engine and brake ones
  // above hold only what the brake absorbs).
  Append(hw, {.name = "Summed Power", .id = ChannelType::SummedPower, .unitType = 9});
  if (rpm) Append(hw, {.name = "Summed Torque", .id = ChannelType::SummedTorque, .unitType = 10});
  Append(hw, {.name = "% Braking",
              .id = ChannelType::Braking,
              .unitType = 0,
              .flags = 0x04,
              .rangeMax = 100.0,
              .eddy = &kBrakingGains,
              .propAir = &kBrakingGains});
  Append(hw, {.name = "Brake Temperature", .id = ChannelType::Temperature, .unitType = 11});
  Append(hw, {.name = "Tire Temperature", .id = ChannelType::Temperature, .unitType = 11});
}

// ---- the module search ----

// Notes the modules of the slots; adds kUnusableRevision for a module of a
// needed class that cannot be used.
std::uint16_t FindModules(KavrinState& s, const Dive& dive) {
  // The lists are appended to and the weather slot is taken only while it is negative, so the
  // indexes must have been reset before this search.
  std::uint16_t status = 0;
  const int highest = dive.highestSlot();
  // An empty slot gives 0, the same value that marks a module as unusable below.
  auto revision = [&](int slot) { return dive.ModuleAt(slot) ? dive.ModuleAt(slot)->GetRevision() : 0; };
  for (int slot = 0; slot <= highest; ++slot) {
    const std::uint8_t type = dive.SlotType(slot);
    if (s.weatherModule < 0 && (type == kAtmo || type == kEtp)) s.weatherModule = slot;
  }
  for (int slot = 0; slot <= highest && s.rpmList.size() < kMaxListedModules; ++slot)
    if (dive.SlotType(slot) == kRpm) s.rpmList.push_back({static_cast<std::uint16_t>(slot), -1, -1, 2});
  for (int slot = 0; slot <= highest; ++slot)
    if (dive.SlotType(slot) == kDrum) {
      // The first drum module is kept even when its revision is not the expected one; the status
      // bit alone reports that. The air/fuel, torque and auxiliary searches differ: they pass over
      // a module of revision 0 and go on to the next slot.
      s.drumModule = slot;
      if (revision(slot) != kDrumRevision) status |= kUnusableRevision;
      break;
    }
  for (int slot = 0; slot <= highest; ++slot)
    if (dive.SlotType(slot) == kAfr) {
      if (revision(slot) == 0) {
        status |= kUnusableRevision;
        continue;
      }
      s.afrModule = slot;
      break;
    }
  for (int slot = 0; slot <= highest && s.torqueList.size() < kMaxListedModules; ++slot) {
    const std::uint8_t type = dive.SlotType(slot);
    if (type != kTrq && type != kHrTrq) continue;
    // A module passed over here sets the status bit even if a usable one follows.
    if (revision(slot) == 0) {
      status |= kUnusableRevision;
      continue;
    }
    s.torqueList.push_back(
        {static_cast<std::uint16_t>(slot), -1, -1, static_cast<std::uint16_t>(type == kTrq ? 4 : 5)});
  }
  for (int slot = 0; slot <= highest; ++slot)
    if (dive.SlotType(slot) == kAuxiliary) {
      if (revision(slot) == 0) {
        status |= kUnusableRevision;
        continue;
      }
      s.auxModule = slot;
      break;
    }
  return status;
}

bool IsClockDigit(char c) { return c >= '0' && c <= '9'; }

// Days from 1 January 1970 of a civil date (proleptic Gregorian).
long DaysFromCivil(int y, unsigned m, unsigned d) {
  // The year is counted from March, so a leap day falls at its end and the day-of-year formula
  // needs no leap case.
  y -= m <= 2;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 146097 is the number of days in 400 years, and 719468 moves the origin from 1 March of year 0
  // to 1970. For 1 January 2000 the era is 4 and doe is 146037, which gives 10957.
  return era * 146097 + static_cast<long>(doe) - 719468;
}

// m must be 1 to 12, as it indexes the table unchecked.
int DaysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : kDays[m - 1];
}

}  // namespace

bool ReadDiveConfig(const std::string& path, ConfigRecordBytes& record) {
  if (!std::ifstream(path, std::ios::binary)) return false;  // the record keeps what it held
  const bool valid = ReadConfigRecord(path, record);
  // Checked even when the record is not valid, so the replacement below does not depend on the
  // result returned.
  const float design = ByteReader(record.data(), record.size()).F32At(runconfig::kRecordDesignSpeed);
  // A speed inside the band is replaced by one fixed value, in the record only and not in the
  // file. A NaN fails both comparisons and stays.
  if (design >= kDesignSpeedBandLow && design <= kDesignSpeedBandHigh) {
    ByteWriter w(4);
    w.F32(kDesignSpeedInBand);
    std::copy(w.Buffer().begin(), w.Buffer().end(), record.begin() + runconfig::kRecordDesignSpeed);
  }
  return valid;
}

void BuildAcqSystemList(AcqSystemList& list) {
  list.entries.clear();
  // Stays 0 when the options key cannot be opened, so that case adds no serial port system either.
  std::int32_t port = 0;
  WithOptions([&](platform::Registry& reg) {
    if (!reg.ValueExists("FTorque Port")) reg.WriteInteger("FTorque Port", 0);
    port = reg.ReadInteger("FTorque Port", 0);
  });
  for (std::uint32_t code : {kAcqTheta, kAcqTunevex3Usb, kAcqTunevexBMW, kAcqWB, kAcqDP, kAcqHarleyScnr, kAcqLinqordv})
    list.entries.emplace_back(code);
  // A port number the machine cannot have (0, negative, 100 and up) adds nothing.
  if (port > 0 && port < 100) list.entries.emplace_back(kAcqFT, "com" + std::to_string(port));
}

void FreeAcqSystemList(AcqSystemList& list) { list.entries.clear(); }

void ApplyCheckedSystems() {
  KavrinState& s = State();
  if (!s.dive || s.dive->Systems().empty()) return;
  std::vector<std::uint8_t> checked;
  // The flags are gathered while the key is open and applied afterwards; if it cannot be opened,
  // the systems keep the marks they have.
  const bool opened = WithOptions([&](platform::Registry& reg) {
    for (AcqSystem* system : s.dive->Systems()) {
      const std::uint32_t code = system && system->GetSystem() ? system->GetSystem()->GetTypeCode() : 0;
      const std::string name = "Checked" + std::to_string(code);
      // The breakout board is switched on at each connection, whatever was stored. Another system
      // without a stored value starts unchecked, and a stored choice is kept.
      if (code == kAcqTheta)
        reg.WriteBool(name, true);
      else if (!reg.ValueExists(name))
        reg.WriteBool(name, false);
      checked.push_back(reg.ReadBool(name, false) ? 1 : 0);
    }
  });
  if (!opened) return;
  std::size_t i = 0;
  for (AcqSystem* system : s.dive->Systems())
    if (system) system->SetChecked(checked[i++]);
}

// Reads as unchecked when the options key cannot be opened. The value name ends in the channel id
// as a decimal number.
bool ReadChannelChecked(ChannelId id) {
  bool checked = false;
  WithOptions([&](platform::Registry& reg) {
    checked = ReadBoolOption(reg, "ChannelChecked" + std::to_string(id.Value()), false);
  });
  return checked;
}

// Only analog channels take their active mark from the options; the rest keep theirs. The channels
// need their final ids by now, since the stored names are made from them.
void ApplyAnalogChecks(THardware* hardware) {
  if (!hardware) return;
  for (auto& ch : hardware->channels)
    if (ChannelType::Of(ch->id) == ChannelType::Analog) ch->active = ReadChannelChecked(ch->id) ? 1 : 0;
}

// The text is read in pairs from the third character: year, month, day, hour, minute, second. The
// first two characters must be digits but do not count, as the century is fixed at 2000.
// "20240315120000" gives 45366.5, noon on 15 March 2024. Text that is no valid date gives 0.0.
double ClockTextToDateTime(std::string text) {
  // Short text is filled up with zeros and long text is cut, so the fixed positions below always
  // exist; twelve characters mean second 00.
  text.resize(14, '0');
  // The character after '9' stands for a tens digit that has run over, so ':' becomes '0' and ":4"
  // is read as the year 2004.
  if (text[2] > '9') text[2] = static_cast<char>(text[2] - 10);
  bool valid = true;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (!IsClockDigit(text[i])) {
      valid = false;
      text[i] = i >= 4 && i <= 7 ? '1' : '0';
    }
  if (!valid) return 0.0;
  auto two = [&](std::size_t at) { return (text[at] - '0') * 10 + (text[at + 1] - '0'); };
  const int year = 2000 + two(2), month = two(4), day = two(6);
  const int hour = two(8), minute = two(10), second = two(12);
  // The month is tested before DaysInMonth uses it as an index; the order of these conditions
  // matters.
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 || minute > 59 || second > 59)
    return 0.0;
  // The date count starts on 30 December 1899, 25569 days before 1970.
  const double days =
      static_cast<double>(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) + 25569);
  return days + (hour * 3600 + minute * 60 + second) / 86400.0;
}

double ReadHardwareClock(Dive* dive) {
  if (!dive) return 0.0;
  std::uint8_t text[14] = {};
  if (!dive->cpu().ReadClock(text, sizeof text)) return 0.0;
  // The clock bytes carry no terminator, so the length is passed along with them.
  return ClockTextToDateTime(std::string(reinterpret_cast<const char*>(text), sizeof text));
}

bool BuildHardwareInfo(TMakeRun* run, const ConfigRecordBytes&) {
  KavrinState& s = State();
  if (!run || !s.dive) return true;
  Dive& dive = *s.dive;
  const int highest = dive.highestSlot();
  // With no slot above 1 the run keeps the hardware list it had; the clock, serial number and
  // versions below are still updated.
  if (highest > 1) {
    run->ClearHardwareInfo();
    run->hardwareInfo.push_back(std::make_unique<THardwareInfo>("CPU", 1));
    run->hardwareInfo.push_back(std::make_unique<THardwareInfo>("I/O", 1));
    // Two fixed entries come first, so slot n is found at index n + 1. An empty slot still gets an
    // entry, with revision 0, which keeps that relation.
    for (int slot = 1; slot <= highest; ++slot) {
      pModule* m = dive.ModuleAt(slot);
      run->hardwareInfo.push_back(std::make_unique<THardwareInfo>(ProfileOf(dive.SlotType(slot)).className,
                                                                  static_cast<std::int16_t>(m ? m->GetRevision() : 0)));
    }
  }
  run->hardwareClock = ReadHardwareClock(&dive);
  const Cpu& cpu = dive.cpu();
  run->serialNumber = static_cast<std::int16_t>(cpu.SerialNumber());
  run->hardwareVersion = cpu.FirmwareVersion();
  run->SetBornOn(cpu.BuildDate());
  return true;
}

namespace {
// The record's flags that ask the live update for something until told
// otherwise: a brake request, load control, a load-control toggle.
constexpr std::uint16_t kLatchedRequestFlags =
    TMakeRun::kFlagEBrakeRequest | TMakeRun::kFlagLoadControlOn | TMakeRun::kFlagLoadToggle;
}  // namespace

// Returns the status bits gathered on the way. A null run still connects and searches the modules,
// but no channel table is built and no acquisition system is connected through its type.
std::uint16_t CheckHardware(TMakeRun* run) {
  KavrinState& s = State();
  // A new connection starts from no request: nothing latched by the live
  // updates of an earlier one (a button press, a brake request, load
  // control, the loop's history) carries over to it.
  ResetLiveState();
  s.loadControlOn = false;
  s.loadedUpdates = 0;
  if (run) run->flags = static_cast<std::uint16_t>(run->flags & ~kLatchedRequestFlags);
  // FindModules adds to what is there, so entries of an earlier search would otherwise stay in the
  // lists.
  s.ResetModuleIndexes();
  s.config1Valid = s.config2Valid = false;
  Disconnect();

  s.config1Valid = ReadDiveConfig(DataFilePath(DiveConfigFileName(1)), s.config1);
  // The second configuration is read only after a valid first one, so config2Valid implies
  // config1Valid.
  if (s.config1Valid) s.config2Valid = ReadDiveConfig(DataFilePath(DiveConfigFileName(2)), s.config2);

  AcqSystemList list;
  BuildAcqSystemList(list);
  s.dive = std::make_unique<Dive>(run ? run->ComPort() : std::string(), &list, s.linkTiming);
  FreeAcqSystemList(list);

  // Comes before the loop that connects the systems in use, so the stored marks are in place by
  // then.
  ApplyCheckedSystems();

  std::uint16_t status = s.dive->Status();
  if (!s.dive->connected()) {
    Disconnect();
  } else {
    s.connected = 1;
    status |= FindModules(s, *s.dive);
    // Weather, RPM and drum modules are required, and the connection is given up without them.
    // Air/fuel, torque and auxiliary modules may be absent.
    if (s.weatherModule < 0 || s.rpmList.empty() || s.drumModule < 0) {
      status |= kModuleMissing;
      Disconnect();
    } else if (run != nullptr) {
      run->ClearHardware();
      run->hardwareList.push_back(std::make_unique<THardware>());
      BuildChannels(*run->hardwareList.front(), s, *run);
      run->acqSystems = s.dive->Systems();
      // 0x40 is the board's mark for a drum without configuration. Drums 1 and 2 are replaced from
      // a valid record; 3 and 4 always keep the mark.
      std::uint8_t drumBytes[4] = {0x40, 0x40, 0x40, 0x40};
      if (s.config1Valid) drumBytes[0] = DiveConfigRecord::FromPlain(s.config1).BreakoutDrumSetting();
      if (s.config2Valid) drumBytes[1] = DiveConfigRecord::FromPlain(s.config2).BreakoutDrumSetting();
      for (AcqSystem* system : s.dive->Systems()) {
        if (!Dive::InUse(system)) continue;
        AcqSysType* type = system->GetSystem();
        // Only the breakout board gets the drum bytes, the others get null. The result of Connect
        // does not enter the status.
        type->Connect(type->GetTypeCode() == kAcqTheta ? drumBytes : nullptr);
      }
      ApplyAnalogChecks(run->hardwareList.front().get());
      // Comes last, once the systems have connected and the analog marks are set.
      run->BuildChannelIndex();
    }
  }
  if (s.connected) {
    // An invalid first configuration is reported but does not end the connection.
    if (!s.config1Valid) status |= cardcheck::kConfigInvalid;
    BuildHardwareInfo(run, s.config1);
  }

  // Reset on every outcome, so no scaling from an earlier connection remains.
  s.brake = BrakeScaling{};
  return status;
}

}  // namespace talmik7
