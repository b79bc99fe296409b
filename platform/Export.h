// Symbol visibility for the exports of our libraries and for the few
// process-wide hooks of the platform layer, which must be one object per
// process even though the static platform library is linked into several
// shared libraries.
#pragma once

#define TALMIK7_EXPORT __attribute__((visibility("default")))
