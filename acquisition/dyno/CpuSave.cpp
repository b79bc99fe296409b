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
  // A save made again first proves that the box still holds the pull.
  if (savesOfPull_++ > 0) CheckSamePull();
}

std::optional<std::vector<std::uint8_t>> Cpu::Reread(char letter, std::uint8_t box, std::uint16_t count,
                                                     std::size_t size, const std::vector<std::uint8_t>& kept) {
  // On a clear line only: bytes waiting would run ahead of the block.
  if (lineUnsettled_ && !Recover()) return std::nullopt;
  if (port.BytesWaiting() > 0 || !Request(letter, box)) {
    Fault();
    return std::nullopt;
  }
  std::vector<std::uint8_t> came;
  link.ReceiveValues(
      count, size, [&](std::uint32_t, const std::uint8_t* raw) { came.insert(came.end(), raw, raw + size); },
      ReplyBound(), std::chrono::milliseconds(kSilentBeforeLostMs));
  const std::size_t length = static_cast<std::size_t>(count) * size;
  std::vector<std::uint8_t> tail;
  const bool quiet = LineQuietAfterBlock(&tail);
  if (blockFellBehind_) return std::nullopt;
  std::vector<std::uint8_t> ahead;
  bool answered = false;
  const bool exact = PingAfterBlock(ahead, answered);
  if (quiet && exact && came.size() == length) {
    Answered();
    return came;
  }
  // Not proven by the ping: the values kept prove the read, put back in
  // step where the block's tail came late.
  tail.insert(tail.end(), ahead.begin(), ahead.end());
  const auto same = PutBackInStep(came, tail, length, [&](const std::vector<std::uint8_t>& v) { return v == kept; });
  if (same) Answered();
  return same;
}

void Cpu::LearnHowBlocksAreKept() {
  if (boxKeeps_.has_value()) return;
  // One block the box sent whole: its count now is all of the pull (the
  // box keeps its blocks) or less (it empties them); AgreedCount learns it.
  for (const char letter : {'F', 'f'})
    for (std::size_t channel = 0; channel < kBoxChannels; ++channel) {
      const BoxBlock& block = Block(letter, static_cast<std::uint8_t>(channel));
      if (!block.sentOut || !KeptWhole(block, ValueSize(letter))) continue;
      CountUntilAnswered(letter == 'F' ? 'G' : 'g', static_cast<std::uint8_t>(channel));
      return;
    }
}

void Cpu::CheckSamePull() {
  recordedSince_ = samePullUnproven_ = false;
  for (const char letter : {'F', 'f'})
    for (std::size_t channel = 0; channel < kBoxChannels; ++channel) {
      BoxBlock& block = Block(letter, static_cast<std::uint8_t>(channel));
      if (!block.told && block.handed == 0 && block.kept.empty()) continue;
      const auto box = static_cast<std::uint8_t>(channel);
      const char countLetter = letter == 'F' ? 'G' : 'g';
      const std::optional<std::uint16_t> count = CountUntilAnswered(countLetter, box);
      const std::size_t size = ValueSize(letter);
      if (block.changed || (count && Holds(block, *count, size) == BoxHolds::Other)) {
        block.changed = recordedSince_ = true;
        continue;
      }
      if (!count) {
        samePullUnproven_ = true;
        continue;
      }
      // A box that still holds the whole of a block it handed out keeps
      // its blocks: read afresh, its values must equal those kept. Values
      // that differ are read again: only two reads that agree with each
      // other and differ from those kept mean it recorded since.
      if (Holds(block, *count, size) != BoxHolds::Whole || block.handed == 0 || block.kept.empty() || block.spoiled)
        continue;
      const std::size_t length = static_cast<std::size_t>(*count) * size;
      std::optional<std::vector<std::uint8_t>> other;
      bool settled = false;
      for (int read = 0; read < kRereads && !settled && !linkLost_; ++read) {
        const std::optional<std::vector<std::uint8_t>> came = Reread(letter, box, *count, size, block.kept);
        if (!came || came->size() != length) continue;
        if (*came == block.kept) {
          settled = true;
        } else if (other && *other == *came) {
          block.changed = recordedSince_ = settled = true;
        } else {
          other = came;
        }
      }
      if (!settled) samePullUnproven_ = true;
    }
  // The check's own faults are its own: the line is resynced before the
  // blocks are asked for.
  outOfStep_ = false;
}

