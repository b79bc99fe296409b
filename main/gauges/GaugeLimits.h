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
// Pixels: what the gauges of one panel draw and keep together, each one's
// pictures of its own size and its readouts. Five screens of 3840 x 2160:
// a screen of dials of four pictures each and one more of other gauges.
// Measured: two dials of 4,096 pixels (135 M pixels) held the window for
// seconds; a panel at this bound applies and paints in well under one
// second and keeps under 200 MB.
inline constexpr long long kMaxPanelDrawnPixels = 5LL * 3840 * 2160;
// Pixels: the tallest readout drawn. The property dialogs make a readout at
// most a fifth of its gauge's size (819 pixels on the largest gauge); a
// taller one, from a damaged template, would make digit images that no
// panel can show.
inline constexpr int kMaxReadoutPixels = 1024;
// Of a readout's height: the widest box a readout draws (six digits and a
// sign), to count what a panel's readouts draw.
inline constexpr int kReadoutBoxWidths = 4;

}  // namespace talmik7
