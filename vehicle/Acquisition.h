// Parameter acquisition: one ring of samples per channel, the request groups
// that RequestThread sends round robin, and the response matchers by which
// ReadThread recognises the answers, scales their raw bytes and stores them.
#pragma once

#include <cstdint>
#include <vector>

#include "vehicle/ArvilApi.h"
#include "vehicle/VehicleDb.h"

namespace arvil {

// A ring of samples: empty when head equals tail, full when the slot after
// head is tail, so a ring of depth N holds N - 1 unread samples.
class Ring {
 public:
  explicit Ring(std::uint32_t depth);
  // A full ring drops its oldest sample first.
  void Write(const ChannelSample& s);
  std::uint32_t Pending() const;
  // The newest sample; every pending one counts as read. False when empty.
  bool TakeNewest(ChannelSample& out);
  // The oldest pending samples, at most `capacity`; they count as read.
  std::uint32_t TakeOldest(ChannelSample* out, std::uint32_t capacity);

 private:
  std::uint32_t tail_ = 0, head_ = 0, depth_;
  std::vector<ChannelSample> data_;
};

struct ChanNode {
  std::int32_t id = 0;
  Ring buf;
  const ParamNode* param = nullptr;
};

// One item of a matcher: a criterion (the bytes at offset equal `expected`)
// or a value (the bytes at offset, scaled into the channel).
struct MatchItem {
  ChanNode* channel = nullptr;
  std::uint32_t kind = 0;  // 0 criterion, else value
  std::uint16_t offset = 0;
  std::uint16_t size = 0;  // 1, 2 or 4
  std::uint16_t expected = 0;
};
constexpr std::size_t kMaxMatchItems = 10;

// The raw value of `size` big-endian bytes at `offset` from the first vehicle
// byte; false when they do not all lie inside the message.
bool RawValue(const std::uint8_t* data, std::size_t size, std::size_t first, std::uint16_t offset, std::uint16_t width,
              std::uint32_t& out);
// ((r >> Shift) & Mask) * Mnum / Mden + Bnum / Bden; false when a denominator is 0.
bool Scale(const ParamNode& p, std::uint32_t raw, double& out);

// The exports' work (the common start is done by the caller).
int CreateChannelFor(int* chanId, int paramId, unsigned depth);
int DestroyChannelById(int chanId);
void DestroyAllChannels();
int StartAcquisition();
// Stops both threads (waiting at most 2 s) and frees the groups and matchers;
// with `halt` it also halts the maker's periodic data.
int StopAcquisition(bool halt);
int ReadNewest(int chanId, ChannelSample& out);
int ReadPending(int chanId, ChannelSample* out, unsigned& count);

// For the maker-enhanced periodic data set up in StartAcq: the request groups
// not yet completed, and matchers without an event.
const ParamNode* PopFirstEnhancedGroup();
// The first enhanced group with that identifier (a mode $01 PID of the same
// number is another parameter).
const ParamNode* PopGroupWithAddress(std::uint16_t address);
ChanNode* FindChannelOf(const ParamNode& p);
int AddMatcher(std::uint32_t ecuAddress, const std::vector<MatchItem>& items);

}  // namespace arvil
