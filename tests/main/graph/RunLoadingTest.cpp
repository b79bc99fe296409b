// Run files loaded several at once: each run as when the files are loaded
// one by one, bit for bit, and each load's result in its place.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Registry.h"
#include "RunFileBuilder.h"
#include "Solmet32.h"
#include "graph/model/RunLoading.h"
#include "rundata/SolmetTest.h"

using namespace talmik7;

namespace {

// What a loaded run holds, as bytes.
std::vector<std::uint8_t> Bytes(const TRunData& run) {
  std::vector<std::uint8_t> out;
  auto add = [&out](const auto& v) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(v.data());
    out.insert(out.end(), p, p + v.size() * sizeof(v[0]));
  };
  add(std::vector<double>{run.TimeStep, static_cast<double>(run.Points), run.AirTemp});
  for (const auto& d : run.Drums) {
    add(d->PulseTimes);
    add(d->Speed);
    add(d->Accel);
  }
  for (const auto& b : run.RPMs) {
    add(b->RPM);
    add(b->Times);
  }
  for (const auto& f : run.Floats) add(f->Values);
  for (const auto& c : run.Channels) add(std::vector<std::uint32_t>{c->Id.Value()});
  return out;
}

class RunLoading : public test::SolmetTest {
 protected:
  // Every file loaded with `threads` threads: each load's result and run.
  std::pair<std::vector<std::uint16_t>, std::vector<std::vector<std::uint8_t>>> Load(unsigned threads) {
    std::vector<std::unique_ptr<TRunData>> runs;
    for (std::size_t k = 0; k < paths.size(); ++k) runs.push_back(std::make_unique<TRunData>());
    const std::vector<std::uint16_t> results = LoadRunFiles(paths, runs, nullptr, threads);
    std::vector<std::vector<std::uint8_t>> bytes;
    for (const auto& r : runs) bytes.push_back(Bytes(*r));
    return {results, bytes};
  }

  std::vector<std::string> paths;
};

}  // namespace

TEST_F(RunLoading, FilesLoadedSeveralAtOnceMatchOneByOne) {
  for (int k = 0; k < 9; ++k) {
    if (k == 4) paths.push_back(dir.File("missing.drf"));
    fixtures::RunFileBuilder b = fixtures::TypicalRun(3.0 + k, 1 + k % 2, k % 3 != 2, k % 3);
    paths.push_back(b.WriteTo(dir.File("run" + std::to_string(k) + ".drf")));
  }
  const auto one = Load(1);
  EXPECT_EQ(one.first[4], SolmetResult::CannotOpen);
  EXPECT_EQ(one.first[0], 0);
  for (unsigned threads : {2u, 4u}) {
    const auto many = Load(threads);
    EXPECT_EQ(many.first, one.first) << threads;
    EXPECT_EQ(many.second, one.second) << threads;
  }
}

TEST_F(RunLoading, HelpersKeptAcrossBatchesOfEverySizeAndCallers) {
  for (int k = 0; k < 7; ++k) {
    fixtures::RunFileBuilder b = fixtures::TypicalRun(2.0 + k, 1 + k % 2, true, k % 2);
    paths.push_back(b.WriteTo(dir.File("run" + std::to_string(k) + ".drf")));
  }
  const auto one = Load(1);
  // More helpers than before, fewer, then more again: each batch wakes the
  // ones it needs.
  for (unsigned threads : {2u, 8u, 3u, 8u, 5u}) EXPECT_EQ(Load(threads), one) << threads;
  // Batches from several threads at once take turns.
  std::vector<std::vector<std::vector<std::uint8_t>>> got(3);
  std::vector<std::thread> callers;
  for (auto& g : got)
    callers.emplace_back([&] {
      std::vector<std::unique_ptr<TRunData>> runs;
      for (std::size_t k = 0; k < paths.size(); ++k) runs.push_back(std::make_unique<TRunData>());
      LoadRunFiles(paths, runs, nullptr, 4);
      for (const auto& r : runs) g.push_back(Bytes(*r));
    });
  for (std::thread& c : callers) c.join();
  for (const auto& g : got) EXPECT_EQ(g, one.second);
}

TEST_F(RunLoading, BatchTakesTheSettingsEachLoadWouldRead) {
  for (int k = 0; k < 4; ++k) {
    fixtures::RunFileBuilder b = fixtures::TypicalRun(3.0 + k, 2, true, 0);
    paths.push_back(b.WriteTo(dir.File("run" + std::to_string(k) + ".drf")));
  }
  const auto plain = Load(4);
  {
    platform::Registry a(platform::Hive::CurrentUser);
    a.OpenKey(kSolmetKeyA, true);
    a.WriteInteger("Show Complete List", 1);
    a.WriteInteger("Drum Tab Window", 2);
  }
  std::vector<std::vector<std::uint8_t>> oneByOne;
  for (const std::string& path : paths) {
    TRunData run;
    ASSERT_EQ(LoadFileData(path.c_str(), &run, nullptr), 0);
    oneByOne.push_back(Bytes(run));
  }
  ASSERT_NE(oneByOne, plain.second);  // the settings change the runs
  for (unsigned threads : {1u, 4u}) EXPECT_EQ(Load(threads).second, oneByOne) << threads;
}

TEST(RunLoadThreads, EachThreadLoadsAsManyFilesAsTheOthers) {
  struct Case {
    unsigned most;
    std::size_t files;
    unsigned threads;
  };
  for (const Case& c : {Case{8, 12, 6}, Case{4, 12, 4}, Case{8, 9, 5}, Case{8, 5, 5}, Case{8, 16, 8}, Case{8, 1, 1},
                        Case{1, 12, 1}, Case{8, 0, 1}}) {
    EXPECT_EQ(ThreadsFor(c.files, c.most), c.threads) << c.most << " " << c.files;
  }
  EXPECT_GE(RunLoadThreads(), 1u);
  EXPECT_LE(RunLoadThreads(), 8u);
}

TEST_F(RunLoading, ALoadWhileTheStartUpWarmingRunsMatchesOneByOne) {
  for (int k = 0; k < 12; ++k) {
    fixtures::RunFileBuilder b = fixtures::TypicalRun(4.0 + k % 3, 1 + k % 2, true, k % 2);
    paths.push_back(b.WriteTo(dir.File("run" + std::to_string(k) + ".drf")));
  }
  const auto one = Load(1);
  // As the program starts: the warming begins and a run opened with the
  // program loads at once (on the calling thread alone while the helpers are
  // warmed, in the heap laid out for it), then again once it has ended.
  WarmRunLoading();
  EXPECT_EQ(Load(0), one);
  AwaitRunLoadingWarmed();
  EXPECT_EQ(Load(0), one);
}
