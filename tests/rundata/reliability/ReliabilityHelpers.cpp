/*
 * Loads a run and flattens its computed arrays into one byte string, so that two loads can be
 * compared with a single equality. Put stores each array's length before its elements, so a value
 * that moves from one array to the next changes the bytes.
 */
#include "ReliabilityHelpers.h"

#include "ByteIO.h"

namespace talmik7::test {
namespace {

// Copies the elements as raw memory, so T must be a plain number type. Floats therefore compare by
// bits: 0.0 and -0.0 differ, while identical NaNs match.
template <class T>
void Put(ByteWriter& w, const std::vector<T>& v) {
  w.U32(static_cast<std::uint32_t>(v.size()));
  w.Bytes(v.data(), v.size() * sizeof(T));
}

}  // namespace

Loaded LoadRun(const std::string& path) {
  Loaded l;
  l.run = std::make_unique<TRunData>();
  l.result = LoadFileData(path.c_str(), l.run.get(), nullptr);
  return l;
}

std::vector<std::uint8_t> RunDataBytes(const TRunData& run) {
  ByteWriter w;
  w.U32(run.Points);
  w.F64(run.TimeStep);
  w.U32(run.DrumCount());
  for (const auto& d : run.Drums) {
    Put(w, d->Ticks);
    Put(w, d->PulseTimes);
    Put(w, d->Speed);
    Put(w, d->SpeedTimes);
    Put(w, d->Accel);
  }
  w.U32(run.RPMCount());
  for (const auto& r : run.RPMs) {
    Put(w, r->RPM);
    Put(w, r->Times);
  }
  w.U32(run.SensorCount());
  for (const auto& s : run.Sensors) {
    Put(w, s->Values);
    Put(w, s->Times);
  }
  w.U32(run.FloatCount());
  for (const auto& f : run.Floats) {
    Put(w, f->Values);
    Put(w, f->Times);
  }
  for (const auto& c : run.Channels) w.U32(c->Id.Value());
  return w.Take();
}

}  // namespace talmik7::test
