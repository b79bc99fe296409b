// What a gauge of the make-run panel can show, the one bound of every size
// the gauges and the panel take from outside (a template file, a dialog):
// nothing a gauge draws or keeps for drawing is larger than the largest
// gauge, and no gauge is larger than the largest screens.
#pragma once

namespace talmik7 {

// Pixels: the largest side of a gauge, wider than a 4K screen.
inline constexpr int kMaxGaugePixels = 4096;
// Pixels: the farthest a gauge lies from the panel's corner, the coordinates
// a window can have (a position plus a size stays inside an int).
inline constexpr int kMaxPanelCoordinate = 32767;

}  // namespace talmik7
