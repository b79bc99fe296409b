/*
 * Turns unevenly timed samples into evenly spaced points and writes them as one float block. The
 * grid comes from the samples' own gaps, and a single forward pass then interpolates, which relies
 * on the samples being in time order. Names are made unique separately, against a list the caller
 * keeps between calls.
 */
#include "framework/SampleResampling.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "AcqSysType.h"
#include "ByteIO.h"
#include "framework/AcqText.h"

namespace talmik7 {

ResampledChannel ResampleSamples(const std::vector<TimedSample>& samples) {
  ResampledChannel out;
  if (samples.empty()) return out;
  std::uint32_t dt = ResampledChannel::kLongestIntervalMs;
  for (std::size_t i = 1; i < samples.size(); ++i) {
    const std::uint32_t gap = samples[i].ms >= samples[i - 1].ms ? samples[i].ms - samples[i - 1].ms : 0;
    const std::uint32_t half = gap / 2;
    // A gap under 2 ms halves to 0 and is passed over, so dt stays within 1 to 1000 and the
    // divisions below have no zero divisor.
    if (half >= 1 && half < dt) dt = half;
  }
  out.intervalMs = dt;
  // Rounding up keeps the spacing no longer than dt: a dt of 300 ms gives 4 samples per second and
  // a spacing of 250 ms.
  out.samplesPerSecond = (1000 + dt - 1) / dt;
  out.spacingMs = 1000 / out.samplesPerSecond;
  std::size_t n = samples.back().ms / out.spacingMs + 1;
  if (n > ResampledChannel::kMaxPoints) {
    n = ResampledChannel::kMaxPoints;
    out.capped = true;
  }
  constexpr float kNoValue = std::numeric_limits<float>::infinity();
  out.points.assign(n, kNoValue);
  std::size_t next = 0;  // the first sample not before the point
  for (std::size_t k = 0; k < n; ++k) {
    const std::uint64_t t = static_cast<std::uint64_t>(k) * out.spacingMs;
    while (next < samples.size() && samples[next].ms < t) ++next;
    if (next == 0 || next >= samples.size()) continue;
    const TimedSample& a = samples[next - 1];
    const TimedSample& b = samples[next];
    // A loss is not bridged: with no value at 200 ms between samples at 100 and 300 ms, the points
    // after 100 up to and including 300 stay without one.
    if (!std::isfinite(a.value) || !std::isfinite(b.value)) continue;
    if (b.ms == a.ms) {
      out.points[k] = b.value;
      continue;
    }
    const double f = (static_cast<double>(t) - a.ms) / (static_cast<double>(b.ms) - a.ms);
    out.points[k] = static_cast<float>(a.value + f * (static_cast<double>(b.value) - a.value));
  }
  return out;
}

std::string UniqueBlockName(const std::string& mark, const std::string& name, std::vector<std::string>& taken) {
  std::string whole = (mark + name).substr(0, runfile::kFloatNameSize);
  while (whole.size() > mark.size() && whole.back() == ' ') whole.pop_back();  // a cut left a space
  std::string unique = whole;
  for (int n = 2; std::find(taken.begin(), taken.end(), unique) != taken.end(); ++n) {
    const std::string number = "~" + std::to_string(n);
    // The stem gives way to the number, so the name still fits: a second "LBX-Lambda" becomes
    // "LBX-Lamb~2".
    std::string stem = whole.substr(0, runfile::kFloatNameSize - number.size());
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    unique = stem + number;
  }
  taken.push_back(unique);
  return unique;
}

bool WriteFloatChannel(AcqSysType& system, runfile::FloatHeader header, const ResampledChannel& channel) {
  const bool empty = channel.points.empty();
  if (empty)
    header = runfile::FloatHeader{};
  else {
    header.samplesPerSecond = channel.samplesPerSecond;
    // The cast loses nothing for a channel from ResampleSamples, which stops at 65,535 points.
    header.count = static_cast<std::uint16_t>(channel.points.size());
  }
  ByteWriter head(runfile::kFloatHeaderSize);
  header.Write(head);
  ByteWriter values(channel.points.size() * 4);
  for (float v : channel.points) values.F32(v);

  const std::uint8_t kind = runfile::kFloatBlock;
  // Separate results keep a failed write from short-circuiting the ones after it.
  const bool a = system.WriteBlock(1, &kind);
  const bool b = system.WriteBlock(static_cast<int>(head.Size()), head.Buffer().data());
  const bool c = empty || system.WriteBlock(static_cast<int>(values.Size()), values.Buffer().data());
  if (channel.capped) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f",
                  static_cast<double>(channel.points.size() - 1) * channel.spacingMs / 1000.0);
    ReportAcqError(2430,
                   "The channel \"%s\" recorded more points than a run file holds for one channel (65,535): "
                   "only its first %s seconds were saved.",
                   {header.name, seconds}, 2431, "Channel cut short");
  }
  return a && b && c && !empty;
}

}  // namespace talmik7
