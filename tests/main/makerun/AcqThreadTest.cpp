// The acquisition library on its own thread: every call made there, in
// order, one at a time; a live update runs while the screen goes on and its
// readings merge into the record without losing what the screen changed
// meanwhile.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "AcqSystem.h"
#include "Graphinfo.h"
#include "Makeruninfo.h"
#include "acqlib/AcqThread.h"

namespace talmik7::acqlib {
namespace {

// A library whose update holds until the test lets it go, and which notes
// the thread and order of every call.
class HeldLibrary : public TAcqLibrary {
 public:
  std::uint16_t CardCheck(TMakeRun*) override { return Note("CardCheck"), 0; }
  std::uint16_t ResetRun(TMakeRun* run) override {
    Note("ResetRun");
    if (rearmSets) {
      // The re-arm reads the dyno's design speed and which channels are on.
      run->maxSpeed = 123;
      for (auto& c : run->hardwareList.front()->channels) {
        c->SetRangeMax(250.0);
        c->active = 0;
      }
      run->BuildChannelIndex();
    }
    return 0;
  }
  void BeginRun(TMakeRun*) override { Note("BeginRun"); }
  std::uint16_t UpdateGauges(TMakeRun* run) override {
    Note("UpdateGauges");
    std::unique_lock g(lock);
    released.wait(g, [this] { return open; });
    open = false;
    // What the box answered: the over-speed latch, load applied, a button,
    // the engine's speed; the brake request served.
    run->status |= TMakeRun::kStatusOverSpeed;
    run->flags = static_cast<std::uint16_t>((run->flags | TMakeRun::kFlagLoadApplied) & ~TMakeRun::kFlagEBrakeRequest);
    run->ledButtons = 0x5;
    for (THWChannel* c : run->channelIndex)
      if (c->id == ChannelType::RPM) c->value = 3456.0;
    return 1;
  }
  std::uint32_t EndRun(TMakeRun*) override { return Note("EndRun"), 100; }
  std::uint8_t SaveData(TMakeRun* run) override {
    Note("SaveData");
    if (holdSave) {
      std::unique_lock g(lock);
      released.wait(g, [this] { return open; });
      open = false;
      // The save names the file it wrote and clears the load flag it used.
      run->SetRunPath("/runs/Saved.dlf");
      run->flags = static_cast<std::uint16_t>(run->flags & ~TMakeRun::kFlagLoadApplied);
    }
    return failSave ? kSaveFailed : kSaveComplete;
  }
  double Calibrate(std::uint32_t, double, std::int32_t) override { return Note("Calibrate"), 0.0; }
  std::uint16_t SetStrCallBack(TStrCallBack) override { return Note("SetStrCallBack"), 0; }
  std::int32_t Detach() override { return Note("Detach"), 0; }

  void Release() {
    {
      std::lock_guard g(lock);
      open = true;
    }
    released.notify_all();
  }

  std::mutex lock;
  std::condition_variable released;
  bool open = false;
  bool holdSave = false;
  bool rearmSets = false;
  bool failSave = false;
  std::vector<std::string> calls;
  std::vector<std::thread::id> threads;

