// Many faults in one pull, drawn from a seed: the same seed gives the same
// pull (the box's kind, the line, the pull's periods and its faults), so a
// pull that went wrong is made again from its seed alone. Faults are placed
// on the simulated box by its own count of the requests it took, counted
// from the start of the pull's phase they belong to.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "SimCpuBox.h"

namespace talmik7::test {

// The phases of a pull, each begun by one call of the library: those of a
// clean pull, then the save tried again (armed at its second attempt,
// counted as the save's own requests are).
enum class PullPhase { Begin, Stop, Save, Rearm, SaveAgain };
inline constexpr int kPullPhases = 4;

// An exchange of a clean pull that has a reply: its phase, where it comes
// among the phase's requests, and its letter.
struct PullExchange {
  PullPhase phase;
  std::size_t offset;
  char letter;
  std::uint8_t channel;  // the request's second byte (0 for none)
};

struct ScheduledFault {
  enum class Kind {
    // Noise (1-3 bytes, or one byte a reply may be) ahead of a reply that
    // comes 0-1,990 ms late, or the reply late alone.
    NoiseAhead,
    Late,
    // The box's buffer of the engine's or the drum's periods rewritten
    // between two asks of its count (from `offset` of the phase on).
    Rewrite,
    // The first save attempt loses the drum's block (a stray byte ahead of
    // its first fetch), and while "Try again?" shows the box records on its
    // own: an engine of another length, a drum of the pull's length or not.
    RecordedAgain,
    // What a serial line does to one reply (any reply: counts, pings, tick
    // lengths, full scales, weather, blocks): one to three bits of a byte
    // flipped in place, a byte lost, the reply cut short, the box stopping
    // 20-250 ms inside it.
    Corrupt,
    Drop,
    Cut,
    Pause,
    // The box dead from a request on for 0.2-3.5 s while noise comes on
    // its line every 100-400 ms.
    DeadSpell,
  };
  Kind kind = Kind::Late;
  PullPhase phase = PullPhase::Begin;
  std::size_t offset = 0;
  char letter = '\0';  // of the clean pull's request there
  std::vector<std::uint8_t> noise;
  int lateMs = 0;
  std::size_t byte = 0;                // Corrupt, Drop, Cut, Pause: where in the reply (modulo its length)
  std::uint8_t flip = 0;               // Corrupt: the bits flipped
  int noiseEveryMs = 0;                // DeadSpell
  bool drum = false;                   // Rewrite: which block
  std::vector<std::uint32_t> periods;  // Rewrite: the other recording's block
};

struct FaultSchedule {
  std::uint64_t seed = 0;
  bool keepsBlocks = false;  // the box keeps a block it hands out
  int baud = 0;              // the line's pace (0: unpaced)
  bool frames = false;       // an adapter hands bytes on in frames of 1-62, 1-16 ms apart
  // The pull's own periods.
  std::vector<std::uint32_t> engine, drum;
  // The box's own recording of RecordedAgain.
  std::vector<std::uint32_t> otherEngine, otherDrum;
  std::vector<ScheduledFault> faults;

  // The box, the line and the pull of a seed: known before the faults, which
  // are drawn over the exchanges of a clean pull (Draw).
  static FaultSchedule Pull(std::uint64_t seed);
  // Two to four faults over those exchanges (RecordedAgain on the drum's
  // first fetch in the save).
  void Draw(const std::vector<PullExchange>& exchanges, std::uint8_t drumChannel);

  // Places the phase's faults on the box, counted from its next request.
  void Arm(sim::SimCpuBox& box, PullPhase phase, std::uint8_t engineChannel, std::uint8_t drumChannel) const;
  bool RecordsAgain() const;
  // The sum of the delays drawn.
  int LateMsInAll() const;
  // One line a fault, for a finding.
  std::string Describe() const;
};

const char* PhaseName(PullPhase phase);
const char* KindName(ScheduledFault::Kind kind);

}  // namespace talmik7::test
