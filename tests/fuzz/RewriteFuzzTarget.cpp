// Fuzz target: rewrite round trips on any bytes as a run file. A file that
// loads gets a new title, code, notes and altitude (SaveFileInfo) and new
// reaction times on its drums (SaveDragReactionTimes). After each rewrite:
// a failure left the file byte for byte as it was; a success left run data
// that reloads exactly as before (same result, same blocks, same values,
// same time base), with the new reaction times on the drums.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "ByteIO.h"
#include "FuzzSupport.h"
#include "Solmet32.h"

using namespace talmik7;

namespace {

std::string g_path;

template <class T>
void Put(ByteWriter& w, const std::vector<T>& v) {
  w.U32(static_cast<std::uint32_t>(v.size()));
  w.Bytes(v.data(), v.size() * sizeof(T));
}

// Every value the data pass gives, as bytes (reaction times left out).
std::vector<std::uint8_t> RunData(const TRunData& run) {
  ByteWriter w;
  w.U32(run.Points);
  w.F64(run.TimeStep);
  w.F64(run.AirTemp);
  w.F64(run.Humidity);
  w.F64(run.Barometer);
  w.U32(static_cast<std::uint32_t>(run.LoadKind));
  for (const auto& d : run.Drums) {
    Put(w, d->Ticks);
    Put(w, d->PulseTimes);
    Put(w, d->Speed);
    Put(w, d->Accel);
    w.U32(d->PulsesPerRev);
  }
  for (const auto& r : run.RPMs) {
    Put(w, r->RPM);
    Put(w, r->Times);
  }
  for (const auto& s : run.Sensors) {
    Put(w, s->Values);
    Put(w, s->Times);
  }
  for (const auto& f : run.Floats) {
    Put(w, f->Values);
    Put(w, f->Times);
  }
  for (const auto& c : run.Channels) w.U32(c->Id.Value());
  return w.Take();
}

struct Loaded {
  std::uint16_t result;
  std::unique_ptr<TRunData> run;
};

Loaded Load() {
  Loaded l{0, std::make_unique<TRunData>()};
  l.result = LoadFileData(g_path.c_str(), l.run.get(), nullptr);
  return l;
}

// The file must be as it was, or its run data must reload unchanged.
void CheckAfter(std::uint16_t written, bool changed, const std::string& before, const Loaded& first) {
  if (!changed) {
    if (fuzz::ReadBytes(g_path) != before) std::abort();
    return;
  }

  // Still a run file, as the tree and the open dialog check it.
  if (CheckForRunFile(g_path.c_str()) != 0) {
    std::fprintf(stderr, "a rewrite that gave %#x left no run file\n", written);
    std::abort();
  }
  const Loaded again = Load();
  // The same result, but a stored CRC that was wrong may match the new
  // contents by chance (the fuzzer makes such files); a CRC that matched must
  // match again.
  constexpr std::uint16_t kCrc = SolmetResult::CrcMismatch;
  if ((again.result & ~kCrc) != (first.result & ~kCrc) || ((again.result & kCrc) && !(first.result & kCrc))) {
    std::fprintf(stderr, "load result %#x became %#x after a rewrite that gave %#x\n", first.result, again.result,
                 written);
    std::abort();
  }
  if (RunData(*again.run) != RunData(*first.run)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (g_path.empty()) {
    g_path = fuzz::PathIn("run.drf");
    InitSolmet32();
  }
  fuzz::WriteBytes(g_path, data, size);
  Loaded first = Load();
  if ((first.result & 0xFF) == SolmetResult::CannotOpen || (first.result & 0xFF) == SolmetResult::NotRunFile) {
    FreeSolmet32();
    return 0;
  }

  // New run information, sized by the input so that longer and shorter
  // texts both occur.
  std::string before = fuzz::ReadBytes(g_path);
  TRunData& run = *first.run;
  run.Title = std::string(size % 50, 'T') + "\r\nsecond line";
  run.Code = size & 1 ? "AGX" : "R";
  run.Notes = "note one\r\n" + std::string(size % 140, 'n') + "\nthree\r\nfour\r\nfive\r\nsix";
  run.Altitude = static_cast<std::int32_t>(size % 9000);
  std::uint16_t written = SaveFileInfo(&run);
  CheckAfter(written, written == SolmetResult::Ok, before, first);

  // New reaction times on every drum: 0 and 4 report a rewritten file.
  before = fuzz::ReadBytes(g_path);
  Loaded second = Load();
  for (std::size_t k = 0; k < second.run->Drums.size(); ++k)
    second.run->Drums[k]->ReactionTime = {static_cast<std::uint8_t>(k + 1), 0x5A, static_cast<std::uint8_t>(size),
                                          0xA5};
  written = SaveDragReactionTimes(second.run.get());
  const bool changed = written == SolmetResult::Ok || written == SolmetResult::EndsInside;
  CheckAfter(written, changed, before, second);
  if (changed) {
    const Loaded again = Load();
    for (std::size_t k = 0; k < second.run->Drums.size(); ++k)
      if (again.run->Drums[k]->ReactionTime != second.run->Drums[k]->ReactionTime) std::abort();
  }
  FreeSolmet32();
  return 0;
}
