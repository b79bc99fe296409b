// The text of a diagnostic trouble code, as every source that reads a
// vehicle's codes shows it.
#pragma once

#include <cstdint>
#include <string>

namespace talmik7 {

// "P0133" for 0x0133, "U0001" for 0xC001: the top two bits name the system.
std::string FormatTroubleCode(std::uint16_t code);

}  // namespace talmik7
