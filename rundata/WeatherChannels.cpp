#include "rundata/WeatherChannels.h"

#include <cmath>

#include "rundata/Calculate.h"
#include "rundata/SensorChannels.h"

namespace talmik7 {

namespace {

// Below this air pressure (inHg) there is no weather to correct for.
constexpr double kMinPressure = 19.0;
constexpr double kCelsiusToKelvin = 273.0;

std::uint16_t WeatherChannel(TDllData* ctx, TRunData& run, TChannel& ch, std::uint32_t sensor) {
  BeginChannel(ch);
  const TIntData* s = LastSensor(run, (ChannelType::InstanceOf(ch.Id) << 16) + sensor);
  if (!s) return CalcResult::NoSource;
  ResampleSensor(run, *s, 0.0, ch);
  const std::uint16_t result = ApplyUnitAndRange(ctx, ch);
  return result;
}

}  // namespace

std::uint32_t CorrectionInputs(const TCorrectionFactor& f) {
  std::uint32_t needs = 0;
  if (f.pressureExponent != 0.0) {
    needs |= TRunData::kFlagNoBarometer;
    // The dry air's pressure takes off the vapour's, which the air's
    // temperature and humidity give.
    if (f.dry) needs |= TRunData::kFlagNoAirTemp | TRunData::kFlagNoHumidity;
  }
  if (f.tempExponent != 0.0) needs |= TRunData::kFlagNoAirTemp;
  return needs;
}

double CalcCorrectionFactor(const TDllData& ctx, TRunData& run) {
  run.CFLacks = 0;
  if (ctx.SelectedCF < 0 || static_cast<std::uint32_t>(ctx.SelectedCF) >= ctx.CFCount()) return 1.0;
  const TCorrectionFactor* f = ctx.CFs[static_cast<std::size_t>(ctx.SelectedCF)].get();
  if (!f) return 1.0;
  // A factor needs every one of its inputs: with one absent it is not
  // computed, and the run tells which.
  run.CFLacks = CorrectionInputs(*f) & run.Flags & TRunData::kFlagsNoWeather;
  if (run.CFLacks != 0) {
    run.Flags &= ~TRunData::kFlagCFApplied;
    return 1.0;
  }
  const double p = f->dry ? run.Barometer - run.VaporPressure : run.Barometer;
  const double t = run.AirTemp;
  if (p > kMinPressure && f->refTemperature > 0.0) {
    const double cf = std::pow(f->refPressure / p, f->pressureExponent) * f->k *
                          std::pow((t + kCelsiusToKelvin) / f->refTemperature, f->tempExponent) -
                      f->m + f->add;
    // Weather no air has (a pressure far over any barometer's, a
    // temperature below absolute zero) gives no factor, never one of 0 or
    // below that would turn power round.
    if (std::isfinite(cf) && cf > 0.0) {
      run.Flags |= TRunData::kFlagCFApplied;
      return cf;
    }
    run.CFLacks = TRunData::kCFNoFactor;
  }
  run.Flags &= ~TRunData::kFlagCFApplied;
  return 1.0;
}

std::uint16_t CalcAirTemperature(TDllData* ctx, TRunData& run, TChannel& ch) {
  return WeatherChannel(ctx, run, ch, kAirTemperatureSensor);
}

std::uint16_t CalcAirPressure(TDllData* ctx, TRunData& run, TChannel& ch) {
  return WeatherChannel(ctx, run, ch, kBarometerSensor);
}

std::uint16_t CalcHumidity(TDllData* ctx, TRunData& run, TChannel& ch) {
  return WeatherChannel(ctx, run, ch, kHumiditySensor);
}

}  // namespace talmik7
