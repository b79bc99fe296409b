// The add-on sources record samples at their own irregular times; a run file
// holds each channel as points at one fixed spacing. This is the one rule
// that turns the first into the second, and the one writer of the float
// channel block the add-on sources put into the run file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "RunFileFormat.h"

namespace talmik7 {

class AcqSysType;

struct TimedSample {
  std::uint32_t ms = 0;  // since the recording began
  float value = 0.0f;    // +infinity: no value (a failed poll, a lost link)
};

struct ResampledChannel {
  // The block's point count is 16 bits wide; a longer recording is cut there.
  static constexpr std::size_t kMaxPoints = 0xFFFF;
  static constexpr std::uint32_t kLongestIntervalMs = 1000;

  std::uint32_t intervalMs = kLongestIntervalMs;  // half the smallest gap of at least 2 ms
  std::uint32_t samplesPerSecond = 0;             // 1000 / interval, rounded up
  std::uint32_t spacingMs = 0;                    // 1000 / samplesPerSecond, truncated
  std::vector<float> points;                      // point k at k * spacingMs
  bool capped = false;                            // points were cut at kMaxPoints
};

// The samples in time order onto a grid of half their smallest gap: point k
// is the straight line between the sample before k * spacing and the first
// sample not before it; +infinity where either is missing or has no value
// (so the point at 0 ms never has one). No samples give no points.
ResampledChannel ResampleSamples(const std::vector<TimedSample>& samples);

// A float channel's name in the run: the source's mark ("LBX-", "OBD-")
// and the channel's own name, cut to the block's ten characters. Every
// source has a mark of its own, so two sources never share a name; within a
// source, a name already in `taken` ends in a number instead ("T3-Fuel~2").
// The name is added to `taken`.
std::string UniqueBlockName(const std::string& mark, const std::string& name, std::vector<std::string>& taken);

// Writes one float channel block through the system: the kind byte, the
// header (its samples per second and point count taken from `channel`) and
// the points. Every part is attempted; true when all were written and there
// was at least one point (a channel without samples writes a kind byte and
// an empty header, which counts as failed). A channel cut at kMaxPoints is
// named to the operator.
bool WriteFloatChannel(AcqSysType& system, runfile::FloatHeader header, const ResampledChannel& channel);

}  // namespace talmik7
