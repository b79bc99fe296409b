// The graph control's stored look, as its owner loads it and hands it to the
// graph: where the eight label boxes sit and which stacked graph each belongs
// to, the slots' line colours and styles, where the magnifier and the
// quick-move box sit and whether the magnifier follows the data.
//
// Every value is optional: one never stored, or stored but unusable, is
// absent and the graph keeps its own default. Read and Write are the one
// place these values meet the settings file; Write stores only the values
// present, so a record can carry just what changed.
//
// The palette is read-only data the owner reads beside them (ReadGraphPalette)
// and hands in too: the graph reads no files.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Graphinfo.h"
#include "vcl/Colors.h"

namespace talmik7 {

// One entry of a logical palette.
struct TPaletteEntry {
  std::uint8_t peRed = 0, peGreen = 0, peBlue = 0, peFlags = 0;
  bool operator==(const TPaletteEntry&) const = default;
};
struct TLogPalette {
  std::uint16_t palVersion = 0x0300;
  std::vector<TPaletteEntry> palPalEntry;
};

struct TRVGraphSettings {
  // The graph's colour slots and label boxes (TRVGraph::kSlots, kLabelBoxes).
  static constexpr int kSlots = TDllData::kMaxRuns;  // one a run
  static constexpr int kLabelBoxes = 8;

  // A label box: its left and top as percents of its stacked graph
  // (0..100), and that graph (0..2).
  struct TLabelBox {
    std::optional<float> X, Y;
    std::optional<int> Graph;
    bool operator==(const TLabelBox&) const = default;
  };
  std::array<TLabelBox, kLabelBoxes> Boxes{};
  // Per slot: [0] the lines on left axes, [1] the lines on right axes.
  std::array<std::array<std::optional<TColor>, 2>, kSlots> Colors{};
  std::array<std::array<std::optional<std::uint8_t>, 2>, kSlots> Styles{};
  // The magnifier's and the quick-move box's left and top, both as shares
  // (0..1) of the graph's width.
  std::optional<double> MagBoxLeft, MagBoxTop, QMBoxLeft, QMBoxTop;
  std::optional<bool> FollowData;

  bool operator==(const TRVGraphSettings&) const = default;

  // Takes every value `changed` holds over this record's.
  void Merge(const TRVGraphSettings& changed);

  // The values stored under `key`; nothing present when the key was never
  // stored or cannot be read. A value of another type or out of range is
  // left out (and named in the start-up notice).
  static TRVGraphSettings Read(const std::string& key);
  // Stores the values present under `key` in one commit; false when they
  // were not stored (the operator is told).
  bool Write(const std::string& key) const;
};

// Where the graph's stored look goes when the graph changes it: the owner
// that handed the graph its record stores what it is given.
class TRVGraphSettingsSink {
 public:
  virtual ~TRVGraphSettingsSink() = default;
  // `changed` holds only the values to store now.
  virtual void StoreGraphSettings(const TRVGraphSettings& changed) = 0;
};

// The palette file's name (read-only data): the user's data folder holds the
// operator's copy, the program folder the one shipped with it.
inline constexpr const char* kGraphPaletteFile = "talmik95.pal";
// The built-in 3-3-2 palette.
TLogPalette DefaultGraphPalette();
// A palette file as the window system's RIFF palette; the built-in palette
// when the file is missing or malformed.
TLogPalette ReadPaletteFile(const std::string& path);
// The user's palette file, else the one beside the program, else the
// built-in palette.
TLogPalette ReadGraphPalette();

}  // namespace talmik7
