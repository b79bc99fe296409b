// Checks of a run whose add-on device was lost part-way: the float blocks a
// source wrote, read back from the run file's bytes.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "ByteIO.h"
#include "RunFileFormat.h"

namespace talmik7::test {

struct ReadFloatBlock {
  runfile::FloatHeader header;
  std::vector<float> points;
};

// The float blocks from `at` to the end of `bytes`.
inline std::vector<ReadFloatBlock> ReadFloatBlocks(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  std::vector<ReadFloatBlock> blocks;
  ByteReader r(bytes.data() + at, bytes.size() - at);
  while (r.Remaining() > 0) {
    if (r.U8() != runfile::kFloatBlock) {
      ADD_FAILURE() << "not a float block at " << at;
      break;
    }
    ReadFloatBlock b;
    b.header = runfile::FloatHeader::Read(r);
    for (std::uint16_t k = 0; k < b.header.count; ++k) b.points.push_back(r.F32());
    blocks.push_back(std::move(b));
  }
  return blocks;
}

// Lets a run begun at `begun` go on until it is at least 800 ms old and its
// source has ended three polls inside it (`pollCount` reads the source's
// count, `before` is that count just before the run began; one poll can take
// seconds under the thread checker). Returns how long the source has
// answered inside the run: from the end of its first poll there to now, or 0
// when 30 s went by first.
template <class PollCount>
double AnsweredInRun(PollCount pollCount, std::uint32_t before, std::chrono::steady_clock::time_point begun) {
  using namespace std::chrono;
  const auto since = [&] { return duration<double, std::milli>(steady_clock::now() - begun).count(); };
  double firstPoll = -1;
  while (since() < 30000.0) {
    const std::uint32_t now = pollCount();
    if (firstPoll < 0 && now > before) firstPoll = since();
    if (now >= before + 3 && since() >= 800.0) return since() - firstPoll;
    std::this_thread::sleep_for(milliseconds(2));
  }
  return 0;
}

// Lets `ms` go by with the live update called every 250 ms, as the program
// calls it through a run: what a source does on seeing its link gone (close
// the device, drop its channels) happens before the run is saved, as it
// does in the program.
template <class Update>
void LiveUpdatesFor(Update update, int ms) {
  constexpr int kTickMs = 250;  // the run loop's tick
  for (int left = ms; left > 0; left -= kTickMs) {
    update();
    std::this_thread::sleep_for(std::chrono::milliseconds(left < kTickMs ? left : kTickMs));
  }
  update();
}

// A channel of a run whose device answered for a while inside the run and
// was then lost: it keeps values from before the loss, reads no value from
// the loss on (the last `quietMs` of the run, which the test let pass after
// the source saw the loss, hold none), and still spans the whole run of
// about `runMs`. How many of its points hold a value depends on how evenly
// the polls came (a long gap between two is a gap in the channel too), so
// only that some do is checked.
inline void ExpectKeptUntilTheLoss(const ReadFloatBlock& block, double runMs, double quietMs) {
  SCOPED_TRACE(block.header.name);
  ASSERT_GT(block.header.samplesPerSecond, 0.0);
  ASSERT_FALSE(block.points.empty());
  const double spacing = 1000.0 / block.header.samplesPerSecond;
  const double span = static_cast<double>(block.points.size() - 1) * spacing;
  EXPECT_GT(span, 0.8 * runMs) << "the channel covers the run, not only the part before the loss";
  std::size_t lastValued = 0, valued = 0;
  for (std::size_t k = 0; k < block.points.size(); ++k)
    if (std::isfinite(block.points[k])) {
      ++valued;
      lastValued = k;
    }
  EXPECT_GT(valued, 0u) << "the samples before the loss are kept";
  EXPECT_GE(static_cast<double>(block.points.size() - 1 - lastValued) * spacing, 0.5 * quietMs)
      << "after the loss: no value";
  EXPECT_FALSE(std::isfinite(block.points.back()));
}

}  // namespace talmik7::test
