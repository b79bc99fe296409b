// The graph control's stored look and its palette file.
#include "graph/model/RVGraphSettings.h"

#include <QFile>
#include <cmath>
#include <limits>

#include "ByteIO.h"
#include "Paths.h"
#include "ProgramFolder.h"
#include "Registry.h"
#include "SettingsWrite.h"
#include "vcl/Format.h"

namespace talmik7 {

namespace {

using platform::Registry;

// "Box3X", "DColor5-2": a value name with its box or slot number.
std::string ValueName(const char* prefix, int n, const char* suffix) {
  return std::string(prefix) + std::to_string(n) + suffix;
}

// Side 0 (left axes) and side 1 (right axes) of a slot's colour and style.
constexpr std::array<const char*, 2> kSideSuffix = {"-1", "-2"};

// A share within [0, whole]; none for a value missing, of another type or
// outside (that one is named in the start-up notice).
std::optional<double> ReadShare(const Registry& reg, const std::string& name, double whole) {
  if (!reg.ValueExists(name)) return std::nullopt;
  const double v = reg.ReadFloat(name, std::numeric_limits<double>::quiet_NaN());
  if (std::isnan(v)) return std::nullopt;
  if (v >= 0.0 && v <= whole) return v;
  reg.NoteUnusable(name);
  return std::nullopt;
}

// An integer within [lo, hi]; none for a value missing or unusable.
std::optional<int> ReadIntIn(const Registry& reg, const std::string& name, int lo, int hi) {
  if (!reg.ValueExists(name)) return std::nullopt;
  constexpr int kUnusable = std::numeric_limits<int>::min();
  const int v = reg.ReadIntegerIn(name, kUnusable, lo, hi);
  if (v == kUnusable) return std::nullopt;
  return v;
}

// A colour as its name or number; text that is no colour is left out.
std::optional<TColor> ReadColour(const Registry& reg, const std::string& name) {
  if (!reg.ValueExists(name)) return std::nullopt;
  try {
    return StringToColor(reg.ReadString(name, ""));
  } catch (const EConvertError&) {
    return std::nullopt;
  }
}

// The places of the floating boxes, in their stored names.
struct TPlace {
  const char* name;
  std::optional<double> TRVGraphSettings::*value;
};
constexpr std::array<TPlace, 4> kPlaces = {{{"MagBoxLeft", &TRVGraphSettings::MagBoxLeft},
                                            {"MagBoxTop", &TRVGraphSettings::MagBoxTop},
                                            {"QMBoxLeft", &TRVGraphSettings::QMBoxLeft},
                                            {"QMBoxTop", &TRVGraphSettings::QMBoxTop}}};
// Percent of the stacked graph for a label box; share of the width for a box.
constexpr double kWholePercent = 100.0;
constexpr double kWholeShare = 1.0;
// A label box lies on one of the three stacked graphs.
constexpr int kLastGraph = 2;
// Pen styles are one byte.
constexpr int kLastStyle = 0xFF;

}  // namespace

void TRVGraphSettings::Merge(const TRVGraphSettings& changed) {
  const auto keep = [](auto& into, const auto& from) {
    if (from) into = from;
  };
  for (std::size_t n = 0; n < Boxes.size(); ++n) {
    keep(Boxes[n].X, changed.Boxes[n].X);
    keep(Boxes[n].Y, changed.Boxes[n].Y);
    keep(Boxes[n].Graph, changed.Boxes[n].Graph);
  }
  for (std::size_t s = 0; s < Colors.size(); ++s)
    for (std::size_t side = 0; side < 2; ++side) {
      keep(Colors[s][side], changed.Colors[s][side]);
      keep(Styles[s][side], changed.Styles[s][side]);
    }
  keep(MagBoxLeft, changed.MagBoxLeft);
  keep(MagBoxTop, changed.MagBoxTop);
  keep(QMBoxLeft, changed.QMBoxLeft);
  keep(QMBoxTop, changed.QMBoxTop);
  keep(FollowData, changed.FollowData);
}

TRVGraphSettings TRVGraphSettings::Read(const std::string& key) {
  TRVGraphSettings s;
  platform::ReadSettings(key, [&s](const Registry& reg) {
    for (int n = 0; n < kLabelBoxes; ++n) {
      TLabelBox& box = s.Boxes[static_cast<std::size_t>(n)];
      if (auto x = ReadShare(reg, ValueName("Box", n, "X"), kWholePercent)) box.X = static_cast<float>(*x);
      if (auto y = ReadShare(reg, ValueName("Box", n, "Y"), kWholePercent)) box.Y = static_cast<float>(*y);
      box.Graph = ReadIntIn(reg, ValueName("Box", n, "Graph"), 0, kLastGraph);
    }
    for (int n = 0; n < kSlots; ++n) {
      const auto slot = static_cast<std::size_t>(n);
      for (std::size_t side = 0; side < 2; ++side) {
        s.Colors[slot][side] = ReadColour(reg, ValueName("DColor", n, kSideSuffix[side]));
        if (auto style = ReadIntIn(reg, ValueName("DStyle", n, kSideSuffix[side]), 0, kLastStyle))
          s.Styles[slot][side] = static_cast<std::uint8_t>(*style);
      }
    }
    for (const TPlace& p : kPlaces) s.*p.value = ReadShare(reg, p.name, kWholeShare);
    // A value of another type keeps the magnifier following the data.
    if (reg.ValueExists("FollowData")) s.FollowData = reg.ReadInteger("FollowData", 1) != 0;
  });
  return s;
}

bool TRVGraphSettings::Write(const std::string& key) const {
  if (*this == TRVGraphSettings{}) return true;  // nothing to store
  return platform::WriteSettings([this, &key](Registry& reg) {
    if (!reg.OpenKey(key, true)) return;
    for (int n = 0; n < kLabelBoxes; ++n) {
      const TLabelBox& box = Boxes[static_cast<std::size_t>(n)];
      if (box.X) reg.WriteFloat(ValueName("Box", n, "X"), *box.X);
      if (box.Y) reg.WriteFloat(ValueName("Box", n, "Y"), *box.Y);
      if (box.Graph) reg.WriteInteger(ValueName("Box", n, "Graph"), *box.Graph);
    }
    for (int n = 0; n < kSlots; ++n) {
      const auto slot = static_cast<std::size_t>(n);
      for (std::size_t side = 0; side < 2; ++side) {
        if (const auto& c = Colors[slot][side])
          reg.WriteString(ValueName("DColor", n, kSideSuffix[side]), ColorToString(*c));
        if (const auto& st = Styles[slot][side]) reg.WriteInteger(ValueName("DStyle", n, kSideSuffix[side]), *st);
      }
    }
    for (const TPlace& p : kPlaces)
      if (const auto& v = this->*p.value) reg.WriteFloat(p.name, *v);
    if (FollowData) reg.WriteInteger("FollowData", *FollowData ? 1 : 0);
  });
}

// ---------------------------------------------------------------------------
// The palette.

TLogPalette DefaultGraphPalette() {
  TLogPalette pal;
  pal.palPalEntry.resize(256);
  for (int i = 0; i < 256; ++i) {
    TPaletteEntry& e = pal.palPalEntry[static_cast<std::size_t>(i)];
    e.peRed = static_cast<std::uint8_t>(((i >> 5) & 7) * 255 / 7);
    e.peGreen = static_cast<std::uint8_t>(((i >> 2) & 7) * 255 / 7);
    e.peBlue = static_cast<std::uint8_t>((i & 3) * 255 / 3);
  }
  return pal;
}

TLogPalette ReadPaletteFile(const std::string& path) {
  // The header (24 bytes) and 256 entries of 4 bytes: all a palette can hold.
  constexpr qint64 kMaxBytes = 1048;
  QFile f(QString::fromStdString(path));
  if (!f.open(QIODevice::ReadOnly)) return DefaultGraphPalette();
  const QByteArray bytes = f.read(kMaxBytes);
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.constData());
  ByteReader r(data, static_cast<std::size_t>(bytes.size()));
  try {
    const std::string riff = r.Text(4);
    r.Skip(4);
    const std::string pal = r.Text(4);
    const std::string chunk = r.Text(4);
    r.Skip(4);
    const std::uint16_t version = r.U16();
    const std::uint16_t count = r.U16();
    if (riff != "RIFF" || pal != "PAL " || chunk != "data" || version != 0x0300 || count < 1 || count > 256)
      return DefaultGraphPalette();
    TLogPalette out;
    out.palVersion = 0x0300;
    for (int i = 0; i < count; ++i) {
      TPaletteEntry e;
      e.peRed = r.U8();
      e.peGreen = r.U8();
      e.peBlue = r.U8();
      e.peFlags = r.U8();
      out.palPalEntry.push_back(e);
    }
    return out;
  } catch (const std::exception&) {
    return DefaultGraphPalette();
  }
}

TLogPalette ReadGraphPalette() {
  for (const std::string& folder : {platform::UserDataFolder(), platform::ShippedDataFolder()}) {
    if (folder.empty()) continue;
    const std::string path = folder + "/" + kGraphPaletteFile;
    if (QFile::exists(QString::fromStdString(path))) return ReadPaletteFile(path);
  }
  return DefaultGraphPalette();
}

}  // namespace talmik7
