/*
 * Builds the packets sent to the module and takes apart those it sends back, as pure functions on
 * byte sequences with no shared state. A reader first runs VerifiedCheckSum and only then takes
 * the bus frame with FrameOf, which checks nothing but the size. Two checks are nested: the
 * frame's own CRC lies inside the payload, and the packet's checksum covers that CRC as well.
 */
#include "harley/HarleyPacket.h"

namespace talmik7::harley {

namespace {
constexpr std::uint8_t kCrcPolynomial = 0x1D;
constexpr std::uint8_t kCrcInitial = 0xFF;
constexpr std::uint8_t kCrcFinalXor = 0xFF;
constexpr std::size_t kHeaderBytes = 4;                // command, length
constexpr std::size_t kStatusByte = kHeaderBytes + 2;  // third payload byte
}  // namespace

// Works bit by bit, without a table. For the single byte 0xFF the start value cancels to 0, the
// eight shifts leave 0, and the final XOR gives 0xFF; no bytes at all give 0x00.
std::uint8_t HarleyPacket::Crc8(std::span<const std::uint8_t> bytes) {
  std::uint8_t crc = kCrcInitial;
  for (std::uint8_t b : bytes) {
    crc ^= b;
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc & 0x80) != 0 ? static_cast<std::uint8_t>((crc << 1) ^ kCrcPolynomial)
                              : static_cast<std::uint8_t>(crc << 1);
  }
  return static_cast<std::uint8_t>(crc ^ kCrcFinalXor);
}

std::uint8_t HarleyPacket::CheckSum(std::span<const std::uint8_t> bytes) {
  std::uint8_t sum = 0;
  for (std::uint8_t b : bytes) sum = static_cast<std::uint8_t>(sum + b);
  return static_cast<std::uint8_t>(~sum);
}

std::vector<std::uint8_t> HarleyPacket::Frame(std::span<const std::uint8_t> withoutCrc) {
  std::vector<std::uint8_t> frame(withoutCrc.begin(), withoutCrc.end());
  frame.push_back(Crc8(withoutCrc));
  return frame;
}

// The payload must not exceed 65535 bytes, the most the length field can hold. A stop command
// without payload becomes 03 10 00 00 EC: the sum is 0x13 and its complement 0xEC.
std::vector<std::uint8_t> HarleyPacket::Build(std::uint16_t command, std::span<const std::uint8_t> payload) {
  const auto length = static_cast<std::uint16_t>(payload.size());
  std::vector<std::uint8_t> packet{static_cast<std::uint8_t>(command), static_cast<std::uint8_t>(command >> 8),
                                   static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8)};
  packet.insert(packet.end(), payload.begin(), payload.end());
  packet.push_back(CheckSum(packet));
  return packet;
}

// The length counts the frame with its CRC but not the further byte, which is why
// kReceivedOverhead is 4 + 1 + 1.
std::vector<std::uint8_t> HarleyPacket::Received(std::span<const std::uint8_t> frameWithCrc, std::uint8_t further) {
  const auto length = static_cast<std::uint16_t>(frameWithCrc.size());
  std::vector<std::uint8_t> packet{static_cast<std::uint8_t>(kCmdReceived),
                                   static_cast<std::uint8_t>(kCmdReceived >> 8), static_cast<std::uint8_t>(length),
                                   static_cast<std::uint8_t>(length >> 8)};
  packet.insert(packet.end(), frameWithCrc.begin(), frameWithCrc.end());
  packet.push_back(further);
  packet.push_back(CheckSum(packet));
  return packet;
}

std::uint16_t HarleyPacket::Command(std::span<const std::uint8_t> packet) {
  // Too short a packet gives 0xFFFF, which equals none of the command constants.
  return packet.size() < 2 ? 0xFFFF : static_cast<std::uint16_t>(packet[0] | packet[1] << 8);
}

std::uint16_t HarleyPacket::Length(std::span<const std::uint8_t> packet) {
  return packet.size() < kHeaderBytes ? 0 : static_cast<std::uint16_t>(packet[2] | packet[3] << 8);
}

int HarleyPacket::VerifiedCheckSum(std::span<const std::uint8_t> packet) {
  if (Command(packet) != kCmdReceived) return 0;
  const std::size_t length = Length(packet);
  // Zero must be refused before the CRC test, where back() needs at least one byte and length - 1
  // would wrap.
  if (length == 0 || length > kMaxFrameLength) return 1;
  if (packet.size() < length + kReceivedOverhead) return 1;  // the report cut the packet short
  // For a frame of 5 bytes the packet needs 11: the frame is at 4 to 8, the further byte at 9 and
  // the checksum at 10, covering 0 to 9. Bytes after the checksum are ignored.
  const std::size_t checkAt = length + kReceivedOverhead - 1;
  if (packet[checkAt] != CheckSum(packet.first(checkAt))) return 1;
  const std::span<const std::uint8_t> frame = packet.subspan(kHeaderBytes, length);
  if (frame.back() != Crc8(frame.first(length - 1))) return 1;
  return 0;
}

// The result is a view into the packet, so it lasts only as long as the packet's bytes. It is
// empty when the packet is shorter than its length field says.
std::span<const std::uint8_t> HarleyPacket::FrameOf(std::span<const std::uint8_t> packet) {
  const std::size_t length = Length(packet);
  if (packet.size() < kHeaderBytes + length) return {};
  return packet.subspan(kHeaderBytes, length);
}

bool HarleyPacket::IsBusy(std::span<const std::uint8_t> packet) {
  // The size is tested before the byte is read; the checksum is not looked at here.
  return Command(packet) == kCmdStatus && packet.size() > kStatusByte && packet[kStatusByte] == kStatusBusy;
}

}  // namespace talmik7::harley
