// The graph view's stored values beside the graph page's own: the slots'
// line colours and styles the line style editor keeps, and the graph fonts
// as stored (what the fonts come back to after Japanese). They are read and
// written with the rest of the graph's settings, in one place.
#pragma once

#include <array>

#include "vcl/FontRecord.h"

namespace talmik7 {

class TRVGraph;

// The graph's seven fonts in their stored order: main title, sub-title,
// bottom title, axis labels, cursor, axis buttons, label boxes.
inline constexpr std::size_t kGraphFontCount = 7;

// Stores every slot's left and right line colour and style; a failure is
// told to the operator and the graph keeps the choice.
void WriteSlotLineStyles(const TRVGraph& graph);

// The stored graph fonts over `fonts` (a value missing or unusable keeps
// the font given).
void ReadStoredGraphFonts(std::array<TFontRecord, kGraphFontCount>& fonts);

}  // namespace talmik7
