/*
 * Writes a channel id in hexadecimal and as its two halves.
 */
#include "ChannelId.h"

#include <cstdio>
#include <ostream>

namespace talmik7 {

void PrintTo(ChannelId id, std::ostream* os) {
  // Room for the longest text, 39 characters.
  char text[48];
  std::snprintf(text, sizeof text, "0x%08x (type %u, instance %u)", static_cast<unsigned>(id.Value()),
                static_cast<unsigned>(id.Value() & 0xFFFF), static_cast<unsigned>(id.Value() >> 16));
  *os << text;
}

}  // namespace talmik7
