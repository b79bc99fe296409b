#include "live/FaultSchedule.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <random>
#include <set>
#include <utility>

namespace talmik7::test {

namespace {

// The line of the paced pulls: the dyno's own rate.
constexpr int kPacedBaud = 57600;
// The latest a reply comes: short of the link's 2 s rule for a silent box,
// so a box late by this much was never silent for it.
constexpr int kLatestReplyMs = 1990;
// Most noise comes just ahead of a reply that follows within a few byte
// times (a busy box); the rest up to the latest.
constexpr int kSoonMs = 60;
// The pull's lengths: enough periods that a block takes tens of
// milliseconds on the paced line.
constexpr std::size_t kEngineLengths[] = {50, 300};
constexpr std::size_t kDrumLengths[] = {100, 600};
// Bytes a reply may be (a ping's answer, a re-arm's), one of them alone
// as the noise: noise that reads as an answer.
constexpr std::uint8_t kReplyBytes[] = {'.', 'R'};
// The other recordings' periods lie far from the pull's (which stay under
// 100,000 ticks), so a value of theirs in a file shows.
constexpr std::uint32_t kOtherEngineBase = 150000, kOtherDrumBase = 300000, kRewrittenBase = 450000;

// Weighted kinds: mostly noise, late replies and bytes corrupted in place
// (what a line without parity does most), the buffer's faults and a dead
// box less often.
constexpr std::pair<ScheduledFault::Kind, int> kKindWeights[] = {
    {ScheduledFault::Kind::NoiseAhead, 5},    {ScheduledFault::Kind::Late, 3},    {ScheduledFault::Kind::Rewrite, 2},
    {ScheduledFault::Kind::RecordedAgain, 1}, {ScheduledFault::Kind::Corrupt, 5}, {ScheduledFault::Kind::Drop, 2},
    {ScheduledFault::Kind::Cut, 2},           {ScheduledFault::Kind::Pause, 3},   {ScheduledFault::Kind::DeadSpell, 1},
};
// A box that stops inside a reply: busy for a moment.
constexpr int kPauseMs[] = {20, 250};
// A dead box: a spell the link rides out, or one past its 2 s bound.
constexpr int kShortDeadMs[] = {200, 1900}, kLongDeadMs[] = {2100, 3500};
constexpr int kDeadNoiseMs[] = {100, 400};
// Where in a reply a line fault lands: drawn far wider than any reply, so
// that modulo its length it falls anywhere in it.
constexpr std::size_t kAnyByte = 1u << 20;
// A fault drawn at the save's exchange lands in the save tried again one
// time in this many.
constexpr std::size_t kSaveAgainOneIn = 3;

std::size_t Between(std::mt19937_64& rng, std::size_t low, std::size_t high) {
  return std::uniform_int_distribution<std::size_t>(low, high)(rng);
}

// A length of another recording: half to twice `pull`, never `pull` itself.
std::size_t OtherLength(std::mt19937_64& rng, std::size_t pull) {
  std::size_t n = Between(rng, pull / 2, 2 * pull - 1);
  return n >= pull ? n + 1 : n;
}

std::vector<std::uint32_t> Ramp(std::size_t n, std::uint32_t from, std::uint32_t drop) {
  std::vector<std::uint32_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = from - static_cast<std::uint32_t>(drop * i / n);
  return v;
}

std::vector<std::uint32_t> Other(std::size_t n, std::uint32_t base, std::uint32_t step) {
  std::vector<std::uint32_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = base + step * static_cast<std::uint32_t>(i);
  return v;
}

std::string Hex(const std::vector<std::uint8_t>& bytes) {
  std::string out;
  char b[4];
  for (std::uint8_t v : bytes) {
    std::snprintf(b, sizeof b, "%02X", v);
    out += (out.empty() ? "" : " ") + std::string(b);
  }
  return out;
}

}  // namespace

const char* PhaseName(PullPhase phase) {
  static constexpr const char* kNames[] = {"begin", "stop", "save", "re-arm", "save tried again"};
  return kNames[static_cast<int>(phase)];
}

const char* KindName(ScheduledFault::Kind kind) {
  static constexpr const char* kNames[] = {"noise", "late",  "rewrite", "recorded-again", "corrupt", "drop",
                                           "cut",   "pause", "dead"};
  return kNames[static_cast<int>(kind)];
}

FaultSchedule FaultSchedule::Pull(std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  FaultSchedule s;
  s.seed = seed;
  s.keepsBlocks = (rng() & 1) != 0;
  s.baud = (rng() & 1) != 0 ? kPacedBaud : 0;
  s.frames = (rng() & 1) != 0;
  const std::size_t engine = Between(rng, kEngineLengths[0], kEngineLengths[1]);
  const std::size_t drum = Between(rng, kDrumLengths[0], kDrumLengths[1]);
  s.engine = Ramp(engine, 100000, 60000);
  s.drum = Ramp(drum, 62500, 31000);
  s.otherEngine = Other(OtherLength(rng, engine), kOtherEngineBase, 97);
  // A drum of exactly the pull's length is told apart only by the engine's.
  s.otherDrum = Other((rng() & 1) != 0 ? drum : OtherLength(rng, drum), kOtherDrumBase, 53);
  return s;
}

void FaultSchedule::Draw(const std::vector<PullExchange>& exchanges, std::uint8_t drumChannel) {
  using Kind = ScheduledFault::Kind;
  std::mt19937_64 rng(seed ^ 0x9E3779B97F4A7C15ull);
  std::vector<int> weights;
  for (const auto& [kind, weight] : kKindWeights) weights.push_back(weight);
  std::discrete_distribution<int> pickKind(weights.begin(), weights.end());
  std::vector<PullExchange> blocks;  // where a rewrite may wait from
  for (const PullExchange& e : exchanges)
    if (e.phase == PullPhase::Stop || e.phase == PullPhase::Save) blocks.push_back(e);
  const auto drumFetch = std::find_if(exchanges.begin(), exchanges.end(), [&](const PullExchange& e) {
    return e.phase == PullPhase::Save && e.letter == 'F' && e.channel == drumChannel;
  });
  std::set<std::pair<PullPhase, std::size_t>> used;
  std::set<bool> rewritten;
  const std::size_t count = Between(rng, 2, 4);
  while (faults.size() < count) {
    ScheduledFault f;
    f.kind = kKindWeights[pickKind(rng)].first;
    if (f.kind == Kind::RecordedAgain) {
      if (RecordsAgain() || drumFetch == exchanges.end()) continue;
      f.phase = drumFetch->phase;
      f.offset = drumFetch->offset;
      f.letter = drumFetch->letter;
    } else if (f.kind == Kind::Rewrite) {
      f.drum = (rng() & 1) != 0;
      if (blocks.empty() || !rewritten.insert(f.drum).second) continue;
      const PullExchange& e = blocks[Between(rng, 0, blocks.size() - 1)];
      f.phase = e.phase;
      f.offset = e.offset;
      f.letter = e.letter;
      const std::size_t length = (f.drum ? drum : engine).size();
      f.periods = Other(OtherLength(rng, length), kRewrittenBase + (f.drum ? 0u : 50000u), 31);
    } else {
      const PullExchange& e = exchanges[Between(rng, 0, exchanges.size() - 1)];
      f.phase = e.phase;
      if (f.phase == PullPhase::Save && Between(rng, 1, kSaveAgainOneIn) == 1) f.phase = PullPhase::SaveAgain;
      if (!used.insert({f.phase, e.offset}).second) continue;
      f.offset = e.offset;
      f.letter = e.letter;
      if (f.kind == Kind::Corrupt || f.kind == Kind::Drop || f.kind == Kind::Cut || f.kind == Kind::Pause) {
        f.byte = Between(rng, 0, kAnyByte);
        if (f.kind == Kind::Corrupt) {
          const int bits = static_cast<int>(Between(rng, 1, 3));
          while (std::popcount(f.flip) < bits) f.flip = static_cast<std::uint8_t>(f.flip | (1u << Between(rng, 0, 7)));
        }
        if (f.kind == Kind::Pause) f.lateMs = static_cast<int>(Between(rng, kPauseMs[0], kPauseMs[1]));
        faults.push_back(std::move(f));
        continue;
      }
      if (f.kind == Kind::DeadSpell) {
        const int* range = (rng() & 1) != 0 ? kLongDeadMs : kShortDeadMs;
        f.lateMs = static_cast<int>(Between(rng, range[0], range[1]));
        f.noiseEveryMs = static_cast<int>(Between(rng, kDeadNoiseMs[0], kDeadNoiseMs[1]));
        faults.push_back(std::move(f));
        continue;
      }
      if (f.kind == Kind::NoiseAhead) {
        if (Between(rng, 0, 2) == 0) {
          f.noise = {kReplyBytes[Between(rng, 0, std::size(kReplyBytes) - 1)]};
        } else {
          f.noise.resize(Between(rng, 1, 3));
          for (auto& b : f.noise) b = static_cast<std::uint8_t>(rng());
        }
      }
      const bool soon = f.kind == Kind::NoiseAhead && (rng() & 1) != 0;
      f.lateMs = static_cast<int>(Between(rng, 0, soon ? kSoonMs : kLatestReplyMs));
    }
    faults.push_back(std::move(f));
  }
}

void FaultSchedule::Arm(sim::SimCpuBox& box, PullPhase phase, std::uint8_t engineChannel,
                        std::uint8_t drumChannel) const {
  const std::size_t first = box.RequestsSeen();
  for (const ScheduledFault& f : faults) {
    if (f.phase != phase) continue;
    const std::size_t at = first + f.offset;
    switch (f.kind) {
      case ScheduledFault::Kind::NoiseAhead:
        box.NoiseAheadOf(at, f.noise);
        [[fallthrough]];
      case ScheduledFault::Kind::Late:
        if (f.lateMs > 0) box.DelayReplyTo(at, f.lateMs);
        break;
      case ScheduledFault::Kind::Rewrite:
        box.RewriteBufferBeforeCount(f.drum ? drumChannel : engineChannel, at, f.periods);
        break;
      case ScheduledFault::Kind::RecordedAgain:
        box.StrayByteBefore(at);
        break;
      case ScheduledFault::Kind::Corrupt:
      case ScheduledFault::Kind::Drop:
      case ScheduledFault::Kind::Cut:
      case ScheduledFault::Kind::Pause:
        box.FaultReplyTo(at, {f.byte, f.flip, f.kind == ScheduledFault::Kind::Drop, f.kind == ScheduledFault::Kind::Cut,
                              f.kind == ScheduledFault::Kind::Pause ? f.lateMs : 0});
        break;
      case ScheduledFault::Kind::DeadSpell:
        box.DeadFrom(at, f.lateMs, f.noiseEveryMs);
        break;
    }
  }
}

bool FaultSchedule::RecordsAgain() const {
  return std::any_of(faults.begin(), faults.end(),
                     [](const ScheduledFault& f) { return f.kind == ScheduledFault::Kind::RecordedAgain; });
}

int FaultSchedule::LateMsInAll() const {
  int ms = 0;
  for (const ScheduledFault& f : faults) ms += f.lateMs;
  return ms;
}

std::string FaultSchedule::Describe() const {
  std::string out = "seed " + std::to_string(seed) + ": a box that " + (keepsBlocks ? "keeps" : "empties") +
                    " its blocks, " + (baud > 0 ? "a line at " + std::to_string(baud) + " baud" : "an unpaced line") +
                    ", " + std::to_string(engine.size()) + " engine and " + std::to_string(drum.size()) +
                    " drum periods" + (frames ? ", an adapter handing bytes on in frames" : "");
  for (const ScheduledFault& f : faults) {
    const std::string where = std::string(PhaseName(f.phase)) + " request " + std::to_string(f.offset) + " ('" +
                              std::string(1, f.letter) + "' in a clean pull)";
    out += "\n  ";
    switch (f.kind) {
      case ScheduledFault::Kind::NoiseAhead:
        out +=
            "noise " + Hex(f.noise) + " ahead of the reply to " + where + ", " + std::to_string(f.lateMs) + " ms late";
        break;
      case ScheduledFault::Kind::Late:
        out += "the reply to " + where + " " + std::to_string(f.lateMs) + " ms late";
        break;
      case ScheduledFault::Kind::Rewrite:
        out += std::string("the ") + (f.drum ? "drum's" : "engine's") + " buffer rewritten (" +
               std::to_string(f.periods.size()) + " periods of another recording) before a count ask from " + where +
               " on";
        break;
      case ScheduledFault::Kind::Corrupt:
        out += "bits " + Hex({f.flip}) + " flipped in byte " + std::to_string(f.byte) +
               " (modulo its length) of the reply to " + where;
        break;
      case ScheduledFault::Kind::Drop:
        out += "byte " + std::to_string(f.byte) + " (modulo its length) of the reply to " + where + " lost";
        break;
      case ScheduledFault::Kind::Cut:
        out += "the reply to " + where + " cut short before byte " + std::to_string(f.byte) + " (modulo its length)";
        break;
      case ScheduledFault::Kind::Pause:
        out += "the box stopping " + std::to_string(f.lateMs) + " ms before byte " + std::to_string(f.byte) +
               " (modulo its length) of the reply to " + where;
        break;
      case ScheduledFault::Kind::DeadSpell:
        out += "the box dead for " + std::to_string(f.lateMs) + " ms from " + where + ", noise every " +
               std::to_string(f.noiseEveryMs) + " ms meanwhile";
        break;
      case ScheduledFault::Kind::RecordedAgain:
        out += "a stray byte ahead of the drum's first fetch (" + where + "), then the box records on its own (" +
               std::to_string(otherEngine.size()) + " engine, " + std::to_string(otherDrum.size()) +
               " drum periods) before the save is tried again";
        break;
    }
  }
  return out;
}

}  // namespace talmik7::test
