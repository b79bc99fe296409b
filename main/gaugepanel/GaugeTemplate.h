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
// Bytes: the largest file read as a template. A template of kTemplateMaxGauges
// gauges with long titles is a few hundred kilobytes; a larger file is
// refused before it is read whole.
inline constexpr std::size_t kTemplateMaxBytes = std::size_t{16} << 20;

// A value a template stores that sizes an image or a buffer of a gauge, or
// counts the turns of a loop that draws it, and how far it may go: beyond
// what a panel can show. A value outside its bound is taken as the nearer
// end as the template is read, and the operator is told which file, gauge
// and value (a number that is no number is taken as the low end).
struct TTemplateBound {
  // A property of the component streams of these classes (blank-separated;
  // TFrameDraw is the logo's frame), or, with none, a field of every gauge
  // record as placed on the panel loading it (its size after the template is
  // rescaled to that panel), or, with neither, the gauges' area together as
  // placed (the sum of their widths times their heights).
  const char* Classes;
  const char* Name;
  std::int32_t gaugeedit::GAUGE_INFO::*Field;  // a record's field; null for a property
  double Low, High;
  const char* Unit;
  const char* Reason;
};
// Every bound, in one table.
std::span<const TTemplateBound> TemplateBounds();

// A template file as read.
struct TTemplateImage {
  std::int32_t LogoChoice = 0;
  std::int32_t Width = 0, Height = 0;          // the panel's size when saved
  std::int32_t SetPoint = -1;                  // record of the set-point gauge
  std::vector<gaugeedit::GAUGE_INFO> Records;  // known kinds only
  // One per record: its place among the file's records, from 1 (how the
  // operator is told which gauge a value belongs to).
  std::vector<int> Numbers;
  std::optional<TStreamComponent> Logo;
  // One per record: its control's properties; none for the plain panel or a
  // stream that could not be read (that gauge keeps its defaults).
  std::vector<std::optional<TStreamComponent>> Streams;
  // The stored values taken inside their bounds, one line each naming the
  // gauge, the value and what it was taken as.
  std::vector<std::string> Bounded;
};

// Reads a template file's bytes. Returns "" when it can be used, else why
// it cannot. Records of kinds the panel does not build are dropped with
// their streams (the set-point index follows the records that stay). The
// stream properties of TemplateBounds(), the gauges' and the logo's, are
// taken inside their bounds.
std::string ParseTemplate(std::span<const std::uint8_t> bytes, TTemplateImage& image);

// A coordinate or size saved on a panel of `saved` pixels, on one of `now`:
// the product first, then the quotient truncated toward zero.
std::int32_t ScaleTemplate(std::int32_t v, std::int32_t now, std::int32_t saved);
// A label's font size after its box went from (w0, h0) to (w, h): scaled by
// the smaller ratio (in single precision), truncated, at least 4 (also where
// (w0, h0) gives no ratio).
int ScaleLabelFont(int size, std::int32_t w, std::int32_t h, std::int32_t w0, std::int32_t h0);

}  // namespace talmik7::gaugepanel
