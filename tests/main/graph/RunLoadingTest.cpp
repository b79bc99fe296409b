// Run files loaded several at once: each run as when the files are loaded
// one by one, bit for bit, and each load's result in its place.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "graph/RunLoading.h"
#include "rundata/SolmetTest.h"
#include "RunFileBuilder.h"
#include "Solmet32.h"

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
  for (const auto& c : run.Channels) add(std::vector<std::uint32_t>{c->Id});
  return out;
}

class RunLoading : public test::SolmetTest {
 protected:
  void TearDown() override {
    SetRunLoadThreads(0);
    SolmetTest::TearDown();
  }

  // Every file loaded with `threads` threads: each load's result and run.
  std::pair<std::vector<std::uint16_t>, std::vector<std::vector<std::uint8_t>>> Load(unsigned threads) {
    SetRunLoadThreads(threads);
    std::vector<std::unique_ptr<TRunData>> runs;
    for (std::size_t k = 0; k < paths.size(); ++k) runs.push_back(std::make_unique<TRunData>());
    const std::vector<std::uint16_t> results = LoadRunFiles(paths, runs, nullptr);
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
