#include "acqlib/AcqThread.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <type_traits>

#include "Makeruninfo.h"

namespace talmik7::acqlib {

namespace {

// The library's value of a bit field, except the bits the screen changed
// while the update ran.
template <typename T>
T MergeBits(T base, T screen, T library) {
  const T changed = static_cast<T>(base ^ screen);
  return static_cast<T>((library & ~changed) | (screen & changed));
}

template <typename T>
bool Unchanged(const T& base, const T& screen) {
  if constexpr (std::is_floating_point_v<T>)
    if (std::isnan(base) && std::isnan(screen)) return true;  // a channel still without a reading
  return screen == base;
}

template <typename T>
T MergeValue(const T& base, const T& screen, const T& library) {
  return Unchanged(base, screen) ? library : screen;
}

// A channel as the re-arm left it in the job's copy (`now`), except where
// the screen changed it (against `was`) while the job ran.
void MergeChannel(THWChannel& to, const THWChannel& was, const THWChannel& now) {
  const bool rangesChanged = was.RangeMin() != now.RangeMin() || was.RangeMax() != now.RangeMax() ||
                             was.LowWarning() != now.LowWarning() || was.Limit() != now.Limit() ||
                             was.HighWarning() != now.HighWarning();
  THWChannel merged = rangesChanged ? now : to;
  merged.name = MergeValue(was.name, to.name, now.name);
  merged.id = MergeValue(was.id, to.id, now.id);
  merged.unitType = MergeValue(was.unitType, to.unitType, now.unitType);
  merged.flags = MergeBits(was.flags, to.flags, now.flags);
  merged.active = MergeValue(was.active, to.active, now.active);
  merged.channelPlugFiring = MergeValue(was.channelPlugFiring, to.channelPlugFiring, now.channelPlugFiring);
  for (double THWChannel::*field :
       {&THWChannel::auxValue1, &THWChannel::value, &THWChannel::airFuelType, &THWChannel::auxValue2,
        &THWChannel::gainP, &THWChannel::gainI, &THWChannel::gainD, &THWChannel::propAirP, &THWChannel::propAirI,
        &THWChannel::propAirD, &THWChannel::eddyP, &THWChannel::eddyI, &THWChannel::eddyD, &THWChannel::setPoint})
    merged.*field = MergeValue(was.*field, to.*field, now.*field);
  to = merged;
}

// Both lists hold channels of the same ids in the same order.
bool SameChannels(const std::vector<std::unique_ptr<THWChannel>>& a,
                  const std::vector<std::unique_ptr<THWChannel>>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!a[i] || !b[i] || a[i]->id != b[i]->id) return false;
  return true;
}

}  // namespace

TAcqThread::TAcqThread(TAcqLibrary& library) : library_(library), thread_([this] { Loop(); }) {}

TAcqThread::~TAcqThread() {
  Settle();
  {
    std::lock_guard g(lock_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void TAcqThread::Loop() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock g(lock_);
      working_ = false;
      wake_.wait(g, [this] { return stopping_ || !jobs_.empty(); });
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
      working_ = true;
    }
    job();
  }
}

bool TAcqThread::Busy() {
  std::lock_guard g(lock_);
  return working_ || !jobs_.empty();
}