 private:
  void Note(const char* call) {
    std::lock_guard g(noteLock);
    calls.emplace_back(call);
    threads.push_back(std::this_thread::get_id());
  }
  std::mutex noteLock;
};

TMakeRun RecordWithEngine() {
  TMakeRun run;
  auto group = std::make_unique<THardware>();
  THWChannel engine;
  engine.id = ChannelType::RPM;
  group->AddChannel(&engine);
  run.hardwareList.push_back(std::move(group));
  run.BuildChannelIndex();
  return run;
}

TEST(AcqThread, TheUpdateRunsWhileTheScreenGoesOnAndKeepsWhatTheScreenChanged) {
  HeldLibrary library;
  TMakeRun run = RecordWithEngine();
  run.flags = TMakeRun::kFlagEBrakeRequest;
  {
    TAcqThread acq(library);
    acq.StartUpdate(run);
    std::uint16_t result = 0;
    // The update holds on the line: the tick finds nothing to act on.
    EXPECT_FALSE(acq.TakeUpdate(run, result));
    EXPECT_FALSE(acq.WaitForUpdate(20));
    // Meanwhile the operator switches load control on and asks for the brake again.
    run.flags |= TMakeRun::kFlagLoadControlOn;
    run.status |= TMakeRun::kStatusEBrakeDeclared;
    library.Release();
    ASSERT_TRUE(acq.WaitForUpdate(5000));
    ASSERT_TRUE(acq.TakeUpdate(run, result));
    EXPECT_EQ(result, 1);
    EXPECT_FALSE(acq.TakeUpdate(run, result)) << "each update is taken once";
    // The library's readings and the operator's changes are both there.
    EXPECT_TRUE(run.status & TMakeRun::kStatusOverSpeed);
    EXPECT_TRUE(run.status & TMakeRun::kStatusEBrakeDeclared);
    EXPECT_TRUE(run.flags & TMakeRun::kFlagLoadApplied);
    EXPECT_TRUE(run.flags & TMakeRun::kFlagLoadControlOn);
    EXPECT_FALSE(run.flags & TMakeRun::kFlagEBrakeRequest) << "the library served the request";
    EXPECT_EQ(run.ledButtons, 0x5u);
    EXPECT_EQ(run.channelIndex.front()->value, 3456.0);
  }
  for (std::thread::id t : library.threads) EXPECT_NE(t, std::this_thread::get_id());
}

TEST(AcqThread, OtherCallsWaitForTheUpdateUnderWayAndRunOnTheSameThreadInOrder) {
  HeldLibrary library;
  TMakeRun run = RecordWithEngine();
  TAcqThread acq(library);
  acq.StartUpdate(run);
  std::thread releaser([&library] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    library.Release();
  });
  acq.BeginRun(&run);  // waits for the update, whose readings are then in the record
  releaser.join();
  EXPECT_EQ(run.channelIndex.front()->value, 3456.0);
  EXPECT_EQ(acq.EndRun(&run), 100u);
  EXPECT_EQ(acq.SaveData(&run), kSaveComplete);
  std::uint16_t result = 0;
  EXPECT_TRUE(acq.TakeUpdate(run, result)) << "the settled update still reaches the next tick";
  acq.StartUpdate(run);
  library.Release();
  acq.Drop();
  EXPECT_FALSE(acq.TakeUpdate(run, result)) << "a dropped update is not acted on";
  EXPECT_EQ(library.calls,
            (std::vector<std::string>{"UpdateGauges", "BeginRun", "EndRun", "SaveData", "UpdateGauges"}));
  for (std::thread::id t : library.threads) EXPECT_EQ(t, library.threads.front());
}

// The end of a run (the box sends the whole run) is a job the screen does
// not wait for: it starts it, goes on with the record, and takes the result
// at a later tick with the save's path and flags in the record.
TEST(AcqThread, TheEndOfARunIsSavedWhileTheScreenGoesOn) {
  HeldLibrary library;
  library.holdSave = true;
  TMakeRun run = RecordWithEngine();
  run.SetRunPath("/runs/Next");
  run.flags = TMakeRun::kFlagLoadApplied;
  TAcqThread acq(library);
  acq.StartRunEnd(run, TRunEnd{.end = true, .save = true, .minSamples = 30});
  EXPECT_TRUE(acq.RunEndPending());
  TRunEndResult result;
  EXPECT_FALSE(acq.TakeRunEnd(run, result)) << "the save still holds on the line";
  // Meanwhile the operator asks for the brake.
  run.flags |= TMakeRun::kFlagEBrakeRequest;
  std::atomic<bool> later = false;
  acq.Later([&later](TAcqLibrary&) { later = true; });
  library.Release();
  acq.WaitRunEnd();
  ASSERT_TRUE(acq.TakeRunEnd(run, result));
  EXPECT_FALSE(acq.RunEndPending());
  EXPECT_EQ(result.samples, 100u);
  EXPECT_TRUE(result.saveTried);
  EXPECT_EQ(result.saved, kSaveComplete);
  EXPECT_EQ(run.RunPath(), "/runs/Saved.dlf");
  EXPECT_FALSE(run.flags & TMakeRun::kFlagLoadApplied) << "the save cleared it";
  EXPECT_TRUE(run.flags & TMakeRun::kFlagEBrakeRequest) << "the operator's request stays";
  EXPECT_FALSE(acq.TakeRunEnd(run, result)) << "each result is taken once";
  acq.Drain();
  EXPECT_TRUE(later);
  EXPECT_EQ(library.calls, (std::vector<std::string>{"EndRun", "SaveData"}));
  for (std::thread::id t : library.threads) EXPECT_NE(t, std::this_thread::get_id());

  // Too few samples: the run is ended and not saved.
  library.holdSave = false;
  acq.StartRunEnd(run, TRunEnd{.end = true, .save = true, .minSamples = 101});
  acq.WaitRunEnd();
  ASSERT_TRUE(acq.TakeRunEnd(run, result));
  EXPECT_FALSE(result.saveTried);
  EXPECT_EQ(library.calls.back(), "EndRun");
}

// The end of a pull does not wait for the update under way: the job queues
// behind it, that update's readings are not taken, and the job re-arms the
// box once the run is saved; what the re-arm set reaches the record, what
// the screen changed meanwhile stays.
TEST(AcqThread, TheEndOfARunQueuesBehindTheUpdateAndReArmsTheBox) {
  HeldLibrary library;
  library.rearmSets = true;
  TMakeRun run = RecordWithEngine();
  run.maxSpeed = 80;
  TAcqThread acq(library);
  acq.StartUpdate(run);
  // Should the screen wait for the held update after all, it is let go in
  // the end and the test fails rather than hangs.
  std::atomic<bool> started = false, forced = false;
  std::thread watchdog([&] {
    for (int i = 0; i < 3000 && !started; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!started) {
      forced = true;
      library.Release();
    }
  });
  acq.StartRunEnd(run, TRunEnd{.end = true, .save = true, .minSamples = 30, .reset = true});
  started = true;
  watchdog.join();
  EXPECT_FALSE(forced) << "the screen waited for the update under way";
  // Meanwhile the operator sets a target on the engine channel.
  run.channelIndex.front()->setPoint = 4000.0;
  if (!forced) library.Release();
  acq.WaitRunEnd();
  TRunEndResult result;
  ASSERT_TRUE(acq.TakeRunEnd(run, result));
  EXPECT_TRUE(result.rearmed);
  EXPECT_EQ(result.saved, kSaveComplete);
  std::uint16_t update = 0;
  EXPECT_FALSE(acq.TakeUpdate(run, update)) << "the update under way was let go";
  EXPECT_EQ(run.maxSpeed, 123);
  ASSERT_EQ(run.hardwareList.front()->channels.size(), 1u);
  const THWChannel& engine = *run.hardwareList.front()->channels.front();
  EXPECT_EQ(engine.RangeMax(), 250.0);
  EXPECT_EQ(engine.active, 0);
  EXPECT_TRUE(run.channelIndex.empty()) << "the index lists what is on";
  EXPECT_EQ(engine.setPoint, 4000.0) << "the operator's target stays";
  EXPECT_EQ(engine.value, 0.0) << "the let-go update's reading is not taken";
  acq.Drain();
  EXPECT_EQ(library.calls, (std::vector<std::string>{"UpdateGauges", "EndRun", "SaveData", "ResetRun"}));

  // A save that kept nothing leaves the box holding the run: no re-arm.
  library.calls.clear();
  library.failSave = true;
  acq.StartRunEnd(run, TRunEnd{.end = false, .save = true, .minSamples = 0, .reset = true});
  acq.WaitRunEnd();
  ASSERT_TRUE(acq.TakeRunEnd(run, result));
  EXPECT_FALSE(result.rearmed);
  EXPECT_EQ(library.calls, std::vector<std::string>{"SaveData"});
}

}  // namespace
}  // namespace talmik7::acqlib

