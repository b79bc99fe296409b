// The values of the tuning modules' protocol that are this program's own
// choice, in one place, each with the reason it was chosen. The simulated
// modules (sim/tunevex) and the firmware-file encoder speak the same values;
// a real module would need its maker's values here and nowhere else.
//
// clang-format off
// | value                         | chosen                           | why                                            |
// |-------------------------------|----------------------------------|------------------------------------------------|
// | guard byte of command 55      | 0xA5; a2 = address XOR 0xA5      | the address is 0..31, so a2 is 0x85..0xBA:     |
// |   (descriptor write)          |                                  |   never 0 (the a2 of every read) and never the |
// |                               |                                  |   address itself; a read frame damaged into 55 |
// |                               |                                  |   cannot pass, and a write aimed at one output |
// |                               |                                  |   cannot land on another                       |
// | address offset of command 59  | block + 0x80                     | blocks 0..3 become 0x80..0x83, outside the     |
// |   (info-block write)          |                                  |   0..31 bank and output addresses of every     |
// |                               |                                  |   other command                                |
// | guard byte of command 59      | 0x5A                             | the bit-complement of the descriptor guard, so |
// |                               |                                  |   neither write's frame is the other's; it is  |
// |                               |                                  |   never 0                                      |
// | III USB loader entry sequence | E7 4C 44 10                      | E7 is no command of the module; "L", "D"       |
// |                               |                                  |   (loader) follow; the last byte is the        |
// |                               |                                  |   complement of the XOR of the three, so the   |
// |                               |                                  |   four are never a valid command frame (whose  |
// |                               |                                  |   fourth byte is the XOR itself)               |
// | III USB loader identity       | "TUNEVEX III USB LOADER V1.0"    | names the module family, the loader and its    |
// |   (27 characters)             |                                  |   protocol version; long enough that no status |
// |                               |                                  |   or data block answers with it                |
// | acknowledgement of a data     | "."                              | the byte the loader's answer must be (both     |
// |   line                        |                                  |   loaders); anything else refuses the line     |
// | BMW loader guard value        | CRC-16/CCITT-FALSE of the ten    | every identity byte and its place count, so an |
// |   (command 173)               |   identity bytes (poly 0x1021,   |   identity read with one byte wrong or two     |
// |                               |   start 0xFFFF), high byte first |   swapped never opens the loader               |
// | first line of a BMW firmware  | its S0 header record, not sent   | S-record files begin with a header; the loader |
// |   file                        |                                  |   has no use for it                            |
// | record a BMW firmware line    | [type digit][count][count bytes] | the S-record's own bytes in binary (half the   |
// |   becomes                     |                                  |   characters at 9600 baud), with its checksum  |
// |                               |                                  |   for the loader to check                      |
// | .dfu first line               | the seed, 8 hex digits           | plain to find, 32 bits as the generator takes  |
// |                               |                                  |   them                                         |
// | .dfu tables                   | 8 permutations of the printable  | made by a Fisher-Yates shuffle with MT19937    |
// |                               |   characters 0x20..0x7E          |   seeded by the seed; eight tables, picked by  |
// |                               |                                  |   (line + column) mod 8, so the repeated "S3"  |
// |                               |                                  |   of data lines does not show                  |
// | .dfu line format              | "<NOTES>".."<\NOTES>" (optional) | the deciphered text: release notes (never      |
// |                               |   then "<DATA>".."<\DATA>"       |   sent), then the data lines, each an S-record |
// |                               |                                  |   with a good checksum; a file that deciphers  |
// |                               |                                  |   to anything else is refused before a byte is |
// |                               |                                  |   sent                                         |
// clang-format on
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace talmik7::tunevex::protocol {

inline constexpr std::uint8_t kDescriptorGuard = 0xA5;
inline constexpr std::uint8_t kInfoBlockOffset = 0x80;
inline constexpr std::uint8_t kInfoBlockGuard = 0x5A;

inline constexpr std::array<std::uint8_t, 4> kLoaderEntry{0xE7, 0x4C, 0x44, 0x10};
// The byte that asks a loader that is already running who it is.
inline constexpr std::uint8_t kLoaderWake = 32;
inline constexpr std::string_view kLoaderIdentity = "TUNEVEX III USB LOADER V1.0";
static_assert(kLoaderIdentity.size() == 27);
inline constexpr std::uint8_t kLineAccepted = '.';

inline constexpr std::uint16_t kBmwGuardPolynomial = 0x1021;
inline constexpr std::uint16_t kBmwGuardStart = 0xFFFF;

inline constexpr int kDfuSeedDigits = 8;
inline constexpr int kDfuTables = 8;
inline constexpr char kDfuFirstPrintable = 0x20;
inline constexpr char kDfuLastPrintable = 0x7E;
inline constexpr std::string_view kNotesBegin = "<NOTES>";
inline constexpr std::string_view kNotesEnd = "<\\NOTES>";
inline constexpr std::string_view kDataBegin = "<DATA>";
inline constexpr std::string_view kDataEnd = "<\\DATA>";

}  // namespace talmik7::tunevex::protocol
