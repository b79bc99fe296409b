/*
 * Lays out run files of two old kinds in memory. M301File::Build writes a text header and then,
 * after the "<RUN_DATA>" line, a binary part whose drum and RPM values pass through M301Record.
 * MH100File::Build writes fixed-width fields, the CPU bytes and the block counts, then appends
 * finished blocks such as those from MH100DrumBlock. In both, an override can store a count that
 * disagrees with the content.
 */
#include "OldRunFileBuilders.h"

#include <algorithm>

namespace talmik7::fixtures {

using namespace talmik7::runfile;

// For example 0x11223344 is stored as 33 11 44 22.
std::vector<std::uint8_t> M301Record(std::uint32_t v) {
  // value = B3 + 256 B1 + 65536 B4 + 16777216 B2
  return {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v),
          static_cast<std::uint8_t>(v >> 16)};
}

std::vector<std::uint32_t> M301DrumRecords(const std::vector<std::uint64_t>& micros,
                                           const std::vector<std::size_t>& withRPM,
                                           const std::vector<std::size_t>& withTemperature) {
  std::vector<std::uint32_t> v(micros.size());
  // Keeping 24 bits leaves the high byte free for the flags below; a reading of 16777217 wraps to
  // 1.
  for (std::size_t i = 0; i < micros.size(); ++i) v[i] = static_cast<std::uint32_t>(micros[i] % (1u << 24));
  // An index past the last pulse throws here instead of writing outside the vector.
  for (std::size_t i : withRPM) v.at(i) |= 0x40000000u;
  for (std::size_t i : withTemperature) v.at(i) |= 0x80000000u;
  return v;
}

std::string M301NoteLine(const std::string& text) {
  std::string s = text;
  // Short text gives a line of 78 bytes with brackets and CR LF; longer text is not cut and makes
  // a longer line.
  if (s.size() < 74) s.resize(74, ' ');
  return "<" + s + ">\r\n";
}

std::vector<std::string> M301Notes(const std::vector<std::string>& texts) {
  std::vector<std::string> lines;
  // Missing texts become blank lines, and texts after the fifth are dropped.
  for (std::size_t k = 0; k < 5; ++k) lines.push_back(M301NoteLine(k < texts.size() ? texts[k] : ""));
  return lines;
}

std::vector<std::uint8_t> M301File::Build() const {
  std::string text = "M301\r\n" + titleLine;
  for (const auto& l : linesBeforeParameters) text += l;
  if (withParameters) text += "<PARAMETERS>\r\n" + parameters;
  text += "Comment line\r\n";
  if (withNotesMarker) {
    text += "<NOTES>\r\n";
    // An empty `noteLines` selects the default notes, so it cannot stand for a section without
    // lines.
    for (const auto& l : noteLines.empty() ? M301Notes({"Baseline pull"}) : noteLines) text += l;
  }
  std::vector<std::uint8_t> out(text.begin(), text.end());
  // Without the marker the file ends with its header, and the drum, RPM, temperature and signal
  // members are ignored.
  if (!withRunDataMarker) return out;
  const std::string marker = "<RUN_DATA>\r\n";
  out.insert(out.end(), marker.begin(), marker.end());
  const std::uint16_t count = countOverride ? *countOverride : static_cast<std::uint16_t>(drum.size());
  // The count has 12 bits, high part first, and shares its first byte with the filler flag: 300
  // records give 01 2C, or 41 2C with filler. A count of 4096 would be stored as 0. RPM records
  // are not counted.
  out.push_back(static_cast<std::uint8_t>(((count >> 8) & 0x0F) | (filler ? 0x40 : 0)));
  out.push_back(static_cast<std::uint8_t>(count));
  for (std::uint32_t v : drum) {
    auto r = M301Record(v);
    out.insert(out.end(), r.begin(), r.end());
  }
  for (std::uint32_t v : rpm) {
    auto r = M301Record(v);
    out.insert(out.end(), r.begin(), r.end());
  }
  if (filler) out.insert(out.end(), {0xEE, 0xEE, 0xEE, 0xEE});
  out.insert(out.end(), temperatures.begin(), temperatures.end());
  out.insert(out.end(), signalText.begin(), signalText.end());
  ByteWriter w;
  for (float f : signalValues) w.F32(f);
  out.insert(out.end(), w.Buffer().begin(), w.Buffer().end());
  return out;
}

std::vector<std::uint8_t> MH100DrumBlock(const MH100Record& rec, double tickPeriod,
                                         const std::vector<std::uint32_t>& ticks, double tireSpeedRating) {
  ByteWriter w;
  w.U8(kDrumBlock);
  MeasureHeader h;
  h.SetLimit(tireSpeedRating);
  h.SetReactionTime({1, 2, 3, 4});
  h.Write(w);
  w.U16(1);
  w.Text(rec.model, 8);
  w.U16(rec.pulsesPerRev);
  w.F64(rec.inertia1);
  w.F64(rec.circumference);
  w.F64(rec.inertia2);
  for (double c : rec.loss) w.F64(c);
  w.F64(rec.speedLimit);
  w.F64(rec.torqueLimit);
  w.F64(rec.powerLimit);
  for (int i = 0; i < 24; ++i) w.U8(0x5A);
  w.U16(1);
  w.F64(tickPeriod);
  // The count is cut to 16 bits while every tick is still written, so more than 65535 ticks would
  // make the two disagree.
  w.U16(static_cast<std::uint16_t>(ticks.size()));
  for (std::uint32_t t : ticks) w.U32(t);
  return w.Take();
}

MH100File::MH100File() : title(Field("Old MH100 run")), code(Field("AG")), notes(Field("Line one\nLine two\r\n")) {}

std::vector<std::uint8_t> MH100File::Build() const {
  ByteWriter w;
  w.Text(stamp, 32);
  w.Bytes(title.data(), std::min<std::size_t>(title.size(), 40));
  // Fills the field to exactly 40 bytes, since the fields after it are found by position: a title
  // of 13 bytes gets 27 zeros, one of 40 or more gets none.
  w.Zeros(40 - std::min<std::size_t>(title.size(), 40));
  w.Bytes(code.data(), std::min<std::size_t>(code.size(), 4));
  w.Zeros(4 - std::min<std::size_t>(code.size(), 4));
  w.Bytes(notes.data(), std::min<std::size_t>(notes.size(), 376));
  w.Zeros(376 - std::min<std::size_t>(notes.size(), 376));
  w.I16(altitude);
  // A counting pattern, so that a shifted or overwritten byte shows up.
  for (std::size_t i = 0; i < kCpuInfoSize; ++i) w.U8(static_cast<std::uint8_t>(i));
  BlockCounts c;
  c.dataBlocks = blockCountOverride ? *blockCountOverride : static_cast<std::uint16_t>(blocks.size());
  c.Write(w);
  for (const auto& b : blocks) w.Bytes(b.data(), b.size());
  return w.Take();
}

}  // namespace talmik7::fixtures
