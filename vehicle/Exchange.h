// The pieces every vehicle exchange is made of: building a message, writing
// it, emptying the receive queue, and reading answers one message at a time
// inside an answer window. Driver results pass through NoteDriverResult, so
// a lost device clears the connected flag wherever it shows.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <initializer_list>

#include "vehicle/ArvilState.h"
#include "vehicle/J2534.h"
#include "vehicle/ObdProtocol.h"
#include "vehicle/PassThru.h"

namespace arvil {

// Milliseconds of the platform's clock; differences are taken unsigned, so a
// wrap of the count does not matter.
std::uint32_t TickMs();
void PauseMs(std::uint32_t ms);

j2534::PASSTHRU_MSG Message(std::uint32_t protocolId, std::uint32_t txFlags, std::initializer_list<std::uint8_t> data);

// One message on the open channel; the driver's code.
std::int32_t WriteOne(const j2534::PASSTHRU_MSG& m, std::uint32_t timeoutMs);
std::int32_t ClearRx();

// A received message from the vehicle, read only inside its size.
struct Answer {
  const j2534::PASSTHRU_MSG& m;
  std::size_t Size() const { return std::min<std::size_t>(m.DataSize, j2534::kMaxData); }
  // Where the payload ends: the extra-data index, never past the size.
  std::size_t End() const { return std::min<std::size_t>(m.ExtraDataIndex, Size()); }
  // The byte at i, or -1 past the message.
  int At(std::size_t i) const { return i < Size() ? m.Data[i] : -1; }
  std::uint8_t Byte(std::size_t i) const { return i < End() ? m.Data[i] : 0; }
};

enum class Window { Fixed, Restarting };
enum class Take { Ignored, Used, Done };

// Reads one message per driver call until the window closes or `take` says
// done (`done` then set). A restarting window starts anew at every used
// answer. 0, or the J2534 failure (6) of a read that failed.
template <class TakeFn>
int Listen(std::uint32_t windowMs, std::uint32_t readTimeoutMs, Window kind, bool& done, TakeFn take) {
  done = false;
  std::uint32_t start = TickMs();
  while (TickMs() - start < windowMs) {
    j2534::PASSTHRU_MSG m;
    std::uint32_t n = 1;
    std::int32_t rc = pt::ReadMsgs(State().channelId, &m, &n, readTimeoutMs);
    if (rc != j2534::STATUS_NOERROR && rc != j2534::ERR_TIMEOUT && rc != j2534::ERR_BUFFER_EMPTY &&
        rc != j2534::ERR_BUFFER_OVERFLOW)
      return J2534Failure(rc);
    if (n == 0 || (m.RxStatus & j2534::kNotFromVehicleMask)) continue;
    Take t = take(Answer{m});
    if (t == Take::Done) {
      done = true;
      return 0;
    }
    if (t == Take::Used && kind == Window::Restarting) start = TickMs();
  }
  return 0;
}

}  // namespace arvil