bool Cpu::StreamBlock(const ByteWriter& head, char letter, std::uint8_t boxChannel, std::uint16_t count,
                      std::size_t size, bool countKnown) {
  BoxBlock& block = Block(letter, boxChannel);
  // Where the count lies is kept in case fewer values come.
  const std::size_t countAt = runFile_.Position() + head.Size() - sizeof count;
  bool ok = runFile_.Write(head.Buffer().data(), head.Size());
  const bool keptWhole = KeptWhole(block, size);
  // What the box holds now is the pull's only when its count (proven and
  // confirmed) adds up with what it handed out before to the pull's
  // length; any other count means it recorded again, and nothing of it is
  // fetched. A count whose reply did not come whole is no count: the block
  // is written with what was kept and the save fails.
  const bool counted = countKnown && count <= kMaxBufferedValues;
  const BoxHolds holds = counted ? Holds(block, count, size) : BoxHolds::Lost;
  if (holds == BoxHolds::Other) block.changed = true;
  // Values the box handed out came out of step and are gone from it.
  if (holds == BoxHolds::Lost && block.spoiled) cameOutOfStep_ = true;
  // A block kept whole is written from what was kept (a save made again
  // proved first that the box still holds the same recording).
  const bool fetch = counted && !keptWhole && !block.changed && !recordedSince_ && !samePullUnproven_ &&
                     !blockFellBehind_ && count > 0 && (holds == BoxHolds::Whole || holds == BoxHolds::Rest);
  // Read afresh, what was kept of it is set aside, and must head what
  // comes.
  std::vector<std::uint8_t> earlier;
  const bool earlierSpoiled = block.spoiled;
  if (fetch && holds == BoxHolds::Whole) {
    earlier = std::exchange(block.kept, {});
    block.spoiled = false;
  }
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
      Told(letter, boxChannel).reset();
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
      // Whatever came of it, the box may have handed the block out.
      block.handed += count;
      if (link.LastBytesAt() > lastRequest_) {
        lastReply_ = std::max(lastReply_, link.LastBytesAt());
        block.sentOut = true;
      }
      bool fellSilent = false;
      if (written < count) {
        replyMissed_ = true;
        // Quiet for the bound after the block's last byte: the next request
        // first resyncs, and a box that does not answer it is lost.
        fellSilent = patient_ && written > 0 && std::chrono::steady_clock::now() - lastReply_ >= bound;
        if (fellSilent) Fault();
      }
      // Of a fetch the box sent nothing for there is nothing to prove: the
      // ping after it would only wait out the silence a second time.
      const bool nothingCame = written == 0 && link.LastBytesAt() <= lastRequest_;
      const std::size_t length = static_cast<std::size_t>(count) * size;
      if (nothingCame) {
        inStep = LineQuietAfterBlock() && port.BytesWaiting() == 0;
      } else if (fellSilent) {
        // The box fell silent inside the block for the link's bound: a ping
        // would only wait the silence out a second time. What came stands
        // unless bytes came behind it (the rest of a block moved by noise)
        // or its values show bytes lost on the line.
        std::vector<std::uint8_t> behind;
        inStep = LineQuietAfterBlock(&behind) && behind.empty() && port.BytesWaiting() == 0 &&
                 ShortBlockStands(letter, boxChannel, came, false);
      } else {
        bool moved = false;
        inStep = ProveBlock(letter, boxChannel, came, length, earlier, moved);
        if (inStep && moved) {
          // Put back in step: the block is written as proven.
          runFile_.Truncate(valuesAt);
          ok = runFile_.Write(came.data(), came.size()) && ok;
          written = count;
        }
      }
      const bool sameAsKept = came.size() >= earlier.size() && std::equal(earlier.begin(), earlier.end(), came.begin());
      // A whole timer block read in step against the pull's live periods:
      // a length in doubt stands only where they agree; one nobody doubted
      // is another recording's where they lie plainly outside its range
      // (the box's buffer was rewritten before its count was first asked,
      // so no two counts disagreed).
      Live doubt = Live::Agrees;
      if (inStep && written == count && keptValues == 0) {
        if (block.doubted)
          doubt = letter == 'F' ? AgreesWithLive(boxChannel, came) : Live::Unknown;
        else if (letter == 'F' && LiveWithinBlock(boxChannel, came) == Live::Differs)
          doubt = Live::Differs;
        if (doubt == Live::Agrees) block.doubted = false;
      }
      if (doubt != Live::Agrees) {
        runFile_.Truncate(valuesAt);
        written = 0;
        if (doubt == Live::Differs) block.changed = true;
      } else if (!inStep) {
        // A byte nobody sent for it came among its values, or its tail came
        // behind the ping's answer, and nothing proves them: none is kept;
        // nor is any of a block that fell behind the line's pace (noise
        // ahead of a late block starts its pace early), as the line was
        // resynced before anything proved it in step.
        runFile_.Truncate(valuesAt);
        written = 0;
        block.spoiled = fetchSpoiled_ = true;
      } else if (!earlierSpoiled && !sameAsKept) {
        // Read afresh from a box that keeps its blocks, the values differ
        // from those it handed out before: it recorded again since.
        runFile_.Truncate(valuesAt);
        written = 0;
        block.changed = true;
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
  const std::size_t held = (fetch ? keptValues + written : keptValues);
  lastBlockValues_ = static_cast<std::uint16_t>(std::min<std::size_t>(held, 0xFFFF));
  if (held != count) runFile_.Patch16(countAt, lastBlockValues_);
  // Fewer values than the pull holds, or values lost on the line.
  const bool whole = !block.spoiled && block.told && held == block.announced;
  if (keptWhole && whole && !fetch) return ok;
  return ok && counted && inStep && !block.changed && whole && (!fetch || handedOut_);
}

bool Cpu::ProveBlock(char letter, std::uint8_t boxChannel, std::vector<std::uint8_t>& came, std::size_t length,
                     const std::vector<std::uint8_t>& earlier, bool& moved) {
  moved = false;
  // Bytes beyond the block's announced length are taken with its tail.
  std::vector<std::uint8_t> tail;
  const bool quiet = LineQuietAfterBlock(&tail);
  if (blockFellBehind_) return false;
  std::vector<std::uint8_t> ahead;
  bool answered = false;
  const bool exact = PingAfterBlock(ahead, answered);
  tail.insert(tail.end(), ahead.begin(), ahead.end());
  if (came.size() < length) {
    // Bytes behind it are the rest of a block moved by noise: nothing of
    // it is proven.
    return tail.empty() && ShortBlockStands(letter, boxChannel, came, answered);
  }
  // The ping right after the block answered exactly in step: it stands.
  if (quiet && exact) {
    Answered();
    return true;
  }
  // Else what it holds proves it, as it came or put back in step: the
  // values the box gave before (a box that keeps its blocks read afresh),
  // or a timer block's periods against those read live in the pull.
  const auto proves = [&](const std::vector<std::uint8_t>& v) {
    if (earlier.size() == length && v == earlier) return true;
    return letter == 'F' && AgreesWithLive(boxChannel, v) == Live::Agrees;
  };
  const std::optional<std::vector<std::uint8_t>> proven = PutBackInStep(came, tail, length, proves);
  if (!proven) return false;
  moved = *proven != came;
  came = *proven;
  Answered();
  return true;
}

bool Cpu::KeptWhole(const BoxBlock& block, std::size_t size) {
  return block.told && !block.spoiled && block.announced > 0 && block.kept.size() / size == block.announced;
}

Cpu::BoxHolds Cpu::Holds(BoxBlock& block, std::uint16_t count, std::size_t size) const {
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
  // A box known to keep its blocks holds every block whole, one that
  // empties them none of a block it sent whole: any other count is
  // another recording's.
  if (boxKeeps_ == true && (block.sentOut || !block.kept.empty()))
    return count == block.announced ? BoxHolds::Whole : BoxHolds::Other;
  if (boxKeeps_ == false && block.sentOut && block.handed >= block.announced && block.announced > 0 &&
      count == block.announced)
    return BoxHolds::Other;
  if (count == block.announced) return BoxHolds::Whole;
  if (block.kept.size() / size + count == block.announced) return BoxHolds::Rest;
  // It handed out more than came in step: those values are lost.
  if (block.handed <= block.announced && block.handed + count == block.announced) return BoxHolds::Lost;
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
