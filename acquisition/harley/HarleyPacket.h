// The module's USB packets and the J1850 bus frames they carry.
//
// A packet, both ways: 16-bit command (little-endian), 16-bit length L
// (little-endian), L payload bytes, the further bytes of its command and a
// checksum byte: the ones' complement of the 8-bit sum of every byte before
// it. A received bus frame (command 0x1005) carries the frame, its J1850
// CRC last, then one further byte, then the checksum.
//
// Bus frames: three header bytes (priority/type, target, source), data,
// and the SAE J1850 CRC-8 (polynomial 0x1D, initial 0xFF, final XOR 0xFF,
// most significant bit first).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace talmik7::harley {

// Commands.
inline constexpr std::uint16_t kCmdStart = 0x1002;
inline constexpr std::uint16_t kCmdStop = 0x1003;
inline constexpr std::uint16_t kCmdTransmit = 0x1004;
inline constexpr std::uint16_t kCmdReceived = 0x1005;
inline constexpr std::uint16_t kCmdStatus = 0;
// A status packet with this third payload byte: the module is busy.
inline constexpr std::uint8_t kStatusBusy = 0xFC;
// Longest bus frame a received packet may carry.
inline constexpr std::size_t kMaxFrameLength = 59;
// Bytes of a received packet around its frame: command, length, further byte, checksum.
inline constexpr std::size_t kReceivedOverhead = 6;

// Bus addresses.
inline constexpr std::uint8_t kTester = 0xF1, kEcm = 0x10, kTssm = 0x40;
// Bit of the first header byte set in physically addressed frames.
inline constexpr std::uint8_t kPhysical = 0x04;

class HarleyPacket {
 public:
  // The J1850 CRC-8 of the bytes ("123456789" gives 0x4B).
  static std::uint8_t Crc8(std::span<const std::uint8_t> bytes);
  // The ones' complement of the 8-bit sum of the bytes.
  static std::uint8_t CheckSum(std::span<const std::uint8_t> bytes);
  // The frame followed by its CRC byte.
  static std::vector<std::uint8_t> Frame(std::span<const std::uint8_t> withoutCrc);
  // command, length, payload, checksum.
  static std::vector<std::uint8_t> Build(std::uint16_t command, std::span<const std::uint8_t> payload);
  // A received-frame packet as the module sends it (for the simulated module
  // and tests): the frame with its CRC, the further byte, the checksum.
  static std::vector<std::uint8_t> Received(std::span<const std::uint8_t> frameWithCrc, std::uint8_t further = 0);

  static std::uint16_t Command(std::span<const std::uint8_t> packet);
  static std::uint16_t Length(std::span<const std::uint8_t> packet);
  // 0 valid, 1 invalid. Packets of any other command than 0x1005 count as
  // valid (the reader ignores them). A received frame is valid when its
  // length is 1 to 59, the packet holds all of it, its checksum matches and
  // the frame's last byte is the CRC of the bytes before it.
  static int VerifiedCheckSum(std::span<const std::uint8_t> packet);
  // The frame of a received packet that passed the check (its CRC last).
  static std::span<const std::uint8_t> FrameOf(std::span<const std::uint8_t> packet);
  // A status packet telling the module is busy.
  static bool IsBusy(std::span<const std::uint8_t> packet);
};

}  // namespace talmik7::harley
