// The exports of libKavrin32.so, the dyno acquisition library. The main
// program loads the library by name and looks these up; every record-taking
// export works on the caller's TMakeRun. No exception leaves an export.
#pragma once

#include <cstdint>

#include "Export.h"

namespace talmik7 {
class TMakeRun;
}

extern "C" {

// Connects to the dyno on the record's port and fills the record's channel
// table, acquisition systems and module information. Status bits: 0x02 no
// answer, 0x100 port not opened, 0x08 obsolete firmware, 0x10 no modules or
// a needed module missing, 0x400 a module needs an update, 0x20 "data7.cfg"
// missing or not valid; 0 connected with every part found.
TALMIK7_EXPORT std::uint16_t CardCheck(talmik7::TMakeRun* run);

// Prepares the connected dyno for the next run: 0 ready, 0x20 "data7.cfg"
// missing or not valid, 1 not connected.
TALMIK7_EXPORT std::uint16_t ResetRun(talmik7::TMakeRun* run);
}
