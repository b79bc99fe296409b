/*
 * Collects report bytes into four-byte commands and answers each from state_ with a framed block.
 * OnOutputReport does the reading, logging and fault handling under mutex_, Answer builds the
 * frame, and the collected reply is pushed after the lock is released. A second live frame is not
 * sent at once: it is remembered with its command's index and put ahead of whatever the next
 * command brings.
 */
#include "SimWidebandModule.h"

#include <algorithm>

#include "Clock.h"
#include "hid/HidLink.h"

namespace talmik7::sim {

SimWidebandModule::SimWidebandModule(std::string path)
    : SimHidDevice(std::move(path), kMakerVendorId, kProductId,
                   HidCaps{kReportLength, kReportLength, kBaudFeatureLength}) {}

SimWidebandModule::State SimWidebandModule::TypicalState() {
  State s;
  s.live[1] = 51;   // 1.0 V
  s.live[2] = 255;  // 5.0 V
  PutWord(&s.live[12], 1470);
  PutWord(&s.live[14], 80);
  s.live[17] = 0x08;
  s.configA[1] = 0;
  PutWord(&s.configA[4], 2000);
  PutWord(&s.configA[6], 1000);
  s.configA[8] = 2;
  PutWord(&s.configA[10], 1000);
  s.configB[6] = 4;
  s.tables.fill(0);
  s.tables[0] = s.tables[1] = 255;
  return s;
}

SimWidebandModule::State SimWidebandModule::Get() const {
  std::lock_guard lock(mutex_);
  return state_;
}

std::vector<std::uint8_t> SimWidebandModule::Commands() const {
  std::lock_guard lock(mutex_);
  return commands_;
}

std::vector<std::uint32_t> SimWidebandModule::CommandTicks() const {
  std::lock_guard lock(mutex_);
  return commandTicks_;
}

void SimWidebandModule::SetRatioSource(RatioSource ratio) {
  std::lock_guard lock(mutex_);
  ratio_ = std::move(ratio);
}

void SimWidebandModule::OnOutputReport(const std::vector<std::uint8_t>& report) {
  std::vector<std::uint8_t> reply;
  {
    std::lock_guard lock(mutex_);
    if (report.size() < 3) return;
    const std::size_t n = std::min<std::size_t>(report[2], report.size() - 3);
    stream_.insert(stream_.end(), report.begin() + 3, report.begin() + 3 + static_cast<std::ptrdiff_t>(n));
    // Fewer than four bytes stay in stream_ until a later report completes the command.
    while (stream_.size() >= 4) {
      const std::uint8_t command = stream_[0];
      // The fourth byte is the inverted sum of the first three: 0x80, 0, 0 needs 0x7F.
      const bool ok = static_cast<std::uint8_t>(~(stream_[0] + stream_[1] + stream_[2])) == stream_[3];
      stream_.erase(stream_.begin(), stream_.begin() + 4);
      // Comes before the check test, so even a bad command releases the pending frame; while the
      // module is silent the frame is dropped.
      if (secondFramePending_ && !state_.silent) {
        const std::vector<std::uint8_t> second = Answer(0x80, secondFrameOf_, true);
        reply.insert(reply.end(), second.begin(), second.end());
      }
      secondFramePending_ = false;
      // Logged before any fault is applied, so unanswered commands count too, and both lists keep
      // the same indexes.
      commands_.push_back(command);
      commandTicks_.push_back(platform::GetTickCount());
      if (!ok || state_.silent) continue;
      // Used up by well-formed commands alone; those with a bad check or sent while silent do not
      // lower it.
      if (state_.failNext > 0) {
        --state_.failNext;
        continue;
      }
      const std::size_t index = commands_.size() - 1;
      const std::vector<std::uint8_t> answer = Answer(command, index);
      reply.insert(reply.end(), answer.begin(), answer.end());
      if (command == 0x80 && state_.secondFrame && !answer.empty()) {
        secondFramePending_ = true;
        secondFrameOf_ = index;
      }
    }
  }
  // The device sends in reports of at most 61 data bytes.
  for (std::size_t at = 0; at < reply.size(); at += 61) {
    const std::size_t n = std::min<std::size_t>(61, reply.size() - at);
    PushStream(std::vector<std::uint8_t>(reply.begin() + static_cast<std::ptrdiff_t>(at),
                                         reply.begin() + static_cast<std::ptrdiff_t>(at + n)));
  }
}

// The frame is the inverted command, the data, the data's check byte and 0xFF. An unknown command
// gives an empty frame, so nothing is sent.
std::vector<std::uint8_t> SimWidebandModule::Answer(std::uint8_t command, std::size_t index, bool secondFrame) {
  std::vector<std::uint8_t> data;
  const auto take = [&](const auto& block) { data.assign(block.begin(), block.end()); };
  switch (command) {
    case 0x80:
      take(state_.live);
      // The source outranks secondFrameRatio. It runs with mutex_ held, so it must not call Get,
      // Set or the other locking methods.
      if (ratio_)
        PutWord(&data[12], ratio_(index, secondFrame));
      else if (secondFrame)
        PutWord(&data[12], state_.secondFrameRatio);
      break;
    case 0x82:
      take(state_.configA);
      break;
    case 0x84:
      take(state_.configB);
      break;
    case 0x88:
      take(state_.config88);
      break;
    case 0x96:
      take(state_.tables);
      break;
    case 0x86:
      take(state_.names);
      break;
    default:
      return {};
  }
  std::vector<std::uint8_t> out{static_cast<std::uint8_t>(state_.badAck ? command : ~command)};
  std::uint8_t sum = 0;
  for (std::uint8_t b : data) sum = static_cast<std::uint8_t>(sum + b);
  out.insert(out.end(), data.begin(), data.end());
  // Data summing to 0 gives the check 0xFF, and badCheck wraps it to 0x00.
  out.push_back(static_cast<std::uint8_t>(~sum + (state_.badCheck ? 1 : 0)));
  out.push_back(0xFF);
  return out;
}

}  // namespace talmik7::sim
