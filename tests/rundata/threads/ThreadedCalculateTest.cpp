// A data set's runs calculated on several threads at once (one run per
// task): every channel comes out as on one thread, bit for bit, through a
// first calculation and a recalculation; a task that fails fails the call.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "RunFileBuilder.h"
#include "Solmet32.h"
#include "rundata/Calculate.h"
#include "rundata/RunPool.h"
#include "rundata/SolmetTest.h"

using namespace talmik7;
using namespace talmik7::test;

namespace {

constexpr int kRuns = 7;

// What every channel of a set shows, as bits.
std::vector<std::uint32_t> Bits(const TDllData& set) {
  std::vector<std::uint32_t> bits;
  auto add = [&bits](float v) {
    std::uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    bits.push_back(b);
  };
  for (const auto& run : set.Runs)
    for (const auto& c : run->Channels) {
      bits.push_back(c->Count);
      for (float v : c->Values) add(v);
      for (float v : {c->Max, c->Min, c->XMax, c->XMin}) add(v);
      if (c->Gears)
        for (std::uint32_t k = 0; k < c->Gears->Count && k < c->Gears->Start.size(); ++k) {
          bits.push_back(c->Gears->Start[k]);
          bits.push_back(c->Gears->End[k]);
        }
    }
  return bits;
}

class ThreadedCalculate : public SolmetTest {
 protected:
  void SetUp() override {
    SolmetTest::SetUp();
    SolmetOptions().ShowCompleteList = true;
    SolmetOptions().ShowInternalChannels = true;
    for (int k = 0; k < kRuns; ++k) {
      fixtures::RunFileBuilder b = fixtures::TypicalRun(4.0 + k, 1 + k % 2, true, 1 + k % 3);
      if (k % 3 == 1) {
        runfile::StepBlock s;
        s.kind = runfile::StepBlock::kLoadApplied;
        b.steps.push_back(s);
      }
      paths.push_back(b.WriteTo(dir.File("run" + std::to_string(k) + ".drf")));
    }
  }

  // The runs loaded, with power, torque, speed and per-drum channels drawn over RPM.
  std::unique_ptr<TDllData> LoadedSet(unsigned threads) {
    auto set = std::make_unique<TDllData>();
    set->Threads = threads;
    for (std::int32_t type = 0; type <= 12; ++type) {
      auto u = std::make_unique<TUnit>();
      u->type = u->id = type;
      u->scale = 1.0 + 0.1 * type;
      set->Units.push_back(std::move(u));
    }
    set->XChannelId = ChannelType::RPM;
    set->Smoothing = 3;
    set->SelectedIds = {ChannelType::Power,
                        ChannelType::Torque,
                        ChannelType::Speed,
                        ChannelType::Force,
                        ChannelType::Make(ChannelType::DrumPower, 1),
                        ChannelType::Gear,
                        ChannelType::Make(ChannelType::DrumTorque, 0)};
    for (const std::string& path : paths) {
      auto run = std::make_unique<TRunData>();
      EXPECT_EQ(LoadFileData(path.c_str(), run.get(), nullptr), 0);
      set->Runs.push_back(std::move(run));
    }
    return set;
  }

  // Bits after a first calculation and after a smoothing change.
  std::vector<std::vector<std::uint32_t>> Calculated(unsigned threads) {
    auto set = LoadedSet(threads);
    std::vector<std::vector<std::uint32_t>> passes;
    passes.push_back({CalculateData(set.get())});
    passes.push_back(Bits(*set));
    set->Smoothing = 1;
    passes.push_back({CalculateData(set.get())});
    passes.push_back(Bits(*set));
    return passes;
  }

  std::vector<std::string> paths;
};

}  // namespace

TEST_F(ThreadedCalculate, RunsCalculatedOnSeveralThreadsMatchOneThread) {
  const auto one = Calculated(1);
  ASSERT_GT(one[1].size(), 1000u);
  for (unsigned threads : {2u, 4u}) EXPECT_EQ(Calculated(threads), one) << threads << " threads";
}

TEST_F(ThreadedCalculate, EveryTaskRunsOnceAndAFailureReachesTheCaller) {
  constexpr std::size_t kTasks = 9;
  std::vector<std::atomic<int>> calls(kTasks);
  EXPECT_THROW(ForEachRun(
                   kTasks,
                   [&](std::size_t k) {
                     ++calls[k];
                     if (k == 3) throw std::runtime_error("task failed");
                   },
                   4),
               std::runtime_error);
  for (std::size_t k = 0; k < kTasks; ++k) EXPECT_EQ(calls[k].load(), 1) << k;
}

// The options a calculation is given reach every run on every thread,
// whatever the process-wide options hold meanwhile.
TEST_F(ThreadedCalculate, TheGivenOptionsReachEveryRunOnEveryThread) {
  const TSolmetOptions usual = SolmetOptionsCopy();
  TSolmetOptions chosen = usual;
  chosen.MinGearTime = 0.25;
  chosen.MaxDriftRate = 0.0005;
  const auto bits = [&](unsigned threads, const TSolmetOptions* given) {
    auto set = LoadedSet(threads);
    if (given)
      CalculateAllRuns(*set, *given);
    else
      CalculateData(set.get());
    return Bits(*set);
  };
  const auto asUsual = bits(1, nullptr);
  SolmetOptions() = chosen;
  const auto oneThread = bits(1, nullptr);
  SolmetOptions() = usual;
  EXPECT_NE(oneThread, asUsual);
  EXPECT_EQ(bits(4, &chosen), oneThread);
}

// The helpers are kept and shared: a batch started from inside a task, or
// from several threads at once, runs to the end with every task once.
TEST_F(ThreadedCalculate, NestedAndSimultaneousBatchesEachRunEveryTaskOnce) {
  constexpr std::size_t kOuter = 6, kInner = 5;
  constexpr unsigned kThreads = 4;
  std::vector<std::atomic<int>> calls(kOuter * kInner);
  const auto nested = [&] {
    ForEachRun(
        kOuter,
        [&](std::size_t o) {
          ForEachRun(
              kInner, [&](std::size_t i) { ++calls[o * kInner + i]; }, kThreads);
        },
        kThreads);
  };
  std::vector<std::thread> callers;
  for (int c = 0; c < 3; ++c) callers.emplace_back(nested);
  nested();
  for (std::thread& t : callers) t.join();
  for (std::size_t k = 0; k < calls.size(); ++k) EXPECT_EQ(calls[k].load(), 4) << k;
}
