/*
 * Builds the text of a trouble code: 0x4123 has the top bits 01, giving C, and its low 14 bits
 * print as 0123.
 */
#include "framework/TroubleCode.h"

#include <cstdio>

namespace talmik7 {

std::string FormatTroubleCode(std::uint16_t code) {
  static constexpr char kSystems[] = {'P', 'C', 'B', 'U'};  // powertrain, chassis, body, network
  char text[8];
  std::snprintf(text, sizeof text, "%c%04X", kSystems[code >> 14], static_cast<unsigned>(code & 0x3FFF));
  return text;
}

}  // namespace talmik7
