// The make-run screen's stored settings (the MakeRun key, and what the screen
// keeps under the program's, the acquisition library's and the port mapping's
// keys): read in this one place, each change stored through here. The parts
// of the screen are handed the values; none of them reads the settings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ChannelId.h"
#include "gaugeedit/GaugeFontSettings.h"
#include "gaugepanel/GaugeDisplay.h"
#include "loadtest/LoadTestStore.h"

namespace talmik7::platform {
class Registry;
}

namespace talmik7::makerun {

// The serial ports the Com Port menu offers.
inline constexpr int kMenuComPorts = 8;

// What the screen starts with.
struct TMakeRunSettings {
  // The port as stored (the menu checks Com 1 and the connection refuses
  // a port out of range); 1 when none is stored.
  int comPort = 1;
  // The template of the last session; empty when none was stored.
  std::optional<std::string> templatePath;
  bool loadControlOff = true;
  bool configGauges = true;
  // Empty or unusable: the base name stays in force.
  std::string defaultRunName;
  std::optional<std::int16_t> defaultAltitude;
  std::optional<std::int32_t> defaultRedline;
  gaugepanel::TGaugeTitleOptions gaugeTitles;
  // The font of new gauges: each value that is missing keeps the factory one.
  gaugeedit::TGaugeFont defaultGaugeFont;
  // The folder mapped once at the first start (both set only when it was
  // not made yet).
  std::string defaultMapFolder, defaultMapName;

  static TMakeRunSettings Load();
};

// The port kept at the end of a session: a stored port out of the menu's
// range is kept as Com 1.
int PortToKeep(int comPort);

// What the screen stores when the program ends, on the writer of the
// program's settings: the port, and the template when one was loaded.
void SaveMakeRunExitSettings(platform::Registry& reg, int comPort, const std::optional<std::string>& templatePath);

// Each store writes at once (a failure is shown to the operator).
void StoreCreatedDefaultMap(bool created);
void StoreLoadControlMode(bool on);
void StoreLoadControlOff(bool on);
void StoreGaugeTitleOptions(const gaugepanel::TGaugeTitleOptions& options);
// Copies `font` into `into` and writes all nine values, in one transaction.
void SaveDefaultGaugeFont(const gaugeedit::TGaugeFont& font, gaugeedit::TGaugeFont& into);
// Reads the DefaultFont values into `font`: a value that does not exist keeps
// that attribute; one that cannot be read gives its default ("Arial", 12,
// white, pitch 0, charset 0, style bit off).
void LoadDefaultGaugeFont(gaugeedit::TGaugeFont& font);

// The start and stop of a controlled run, read again at every re-arming
// (the run configuration stores them while the screen runs). Empty when the
// MakeRun key is not there.
struct TControlRunSettings {
  ChannelId channel = ChannelType::None;
  double start = 0.0, stop = 0.0;
  bool loadControlMode = false;
};
std::optional<TControlRunSettings> ReadControlRunSettings();

// The chosen fuel, 1-based, as the acquisition library keeps it (1 when
// none is stored).
std::int32_t ReadAirFuelType();
void StoreAirFuelType(std::int32_t type);
// Whether the gauges of an acquisition system are tied, under its own key;
// `tied` when the key or the value is not there.
bool ReadGaugesTied(const std::string& systemKey, bool tied);

// The device port "com<port>" is mapped to in the settings ("" when it is not).
std::string StoredPortMapping(int port);

// The load-testing group, as the default test is made from it.
loadtest::TLoadTestStored ReadLoadTestSettings();

// The load tests' store in the MakeRun key.
class TMakeRunLoadTestStore : public loadtest::TLoadTestStore {
 public:
  bool LoadControlOffHeld(const char* heldName) override;
  void SetLoadControlOffHeld(const char* heldName, bool held) override;
  void StoreSweepLevel(ChannelId channelId, double level) override;
  void StoreControlRunLimits(ChannelId channelId, double start, double stop) override;
};

}  // namespace talmik7::makerun
