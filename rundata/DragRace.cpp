#include "rundata/DragRace.h"

#include <algorithm>
#include <cmath>

#include "ExportGuard.h"

namespace talmik7 {
namespace {

constexpr double kFeetPerSecondToMph = 0.6818181818181818;

// The text between "<tag>" and "</tag>" of the notes, when both are there in
// that order; `text` keeps its value otherwise.
void TakeTagged(const std::string& notes, const std::string& tag, std::string& text) {
  const std::string open = "<" + tag + ">";
  const std::string close = "</" + tag + ">";
  const std::size_t a = notes.find(open);
  const std::size_t b = notes.find(close);
  if (a == std::string::npos || b == std::string::npos) return;
  const std::size_t start = a + open.size();
  if (b < start) return;
  text = notes.substr(start, b - start);
}

// Time and speed of the drum at `distance` feet from its first record. Each
// record is one pulse: record j lies j x Circumference / PulsesPerRev from
// the first. False when the mark is at or below 0 or beyond the records.
bool AtDistance(const TDrumData& d, double distance, float& time, float& speed) {
  if (!(distance > 0.0) || d.Count < 2 || d.PulseTimes.size() < d.Count || d.Speed.size() < d.Count) return false;
  const double step = static_cast<double>(d.Circumference) / std::max<std::uint32_t>(d.PulsesPerRev, 1);
  if (!(step > 0.0)) return false;
  // The first record at or beyond the mark, and how far beyond it lies as a
  // part of the interval before it.
  double reached = 0.0;
  std::uint32_t j = 0;
  while (j + 1 < d.Count && distance > reached) {
    reached += step;
    ++j;
  }
  if (distance > reached || j < 1) return false;
  const double f = (reached - distance) / step;

  // Pulse times rather than raw ticks: they carry the counter's wraps and
  // hold only the counter (older files keep flag bits in the ticks).
  const double t = (d.PulseTimes[j] - d.PulseTimes[0]) - (d.PulseTimes[j] - d.PulseTimes[j - 1]) * f;
  time = static_cast<float>(t);
  const double v0 = d.Speed[j - 1], v1 = d.Speed[j];
  speed = HasValue(v0) && HasValue(v1) ? static_cast<float>((v1 - (v1 - v0) * f) * kFeetPerSecondToMph) : kNoFloatValue;
  return true;
}

}  // namespace

float CorrectedElapsedTime(float t) {
  const double v = t;
  if (v < 3.5) return static_cast<float>(v + (1.0 - v * 0.2857142857142857) * 0.8);
  if (v < 8.0) return static_cast<float>(v + (1.0 - v * 0.125) * 0.3);
  return t;
}

bool CalcDragRaceLane(const TRunData& run, std::uint32_t s, TDragRaceData& lane) {
  if (s >= run.DrumCount()) return false;
  lane.Spare = std::numeric_limits<float>::infinity();
  lane.RunTime = run.WriteTime;
  const std::string n = std::to_string(s + 1);
  TakeTagged(run.Notes, "Name" + n, lane.Name);
  TakeTagged(run.Notes, "Desc" + n, lane.Description);
  const TDrumData& drum = *run.Drums[s];
  for (std::int32_t k = 0; k < lane.Count; ++k) {
    TDragRaceItem* item = lane.Item(k);
    float time, speed;
    if (item && AtDistance(drum, item->Distance, time, speed)) item->Set(CorrectedElapsedTime(time), speed);
  }
  return true;
}

}  // namespace talmik7

using namespace talmik7;

extern "C" std::uint16_t CalcDragRaceData(TDllData* /*data: not used*/, TRunData* run, TDragRaceData** lanes) {
  if (!run || !lanes) return 0;
  for (std::uint32_t s = 0; s < 2 && s < run->DrumCount(); ++s) {
    if (!lanes[s]) continue;
    // A lane that fails part way keeps what it got so far.
    GuardExport([&] { CalcDragRaceLane(*run, s, *lanes[s]); });
  }
  return 0;
}
