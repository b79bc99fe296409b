// How the run loop gets each live update of the acquisition library: made
// in the tick itself (TDirectUpdates), or made on the acquisition thread
// while the screen goes on (TAcqThread), the tick taking the newest one
// that has completed.
#pragma once

#include <cstdint>

#include "makerun/AcqLibrary.h"

namespace talmik7 {
class TMakeRun;
}

namespace talmik7::makerun {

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

 private:
  TAcqLibrary& library_;
};

}  // namespace talmik7::makerun
