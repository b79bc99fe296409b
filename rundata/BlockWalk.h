// One walk over the data blocks of the run files that carry them (MH100,
// MH703, MH704), with a hook per block kind for what a pass does with it.
//
// Each hook starts just after the block's kind byte and leaves the reader
// after the block; it returns result bits (0 ok). The file's versions differ
// only in their drum blocks and in what an unknown kind means, so a pass
// is built from the shared hooks and the version's drum hook.
#pragma once

#include <cstdint>
#include <functional>

#include "ByteIO.h"
#include "Graphinfo.h"

namespace talmik7 {

using BlockHook = std::function<std::uint16_t(ByteReader&)>;

struct BlockPass {
  BlockHook sensor;
  BlockHook rpm;
  BlockHook drum;
  BlockHook floats;
  // An unknown kind has no known length: its next byte is taken as the next
  // kind, and the walk adds these bits.
  std::uint16_t unknownKind = 0;
  // The first block that gives result bits ends the walk.
  bool stopAtFault = false;
};

// Walks `blocks` data blocks, adding the hooks' result bits to `result` as
// it goes (so they are kept when EndsInside passes through to the caller).
void WalkBlocks(ByteReader& r, std::uint16_t blocks, const BlockPass& pass, std::uint16_t& result);

// Every block skipped; the version's drum hook skips its drum blocks.
BlockPass SkipPass(BlockHook drum);

// The header pass: sensor and float blocks are skipped; an RPM block gives
// the run its redline and plug degrees, a drum block (through the version's
// hook) its tire speed rating. Each takes these from the block's head before
// its arrays are checked, so a block cut inside its arrays still gives them.
BlockPass HeaderPass(TRunData& run, std::function<void(ByteReader&, TRunData&)> drum);
// The MH70x drum hook of the header pass.
void TakeDrumHead(ByteReader& r, TRunData& run);

// The data pass: each block decoded into the run.
BlockPass DataPass(TRunData& run, std::function<std::uint16_t(TRunData&, ByteReader&)> drum);

}  // namespace talmik7
