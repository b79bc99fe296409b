// What the load-testing group's two files share: the channel ids and unit
// types it works with.
#pragma once

#include <QColor>
#include <cstdint>
#include <string>

#include "Graphinfo.h"
#include "loadtest/Cyclemapclasses.h"

namespace talmik7::loadgroup {

// Engine speed is kept in RPM and shown in thousands.
inline constexpr double kRpmDisplay = 0.001;
// Every test the group makes uses this auxiliary setting.
inline constexpr double kAux = loadtest::kDefaultAuxSetting;
inline constexpr int kSweepBarMax = 100;
inline constexpr double kSweepMaxY = 100.0;  // % braking
// The preview's curve: blue, one pixel.
inline const QColor kProfileColor(0, 0, 255);
// The axis title buttons: their text plus this many pixels.
inline constexpr int kTitlePad = 10;

// A value named after a channel id ("2StepStart").
inline std::string IdName(std::int32_t id, const char* what) { return std::to_string(id) + what; }

}  // namespace talmik7::loadgroup
