// The kept helper threads: a batch ends once its tasks are done, whether or
// not every helper it woke has joined, and a per-thread set-up reaches each
// helper exactly once.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "WorkerPool.h"

using namespace talmik7;

TEST(WorkerPool, EachHelperRunsTheSetUpOnceAndIsKeptForTheNextBatch) {
  WorkerPool pool;
  std::mutex lock;
  std::multiset<std::thread::id> first, second;
  const auto into = [&lock](std::multiset<std::thread::id>& seen) {
    return [&lock, &seen] {
      const std::lock_guard hold(lock);
      seen.insert(std::this_thread::get_id());
    };
  };
  ASSERT_TRUE(pool.RunOnEach(4, into(first)));
  ASSERT_TRUE(pool.RunOnEach(4, into(second)));
  EXPECT_EQ(first.size(), 4u);
  EXPECT_EQ(std::set<std::thread::id>(first.begin(), first.end()).size(), 4u);
  EXPECT_EQ(first.count(std::this_thread::get_id()), 0u);
  EXPECT_EQ(first, second);
  // From inside a batch the set-up is refused, not run on the wrong thread.
  bool nested = true;
  pool.Run(
      1, [&] {}, [&] { nested = pool.RunOnEach(2, [] {}); });
  EXPECT_FALSE(nested);
}

TEST(WorkerPool, EveryTaskRunsOnceWhicheverThreadsTakeThemAndLateHelpersAreLetGo) {
  WorkerPool pool;
  constexpr std::size_t kTasks = 16;
  for (int round = 0; round < 300; ++round) {
    std::vector<std::atomic<int>> ran(kTasks);
    std::atomic<std::size_t> next{0};
    const std::function<void()> work = [&] {
      for (std::size_t k; (k = next.fetch_add(1)) < kTasks;) ran[k].fetch_add(1);
    };
    // The calling thread takes every task at once in some rounds (helpers
    // woken then find the batch closed or nothing left), leaves them to the
    // helpers for a moment in others.
    const std::function<void()> own = [&] {
      if (round % 2 == 1) std::this_thread::yield();
      work();
    };
    pool.Run(3, work, own);
    for (std::size_t k = 0; k < kTasks; ++k) ASSERT_EQ(ran[k].load(), 1) << "round " << round << " task " << k;
  }
}
