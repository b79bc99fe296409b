// Gauge template files (".tem"): the whole layout of the make-run panel. A
// file is read and checked in full before any of it reaches the panel.
//
// Layout, little-endian: "TEM701\r\n"; int32 logo choice, gauge count N,
// panel width and height when saved, set-point record (-1 none); N gauge
// records of 348 bytes; the logo frame's component stream; one component
// stream per record whose kind is not the plain panel, in record order.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "gaugeedit/GaugeInfo.h"
#include "vcl/ComponentStream.h"

namespace talmik7::gaugepanel {

inline constexpr char kTemplateSignature[] = "TEM701\r\n";
inline constexpr std::size_t kTemplateSignatureSize = 8;
inline constexpr std::size_t kTemplateHeaderSize = 28;
// The first line is read up to this many characters.
inline constexpr std::size_t kTemplateFirstLineMax = 75;
// The most gauges a template may hold: a 16 by 16 grid fills a large screen
// with gauges still big enough to read; a file with more is refused.
inline constexpr std::int32_t kTemplateMaxGauges = 256;

// A template file as read.
struct TTemplateImage {
  std::int32_t LogoChoice = 0;
  std::int32_t Width = 0, Height = 0;          // the panel's size when saved
  std::int32_t SetPoint = -1;                  // record of the set-point gauge
  std::vector<gaugeedit::GAUGE_INFO> Records;  // known kinds only
  std::optional<TStreamComponent> Logo;
  // One per record: its control's properties; none for the plain panel or a
  // stream that could not be read (that gauge keeps its defaults).
  std::vector<std::optional<TStreamComponent>> Streams;
};

// Reads a template file's bytes. Returns "" when it can be used, else why
// it cannot. Records of kinds the panel does not build are dropped with
// their streams (the set-point index follows the records that stay).
std::string ParseTemplate(std::span<const std::uint8_t> bytes, TTemplateImage& image);

// A coordinate or size saved on a panel of `saved` pixels, on one of `now`:
// the product first, then the quotient truncated toward zero.
std::int32_t ScaleTemplate(std::int32_t v, std::int32_t now, std::int32_t saved);
// A label's font size after its box went from (w0, h0) to (w, h): scaled by
// the smaller ratio (in single precision), truncated, at least 4.
int ScaleLabelFont(int size, std::int32_t w, std::int32_t h, std::int32_t w0, std::int32_t h0);

}  // namespace talmik7::gaugepanel