namespace talmik7::acqlib {
namespace {

// An add-on source as the library keeps it: each re-arm makes its channels
// anew (the source connects again), each update writes their readings.
class RebuiltSource : public AcqSysType {
 public:
  RebuiltSource() {
    enabled = 1;
    checked = 1;
    Connect(nullptr);
  }
  void Reset() override { Connect(nullptr); }
  void BeginRun() override {}
  void EndRun() override {}
  bool SaveData() override { return true; }
  std::int16_t GetSaveCount() override { return 0; }
  std::int16_t Connect(const std::uint8_t*) override {
    ClearChannels();
    for (std::uint32_t id : {0x8301u, 0x8302u}) {
      THWChannel c;
      c.id = ChannelId(id);
      c.name = "*LBX";
      AddChannel(&c);
    }
    return 0;
  }
  std::int32_t Update() override {
    for (auto& c : channels) c->value += 1.0;
    return 0;
  }
  bool Answering() override { return answering; }
  bool answering = true;
};

// The library's side of the systems: the re-arm switches the source on
// again (as the run configuration says) and it connects anew; the update
// writes its readings.
class SystemsLibrary : public TAcqLibrary {
 public:
  SystemsLibrary() {
    auto source = std::make_unique<RebuiltSource>();
    source_ = source.get();
    holders_.push_back(std::make_unique<AcqSystem>(std::move(source)));
    list_.push_back(holders_.back().get());
  }
  std::uint16_t CardCheck(TMakeRun* run) override {
    run->acqSystems = list_;
    run->BuildChannelIndex();
    return 0;
  }
  std::uint16_t ResetRun(TMakeRun* run) override {
    list_.front()->SetChecked(1);
    source_->Reset();
    run->BuildChannelIndex();
    return 0;
  }
  void BeginRun(TMakeRun*) override {}
  std::uint16_t UpdateGauges(TMakeRun*) override {
    source_->Update();
    source_->answering = ++updates_ % 4 != 0;
    return 0;
  }
  std::uint32_t EndRun(TMakeRun*) override { return 100; }
  std::uint8_t SaveData(TMakeRun*) override { return kSaveComplete; }
  double Calibrate(std::uint32_t, double, std::int32_t) override { return 0.0; }
  std::uint16_t SetStrCallBack(TStrCallBack) override { return 0; }
  std::int32_t Detach() override { return 0; }

