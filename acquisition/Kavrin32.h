// The exports of libKavrin32.so, the dyno acquisition library. The main
// program loads the library by name and looks these up; every record-taking
// export works on the caller's TMakeRun. No exception leaves an export.
#pragma once

#include <cstdint>

#include "Export.h"
#include "StrCallBack.h"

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

// The live update, every 250 ms while connected: 0, 1 when the sample
// button was clicked, 2 when the box does not answer (or not connected).
// Fills the live values and status bits of the record and drives the brake.
TALMIK7_EXPORT std::uint16_t UpdateGauges(talmik7::TMakeRun* run);

// Starts sampling (nothing when not connected).
TALMIK7_EXPORT void BeginRun(talmik7::TMakeRun* run);

// Stops sampling; the number of samples recorded, 0 when not connected.
TALMIK7_EXPORT std::uint32_t EndRun(talmik7::TMakeRun* run);

// Writes the run file named by the record's run path (its extension set by
// the kind of run) and seals it: 1 when it was written completely; 2 when
// the box failed during the save and the part that came is kept, sealed,
// under the run path (a file that loads); 0 when nothing was kept. An
// existing file of the name is left alone (0). Only 1 is a saved run.
TALMIK7_EXPORT std::uint8_t SaveData(talmik7::TMakeRun* run);

// Torque-cell calibration on the torque module at the index: 0 start,
// 1 status, 3 stop, 4 span, 5 zero, 6 read the mass, 7 store the mass.
TALMIK7_EXPORT double Calibrate(std::uint32_t operation, double value, std::int32_t moduleIndex);

// The source of the library's translated texts; 333 when it is null (the
// stored one is cleared).
TALMIK7_EXPORT std::uint16_t SetStrCallBack(TStrCallBack callback);

// Before the library is freed: shuts the acquisition systems down, takes the
// load off the brake and switches its outputs off, and closes the dyno.
TALMIK7_EXPORT std::int32_t Detach();

// "Ver 7.1.14".
TALMIK7_EXPORT const char* Wersion();
}
