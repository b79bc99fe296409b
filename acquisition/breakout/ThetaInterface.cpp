/*
 * Talks to the breakout board in request and reply pairs: an operation packs its payload, the
 * frame gets a checksum, and the one report that comes back is checked for command, length and
 * checksum before its payload reaches the caller. Results are 0 or an error code passed up
 * unchanged. The connected mark ties opening, checking and output setting together: a failed
 * output request clears it, and the next check then zeroes the outputs and reads the info block
 * before it is set again.
 */
#include "breakout/ThetaInterface.h"

#include <vector>

#include "ByteIO.h"

namespace talmik7 {

// The sum wraps at 8 bits before it is inverted. A kReadInfo request without payload is 01 10 00
// 00, which sums to 0x11 and gives the checksum 0xEE.
std::uint8_t ThetaInterface::Checksum(const std::uint8_t* bytes, std::size_t count) {
  std::uint8_t sum = 0;
  for (std::size_t i = 0; i < count; ++i) sum = static_cast<std::uint8_t>(sum + bytes[i]);
  return static_cast<std::uint8_t>(~sum);
}

// Five bytes surround the payload: two for the command, two for the length, one for the checksum
// over all before it. A null payload with a length is sent as that many zeros, so the length field
// stays true.
std::vector<std::uint8_t> ThetaInterface::Frame(std::uint16_t command, const std::uint8_t* payload,
                                                std::uint16_t length) {
  ByteWriter out(length + 5u);
  out.U16(command);
  out.U16(length);
  if (payload != nullptr)
    out.Bytes(payload, length);
  else
    out.Zeros(length);
  out.U8(Checksum(out.Buffer().data(), out.Size()));
  return out.Take();
}

std::uint16_t ThetaInterface::SendFrame(std::uint16_t command, const std::uint8_t* payload, std::uint16_t length) {
  const std::vector<std::uint8_t> frame = Frame(command, payload, length);
  return Write(frame.data(), frame.size());
}

std::uint16_t ThetaInterface::Exchange(std::uint16_t command, bool flushFirst, const std::uint8_t* payload,
                                       std::uint16_t payloadLength, std::uint16_t replyLength, std::uint8_t* reply) {
  // A reply that came after its request gave up is dropped by the next
  // read; the next write takes it as its own and finds it is not.
  if (flushFirst) Purge();
  if (const std::uint16_t sent = SendFrame(command, payload, payloadLength); sent != 0) return sent;
  const std::size_t size = ReportBytes();
  if (size == 0) return ThetaResult::kNoData;
  std::vector<std::uint8_t> data(size);
  if (Read(data.data(), size) != ComResult::kOk) return ThetaResult::kNoReply;
  if (size < 4) return ThetaResult::kBadReply;
  ByteReader in(data.data(), size);
  const std::uint16_t replyCommand = in.U16();
  const std::uint16_t length = in.U16();
  // The frame's checksum byte must lie inside the report.
  const bool whole = size >= 5u + length;
  // Testing whole first keeps the index inside the data: a length field of 5 needs a report of at
  // least 10 bytes. Bytes after the frame are ignored.
  const bool checksumHolds = whole && data[4u + length] == Checksum(data.data(), 4u + length);
  if (replyCommand == command) {
    // The length must match before the copy, because the caller's buffer has room for replyLength
    // bytes only.
    if (length != replyLength || !checksumHolds) return ThetaResult::kBadReply;
    if (reply != nullptr) std::copy(data.begin() + 4, data.begin() + 4 + length, reply);
    return 0;
  }
  if (replyCommand == ThetaCommand::kError) {
    if (length != 4 || !checksumHolds) return ThetaResult::kBadErrorReply;
    const std::uint16_t about = in.U16();
    const std::uint16_t code = in.U16();
    // An error reply that claims success still failed the request.
    if (about != kErrorReplyCommand || code == 0) return ThetaResult::kBadErrorReply;
    return code;
  }
  return ThetaResult::kOtherCommand;
}

// A board that opens but fails to initialise is left open and unconnected, so Check can try again
// without the path.
std::uint16_t ThetaInterface::Connect(const std::string& path) {
  const std::uint16_t opened = Open(path, kBaudRate);
  if (opened != 0) {
    connected_ = 0;
    return opened;
  }
  const std::uint16_t result = Initialize();
  connected_ = result == 0 ? 1 : 0;
  return result;
}

// The outputs go to 0 before anything is read, so a demand the board still holds is taken back
// even if the info request then fails.
std::uint16_t ThetaInterface::Initialize() {
  outputs_ = ThetaOutputs{};
  if (const std::uint16_t result = SetBrakeOutputs(outputs_); result != 0) return result;
  return ReadInfo(&info_);
}

std::uint16_t ThetaInterface::Check() {
  if (connected_ != 0) return 0;
  const std::uint16_t result = Initialize();
  connected_ = result == 0 ? 1 : 0;
  return result;
}

// Decoded from a local buffer, so info keeps its old content on a failure.
std::uint16_t ThetaInterface::ReadInfo(ThetaInfoBlock* info) {
  std::uint8_t bytes[5] = {};
  const std::uint16_t result = Exchange(ThetaCommand::kReadInfo, true, nullptr, 0, 5, bytes);
  if (result == 0) {
    ByteReader in(bytes, sizeof bytes);
    info->hardwareVersion = in.U8();
    info->firmwareVersion = in.U8();
    info->fullScale = in.U16();
    info->brakeCount = in.U8();
  }
  return result;
}

std::uint16_t ThetaInterface::ReadBrakeReadings(std::array<std::uint16_t, 4>* readings) {
  std::uint8_t bytes[8] = {};
  const std::uint16_t result = Exchange(ThetaCommand::kReadBrakeReadings, true, nullptr, 0, 8, bytes);
  if (result == 0) {
    ByteReader in(bytes, sizeof bytes);
    for (std::uint16_t& r : *readings) r = in.U16();
  }
  return result;
}

std::uint16_t ThetaInterface::ReadBrakeMask(std::uint8_t* mask) {
  return Exchange(ThetaCommand::kReadBrakeMask, true, nullptr, 0, 1, mask);
}

// The four words go out as given, without a clamp to the board's full scale, so the caller must
// scale them. The one-byte acknowledgement has to arrive, but its value is not looked at.
std::uint16_t ThetaInterface::SetBrakeOutputs(ThetaOutputs outputs) {
  ByteWriter out(8);
  for (std::uint16_t o : outputs) out.U16(o);
  const std::uint16_t result = Exchange(ThetaCommand::kSetBrakeOutputs, false, out.Buffer().data(), 8, 1, nullptr);
  // Brakes that may not hold what was asked: the board is set up again
  // (outputs off) by the next check before it is trusted.
  if (result != 0) connected_ = 0;
  return result;
}

std::uint16_t ThetaInterface::ReadDrumConfig(ThetaDrumConfig* config) {
  return Exchange(ThetaCommand::kReadDrumConfig, true, nullptr, 0, 4, config->data());
}

std::uint16_t ThetaInterface::ReadAdvancedConfig(ThetaAdvanced* values) {
  std::uint8_t bytes[8] = {};
  const std::uint16_t result = Exchange(ThetaCommand::kReadAdvancedConfig, true, nullptr, 0, 8, bytes);
  if (result == 0) {
    ByteReader in(bytes, sizeof bytes);
    for (std::uint16_t& v : *values) v = in.U16();
  }
  return result;
}

// A failure here leaves the connected mark alone, unlike a failed output request.
std::uint16_t ThetaInterface::WriteDrumConfig(ThetaDrumConfig config) {
  return Exchange(ThetaCommand::kWriteDrumConfig, false, config.data(), 4, 1, nullptr);
}

std::uint16_t ThetaInterface::WriteAdvancedConfig(ThetaAdvanced values) {
  ByteWriter out(8);
  for (std::uint16_t v : values) out.U16(v);
  return Exchange(ThetaCommand::kWriteAdvancedConfig, false, out.Buffer().data(), 8, 1, nullptr);
}

}  // namespace talmik7
