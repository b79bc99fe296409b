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

// The phases of a pull, each begun by one call of the library.
enum class PullPhase { Begin, Stop, Save, Rearm };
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
  };
  Kind kind = Kind::Late;
  PullPhase phase = PullPhase::Begin;
  std::size_t offset = 0;
  char letter = '\0';  // of the clean pull's request there
  std::vector<std::uint8_t> noise;
  int lateMs = 0;
  bool drum = false;                   // Rewrite: which block
  std::vector<std::uint32_t> periods;  // Rewrite: the other recording's block
};

struct FaultSchedule {
  std::uint64_t seed = 0;
  bool keepsBlocks = false;  // the box keeps a block it hands out
  int baud = 0;              // the line's pace (0: unpaced)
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

}  // namespace talmik7::test
