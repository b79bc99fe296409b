/*
 * Wraps the platform clock and builds and sends driver messages on the channel held in State(),
 * returning the driver's code unchanged after NoteDriverResult has seen it.
 */
#include "vehicle/Exchange.h"

#include <cstring>

#include "Clock.h"
#include "vehicle/ArvilState.h"

namespace arvil {

using namespace j2534;

std::uint32_t TickMs() { return talmik7::platform::GetTickCount(); }

void PauseMs(std::uint32_t ms) { talmik7::platform::Sleep(ms); }

PASSTHRU_MSG Message(std::uint32_t protocolId, std::uint32_t txFlags, std::initializer_list<std::uint8_t> data) {
  PASSTHRU_MSG m;
  std::memset(&m, 0, sizeof m);
  m.ProtocolID = protocolId;
  m.TxFlags = txFlags;
  // Three bytes give DataSize 3 and ExtraDataIndex 3; the caller keeps the list within kMaxData.
  for (auto b : data) m.Data[m.DataSize++] = b;
  m.ExtraDataIndex = m.DataSize;
  return m;
}

std::int32_t WriteOne(const PASSTHRU_MSG& m, std::uint32_t timeoutMs) {
  std::uint32_t n = 1;
  std::int32_t rc = pt::WriteMsgs(State().channelId, &m, &n, timeoutMs);
  NoteDriverResult(rc);
  return rc;
}

std::int32_t ClearRx() {
  std::int32_t rc = pt::Ioctl(State().channelId, CLEAR_RX_BUFFER, nullptr, nullptr);
  NoteDriverResult(rc);
  return rc;
}

}  // namespace arvil
