// The acquisition library called on one thread of its own, so the screen
// never waits on the serial line. Every call goes to that thread in the
// order it is made. The live update of each tick runs there on a copy of the
// run record while the screen goes on; the next tick takes it and merges
// the readings back. The other calls (begin, end, save, reset, check,
// calibrate) wait for it as they did before and run on the record itself,
// after any update under way has been settled. The end of a run (the box
// ends it, the run is fetched and saved, the box re-armed) runs there too,
// on a copy of the record, queued behind the update under way without
// waiting for it; the screen takes its result at a later tick and waits
// only when it asks the library something else meanwhile.
//
// Merging: the bits and fields the library writes during an update (status,
// flags, buttons, the set-point channel, channel values) take the library's
// value, except where the screen changed them while the update was under
// way - a request the operator made meanwhile reaches the library with the
// next update instead of being lost.
//
// The add-on systems and their channels belong to this thread: each call
// lists them for the library here, and hands back to the screen a record
// that holds copies of their channels (TMakeRun::SnapshotSystems), never the
// systems' own objects, which the next update writes and a re-arm makes anew.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "Makeruninfo.h"
#include "acqlib/AcqLibrary.h"
#include "acqlib/LiveUpdates.h"

namespace talmik7::acqlib {

class TAcqThread final : public TAcqLibrary, public TLiveUpdates {
 public:
  explicit TAcqThread(TAcqLibrary& library);
  ~TAcqThread() override;
  TAcqThread(const TAcqThread&) = delete;
  TAcqThread& operator=(const TAcqThread&) = delete;

  // TAcqLibrary: each waits for its answer.
  std::uint16_t CardCheck(TMakeRun* run) override;
  std::uint16_t ResetRun(TMakeRun* run) override;
  void BeginRun(TMakeRun* run) override;
  std::uint16_t UpdateGauges(TMakeRun* run) override;
  std::uint32_t EndRun(TMakeRun* run) override;
  std::uint8_t SaveData(TMakeRun* run) override;
  double Calibrate(std::uint32_t operation, double value, std::int32_t module) override;
  std::uint16_t SetStrCallBack(TStrCallBack callback) override;
  std::int32_t Detach() override;

  // TLiveUpdates
  bool TakeUpdate(TMakeRun& run, std::uint16_t& result) override;
  void StartUpdate(TMakeRun& run) override;
  void Settle() override;
  void Drop() override;
  void StartRunEnd(TMakeRun& run, const TRunEnd& job) override;
  bool TakeRunEnd(TMakeRun& run, TRunEndResult& result) override;
  void WaitRunEnd() override;
  // True while an end-of-run job runs or waits to be taken.
  bool RunEndPending() const { return ending_.valid(); }
  // `answered` runs on the acquisition thread as soon as an end-of-run job
  // (or a begin) has its answer, ready to be taken: the screen takes it
  // then, not at its next tick; it must not call this object. Empty:
  // nobody is told.
  void TellWhenRunEndAnswered(std::function<void()> answered);

  // Runs `job` with the library on the acquisition thread after the calls
  // made before it, without waiting for it (a connection attempt that may
  // wait for its time-outs hands its answer back itself).
  void Later(std::function<void(TAcqLibrary&)> job);
  // Waits until every call made before has run.
  void Drain();
  // True while a call runs or waits there: what Drain would wait for.
  bool Busy();

  // Forgets the update under way without waiting for it (the screen is
  // left: what it reads is not wanted); the calls made after it still run
  // after it.
  void ForgetUpdate() { Forget(); }
  // True while an update runs or waits to be taken.
  bool UpdatePending() const { return state_ != State::Idle; }
  // Waits up to `ms` milliseconds for the update under way to complete;
  // true when one has completed (or none is under way).
  bool WaitForUpdate(int ms);

 private:
  enum class State { Idle, Running, Held };

  // Runs `job` on the acquisition thread and waits for it.
  template <typename R>
  R Call(std::function<R()> job);
  // Call with `run` handed to the library.
  template <typename R>
  R CallOn(TMakeRun* run, std::function<R()> job);
  // Runs `job` (a library call on `run`) on the acquisition thread, which
  // owns the library's systems: `run` lists their channels for the call,
  // and afterwards holds copies of them, so nothing of the library's goes
  // back across to the screen.
  template <typename R, typename Job>
  static R OnLibraryThread(TMakeRun* run, Job&& job) {
    if (run) run->BuildChannelIndex();
    R r = job();
    if (run) run->SnapshotSystems();
    return r;
  }
  void Post(std::function<void()> job);
  void Loop();
  // Merges a completed update into the record it was started from.
  void Merge();
  // Forgets the update under way without waiting for it: it ends on its
  // own copy of the record, and its readings are not taken.
  void Forget();
  // Takes into the screen's record what the re-arm after a saved run set
  // in the job's copy.
  void MergeRearm(TMakeRun& run);

  TAcqLibrary& library_;
  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool working_ = false;  // a job taken from jobs_ runs
  bool stopping_ = false;
  std::thread thread_;

  // Screen side only.
  State state_ = State::Idle;
  TMakeRun* target_ = nullptr;      // the record the update was started from
  std::unique_ptr<TMakeRun> base_;  // that record as it was at the start
  std::shared_ptr<TMakeRun> work_;  // the copy the library updates (the job holds it too)
  std::future<std::uint16_t> running_;
  std::uint16_t result_ = 0;

  // The end-of-run job (screen side).
  TMakeRun* endTarget_ = nullptr;
  std::unique_ptr<TMakeRun> endBase_;
  std::unique_ptr<TMakeRun> endWork_;
  std::future<TRunEndResult> ending_;
  // Told (under lock_) once an end-of-run job has its answer.
  std::function<void()> answered_;
};

}  // namespace talmik7::acqlib
