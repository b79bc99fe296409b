// Runs loaded and computed on several threads at once, while the option the
// loads re-read is switched: every run comes out as it does on one thread,
// with one of the two channel lists, and every float name keeps one id.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "Registry.h"
#include "RunFileBuilder.h"
#include "Solmet32.h"
#include "rundata/SolmetOptions.h"
#include "rundata/SolmetTest.h"

using namespace talmik7;
using namespace talmik7::test;

namespace {

constexpr int kFiles = 4;
constexpr int kThreads = 4;
constexpr int kRounds = 3;

// What a computed run shows: each channel's name with its values.
using Figures = std::map<std::string, std::vector<float>>;

void SetShowCompleteList(int on) {
  platform::Registry r(platform::Hive::CurrentUser);
  r.OpenKey(kSolmetKeyA, true);
  r.WriteInteger("Show Complete List", on);
}

class ThreadedLoad : public SolmetTest {
 protected:
  void SetUp() override {
    SolmetTest::SetUp();
    for (int k = 0; k < kFiles; ++k) {
      fixtures::RunFileBuilder b = fixtures::TypicalRun(3.0, 1 + k % 2, true, 1 + k % 2);
      std::vector<float> v(200);
      for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<float>(k + 0.01 * i);
      b.AddBlock(fixtures::FloatBlockFor("File " + std::to_string(k), 100.0, v));
      paths.push_back(b.WriteTo(dir.File("run" + std::to_string(k) + ".drf")));
    }
  }

  // Loads one file and computes power, torque and speed over RPM.
  static Figures LoadAndCompute(const std::string& path, std::size_t* channelCount) {
    TDllData set;
    for (std::int32_t type = 0; type <= 12; ++type) {
      auto u = std::make_unique<TUnit>();
      u->type = u->id = type;
      set.Units.push_back(std::move(u));
    }
    set.XChannelId = ChannelType::RPM;
    set.SelectedIds[0] = ChannelType::Power;
    set.SelectedIds[1] = ChannelType::Torque;
    set.SelectedIds[2] = ChannelType::Speed;
    set.SelectedIds[3] = ChannelType::Make(ChannelType::DrumPower, 1);
    auto run = std::make_unique<TRunData>();
    EXPECT_EQ(LoadFileInfo(path.c_str(), run.get()) & 0xFF, 0);
    EXPECT_EQ(LoadFileData(path.c_str(), run.get(), nullptr), 0);
    set.Runs.push_back(std::move(run));
    CalculateData(&set);
    UpdateGraphable(&set);
    Figures f;
    const TRunData& r = *set.Runs[0];
    for (const auto& c : r.Channels) f[c->Name + "#" + std::to_string(ChannelType::InstanceOf(c->Id))] = c->Values;
    *channelCount = r.Channels.size();
    return f;
  }

  std::vector<std::string> paths;
};

}  // namespace

TEST_F(ThreadedLoad, RunsLoadedAndComputedOnSeveralThreadsMatchOneThread) {
  // The figures of each file, one thread, with the list short and complete.
  std::vector<Figures> reference(kFiles);
  std::vector<std::size_t> shortList(kFiles), completeList(kFiles);
  SetShowCompleteList(1);
  for (int k = 0; k < kFiles; ++k) LoadAndCompute(paths[k], &completeList[k]);
  SetShowCompleteList(0);
  for (int k = 0; k < kFiles; ++k) reference[k] = LoadAndCompute(paths[k], &shortList[k]);
  ASSERT_GT(completeList[1], shortList[1]);  // two drums: the per-drum channels come and go
  const std::size_t names = IDList->Count();
  // A fresh name list: the threads meet every float name anew.
  FreeSolmet32();
  InitSolmet32();

  std::atomic<bool> stop{false};
  std::thread toggler([&] {
    for (int on = 1; !stop; on ^= 1) SetShowCompleteList(on);
  });
  std::atomic<int> mismatches{0};
  std::vector<std::thread> loaders;
  for (int t = 0; t < kThreads; ++t)
    loaders.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round)
        for (int i = 0; i < kFiles; ++i) {
          const int k = (i + t) % kFiles;
          std::size_t count = 0;
          const Figures got = LoadAndCompute(paths[k], &count);
          if (count != shortList[k] && count != completeList[k]) ++mismatches;
          // Channels both lists hold come out the same, bit for bit.
          for (const auto& [name, values] : reference[k]) {
            auto it = got.find(name);
            if (it == got.end() || it->second.size() != values.size()) {
              ++mismatches;
              continue;
            }
            for (std::size_t p = 0; p < values.size(); ++p)
              if (std::memcmp(&values[p], &it->second[p], sizeof(float)) != 0) {
                ++mismatches;
                break;
              }
          }
        }
    });
  for (auto& l : loaders) l.join();
  stop = true;
  toggler.join();
  EXPECT_EQ(mismatches.load(), 0);

  // Each float name got exactly one id, whichever thread met it first.
  std::map<std::uint32_t, int> seen;
  for (int k = 0; k < kFiles; ++k) {
    const std::uint32_t id = IDList->FindOrAdd("*File " + std::to_string(k));
    EXPECT_GE(id, TGenericIDList::kFirstId);
    EXPECT_EQ(++seen[id], 1);
  }
  EXPECT_EQ(IDList->Count(), names);  // no name was added twice
}
