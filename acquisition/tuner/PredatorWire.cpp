/*
 * Builds command frames for the tuner, trades them for an acknowledgement byte, and cuts the
 * incoming byte stream into checked data frames. ReadWaiting reads straight into the free space of
 * a FrameReader, and Took then hands the filled part to ScanFrames; Feed reaches the same path
 * from bytes already in memory. Whatever ScanFrames leaves unconsumed moves to the front of the
 * buffer, so a frame may be spread over several reads.
 */
#include "tuner/PredatorWire.h"

#include <algorithm>

namespace talmik7::tuner {

std::vector<std::uint8_t> CommandFrame(std::uint8_t command, const std::vector<std::uint8_t>& payload) {
  std::vector<std::uint8_t> frame{command, static_cast<std::uint8_t>(payload.size())};
  // The sum leaves the command byte out: command 0x33 with payload 1, 2 goes out as 33 02 01 02
  // 05.
  std::uint8_t sum = frame[1];
  for (std::uint8_t b : payload) {
    frame.push_back(b);
    sum = static_cast<std::uint8_t>(sum + b);
  }
  frame.push_back(sum);
  return frame;
}

// Offset 2 with 2 bytes gives 3 << 3 = 0x18, and 0x5A once the flag and size are in. An offset
// above 6 would run into the flag bit.
std::uint8_t SlotLayout(std::uint8_t offset, std::uint8_t byteSize) {
  return static_cast<std::uint8_t>(((offset + 1) << 3) | kSlotLayoutFlag | byteSize);
}

std::size_t ScanFrames(const std::uint8_t* buffer, std::size_t fill, std::uint32_t tick,
                       std::vector<FrameRecord>& records) {
  std::size_t p = 0;
  while (p < fill) {
    if (buffer[p] != TPIDControl::kFrameStart) {
      ++p;
      continue;
    }
    if (fill - p < 3) return p;  // still arriving
    const std::size_t length = buffer[p + 1];
    // Stepping on by one byte, not by the claimed length, lets a real frame that begins inside a
    // false one still be found.
    if (length > kMaxPayload) {
      ++p;
      continue;
    }
    if (fill - p < length + 3) return p;
    std::uint8_t sum = static_cast<std::uint8_t>(length);
    for (std::size_t i = 0; i < length; ++i) sum = static_cast<std::uint8_t>(sum + buffer[p + 2 + i]);
    if (sum != buffer[p + 2 + length]) {
      ++p;  // a damaged frame costs only its own bytes
      continue;
    }
    records.push_back(FrameRecord{tick, std::vector<std::uint8_t>(buffer + p, buffer + p + length + 3)});
    p += length + 3;
  }
  return p;
}

void FrameReader::Took(std::size_t count, std::uint32_t tick, std::vector<FrameRecord>& records) {
  fill_ += std::min(count, Free());
  std::size_t used = ScanFrames(buffer_.data(), fill_, tick, records);
  // A frame is at most 255 bytes, so a full buffer always gives some back;
  // should it not, its bytes are dropped rather than stop the reading.
  if (used == 0 && fill_ == buffer_.size()) used = fill_;
  std::copy(buffer_.begin() + static_cast<std::ptrdiff_t>(used), buffer_.begin() + static_cast<std::ptrdiff_t>(fill_),
            buffer_.begin());
  fill_ -= used;
}

void FrameReader::Feed(const std::uint8_t* bytes, std::size_t count, std::uint32_t tick,
                       std::vector<FrameRecord>& records) {
  while (count > 0) {
    const std::size_t n = std::min(count, Free());
    std::copy(bytes, bytes + n, Tail());
    Took(n, tick, records);
    bytes += n;
    count -= n;
  }
}

std::uint16_t PredatorWire::SendCommand(std::uint8_t command, const std::vector<std::uint8_t>& payload) {
  if (!device_.IsOpen()) return kPortNotOpen;
  const std::vector<std::uint8_t> frame = CommandFrame(command, payload);
  std::uint16_t result = 0;
  for (int attempt = 0; attempt < kCommandTries; ++attempt) {
    // Bytes left over from earlier traffic would otherwise be read as this command's
    // acknowledgement.
    device_.Purge();
    result = device_.Write(frame.data(), frame.size());
    if (result == 0) {
      std::uint8_t ack = 0;
      for (int read = 0; read < kAckReads; ++read)
        if ((result = device_.ReadByte(&ack)) == 0) break;
      // The cast is needed because ~ works on int: for command 0x44 the expected byte is 0xBB, not
      // a negative number.
      if (result == 0 && ack != static_cast<std::uint8_t>(~command)) result = kBadAck;
    }
    if (result == 0) break;
  }
  return result;
}

int PredatorWire::ReadWaiting(FrameReader& reader, std::uint32_t tick, std::vector<FrameRecord>& records) {
  const int waiting = device_.BytesWaiting();
  if (waiting <= 0) return 0;
  const std::size_t take = std::min<std::size_t>(static_cast<std::size_t>(waiting), reader.Free());
  // A failed read does not reach Took, so the reader's fill stays as it was.
  if (device_.Read(reader.Tail(), take) != 0) return -1;
  reader.Took(take, tick, records);
  return static_cast<int>(take);
}

}  // namespace talmik7::tuner
