// Fuzz target: any bytes as the wideband module's answers. The input is cut
// into the answers of the settings read and of the polls (each an
// acknowledgement, the data, the check byte and the end byte), which are
// checked and taken as the module takes them; then every channel's value
// and name is computed. A value is a number or +infinity, never NaN; the
// relay and warning read 0 or 1 (or no value before the settings are read);
// the air/fuel ratio stays inside what its 12 bits can say.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "wideband/WidebandModule.h"

using namespace talmik7;
using namespace talmik7::wideband;

namespace {

// The next answer of the command from the input: its bytes as the device
// sent them (shorter when the input ends).
std::uint16_t TakeAnswer(const std::uint8_t*& data, std::size_t& size, const Command& command, std::uint8_t* into) {
  const std::size_t n = std::min(size, command.length + 3);
  const std::uint16_t r = ParseAnswer(command.code, data, n, into, command.length);
  data += n;
  size -= n;
  return r;
}

void Check(const Settings& settings) {
  for (std::uint16_t code : {kAnalog1, kAnalog2, kEngineSpeed, kAirFuel, kRelay, kWarning,
                             static_cast<std::uint16_t>(0x0701), static_cast<std::uint16_t>(0x0401)}) {
    const float v = settings.ComputeValue(code);
    if (std::isnan(v) || v == -INFINITY) std::abort();
    if (((code & 0xFF00) == kRelay || (code & 0xFF00) == kWarning) && std::isfinite(v) && v != 0.0f && v != 1.0f)
      std::abort();
    if ((code & 0xFF00) == kAirFuel && std::isfinite(v) && (v < 0.0f || v > 40.96f)) std::abort();
    if (ChannelName(code, settings).size() > 64) std::abort();
  }
  if (std::isnan(settings.AirFuelMinimum()) || std::isnan(settings.AirFuelMaximum())) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Settings settings;
  std::uint16_t error = 0;
  for (const auto& [command, into] :
       {std::pair{kLive, settings.live.data()}, std::pair{kConfig88, settings.config88.data()},
        std::pair{kConfigA, settings.configA.data()}, std::pair{kConfigB, settings.configB.data()}}) {
    error = TakeAnswer(data, size, command, into);
    if (error != 0) break;
  }
  if (error == 0 && settings.TableSource() >= kTablesOnModule) {
    std::uint8_t tables[kTables.length] = {}, names[kTableNames.length] = {};
    error = TakeAnswer(data, size, kTables, tables);
    if (error == 0) error = TakeAnswer(data, size, kTableNames, names);
    if (error == 0) TakeModuleTables(settings, tables, names);
  }
  settings.valid = error == 0;
  Check(settings);
  // The polls that follow: each live block replaces the last one taken.
  while (settings.valid && size > 0) {
    std::uint8_t live[kLive.length] = {};
    if (TakeAnswer(data, size, kLive, live) != 0) break;
    std::copy(live, live + kLive.length, settings.live.begin());
    Check(settings);
  }
  return 0;
}
