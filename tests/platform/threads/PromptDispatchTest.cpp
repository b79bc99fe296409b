/*
 * Checks that a message box raised on a worker thread is shown on the GUI thread and that its
 * answer gets back to the worker, and that the clock can be swapped while other threads read it.
 * The worker's call posts a job to the installed dispatcher and blocks; the loop runs the job,
 * which asks the current prompt, and the worker then goes on with the result. One dispatcher here
 * has a hand-made loop, the other uses Qt's. Dispatcher and clock are global, so each test joins
 * its threads and takes its own object out again before that object is destroyed.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "Clock.h"
#include "UserPrompt.h"

using namespace talmik7::platform;

namespace {

// A plain event loop standing in for the GUI thread: jobs posted from any
// thread run on the thread that calls Run().
class PlainLoop : public PromptDispatcher {
 public:
  // The owner is the thread that constructed the loop, so the loop must be created on the thread
  // that will call Run().
  bool OnGuiThread() const override { return std::this_thread::get_id() == owner_; }
  void Post(std::function<void()> job) override {
    std::lock_guard g(lock_);
    jobs_.push_back(std::move(job));
    wake_.notify_one();
  }
  // Runs jobs until `done` holds after a job, then drops what is left.
  void Run(const std::function<bool()>& done) {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock g(lock_);
        // The condition is tested under the lock before sleeping, so a job posted before Run() was
        // called is not missed and a spurious wake-up does no harm.
        wake_.wait(g, [&] { return !jobs_.empty(); });
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      // Runs with the lock released, so other threads can post meanwhile and the job itself may
      // call Post() without a deadlock.
      job();
      // Tested only after a job: a condition that holds from the start still needs one job before
      // the loop ends.
      if (done()) break;
    }
  }
  std::size_t Waiting() {
    std::lock_guard g(lock_);
    return jobs_.size();
  }
  void DropAll() {
    std::lock_guard g(lock_);
    // Destroying a job unrun has to release the thread that waits for its answer; the test of
    // dropped jobs relies on this.
    jobs_.clear();
  }

 private:
  std::thread::id owner_ = std::this_thread::get_id();
  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
};

// Records the thread each prompt is shown on.
class ThreadRecordingPrompt : public ScriptedPrompt {
 public:
  int Show(const std::string& text, const std::string& caption, unsigned flags) override {
    {
      // The lock covers only the record and is released before the scripted answer is taken.
      std::lock_guard g(lock_);
      threads_.push_back(std::this_thread::get_id());
    }
    return ScriptedPrompt::Show(text, caption, flags);
  }
  // Returns a copy made under the lock, so the caller can go through it while other threads still
  // show prompts.
  std::vector<std::thread::id> Threads() {
    std::lock_guard g(lock_);
    return threads_;
  }

 private:
  std::mutex lock_;
  std::vector<std::thread::id> threads_;
};

// Declare it after the dispatcher: destructors run in reverse order, so the global pointer is
// cleared while the dispatcher still exists, even when an ASSERT leaves the test early.
struct DispatcherInstalled {
  explicit DispatcherInstalled(PromptDispatcher* d) { SetPromptDispatcher(d); }
  ~DispatcherInstalled() { SetPromptDispatcher(nullptr); }
};

}  // namespace

TEST(PromptDispatch, PromptsOfWorkerThreadsAreShownOnTheLoopThreadAndAnswered) {
  PlainLoop loop;
  DispatcherInstalled installed(&loop);
  ThreadRecordingPrompt prompt;
  // The answers are No, Yes, No, Yes. Which worker gets which is open, so only the total of two is
  // checked.
  for (int k = 0; k < 4; ++k) prompt.Answer(k % 2 ? IDYES : IDNO);

  constexpr int kWorkers = 4;
  std::atomic<int> answered{0};
  std::atomic<int> yes{0};
  std::vector<std::thread> workers;
  for (int k = 0; k < kWorkers; ++k)
    workers.emplace_back([&] {
      if (AskYesNo("Overwrite the run?", "Talmik 7")) ++yes;
      ++answered;
    });
  // The loop ends once the fourth prompt is recorded and answered, but workers may still be adding
  // to the counters, so they are joined before these are read.
  loop.Run([&] { return prompt.Threads().size() == kWorkers; });
  for (auto& w : workers) w.join();

  EXPECT_EQ(answered.load(), kWorkers);
  EXPECT_EQ(yes.load(), 2);  // the scripted answers reached their askers
  for (std::thread::id id : prompt.Threads()) EXPECT_EQ(id, std::this_thread::get_id());
  // A prompt raised on the loop thread itself is shown at once.
  EXPECT_EQ(MessageBox("Here", "Talmik 7", MB_OKCANCEL | MB_DEFBUTTON2), IDCANCEL);
  EXPECT_EQ(prompt.Threads().size(), kWorkers + 1u);
}

TEST(PromptDispatch, AJobDroppedUnrunAnswersWithTheDefaultButton) {
  PlainLoop loop;
  DispatcherInstalled installed(&loop);
  ScriptedPrompt prompt;
  // The script would answer OK, so the Cancel expected below can only be the default, the second
  // button.
  prompt.Answer(IDOK);
  int answer = 0;
  std::thread worker([&] { answer = MessageBox("Lost?", "Talmik 7", MB_OKCANCEL | MB_DEFBUTTON2); });
  while (loop.Waiting() == 0) std::this_thread::yield();
  // The worker is blocked inside MessageBox at this point, with its job in the queue.
  loop.DropAll();  // the loop ends before showing it
  worker.join();
  EXPECT_EQ(answer, IDCANCEL);
  EXPECT_TRUE(prompt.Prompts().empty());
}

// The dispatcher the program installs is built on Qt's queued calls.
class QtDispatcher : public PromptDispatcher {
 public:
  bool OnGuiThread() const override { return QThread::currentThread() == QCoreApplication::instance()->thread(); }
  void Post(std::function<void()> job) override {
    // Queued, the job runs in the application object's thread when its event loop gets to it, and
    // the call returns to the worker at once.
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(job), Qt::QueuedConnection);
  }
};

TEST(PromptDispatch, AQtEventLoopShowsAWorkerPromptOnItsThread) {
  // QCoreApplication keeps references to argc and argv, so they are locals that outlive it.
  int argc = 1;
  char name[] = "platform_thread_tests";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  QtDispatcher dispatcher;
  DispatcherInstalled installed(&dispatcher);
  ThreadRecordingPrompt prompt;
  prompt.Answer(IDRETRY);

  int answer = 0;
  std::thread worker([&] {
    answer = MessageBox("Drum not turning", "Talmik 7", MB_RETRYCANCEL);
    // Posted only after the answer is back, so an exit code of 0 from exec() also proves that the
    // worker was released.
    QMetaObject::invokeMethod(
        &app, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
  });
  QTimer::singleShot(60000, &app, [] { QCoreApplication::exit(1); });  // a hung test fails, not hangs
  EXPECT_EQ(app.exec(), 0);
  worker.join();
  EXPECT_EQ(answer, IDRETRY);
  ASSERT_EQ(prompt.Threads().size(), 1u);
  EXPECT_EQ(prompt.Threads()[0], std::this_thread::get_id());
}

TEST(Clock, AnInstalledClockIsReadAndSwappedFromSeveralThreads) {
  ManualClock manual(100);
  std::atomic<bool> stop{false};
  std::vector<std::thread> readers;
  for (int k = 0; k < 3; ++k)
    readers.emplace_back([&] {
      while (!stop) {
        // The values are not checked here: the loop only keeps reads and sleeps running against
        // the swaps. Sleep(0) must not move the manual clock, or the final count would be off.
        GetTickCount();
        Sleep(0);
      }
    });
  for (int k = 0; k < 200; ++k) {
    // Even rounds take the manual clock out, odd ones install it. It advances in both, so 100 +
    // 200 steps of 1 gives the 300 checked at the end.
    SetClock(k % 2 ? &manual : nullptr);
    manual.Advance(1);
  }
  SetClock(&manual);
  stop = true;
  for (auto& r : readers) r.join();
  EXPECT_EQ(GetTickCount(), 300u);
  // The manual clock is a local, so it has to be uninstalled before the test returns.
  SetClock(nullptr);
}
