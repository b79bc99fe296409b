// The save of a pull: each block the box recorded streamed into the run
// file, asked again when it came out of step, and what an earlier attempt
// kept written with the rest of the same pull only.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "ByteIO.h"
#include "dyno/Cpu.h"

namespace talmik7 {

// ---- streaming into the run file ----

void Cpu::BeginRunFile(const std::string& path) {
  blockFellBehind_ = false;
  runFile_.Begin(path, infoBlock.data(), infoBlock.size());
}

bool Cpu::StreamBlock(const ByteWriter& head, char letter, std::uint8_t boxChannel, std::uint16_t count,
                      std::size_t size, bool countKnown) {
  BoxBlock& block = Block(letter, boxChannel);
  // Where the count lies is kept in case fewer values come.
  const std::size_t countAt = runFile_.Position() + head.Size() - sizeof count;
  bool ok = runFile_.Write(head.Buffer().data(), head.Size());
  // A block an earlier save of this run fetched whole is written from what
  // it kept: the box is not asked for it.
  const bool keptWhole = KeptWhole(block, size);
  // A count whose reply did not come whole is no count: the block is
  // written without the box's values and the save fails.
  bool fetch = !keptWhole && countKnown && !blockFellBehind_ && count <= kMaxBufferedValues;
  // Values the box holds now are the pull's only when they add up with
  // what it handed out before to the pull's length.
  const BoxHolds holds = fetch ? Holds(block, count, size) : BoxHolds::Rest;
  // Nothing of the pull is lost: the block is read afresh, what was kept
  // of it set aside.
  std::vector<std::uint8_t> earlier;
  const bool earlierSpoiled = block.spoiled;
  if (holds == BoxHolds::Whole) {
    earlier = std::exchange(block.kept, {});
    block.spoiled = false;
  }
  // A count above the pull's, with nothing kept, may be the pull's count
  // garbled on the line as well as a longer recording: the block is asked
  // for, and its values are the pull's only when as many come as the pull
  // holds.
  const bool claimsMore = holds == BoxHolds::Other && block.kept.empty() && count > block.announced;
  fetch = fetch && (holds != BoxHolds::Other || claimsMore);
  // What the box handed out of the block before heads it.
  const std::size_t keptValues = block.kept.size() / size;
  if (!block.kept.empty()) ok = runFile_.Write(block.kept.data(), block.kept.size()) && ok;
  std::uint16_t written = 0;
  bool inStep = true;
  if (fetch) {
    // Bytes on the line before the block is asked for: the exchanges
    // before it were out of step, and the box keeps the block for a
    // request on a clear line.
    if (port.BytesWaiting() > 0) {
      Fault();
      inStep = false;
    } else if (Request(letter, boxChannel)) {
      handedOut_ = true;
      // What the box holds of the block from here on is to be told anew.
      Told(letter, boxChannel).clear();
      const std::size_t valuesAt = runFile_.Position();
      std::vector<std::uint8_t> came;
      came.reserve(static_cast<std::size_t>(count) * size);
      // Each value is written as it arrives; a box that stops sending ends
      // the block after one quiet gap, one that trickles once it falls
      // behind the line's pace. While a run file is written, a box late
      // with the block, or quiet in the middle of it, is waited for up to
      // the link's bound: it hands the block out only once.
      const auto bound = std::chrono::milliseconds(kSilentBeforeLostMs);
      link.ReceiveValues(
          count, size,
          [&](std::uint32_t, const std::uint8_t* raw) {
            ok &= runFile_.Write(raw, size);
            came.insert(came.end(), raw, raw + size);
            ++written;
          },
          patient_ ? ReplyBound() : std::chrono::steady_clock::time_point{},
          patient_ ? bound : std::chrono::milliseconds(0));
      if (written > 0) lastAnswer_ = link.LastBytesAt();
      if (written < count) {
        replyMissed_ = true;
        // Quiet for the bound after the block's last byte: the next request
        // first resyncs, and a box that does not answer it is lost.
        if (patient_ && written > 0 && std::chrono::steady_clock::now() - lastAnswer_ >= bound) Fault();
      }
      const bool behind = link.FellBehind();
      inStep = LineQuietAfterBlock();
      if (!inStep && !behind) {
        // More bytes than the block's length: a byte nobody sent for it
        // came among them, and every value may be shifted. None is kept.
        runFile_.Truncate(valuesAt);
        written = 0;
        block.spoiled = fetchSpoiled_ = true;
      } else if (claimsMore && written != block.announced) {
        // Values of another recording: none is the pull's.
        runFile_.Truncate(valuesAt);
        written = 0;
      } else {
        block.kept.insert(block.kept.end(), came.begin(), came.end());
      }
      fetched_ = written;
    }
  }
  if (earlier.size() > block.kept.size()) {
    // Read afresh, less came than was kept of the block before: the
    // earlier values stay, and the block misses its rest.
    runFile_.Truncate(countAt + sizeof count);
    ok = runFile_.Write(earlier.data(), earlier.size()) && ok;
    written = static_cast<std::uint16_t>(earlier.size() / size);
    block.kept = std::move(earlier);
    block.spoiled = earlierSpoiled;
  }
  const std::size_t held = keptValues + written;
  lastBlockValues_ = static_cast<std::uint16_t>(std::min<std::size_t>(held, 0xFFFF));
  // Fewer values than the pull holds, or the box holds values of another
  // recording: the rest are lost.
  const bool lost = block.spoiled || held < block.announced || (holds == BoxHolds::Other && held != block.announced);
  if (held != count) runFile_.Patch16(countAt, lastBlockValues_);
  if (keptWhole) return ok;
  return ok && countKnown && handedOut_ && inStep && written == count && !lost;
}

bool Cpu::KeptWhole(const BoxBlock& block, std::size_t size) {
  return block.told && !block.spoiled && block.announced > 0 && block.kept.size() / size == block.announced;
}

Cpu::BoxHolds Cpu::Holds(BoxBlock& block, std::uint16_t count, std::size_t size) {
  // No count of the pull came at its stop: the first one its save fetches
  // by is the pull's length.
  if (!block.told) {
    block.told = true;
    block.announced = static_cast<std::uint16_t>(std::min<std::size_t>(block.kept.size() / size + count, 0xFFFF));
  }
  // A box that keeps a block it handed out (or never handed it out) holds
  // all of it still; one that empties it as it hands it out holds the rest.
  // Any other count is of a recording the box made since (switched off and
  // on, it recorded on its own), or the box lost values: none of them is
  // the pull's.
  if (count == block.announced) return BoxHolds::Whole;
  if (block.kept.size() / size + count == block.announced) return BoxHolds::Rest;
  return BoxHolds::Other;
}

void Cpu::AfterBlock(bool earlier) {
  // A block out of step leaves the line in an unknown state: it is cleared
  // before the next block, and a box that no longer answers counts as lost,
  // so the blocks after it do not each wait out their time-outs.
  if (outOfStep_) Recover();
  outOfStep_ = outOfStep_ || earlier;
}

template <class Attempt>
bool Cpu::SaveBlock(Attempt attempt) {
  const bool earlier = std::exchange(outOfStep_, false);
  const std::size_t start = runFile_.Position();
  bool ok = false;
  for (int i = 0; i < kBlockTries; ++i) {
    replyMissed_ = handedOut_ = fetchSpoiled_ = false;
    fetched_ = 0;
    lastBlockValues_ = 0;
    const std::uint32_t faults = faults_;
    ok = attempt();
    if (ok || blockFellBehind_ || linkLost_) break;
    // Not handed out yet, the box still holds the block: asked again once
    // the line is clear when an exchange before the fetch came out of step
    // or met a silence. Handed out, a fetch of which nothing came because
    // the box fell silent (the box may never have seen it) or whose values
    // came out of step is asked again: the box's count then tells whether
    // it still holds the block (a box that keeps what it hands out, or one
    // that never saw the fetch) or no longer does. What came in step is
    // kept.
    const bool again =
        handedOut_ ? fetchSpoiled_ || (fetched_ == 0 && replyMissed_) : faults_ != faults || replyMissed_;
    // The link's rule for a silent box decides how long the wait may take.
    if (!again || i + 1 == kBlockTries || !AwaitBox()) break;
    runFile_.Truncate(start);
    outOfStep_ = false;
  }
  AfterBlock(earlier);
  return ok;
}

bool Cpu::SaveTimerBlock(std::uint8_t slot, std::uint8_t channel) {
  return SaveBlock([&] {
    // After a block that fell behind the line's pace the box is asked
    // nothing more for this run: each block after it is written empty.
    const bool skip = blockFellBehind_;
    double tick = 0.0;
    std::optional<std::uint16_t> count;
    if (!skip) {
      tick = ReadTickLength(slot, channel);
      if (!outOfStep_ && !KeptWhole(Block('F', TimerChannel(slot, channel)), sizeof(std::uint32_t)))
        count = AgreedCount('G', TimerChannel(slot, channel));
    }
    ByteWriter head;
    runfile::WriteTimerHead(head, 1, tick, count.value_or(0));
    const bool ok = StreamBlock(head, 'F', TimerChannel(slot, channel), count.value_or(0), sizeof(std::uint32_t),
                                count.has_value() && !outOfStep_);
    return ok && !skip;
  });
}

bool Cpu::SaveAnalogBlock(std::uint8_t slot, std::uint8_t channel) {
  return SaveBlock([&] {
    const bool skip = blockFellBehind_;
    std::uint16_t fullScale = 0;
    std::optional<std::uint16_t> count;
    if (!skip) {
      fullScale = ReadFullScale(slot, channel);
      if (!outOfStep_ && !KeptWhole(Block('f', AnalogChannel(slot, channel)), sizeof(std::uint16_t)))
        count = AgreedCount('g', AnalogChannel(slot, channel));
    }
    ByteWriter head;
    runfile::WriteAnalogHead(head, fullScale, 0.0, count.value_or(0));
    const bool ok = StreamBlock(head, 'f', AnalogChannel(slot, channel), count.value_or(0), sizeof(std::uint16_t),
                                count.has_value() && !outOfStep_);
    return ok && !skip;
  });
}

bool Cpu::SaveAnalogBurst(std::uint8_t slot, std::uint8_t channel) {
  if (blockFellBehind_) {
    ByteWriter head;
    runfile::WriteAnalogHead(head, 0, 0.0, 0);
    runFile_.Write(head.Buffer().data(), head.Size());
    return false;
  }
  return SaveBlock([&] {
    ByteWriter head;
    // Out of step, the full scale is the one the box gave before.
    const std::uint16_t fullScale = ReadFullScale(slot, channel);
    runfile::WriteAnalogHead(head, fullScale, 0.0, kBurstReadings);
    const std::size_t countAt = runFile_.Position() + head.Size() - 2;
    bool ok = runFile_.Write(head.Buffer().data(), head.Size());
    // Each reading is its own request, written as its reply arrives; one
    // that comes out of step ends the burst, to be asked again.
    std::uint16_t written = 0;
    std::uint8_t value[2];
    if (!outOfStep_)
      for (; written < kBurstReadings; ++written) {
        const std::uint32_t faults = faults_;
        if (!Request('A', AnalogChannel(slot, channel)) || !Receive(value, sizeof value) || faults_ != faults) break;
        ok &= runFile_.Write(value, sizeof value);
      }
    // A reading read from noise that ran ahead of its reply leaves the
    // reply to answer the request after it: each reading holds only once
    // the exchange after it came in step, the last once a ping did.
    if (written == kBurstReadings) {
      const std::uint32_t faults = faults_;
      if (Ping() && faults_ == faults) {
        lastBlockValues_ = written;
        return ok;
      }
    }
    if (written > 0) {
      --written;
      runFile_.Truncate(runFile_.Position() - sizeof value);
    }
    lastBlockValues_ = written;
    runFile_.Patch16(countAt, written);
    return false;
  });
}

}  // namespace talmik7
