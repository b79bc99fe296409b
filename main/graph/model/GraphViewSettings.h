// The graph view's stored values beside the graph page's own: the graph
// fonts as stored (what the fonts come back to after Japanese). They are read
// and written with the rest of the graph's settings, in one place; the slots'
// line colours and styles are the graph's own record (RVGraphSettings.h).
#pragma once

#include <array>

#include "vcl/FontRecord.h"

namespace talmik7 {

// The graph's seven fonts in their stored order: main title, sub-title,
// bottom title, axis labels, cursor, axis buttons, label boxes.
inline constexpr std::size_t kGraphFontCount = 7;
// The names they are stored under, in that order.
inline constexpr std::array<const char*, kGraphFontCount> kGraphFontNames = {
    "MainTitleFont", "SubTitleFont",   "BottomTitleFont", "AxisLabelFont",
    "CursorFont",    "AxisButtonFont", "MultiLabelFont"};

// The stored graph fonts over `fonts` (a value missing or unusable keeps
// the font given).
void ReadStoredGraphFonts(std::array<TFontRecord, kGraphFontCount>& fonts);

}  // namespace talmik7
