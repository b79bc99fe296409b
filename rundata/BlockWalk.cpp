/*
 * Reads one kind byte per block and hands the reader to that kind's hook, OR-ing the returned bits
 * into the caller's result. The builders fill the hooks to skip blocks, take header values or
 * decode into the run. Header and data passes hold the run by reference, so it must outlive them.
 */
#include "rundata/BlockWalk.h"

#include <utility>

#include "RunFileFormat.h"
#include "rundata/BlockDecoding.h"

namespace talmik7 {

using namespace runfile;

namespace {

template <void (*Skip)(ByteReader&)>
std::uint16_t Skipping(ByteReader& r) {
  Skip(r);
  return 0;
}

}  // namespace

void WalkBlocks(ByteReader& r, std::uint16_t blocks, const BlockPass& pass, std::uint16_t& result) {
  // The test covers bits already in `result`: with stopAtFault set, a nonzero value passed in
  // means no block is read.
  for (std::uint16_t i = 0; i < blocks && !(pass.stopAtFault && result != 0); ++i) {
    switch (r.U8()) {
      case kSensorBlock:
        result |= pass.sensor(r);
        break;
      case kRPMBlock:
        result |= pass.rpm(r);
        break;
      case kDrumBlock:
        result |= pass.drum(r);
        break;
      case kFloatBlock:
        result |= pass.floats(r);
        break;
      default:
        // An unknown byte still uses up one of the `blocks` turns.
        result |= pass.unknownKind;
        break;
    }
  }
}

BlockPass SkipPass(BlockHook drum) {
  BlockPass pass;
  pass.sensor = Skipping<&SensorBlock::Skip>;
  pass.rpm = [](ByteReader& r) -> std::uint16_t {
    RPMBlock::ReadSkippingTicks(r);
    return 0;
  };
  pass.drum = std::move(drum);
  pass.floats = Skipping<&FloatBlock::Skip>;
  return pass;
}

void TakeDrumHead(ByteReader& r, TRunData& run) {
  run.TireSpeedRating = DrumBlock::ReadHead(r).header.Limit();
  DrumBlock::SkipRest(r);
}

BlockPass HeaderPass(TRunData& run, std::function<void(ByteReader&, TRunData&)> drum) {
  // The empty drum hook is only a placeholder, replaced below; calling it would throw.
  BlockPass pass = SkipPass(nullptr);
  pass.rpm = [&run](ByteReader& r) -> std::uint16_t {
    const RPMBlock head = RPMBlock::ReadHead(r);
    // With several RPM blocks, the last one's values remain.
    run.PlugDegrees = head.PlugDegrees();
    run.Redline = head.header.Limit();
    RPMBlock::SkipRest(r);
    return 0;
  };
  pass.drum = [&run, drum = std::move(drum)](ByteReader& r) -> std::uint16_t {
    drum(r, run);
    return 0;
  };
  return pass;
}

BlockPass DataPass(TRunData& run, std::function<std::uint16_t(TRunData&, ByteReader&)> drum) {
  BlockPass pass;
  pass.sensor = [&run](ByteReader& r) { return ReadSensorBlock(run, r); };
  pass.rpm = [&run](ByteReader& r) { return ReadRPMBlock(run, r); };
  pass.floats = [&run](ByteReader& r) { return ReadFloatBlock(run, r); };
  pass.drum = [&run, drum = std::move(drum)](ByteReader& r) { return drum(run, r); };
  return pass;
}

}  // namespace talmik7
