// The 52 commands a bus module takes, as one table: each entry says how the
// payload after (1, slot, code) is built from the arguments and which reply
// bytes make the result. Every command travels as a packet of
// Cpu::ModuleCommand to the module's slot with address 0x82 and command 1;
// the reply comes back over the payload.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace talmik7 {

class Cpu;

namespace bus {

inline constexpr std::uint8_t kAddress = 0x82;  // sent as 2, whatever the slot
inline constexpr std::uint8_t kCommand = 1;
inline constexpr std::uint8_t kPacketStart = 1;  // first payload byte
inline constexpr int kFirstSlot = 26;            // interface slots 26..77
inline constexpr int kLastSlot = 77;
inline constexpr int kCount = kLastSlot - kFirstSlot + 1;

// What follows the code byte.
enum class Args : std::uint8_t {
  None,         // -
  Zero,         // 0
  ZeroZero,     // 0, 0
  V,            // v
  VV,           // v, v
  W,            // w (16-bit)
  R,            // r
  RZero,        // r, 0
  RV,           // r, v
  RVV,          // r, v, v
  RZeroZero,    // r, 0, 0
  RW,           // r, w
  RBlockRead,   // r, length, then length bytes
  RBlockWrite,  // r, length, the caller's bytes
  A,            // a (16-bit)
  AZero,        // a, 0
  AV,           // a, v
  AVV,          // a, v, v
  AZeroZero,    // a, 0, 0
  AW,           // a, w
  ABlockRead,   // a, length, then length bytes
  ABlockWrite,  // a, length, the caller's bytes
};

// How the result comes out of the reply.
enum class Result : std::uint8_t {
  Ok,           // the exchange's own result (true or false)
  ByteNonZero,  // 1 when reply byte `at` is not 0
  Byte,         // reply byte `at`
  Word,         // 16-bit from reply bytes `at`, `at` + 1
  CopyOut,      // reply bytes from `at` on go to the caller's buffer
};

struct Form {
  std::uint8_t code;     // the command code, before n is added
  std::uint8_t argMask;  // bits of the argument that are added to the code: 0x0F, 0x07 or 0
  Args args;
  Result result;
  std::uint8_t at;  // reply byte the result starts at
};

// Entries for interface slots 26..77, in slot order.
extern const std::array<Form, kCount> kTable;
// The entry of an interface slot; nullopt outside 26..77.
std::optional<Form> FormOf(int slot);

// The arguments of one command: n, r or a in `arg`; v (or the two v's,
// first in the low byte) or w in `value`; the block commands take `length`
// bytes from or into `data`.
struct Call {
  std::uint16_t arg = 0;
  std::uint16_t value = 0;
  std::uint8_t length = 0;
  std::uint8_t* data = nullptr;
};

// The payload that goes out for a command of a module in `slot`.
std::vector<std::uint8_t> Encode(const Form& form, std::uint8_t moduleSlot, const Call& call);
// Sends the command and gives its result (0 or 1 for Ok, else the value
// the table names; reply bytes that did not arrive read as 0).
std::uint32_t Send(Cpu& cpu, std::uint8_t moduleSlot, int slot, const Call& call);

}  // namespace bus
}  // namespace talmik7
