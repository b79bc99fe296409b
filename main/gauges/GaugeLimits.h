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
// Square pixels: the gauges of one panel together, the sum of each one's
// width times its height. Each gauge keeps drawing layers of its own size,
// so what a panel's gauges hold grows with their area, not their number:
// twice the largest gauge (four 4K screens) leaves room for gauges laid
// over each other on the largest screen, and keeps a panel's layers to a
// few hundred megabytes that are drawn in a second or two.
inline constexpr long long kMaxPanelGaugeArea = 2LL * kMaxGaugePixels * kMaxGaugePixels;

}  // namespace talmik7
