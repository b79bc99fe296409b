/*
 * Turns the modules found on the box, the stored options and the drum configuration records into a
 * byte description of the run, and lets the dyno object rebuild its measures and controls from
 * that. PrepareRun repeats PrepareOnce while exchanges with the box fail. The steps share
 * KavrinState: BuildRunConfig stores there the position of measures and controls as it writes
 * them, and later steps find the brake, the air/fuel control and the weather measures by these
 * positions. So old positions are reset first, and the configuration must be loaded before
 * anything is looked up by position.
 */
#include "dyno/ResetRun.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "AnalogChannel.h"
#include "FileOps.h"
#include "Graphinfo.h"
#include "Makeruninfo.h"
#include "Registry.h"
#include "RuntimeFolder.h"
#include "SettingsWrite.h"
#include "dyno/CardCheck.h"
#include "dyno/Dive.h"
#include "dyno/LibraryState.h"
#include "dyno/RunConfig.h"
#include "dyno/controls/Controls.h"

namespace talmik7 {

namespace {

using namespace resetrun;

float RecordFloat(const ConfigRecordBytes& r, std::size_t at) { return ByteReader(r.data(), r.size()).F32At(at); }
// Compares the character '3', not a number. PrepareOnce picks the too-cold threshold by it: -17
// for such a model, 1 for others.
bool ModelStartsWith3(const ConfigRecordBytes& r) { return r[runconfig::kRecordModel] == '3'; }

// Gives null when the run has no such channel, so callers test the result. It relies on the run's
// channel index, which PrepareOnce rebuilds only after the configuration is loaded; earlier
// lookups use the index the run came with.
THWChannel* FindChannel(TMakeRun& run, ChannelId id) {
  const std::int32_t at = run.FindChannel(id);
  return at >= 0 ? run.channelIndex[static_cast<std::size_t>(at)] : nullptr;
}

void SetSpeedRangeMax(TMakeRun& run, double v) {
  for (ChannelId id : ChannelType::DrumSpeeds)
    if (THWChannel* ch = FindChannel(run, id)) ch->SetRangeMax(v);
}

// The options of the run. A value of the wrong type in the guarded part
// (the drum speed differential and the air/fuel values) leaves all of them
// at their defaults and the polynomial unscaled, and the differential's
// integer default is stored again.
void ReadRunOptions(KavrinState& s) {
  // Starts again from the constants at each call, because the scaling at the end works in place;
  // without this copy a second preparation would scale coefficients that are already scaled.
  std::copy(std::begin(kAfrPolynomial), std::end(kAfrPolynomial), s.afrCoefs.begin());
  const RunOptions defaults;
  s.options = defaults;
  const std::string key = GetLibraryRegKey();
  // Without a key nothing is read or stored, and the polynomial stays unscaled.
  if (key.empty()) return;
  // A missing value reads as the default that is stored for it.
  s.options.speedDifferential = static_cast<float>(RunOptions::kSpeedDifferentialStored);
  bool guardFailed = false;
  platform::ReadSettings(key, [&](const platform::Registry& reg) {
    // Read ahead of the type checks, so a wrong type among the guarded values does not undo this
    // one.
    s.options.speedDiffWarning = reg.ReadBool("Speed Diff Warning", defaults.speedDiffWarning);
    // All types are checked before the first guarded read, so these values are taken together or
    // not at all.
    guardFailed = StoredNotAsInteger(reg, "Speed Differential") || StoredNotAsInteger(reg, "AirFuelType") ||
                  StoredNotAsFloat(reg, "MinAirFuel") || StoredNotAsFloat(reg, "MaxAirFuel") ||
                  StoredNotAsFloat(reg, "Stoic");
    if (guardFailed) return;
    s.options.speedDifferential =
        static_cast<float>(reg.ReadInteger("Speed Differential", RunOptions::kSpeedDifferentialStored));
    s.options.airFuelType = reg.ReadInteger("AirFuelType", defaults.airFuelType);
    s.options.minAirFuel = reg.ReadFloat("MinAirFuel", defaults.minAirFuel);
    s.options.maxAirFuel = reg.ReadFloat("MaxAirFuel", defaults.maxAirFuel);
    s.options.stoic = reg.ReadFloat("Stoic", defaults.stoic);
  });
  // A failed guard goes back to the default of RunOptions, not to the stored default set above.
  // Otherwise each coefficient is multiplied by the ratio: with a "Stoic" of 2, 0.680350544
  // becomes 1.360701088.
  if (guardFailed)
    s.options.speedDifferential = defaults.speedDifferential;
  else
    for (double& c : s.afrCoefs) c *= s.options.stoic;
  // "AirFuelType" is never stored: only the run configuration writes it.
  StoreOptionDefaults(key, {{"Speed Diff Warning", defaults.speedDiffWarning},
                            {"Speed Differential", RunOptions::kSpeedDifferentialStored,
                             guardFailed ? OptionDefault::Store::Always : OptionDefault::Store::WhenMissing},
                            {"MinAirFuel", defaults.minAirFuel},
                            {"MaxAirFuel", defaults.maxAirFuel},
                            {"Stoic", defaults.stoic}});
}

// Waits, at most kSourceWaitMs in all, until each measure has its source.
void WaitForSources(Dive& dive, std::initializer_list<std::int32_t> positions) {
  // One deadline serves all positions: if the first measure takes 1500 of the 2000 ms, the others
  // share the remaining 500.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSourceWaitMs);
  for (std::int32_t at : positions) {
    pMeasure* m = dive.MeasureAt(at);
    // A position without a measure, as when no weather module was found, costs no waiting.
    if (!m) continue;
    while (!m->HasSource() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

CtlDyn* BrakeControl() {
  KavrinState& s = State();
  if (!s.dive) return nullptr;
  // Looks the brake up by the position BuildRunConfig recorded, at each call, so the answer
  // belongs to the configuration now loaded. Null also when the knob holds another kind of
  // control.
  Knob* knob = s.dive->ControlAt(s.brakeControl);
  return knob ? dynamic_cast<CtlDyn*>(knob->held()) : nullptr;
}

void ReadTorqueCalibration(TorqueCalibration& cal, ChannelId id) {
  platform::Registry reg(platform::Hive::LocalMachine);
  // When the key does not open, the calibration stays as passed in; BuildRunConfig hands over a
  // fresh one for that reason.
  if (!reg.OpenKey(kCalibrationKey, true)) return;
  const std::string n = std::to_string(id.Value());
  // The state has no default written back, unlike the values below: a missing one leaves the field
  // alone.
  if (reg.ValueExists("Calib" + n)) cal.state = static_cast<std::uint16_t>(reg.ReadInteger("Calib" + n, 0));
  // Stores a missing value before reading it. The type of the default chooses the registry type,
  // so 500.0 is stored as a float and 2 as an integer; writing 500 for 500.0 would change what is
  // stored.
  auto withDefault = [&](const std::string& name, auto byDefault) {
    if (!reg.ValueExists(name)) {
      if constexpr (std::is_same_v<decltype(byDefault), int>)
        reg.WriteInteger(name, byDefault);
      else
        reg.WriteFloat(name, byDefault);
    }
    if constexpr (std::is_same_v<decltype(byDefault), int>)
      return reg.ReadInteger(name, byDefault);
    else
      return reg.ReadFloat(name, byDefault);
  };
  cal.mass = withDefault("Mass" + n, 500.0);
  const std::int32_t coefs = withDefault("NumCoefs" + n, 2);
  // A count the record cannot hold (or a negative one) makes the cell count
  // as not calibrated.
  cal.coefCount = coefs > 0 && coefs <= TorqueCalibration::kMaxCoefs ? static_cast<std::uint16_t>(coefs) : 0;
  // Clears the whole array first, since just two coefficients are read below; the later ones stay
  // 0 whatever count is stored.
  cal.coefs.fill(0.0);
  cal.coefs[0] = withDefault("Coefs0" + n, 0.0);
  cal.coefs[1] = withDefault("Coefs1" + n, 500.0);
  reg.CloseKey();
}

// Marks which speed and torque channels are set points and returns whether a board of type
// kAcqTheta has an active channel. The answer is worked out before the run is looked at, so it
// also holds for a null run.
bool UpdateSetPointFlags(TMakeRun* run) {
  KavrinState& s = State();
  AcqSystem* board = nullptr;
  if (s.dive)
    for (AcqSystem* system : s.dive->Systems())
      if (Dive::InUse(system) && system->GetSystem()->GetTypeCode() == kAcqTheta) {
        // The first board of this type in use decides; further ones are not looked at.
        board = system;
        break;
      }
  bool found = false;
  if (board)
    for (std::uint32_t i = 0; i < board->GetChannelCount(); ++i)
      if (board->GetChannel(i)->active) found = true;
  if (!run || run->hardwareList.empty()) return found;
  for (auto& ch : run->hardwareList.front()->channels) {
    // The braking channel is active exactly when the board has no active channel.
    if (ch->id == ChannelType::Braking) ch->active = found ? 0 : 1;
    const ChannelId type = ChannelType::Of(ch->id);
    if (type != ChannelType::Speed && type != ChannelType::MeasuredTorque && type != ChannelType::SSTorque) continue;
    const std::uint32_t instance = ChannelType::InstanceOf(ch->id);
    // With an active board the channel's instance number picks the board channel: if 0 and 2 are
    // active, speed 0 and speed 2 become set points and speed 1 loses the flag. Without one,
    // instance 0 alone is a set point. found implies that board is not null, which makes the
    // access here valid.
    const bool setPoint =
        found ? (instance < board->GetChannelCount() && board->GetChannel(instance)->active) : instance == 0;
    if (setPoint)
      ch->flags = static_cast<std::int16_t>(ch->flags | THWChannel::kFlagSetPoint);
    else
      ch->flags = static_cast<std::int16_t>(ch->flags & ~THWChannel::kFlagSetPoint);
  }
  return found;
}

int ReadBrakeConfiguration() {
  KavrinState& s = State();
  CtlDyn* brake = BrakeControl();
  // Without a brake the temperature limits and the cosine law stay untouched, though the result is
  // the same -1 as for an unknown configuration.
  if (!brake) return -1;
  const int config = brake->ReadBrakeConfiguration(0);
  // These limits serve configuration 3 and any unknown one; the cases below replace them for 0, 1
  // and 2.
  double maximum = 204.0, trip = 153.0;
  // Cleared first because only configurations 0 and 1 set it; otherwise it would survive from an
  // earlier brake.
  s.brake.cosineLaw = false;
  int result = config;
  switch (config) {
    case 0:
    case 1:
      maximum = 399.0;
      trip = 299.0;
      s.brake.cosineLaw = true;
      break;
    case 2:
      maximum = 399.0;
      trip = 238.0;
      break;
    case 3:
      break;
    default:
      result = -1;
  }
  brake->SetTemperatureLow(trip, 0);
  brake->SetTemperatureHigh(maximum, 0);
  return result;
}

void ReadBrakeTemperatureLimits(double& trip, double& maximum) {
  CtlDyn* brake = BrakeControl();
  // Leaves both values of the caller as they were when there is no brake.
  if (!brake) return;
  trip = brake->GetTemperatureLow(0);
  maximum = brake->GetTemperatureHigh(0);
}

// The counts precede the records in the layout, so they are worked out ahead and must agree with
// the blocks below, which test the same conditions. A new kind of measure or control needs both
// its block and its share of the count.
std::vector<std::uint8_t> BuildRunConfig(KavrinState& s, TMakeRun& run) {
  using runconfig::Header;
  // An invalid configuration record gives nothing of its contents to the run.
  const ConfigRecordBytes none{};
  const ConfigRecordBytes& config1 = s.config1Valid ? s.config1 : none;
  const ConfigRecordBytes& config2 = s.config2Valid ? s.config2 : none;
  const bool weather = s.weatherModule >= 0, drum = s.drumModule >= 0, afr = s.afrModule >= 0;
  const bool aux = s.auxModule >= 0;

  // Indices of the calibrated cells; a cell that is not calibrated gets neither a measure nor a
  // control.
  std::vector<std::size_t> calibrated;
  for (std::size_t k = 0; k < s.torqueList.size(); ++k) {
    // Starts from an empty calibration, so values of an earlier run do not survive a key that
    // cannot be opened.
    s.torqueCalibration[k] = TorqueCalibration{};
    ReadTorqueCalibration(s.torqueCalibration[k],
                          ChannelType::Make(ChannelType::MeasuredTorque, static_cast<std::uint32_t>(k)));
    if (s.torqueCalibration[k].Calibrated()) calibrated.push_back(k);
  }
  const auto rpmCount = s.rpmList.size();
  // For example, weather, two RPM inputs, one drum, air/fuel and one calibrated cell give 3 + 2 +
  // 1 + 1 + 1 = 8 measures.
  const std::size_t measures = (weather ? 3 : 0) + rpmCount + (drum ? 1 : 0) + (drum && s.twoDrums ? 1 : 0) +
                               (afr ? 1 : 0) + calibrated.size() + (aux ? kAnalogInputs : 0);
  // Weather and analog inputs have no control, and two drums share one: the same example gives 2 +
  // 1 + 1 + 1 = 5.
  const std::size_t controls = rpmCount + (drum ? 1 : 0) + (afr ? 1 : 0) + calibrated.size();

  if (afr)
    if (THWChannel* ch = FindChannel(run, ChannelType::AirFuel)) {
      ch->airFuelType = s.options.airFuelType;
      ch->SetRangeMin(s.options.minAirFuel);
      ch->SetRangeMax(s.options.maxAirFuel);
    }

  runconfig::Writer w;
  w.Head(run, config1);
  w.Counts(static_cast<std::uint16_t>(measures), static_cast<std::uint16_t>(controls));
  // Used for modules that were found, since a slot of -1 would turn into 65535.
  auto slot = [](std::int32_t v) { return static_cast<std::uint16_t>(v); };

  if (weather) {
    const double humidity[] = {0.0, 100.0}, temperature[] = {-25.803, 97.172}, pressure[] = {19.36, 13.055};
    // Written first, so with a weather module these three measures take positions 0, 1 and 2.
    s.humidityMeasure = w.SensorMeasure(slot(s.weatherModule), Header({1, 1, 1, 0, 3, 0}), 1, 0, humidity);
    s.airTempMeasure = w.SensorMeasure(slot(s.weatherModule), Header({0, 1, 1, 0, 3, 0}), 4, 0, temperature);
    s.pressureMeasure = w.SensorMeasure(slot(s.weatherModule), Header({2, 1, 1, 0, 3, 0}), 2, 0, pressure);
  }

  // Limits of an RPM channel: its own, or about the redline.
  auto rpmLimits = [&](std::size_t k) {
    // A redline of 6000 gives 5700, 6000 and 6300. A channel that exists replaces all three
    // figures with its own.
    std::array<double, 3> v = {0.95 * run.redline, run.redline, 1.05 * run.redline};
    if (THWChannel* ch = FindChannel(run, ChannelType::Make(ChannelType::RPM, static_cast<std::uint32_t>(k))))
      v = {ch->LowWarning(), ch->Limit(), ch->HighWarning()};
    return v;
  };
  for (std::size_t k = 0; k < rpmCount; ++k) {
    runfile::MeasureHeader h = Header({2, 0, 1, 0, 0x0F, 0});
    const auto limits = rpmLimits(k);
    for (int i = 0; i < 3; ++i) h.SetParameter(3 + i, limits[static_cast<std::size_t>(i)]);
    // The run's firing value stands in unless the channel has a positive one of its own.
    std::int16_t firing = run.plugFiring;
    if (THWChannel* ch = FindChannel(run, ChannelType::Make(ChannelType::RPM, static_cast<std::uint32_t>(k)));
        ch && ch->channelPlugFiring > 0)
      firing = ch->channelPlugFiring;
    s.rpmList[k].measure = w.RpmMeasure(slot(s.rpmList[k].slot), h, static_cast<std::uint16_t>(firing));
  }

  if (drum) {
    // Builds the parameter header of one drum. Both drums take the limits of the same speed
    // channel, but fall back on the design speed of their own record.
    auto drumHeader = [&](std::uint8_t number, const ConfigRecordBytes& record, std::uint32_t reserved) {
      runfile::MeasureHeader h = Header({3, 0, number, 0, 0x0F, 0});
      std::array<double, 3> v = {0.95 * run.tireSpeedRating, run.tireSpeedRating, 1.05 * run.tireSpeedRating};
      if (THWChannel* ch = FindChannel(run, ChannelType::Speed)) {
        v = {ch->LowWarning(), ch->Limit(), ch->HighWarning()};
        // Writes the channel's limit back, so the run's rating agrees with the configuration made
        // from it.
        run.tireSpeedRating = ch->Limit();
      }
      // Written as a negation so that a NaN limit is caught along with zero and negative ones. A
      // design speed of 200 then gives 190, 200 and 210.
      if (!(v[1] > 0.0)) {
        const double m = RecordFloat(record, runconfig::kRecordDesignSpeed);
        v = {0.95 * m, m, 1.05 * m};
      }
      for (int i = 0; i < 3; ++i) h.SetParameter(3 + i, v[static_cast<std::size_t>(i)]);
      // Fills the last four bytes, 66 to 69, of the 70-byte header.
      PutU32(h.bytes.data() + 66, reserved);
      return h;
    };
    s.drumMeasure[0] = w.DrumMeasure(slot(s.drumModule), drumHeader(1, config1, run.drumReserved[0]), 1,
                                     runconfig::DrumBlock(config1, s.tooColdThreshold));
    if (s.twoDrums)
      s.drumMeasure[1] = w.DrumMeasure(slot(s.drumModule), drumHeader(2, config2, run.drumReserved[1]), 2,
                                       runconfig::DrumBlock(config2, s.tooColdThreshold));
  }

  if (afr) {
    runfile::MeasureHeader h = Header({4, 1, 1, 0, 7, 0});
    h.SetParameter(0, s.options.minAirFuel);
    h.SetParameter(1, s.options.maxAirFuel);
    PutU16(h.bytes.data() + 62, static_cast<std::uint16_t>(s.options.airFuelType));
    // The coefficients were already scaled by ReadRunOptions, which therefore has to run before
    // this.
    s.afrMeasure = w.SensorMeasure(slot(s.afrModule), h, 1, 61, s.afrCoefs);
  }

  for (std::size_t k : calibrated) {
    const TorqueCalibration& cal = s.torqueCalibration[k];
    s.torqueList[k].measure = w.SensorMeasure(slot(s.torqueList[k].slot), Header({5, 1, 1, 0, 0x0F, 0}), 1, 61,
                                              std::span(cal.coefs.data(), cal.coefCount));
  }

  if (aux) {
    for (int j = 0; j < static_cast<int>(kAnalogInputs); ++j) {
      const ChannelId id = ChannelType::Make(ChannelType::Analog, static_cast<std::uint32_t>(j));
      AnalogChannel table;
      const std::string key = GetLibraryRegKey();
      if (!key.empty()) table.LoadFromRegistry(key, std::to_string(id.Value()));
      runfile::MeasureHeader h = Header({7, 1, 0, 0, 7, 0});
      // Puts the input number into bytes 2 and 3, which the header above leaves at 0.
      PutU16(h.bytes.data() + 2, static_cast<std::uint16_t>(j));
      const int at = w.AnalogMeasure(slot(s.auxModule), h, j, ReadChannelChecked(id), table);
      // The first position is enough: the analog records follow one another, so input j lies at
      // firstAnalogMeasure + j.
      if (j == 0) s.firstAnalogMeasure = at;
    }
  }

  // Controls come after all measures: the layout asks for it, and they name their measures by
  // positions known only now.
  for (std::size_t k = 0; k < rpmCount; ++k) {
    const std::uint16_t slots[] = {s.rpmList[k].slot};
    const std::uint16_t ms[] = {static_cast<std::uint16_t>(s.rpmList[k].measure)};
    s.rpmList[k].control = w.Control(slots, ms, runconfig::RpmControlBody(rpmLimits(k)[1]));
  }
  if (drum) {
    const std::uint16_t slots[] = {slot(s.drumModule)};
    std::vector<std::uint16_t> ms = {static_cast<std::uint16_t>(s.drumMeasure[0])};
    // One brake control covers both drums, with one module slot and two measure positions.
    if (s.twoDrums) ms.push_back(static_cast<std::uint16_t>(s.drumMeasure[1]));
    s.brakeControl =
        w.Control(slots, ms, runconfig::BrakeControlBody(RecordFloat(config1, runconfig::kRecordDesignSpeed)));
  }
  if (afr) {
    const std::uint16_t slots[] = {slot(s.afrModule)};
    s.afrControl = w.Control(slots, {}, runconfig::AfrControlBody(run.afHeater != 0));
  }
  for (std::size_t k : calibrated) {
    const std::uint16_t slots[] = {s.torqueList[k].slot};
    s.torqueList[k].control =
        w.Control(slots, {}, runconfig::TorqueControlBody(s.torqueList[k].kind, s.torqueCalibration[k].state));
  }
  return w.Take();
}

bool LoadRunConfig(const std::vector<std::uint8_t>& bytes) {
  KavrinState& s = State();
  if (!s.dive) return false;
  // The configuration passes through a file of its own in the user's private
  // runtime folder; a folder that is not private to this user takes none.
  const platform::RuntimeFolderCheck folder = platform::PrepareRuntimeFolder();
  // mkstemp replaces the X characters in place, so path afterwards holds the real name that the
  // reading and the removal use.
  std::string path = folder.path + "/talmik7-run-XXXXXX";
  const int fd = folder.ok ? ::mkstemp(path.data()) : -1;
  // Without the whole file the dyno object gets none: a cut configuration
  // would make measures from whatever bytes follow the cut.
  bool whole = fd >= 0;
  std::size_t done = 0;
  // A write may take fewer bytes than asked, so this goes on from where the last one stopped.
  while (whole && done < bytes.size()) {
    const ssize_t n = platform::fileops::Write(fd, bytes.data() + done, bytes.size() - done);
    // Zero counts as a failure too, or the loop might never end.
    if (n <= 0)
      whole = false;
    else
      done += static_cast<std::size_t>(n);
  }
  // A write error may show up only at closing, so a failed close makes the file not whole.
  if (fd >= 0 && platform::fileops::Close(fd) != 0) whole = false;
  const bool read = s.dive->ReadRunConfig(whole ? path : std::string());
  // Removed after the reading, which opens the file by name, and also when the writing failed.
  if (fd >= 0) ::unlink(path.c_str());
  return read;
}

namespace {

// One preparation of the run against the box as it answers now.
std::uint16_t PrepareOnce(TMakeRun* run) {
  KavrinState& s = State();
  // Re-arming lets the pull not yet stored go: the operator let it go.
  s.heldRun.reset();
  // BuildRunConfig records positions just for modules that are present, so those of the last run
  // must go first.
  s.ResetRunPositions();
  std::uint16_t result = 0;
  // A box that stopped answering gets no commands: they would each wait
  // out their time-outs for nothing.
  if (!s.connected || !s.dive || !run || s.dive->cpu().LinkLost()) {
    s.settleCountdown = kSettleUpdates;
    return kNotConnected;
  }
  // A press of the sample button seen before belongs to no run of this
  // preparation.
  s.live.samplePressTime = 0;
  run->flags = static_cast<std::uint16_t>(run->flags & ~TMakeRun::kFlagLoadToggle);
  Dive& dive = *s.dive;

  ReadRunOptions(s);

  s.twoDrums = false;
  s.loadedUpdates = 0;
  run->flags = static_cast<std::uint16_t>(run->flags & ~TMakeRun::kFlagLoadApplied);

  s.config1Valid = ReadDiveConfig(DataFilePath(DiveConfigFileName(1)), s.config1);
  // The second record counts only beside a valid first one; otherwise it is not even read.
  s.config2Valid = s.config1Valid && ReadDiveConfig(DataFilePath(DiveConfigFileName(2)), s.config2);

  if (s.config1Valid) {
    const float design = RecordFloat(s.config1, runconfig::kRecordDesignSpeed);
    // The run keeps whole units while the channel range keeps the fraction: 199.5 is stored as 199
    // here.
    run->maxSpeed = static_cast<std::int16_t>(design);
    SetSpeedRangeMax(*run, design);
    s.tooColdThreshold = ModelStartsWith3(s.config1) ? -17.0 : 1.0;
  } else {
    // An invalid record is reported but does not stop the preparation.
    result |= resetrun::kConfigInvalid;
  }
  if (s.config2Valid) {
    s.twoDrums = true;
    const float design = RecordFloat(s.config2, runconfig::kRecordDesignSpeed);
    // The slower drum sets the limit: design speeds of 200 and 150 leave 150.
    if (run->maxSpeed > design) {
      run->maxSpeed = static_cast<std::int16_t>(design);
      SetSpeedRangeMax(*run, design);
    }
    // The higher threshold holds for both drums: -17 and 1 give 1.
    s.tooColdThreshold = std::max(s.tooColdThreshold, ModelStartsWith3(s.config2) ? -17.0 : 1.0);
  }

  s.lastRunConfig = BuildRunConfig(s, *run);
  LoadRunConfig(s.lastRunConfig);

  ApplyCheckedSystems();
  dive.ResetRun();
  if (!run->hardwareList.empty()) ApplyAnalogChecks(run->hardwareList.front().get());
  const bool boardActive = UpdateSetPointFlags(run);
  // Rebuilt once the checks and set-point flags have been applied to the channels.
  run->BuildChannelIndex();

  if (Knob* knob = dive.ControlAt(s.afrControl))
    if (auto* afr = dynamic_cast<CtlAfr*>(knob->held())) afr->SetIndicator(run->afHeater != 0 ? '1' : '0');

  WaitForSources(dive, {s.airTempMeasure, s.pressureMeasure, s.humidityMeasure});

  if (CtlDyn* brake = BrakeControl()) {
    // This also sets the temperature limits, so it has to come before they are read back below.
    const int config = ReadBrakeConfiguration();
    s.brakeConfig = static_cast<std::int16_t>(config);
    run->brakeConfig = static_cast<std::int16_t>(config);
    run->flags = static_cast<std::uint16_t>(run->flags & ~TMakeRun::kFlagLoadControlAvailable);
    // True for every result but 2, the unknown -1 included. With configuration 2, load control is
    // available only if the board has an active channel.
    const bool eddy = config != 2;
    if (eddy || boardActive) run->flags |= TMakeRun::kFlagLoadControlAvailable;
    // The output is switched, and the indicator set, only when the line differs from what the
    // configuration asks for.
    if (brake->TestLine8() != eddy) {
      brake->SwitchOutput8(eddy);
      brake->SetIndicator7(eddy ? '1' : '0');
    }
    ReadBrakeTemperatureLimits(s.brakeTempTrip, s.brakeTempMax);
    if (run->flags & TMakeRun::kFlagLoadControlOn) {
      s.loadControlOn = true;
      brake->ReadWordSelect(true);
    }
  }

  s.settleCountdown = kSettleUpdates;
  return result;
}

}  // namespace

std::uint16_t PrepareRun(TMakeRun* run) {
  KavrinState& s = State();
  // The measures take their full scales and the brake its configuration
  // from the box as they are made: a box silent for a moment (the line cut
  // short at the end of the last save) would leave them reading 0 for the
  // whole next run, though the box answers again. A preparation that did
  // not go through whole waits for the box and is made again; a box that
  // stays silent is lost by the link's rule, and the screen connects anew.
  for (int attempt = 1;; ++attempt) {
    // The fault count before the attempt is the measure of success: the result code does not tell
    // whether an exchange failed on the way.
    const std::uint32_t faults = s.dive ? s.dive->cpu().FaultCount() : 0;
    const std::uint16_t result = PrepareOnce(run);
    if (!s.connected || !s.dive) return result;
    Cpu& cpu = s.dive->cpu();
    if (cpu.LinkLost()) return resetrun::kNotConnected;
    // An unchanged count means the attempt went through whole. The last attempt's result is
    // returned even with new faults.
    if (cpu.FaultCount() == faults || attempt == kPrepareTries) return result;
    cpu.ClearOutOfStep();
    if (!cpu.AwaitBox()) return resetrun::kNotConnected;
  }
}

}  // namespace talmik7