 private:
  std::vector<std::unique_ptr<AcqSystem>> holders_;
  std::vector<AcqSystem*> list_;
  RebuiltSource* source_ = nullptr;
  int updates_ = 0;
};

// The screen's record never reaches the library's systems: while the end of
// a pull re-arms the box (the source switched on again and its channels made
// anew) and updates write the source's readings on the acquisition thread,
// the screen copies its record and reads the readings from copies of its own
// (the thread checker sees no shared access).
TEST(AcqThread, TheScreenHoldsCopiesOfTheSystemsChannelsNeverTheLibrarysOwn) {
  SystemsLibrary library;
  TMakeRun run = RecordWithEngine();
  TAcqThread acq(library);
  ASSERT_EQ(acq.CardCheck(&run), 0);
  ASSERT_EQ(acq.ResetRun(&run), 0);
  ASSERT_EQ(run.channelCount(), 3u);
  EXPECT_EQ(run.channelIndex[1], run.systemChannels[0].get()) << "a copy of the screen's own";
  double seen = 0.0;
  bool silentSeen = false;
  for (int pull = 0; pull < 20; ++pull) {
    for (int tick = 0; tick < 5; ++tick) {
      acq.StartUpdate(run);
      // The window's tick meanwhile: a copy for the gauges, its readings.
      const TMakeRun copy(run);
      for (const THWChannel* c : copy.channelIndex) seen += c->value;
      ASSERT_TRUE(acq.WaitForUpdate(5000));
      std::uint16_t result = 0;
      ASSERT_TRUE(acq.TakeUpdate(run, result));
      silentSeen = silentSeen || !run.silentSources.empty();
    }
    acq.StartRunEnd(run, TRunEnd{.end = true, .save = true, .minSamples = 30, .reset = true});
    TRunEndResult end;
    while (!acq.TakeRunEnd(run, end)) {
      const TMakeRun copy(run);
      for (const THWChannel* c : copy.channelIndex) seen += c->value;
    }
    EXPECT_TRUE(end.rearmed);
    ASSERT_EQ(run.channelCount(), 3u);
    for (std::size_t i = 1; i < run.channelCount(); ++i)
      EXPECT_EQ(run.channelIndex[i], run.systemChannels[i - 1].get());
  }
  EXPECT_GT(seen, 0.0);
  EXPECT_TRUE(silentSeen) << "a source that stopped answering is named to the screen";
}

}  // namespace
}  // namespace talmik7::acqlib
