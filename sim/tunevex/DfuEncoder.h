// The encoder of the III USB firmware files (".dfu") that the simulated
// module's loader and the tests use: S-record lines and release notes in,
// the enciphered file out, written whole or not at all.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tunevex/TunevexFirmware.h"

namespace talmik7::sim {

// Writes the ".dfu" file of the contents under the seed. 0 when the file is
// in place; else a message naming the file in `error` and the file as it
// was (absent, or unchanged unless `replace` allowed it to go).
int WriteDfuFile(const std::string& path, std::uint32_t seed, const tunevex::TunevexIIIUsbEncoder::Contents& contents,
                 bool replace, std::string* error);

}  // namespace talmik7::sim
