/*
 * Plays the device side of a HID link that carries framed requests and replies. OnOutputReport
 * gathers report bytes in stream_, cuts complete frames out of it and passes each to Answer, which
 * logs the command, builds a reply from state_ and sends it through PushAnswer. Entries in state_
 * can also silence the device, force errors, change the reply's command or spoil its checksum.
 * mutex_ guards the state, the stream and the logs, and the getters return copies taken under it.
 */
#include "SimBreakoutBoard.h"

#include <algorithm>

#include "hid/HidLink.h"

namespace talmik7::sim {

namespace {

// The complement of the byte sum, modulo 256. A request 0x1001 without payload is 01 10 00 00,
// which sums to 0x11 and gives 0xEE.
std::uint8_t Checksum(const std::uint8_t* bytes, std::size_t n) {
  std::uint8_t sum = 0;
  for (std::size_t i = 0; i < n; ++i) sum = static_cast<std::uint8_t>(sum + bytes[i]);
  return static_cast<std::uint8_t>(~sum);
}

void Put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

std::uint16_t Get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

SimBreakoutBoard::SimBreakoutBoard(std::string path, std::uint16_t productId, std::uint16_t vendorId)
    : SimHidDevice(std::move(path), vendorId != 0 ? vendorId : kMakerVendorId, productId,
                   HidCaps{kReportLength, kReportLength, kBaudFeatureLength}) {}

SimBreakoutBoard::State SimBreakoutBoard::Get() const {
  std::lock_guard lock(mutex_);
  return state_;
}

std::vector<std::array<std::uint16_t, 4>> SimBreakoutBoard::OutputsSent() const {
  std::lock_guard lock(mutex_);
  return outputs_;
}

std::vector<std::array<std::uint8_t, 4>> SimBreakoutBoard::DrumWrites() const {
  std::lock_guard lock(mutex_);
  return drumWrites_;
}

std::vector<std::array<std::uint16_t, 4>> SimBreakoutBoard::AdvancedWrites() const {
  std::lock_guard lock(mutex_);
  return advancedWrites_;
}

std::vector<std::uint16_t> SimBreakoutBoard::Commands() const {
  std::lock_guard lock(mutex_);
  return commands_;
}

// Command, payload length and payload, then a checksum over all of them. The payload {0} for
// command 0x1005 becomes 05 10 01 00 00 E9.
std::vector<std::uint8_t> SimBreakoutBoard::ReplyFrame(std::uint16_t command,
                                                       const std::vector<std::uint8_t>& payload) {
  std::vector<std::uint8_t> frame;
  Put16(frame, command);
  Put16(frame, static_cast<std::uint16_t>(payload.size()));
  frame.insert(frame.end(), payload.begin(), payload.end());
  frame.push_back(Checksum(frame.data(), frame.size()));
  return frame;
}

void SimBreakoutBoard::OnOutputReport(const std::vector<std::uint8_t>& report) {
  // Requests arrive as a framed stream: [id][0][n][n bytes] per report.
  std::vector<std::pair<std::vector<std::uint8_t>, bool>> requests;
  {
    std::lock_guard lock(mutex_);
    if (report.size() < 3) return;
    // The count byte is cut to what the report really holds, and padding after the counted bytes
    // never enters the stream.
    const std::size_t n = std::min<std::size_t>(report[2], report.size() - 3);
    stream_.insert(stream_.end(), report.begin() + 3, report.begin() + 3 + static_cast<std::ptrdiff_t>(n));
    while (stream_.size() >= 4) {
      // Two bytes of command, two of length and one of checksum surround the payload, so a length
      // of 8 needs 13 bytes. An incomplete frame stays in stream_ for the next report.
      const std::size_t need = 5u + Get16(stream_.data() + 2);
      if (stream_.size() < need) break;
      std::vector<std::uint8_t> frame(stream_.begin(), stream_.begin() + static_cast<std::ptrdiff_t>(need));
      stream_.erase(stream_.begin(), stream_.begin() + static_cast<std::ptrdiff_t>(need));
      const bool ok = frame.back() == Checksum(frame.data(), need - 1);
      requests.emplace_back(std::move(frame), ok);
    }
  }
  // Runs after the block above has released mutex_, since Answer locks it itself. A frame with a
  // wrong checksum is still passed on and gets an error reply.
  for (const auto& [frame, ok] : requests)
    Answer(Get16(frame.data()), std::vector<std::uint8_t>(frame.begin() + 4, frame.end() - 1), ok);
}

void SimBreakoutBoard::Answer(std::uint16_t command, const std::vector<std::uint8_t>& payload, bool checksumOk) {
  std::vector<std::uint8_t> reply;
  std::uint16_t replyCommand = command;
  bool badChecksum = false;
  {
    std::lock_guard lock(mutex_);
    // Logged before any other check, so Commands also lists requests that get no reply or an
    // error.
    commands_.push_back(command);
    if (state_.silent) return;
    badChecksum = state_.badChecksum;
    std::uint16_t error = checksumOk ? 0 : 1;
    // An errorFor entry overrides the checksum result; an entry of 0 lets even a frame with a bad
    // checksum be handled normally.
    if (auto e = state_.errorFor.find(command); e != state_.errorFor.end()) error = e->second;
    if (error != 0) {
      replyCommand = 0;
      Put16(reply, 0x1005);
      Put16(reply, error);
    } else {
      switch (command) {
        case 0x1001:
          reply = {state_.hardwareVersion, state_.firmwareVersion};
          Put16(reply, state_.fullScale);
          reply.push_back(state_.brakeCount);
          break;
        case 0x1002:
          for (std::uint16_t r : state_.readings) Put16(reply, r);
          break;
        case 0x1003:
          reply = {state_.brakeMask};
          break;
        case 0x1005: {
          std::array<std::uint16_t, 4> o{};
          // Takes a word only when both its bytes are there: a payload of 5 bytes fills two words
          // and leaves the others 0.
          for (std::size_t k = 0; k < 4 && 2 * k + 1 < payload.size(); ++k) o[k] = Get16(payload.data() + 2 * k);
          outputs_.push_back(o);
          reply = {0};
          break;
        }
        case 0x1007:
          reply.assign(state_.drumConfig.begin(), state_.drumConfig.end());
          break;
        case 0x1008:
          for (std::uint16_t v : state_.advanced) Put16(reply, v);
          break;
        case 0x1009: {
          std::array<std::uint8_t, 4> d{};
          std::copy_n(payload.begin(), std::min<std::size_t>(4, payload.size()), d.begin());
          drumWrites_.push_back(d);
          // Kept as state as well as logged, so a later 0x1007 reads back what was written; 0x100A
          // does the same for 0x1008.
          state_.drumConfig = d;
          reply = {0};
          break;
        }
        case 0x100A: {
          std::array<std::uint16_t, 4> a{};
          for (std::size_t k = 0; k < 4 && 2 * k + 1 < payload.size(); ++k) a[k] = Get16(payload.data() + 2 * k);
          advancedWrites_.push_back(a);
          state_.advanced = a;
          reply = {0};
          break;
        }
        // An unknown command gets the same error form as above, with code 2.
        default:
          replyCommand = 0;
          reply.clear();
          Put16(reply, 0x1005);
          Put16(reply, 2);
          break;
      }
    }
    // Looked up by the request's command and applied last, so it also replaces the 0 of an error
    // reply. The frame is built afterwards, so its checksum covers the new command.
    if (auto a = state_.answerAs.find(command); a != state_.answerAs.end()) replyCommand = a->second;
  }
  std::vector<std::uint8_t> frame = ReplyFrame(replyCommand, reply);
  // Adding one always makes the checksum wrong, even when 0xFF wraps to 0. The flag was copied
  // under the lock, which is released by now.
  if (badChecksum) ++frame.back();
  PushAnswer(frame);
}

}  // namespace talmik7::sim