void TAcqThread::Post(std::function<void()> job) {
  {
    std::lock_guard g(lock_);
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

template <typename R>
R TAcqThread::Call(std::function<R()> job) {
  Settle();
  std::packaged_task<R()> task(std::move(job));
  std::future<R> answer = task.get_future();
  Post([&task] { task(); });
  return answer.get();
}

void TAcqThread::Later(std::function<void(TAcqLibrary&)> job) {
  Post([this, job = std::move(job)] { job(library_); });
}

void TAcqThread::Drain() {
  Call<int>([] { return 0; });
}

template <typename R>
R TAcqThread::CallOn(TMakeRun* run, std::function<R()> job) {
  return Call<R>([run, job = std::move(job)] { return OnLibraryThread<R>(run, job); });
}

std::uint16_t TAcqThread::CardCheck(TMakeRun* run) {
  return CallOn<std::uint16_t>(run, [this, run] { return library_.CardCheck(run); });
}
std::uint16_t TAcqThread::ResetRun(TMakeRun* run) {
  return CallOn<std::uint16_t>(run, [this, run] { return library_.ResetRun(run); });
}
void TAcqThread::BeginRun(TMakeRun* run) {
  CallOn<int>(run, [this, run] {
    library_.BeginRun(run);
    return 0;
  });
}
std::uint16_t TAcqThread::UpdateGauges(TMakeRun* run) {
  return CallOn<std::uint16_t>(run, [this, run] { return library_.UpdateGauges(run); });
}
std::uint32_t TAcqThread::EndRun(TMakeRun* run) {
  return CallOn<std::uint32_t>(run, [this, run] { return library_.EndRun(run); });
}
std::uint8_t TAcqThread::SaveData(TMakeRun* run) {
  return CallOn<std::uint8_t>(run, [this, run] { return library_.SaveData(run); });
}
double TAcqThread::Calibrate(std::uint32_t operation, double value, std::int32_t module) {
  return Call<double>([=, this] { return library_.Calibrate(operation, value, module); });
}
std::uint16_t TAcqThread::SetStrCallBack(TStrCallBack callback) {
  return Call<std::uint16_t>([this, callback] { return library_.SetStrCallBack(callback); });
}
std::int32_t TAcqThread::Detach() {
  return Call<std::int32_t>([this] { return library_.Detach(); });
}

void TAcqThread::StartUpdate(TMakeRun& run) {
  if (state_ != State::Idle) return;
  target_ = &run;
  base_ = std::make_unique<TMakeRun>(&run);
  work_ = std::make_shared<TMakeRun>(&run);
  auto task = std::make_shared<std::packaged_task<std::uint16_t()>>([this, work = work_] {
    return OnLibraryThread<std::uint16_t>(work.get(), [&] { return library_.UpdateGauges(work.get()); });
  });
  running_ = task->get_future();
  state_ = State::Running;
  Post([task] { (*task)(); });
}

bool TAcqThread::WaitForUpdate(int ms) {
  if (state_ != State::Running) return true;
  return running_.wait_for(std::chrono::milliseconds(ms)) == std::future_status::ready;
}

void TAcqThread::Merge() {
  result_ = running_.get();
  TMakeRun& run = *target_;
  run.status = MergeBits(base_->status, run.status, work_->status);
  run.flags = MergeBits(base_->flags, run.flags, work_->flags);
  run.ledButtons = MergeBits(base_->ledButtons, run.ledButtons, work_->ledButtons);
  run.setPointChannelId = MergeValue(base_->setPointChannelId, run.setPointChannelId, work_->setPointChannelId);
  // The readings of the record's own channels; the channels of the add-on
  // systems are the library's and were updated in place.
  const std::size_t groups =
      std::min({run.hardwareList.size(), base_->hardwareList.size(), work_->hardwareList.size()});
  for (std::size_t g = 0; g < groups; ++g) {
    THardware* to = run.hardwareList[g].get();
    const THardware* was = base_->hardwareList[g].get();
    const THardware* now = work_->hardwareList[g].get();
    if (!to || !was || !now) continue;
    const std::size_t n = std::min({to->channels.size(), was->channels.size(), now->channels.size()});
    for (std::size_t c = 0; c < n; ++c) {
      THWChannel* t = to->channels[c].get();
      const THWChannel* w = was->channels[c].get();
      const THWChannel* l = now->channels[c].get();
      if (t && w && l) t->value = MergeValue(w->value, t->value, l->value);
    }
  }
  run.silentSources = work_->silentSources;
  // The readings of the systems' channels, from the copies the update took
  // of them; systems set up anew since give their copies whole.
  if (SameChannels(run.systemChannels, work_->systemChannels) &&
      SameChannels(base_->systemChannels, work_->systemChannels)) {
    for (std::size_t c = 0; c < run.systemChannels.size(); ++c)
      run.systemChannels[c]->value =
          MergeValue(base_->systemChannels[c]->value, run.systemChannels[c]->value, work_->systemChannels[c]->value);
  } else {
    run.systemChannels = std::move(work_->systemChannels);
    run.IndexOwnChannels();
  }
  base_.reset();
  work_.reset();
  state_ = State::Held;
}

void TAcqThread::Settle() {
  if (state_ == State::Running) Merge();
}

void TAcqThread::Drop() {
  Settle();
  state_ = State::Idle;
}

void TAcqThread::Forget() {
  if (state_ == State::Running) {
    // The job keeps its copy alive until it has run; its future does not
    // wait when it is let go.
    running_ = {};
    base_.reset();
    work_.reset();
  }
  state_ = State::Idle;
}

void TAcqThread::StartRunEnd(TMakeRun& run, const TRunEnd& job) {
  // The job runs after the update under way, in the order the calls were
  // made; the screen does not wait for that update to end first.
  Forget();
  WaitRunEnd();
  endTarget_ = &run;
  endBase_ = std::make_unique<TMakeRun>(&run);
  endWork_ = std::make_unique<TMakeRun>(&run);
  auto task = std::make_shared<std::packaged_task<TRunEndResult()>>([this, work = endWork_.get(), job] {
    return OnLibraryThread<TRunEndResult>(work, [&] { return RunEndJob(library_, *work, job); });
  });
  ending_ = task->get_future();
  Post([this, task] {
    (*task)();
    // The answer is ready to be taken now. Told under the lock, so that
    // nobody is told once the listener has gone (it only posts a call).
    std::lock_guard g(lock_);
    if (answered_) answered_();
  });
}

void TAcqThread::TellWhenRunEndAnswered(std::function<void()> answered) {
  std::lock_guard g(lock_);
  answered_ = std::move(answered);
}

void TAcqThread::WaitRunEnd() {
  if (ending_.valid()) ending_.wait();
}

bool TAcqThread::TakeRunEnd(TMakeRun& run, TRunEndResult& result) {
  if (!ending_.valid() || endTarget_ != &run) return false;
  if (ending_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return false;
  result = ending_.get();
  // The save names the file it wrote and clears the load flags it used; a
  // flag the screen changed meanwhile keeps the screen's value. A job that
  // saved nothing leaves the name as the screen has it now.
  if (result.saveTried) run.SetRunPath(endWork_->RunPath());
  run.flags = MergeBits(endBase_->flags, run.flags, endWork_->flags);
  // What the begin and the stop said of the box.
  constexpr std::uint16_t kRunBits =
      TMakeRun::kStatusNotBegun | TMakeRun::kStatusCountsUnknown | TMakeRun::kStatusLostAtStop;
  run.status = static_cast<std::uint16_t>((run.status & ~kRunBits) | (endWork_->status & kRunBits));
  run.saveError = endWork_->saveError;
  run.saveLacks = endWork_->saveLacks;
  if (result.rearmed) MergeRearm(run);
  endBase_.reset();
  endWork_.reset();
  endTarget_ = nullptr;
  return true;
}

void TAcqThread::MergeRearm(TMakeRun& run) {
  const TMakeRun& was = *endBase_;
  const TMakeRun& now = *endWork_;
  run.status = MergeBits(was.status, run.status, now.status);
  run.ledButtons = MergeBits(was.ledButtons, run.ledButtons, now.ledButtons);
  run.setPointChannelId = MergeValue(was.setPointChannelId, run.setPointChannelId, now.setPointChannelId);
  run.maxSpeed = MergeValue(was.maxSpeed, run.maxSpeed, now.maxSpeed);
  run.brakeConfig = MergeValue(was.brakeConfig, run.brakeConfig, now.brakeConfig);
  // The re-arm sets the channels of the record's own groups (ranges, flags,
  // which are on); the groups and their channels stay where they are, so
  // what points at them stays good. The add-on systems' channels are the
  // library's and were set in place.
  const std::size_t groups = std::min({run.hardwareList.size(), was.hardwareList.size(), now.hardwareList.size()});
  for (std::size_t g = 0; g < groups; ++g) {
    THardware* to = run.hardwareList[g].get();
    const THardware* before = was.hardwareList[g].get();
    const THardware* after = now.hardwareList[g].get();
    if (!to || !before || !after) continue;
    const std::size_t n = std::min({to->channels.size(), before->channels.size(), after->channels.size()});
    for (std::size_t c = 0; c < n; ++c) {
      if (to->channels[c] && before->channels[c] && after->channels[c])
        MergeChannel(*to->channels[c], *before->channels[c], *after->channels[c]);
    }
  }
  // The systems were set up anew (channels made again, turned on or off):
  // the screen takes the copies the job took of them on the library's thread.
  run.systemChannels = std::move(endWork_->systemChannels);
  run.silentSources = endWork_->silentSources;
  run.IndexOwnChannels();
}

bool TAcqThread::TakeUpdate(TMakeRun& run, std::uint16_t& result) {
  if (state_ == State::Running && target_ == &run && WaitForUpdate(0)) Merge();
  if (state_ != State::Held || target_ != &run) return false;
  result = result_;
  state_ = State::Idle;
  return true;
}

}  // namespace talmik7::acqlib
