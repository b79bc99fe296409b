// How the run loop gets each live update of the acquisition library: made
// in the tick itself (TDirectUpdates), or made on the acquisition thread
// while the screen goes on (TAcqThread), the tick taking the newest one
// that has completed. The end of a recorded run (the box ends it and the
// run is fetched and saved, seconds of wire) goes the same way: started by
// one tick and taken by a later one, so the screen never waits on it.
#pragma once

#include <cstdint>
#include <optional>

#include "Makeruninfo.h"
#include "acqlib/AcqLibrary.h"

namespace talmik7 {
class TMakeRun;
}

namespace talmik7::acqlib {

// What the end-of-run job does (or, with `begin`, the job that begins a
// run: BeginRun alone).
struct TRunEnd {
  bool begin = false;
  bool end = true;               // the library ends the run first (EndRun)
  bool save = true;              // then saves it (SaveData) ...
  std::uint32_t minSamples = 0;  // ... when it holds at least this many samples
  // Then re-arms the box (ResetRun) once the run is saved or let go for too
  // few samples; a save that kept nothing leaves the box holding the run,
  // and so does a box lost at the stop (nothing is asked of it then).
  bool reset = false;
};

// What it found.
struct TRunEndResult {
  // EndRun's answer (0 when the job did not end the run).
  std::uint32_t samples = 0;
  // The box went silent at the stop (TMakeRun::kStatusLostAtStop): nothing
  // more was asked of it.
  bool lostAtStop = false;
  bool saveTried = false;
  std::uint8_t saved = kSaveFailed;  // SaveData's answer when it was tried
  bool rearmed = false;              // ResetRun ran after it
  // The begin's job: the box took the begin (TMakeRun::kStatusNotBegun clear).
  bool began = false;
};

// The job itself, on whatever thread runs it.
inline TRunEndResult RunEndJob(TAcqLibrary& library, TMakeRun& run, const TRunEnd& job) {
  TRunEndResult r;
  if (job.begin) {
    library.BeginRun(&run);
    r.began = (run.status & TMakeRun::kStatusNotBegun) == 0;
    return r;
  }
  if (job.end) {
    r.samples = library.EndRun(&run);
    r.lostAtStop = (run.status & TMakeRun::kStatusLostAtStop) != 0;
  }
  // The box went silent at the stop past the link's bound: nothing more
  // can be asked of it, and what it may still hold is not let go.
  if (r.lostAtStop) return r;
  if (job.save && (!job.end || (r.samples & 0xFFFFu) >= job.minSamples)) {
    r.saveTried = true;
    r.saved = library.SaveData(&run);
  }
  if (job.reset && (!r.saveTried || r.saved == kSaveComplete || r.saved == kSavePartial)) {
    library.ResetRun(&run);
    r.rearmed = true;
  }
  return r;
}

class TLiveUpdates {
 public:
  virtual ~TLiveUpdates() = default;
  // True with the result of the newest completed update, its readings now in
  // `run`; false when none has completed since the last one taken.
  virtual bool TakeUpdate(TMakeRun& run, std::uint16_t& result) = 0;
  // Starts the next update from `run` as it is now, unless one is under way
  // or waiting to be taken.
  virtual void StartUpdate(TMakeRun& run) = 0;
  // Waits for an update under way and puts its readings into the record it
  // was started from; its result waits for the next TakeUpdate.
  virtual void Settle() = 0;
  // Settles, then forgets the result: the loop stopped.
  virtual void Drop() = 0;

  // Starts the end-of-run job (or the begin's) on `run` as it is now (any
  // update is dropped first). The record stays the screen's while the job
  // runs.
  virtual void StartRunEnd(TMakeRun& run, const TRunEnd& job) = 0;
  // True with the job's result once it has completed; the run path and
  // flags the save set, and the status bits the begin and the stop set,
  // are then in `run`.
  virtual bool TakeRunEnd(TMakeRun& run, TRunEndResult& result) = 0;
  // Waits until the job under way has completed (TakeRunEnd then answers).
  virtual void WaitRunEnd() = 0;
};

// The update made in the tick, on the calling thread.
class TDirectUpdates final : public TLiveUpdates {
 public:
  explicit TDirectUpdates(TAcqLibrary& library) : library_(library) {}
  bool TakeUpdate(TMakeRun& run, std::uint16_t& result) override {
    result = library_.UpdateGauges(&run);
    return true;
  }
  void StartUpdate(TMakeRun&) override {}
  void Settle() override {}
  void Drop() override {}
  void StartRunEnd(TMakeRun& run, const TRunEnd& job) override { end_ = RunEndJob(library_, run, job); }
  bool TakeRunEnd(TMakeRun&, TRunEndResult& result) override {
    if (!end_) return false;
    result = *end_;
    end_.reset();
    return true;
  }
  void WaitRunEnd() override {}

 private:
  TAcqLibrary& library_;
  std::optional<TRunEndResult> end_;
};

}  // namespace talmik7::acqlib
