// The handheld tuner's wire: command frames acknowledged by the ones'
// complement of their command byte, and the data frames it streams (start
// byte 0x55, length, data, 8-bit sum of length and data), found in whatever
// arrives. It speaks through any byte-stream device and keeps no state of
// the tuner's own, so the device under it can change.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "serial/ComDevice.h"
#include "tuner/PIDList.h"

namespace talmik7::tuner {

// Results on top of the byte-stream device's (ComResult).
inline constexpr std::uint16_t kNoReadThread = 4;
inline constexpr std::uint16_t kBadAck = 160;
inline constexpr std::uint16_t kPortNotOpen = 161;
inline constexpr std::uint16_t kNotStreaming = 162;  // also: update with no stream and no frames
inline constexpr std::uint16_t kNotRecording = 163;
inline constexpr std::uint16_t kSaveFailed = 164;

// Commands.
inline constexpr std::uint8_t kStop = 0x44;  // also the probe of a connect
inline constexpr std::uint8_t kPrepare = 0x11;
inline constexpr std::uint8_t kQuerySize = 0x66;
inline constexpr std::uint8_t kStreamList = 0x22;
inline constexpr std::uint8_t kStreamSlot = 0x33;
inline constexpr std::uint8_t kStreamListMode = 0x02;  // first byte of the stream list
inline constexpr std::uint8_t kSlotMore = 1, kSlotLast = 2;
inline constexpr std::uint8_t kSlotLayoutFlag = 0x40;

inline constexpr std::size_t kMaxPayload = 252;  // a frame is at most 255 bytes
inline constexpr std::size_t kReceiveBufferSize = 1024;
inline constexpr int kCommandTries = 2, kAckReads = 10;

// A command frame: command, length, payload, 8-bit sum of length and payload.
std::vector<std::uint8_t> CommandFrame(std::uint8_t command, const std::vector<std::uint8_t>& payload);

// The third byte of a stream slot command: where the value sits in its frame
// and how many bytes it takes.
std::uint8_t SlotLayout(std::uint8_t offset, std::uint8_t byteSize);

// Finds the data frames in a buffer: each good frame becomes a record
// stamped with `tick`; bytes before a start byte and damaged frames are
// skipped. Returns the bytes consumed from the start: everything but a
// frame still arriving at the end.
std::size_t ScanFrames(const std::uint8_t* buffer, std::size_t fill, std::uint32_t tick,
                       std::vector<FrameRecord>& records);

// The receive buffer of the read thread: bytes go in at the end, good
// frames come out, a frame still arriving stays for the next read. A full
// buffer that holds no frame start worth waiting for is dropped, so reading
// never stalls.
class FrameReader {
 public:
  std::uint8_t* Tail() { return buffer_.data() + fill_; }
  std::size_t Free() const { return buffer_.size() - fill_; }
  std::size_t Fill() const { return fill_; }
  // `count` bytes were placed at Tail() by a read stamped `tick`.
  void Took(std::size_t count, std::uint32_t tick, std::vector<FrameRecord>& records);
  // Copies bytes in, as many reads as it takes.
  void Feed(const std::uint8_t* bytes, std::size_t count, std::uint32_t tick, std::vector<FrameRecord>& records);

 private:
  std::vector<std::uint8_t> buffer_ = std::vector<std::uint8_t>(kReceiveBufferSize);
  std::size_t fill_ = 0;
};

// The tuner's commands over a byte-stream device that is open.
class PredatorWire {
 public:
  explicit PredatorWire(ComDevice& device) : device_(device) {}

  // One command exchange: up to two tries of purge, write and up to ten
  // reads of the acknowledgement. 0, kPortNotOpen, kBadAck or the device's
  // write or read error.
  std::uint16_t SendCommand(std::uint8_t command, const std::vector<std::uint8_t>& payload);
  // One answer byte after an acknowledgement.
  std::uint16_t ReadAnswer(std::uint8_t* byte) { return device_.ReadByte(byte); }
  // Reads what waits on the line (no more than the reader holds) into the
  // reader: the bytes read, 0 when nothing waited, -1 when the read failed.
  int ReadWaiting(FrameReader& reader, std::uint32_t tick, std::vector<FrameRecord>& records);

 private:
  ComDevice& device_;
};

}  // namespace talmik7::tuner
