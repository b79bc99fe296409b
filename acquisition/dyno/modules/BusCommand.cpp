/*
 * Encodes numbered module commands into packets, sends them and decodes the replies. One table row
 * per command holds its code, the bits of the argument merged into that code, the payload layout,
 * and the kind and position of the result. Send looks up the row, has Encode build the packet,
 * lets the Cpu exchange it in place and reads the result from the same buffer. The payload layout
 * and the result position of a row must therefore agree, since a reply has the shape of its
 * request.
 */
#include "dyno/modules/BusCommand.h"

#include <algorithm>

#include "dyno/Cpu.h"

namespace talmik7::bus {

namespace {
// Results start at this index or later, after the part that identifies the reply.
constexpr std::size_t kEchoed = 3;  // start, slot and code come back as sent
}  // namespace

// clang-format off
const std::array<Form, kCount> kTable = {{
    {0x00, 0x0F, Args::None,        Result::Ok,          0},  // 26
    {0x10, 0x0F, Args::Zero,        Result::ByteNonZero, 3},  // 27 line test
    {0x20, 0x0F, Args::None,        Result::Ok,          0},  // 28 line off
    {0x30, 0x0F, Args::None,        Result::Ok,          0},  // 29 line on
    {0x40, 0x0F, Args::Zero,        Result::ByteNonZero, 3},  // 30 line test
    {0x50, 0x0F, Args::None,        Result::Ok,          0},  // 31 indicator "T"
    {0x60, 0x0F, Args::None,        Result::Ok,          0},  // 32 indicator "R"
    {0x70, 0x0F, Args::Zero,        Result::ByteNonZero, 3},  // 33 line test
    {0x80, 0x07, Args::Zero,        Result::Byte,        3},  // 34
    {0x88, 0x07, Args::None,        Result::Ok,          0},  // 35
    {0x90, 0x07, Args::None,        Result::Ok,          0},  // 36
    {0x98, 0x07, Args::V,           Result::Ok,          0},  // 37
    {0xA0, 0x07, Args::V,           Result::Ok,          0},  // 38
    {0xA8, 0x07, Args::V,           Result::Ok,          0},  // 39
    {0xB0, 0x07, Args::V,           Result::Ok,          0},  // 40
    {0xB8, 0x07, Args::VV,          Result::Ok,          0},  // 41
    {0xC0, 0x07, Args::ZeroZero,    Result::Word,        3},  // 42 input word
    {0xC8, 0x07, Args::None,        Result::Ok,          0},  // 43
    {0xD0, 0x07, Args::ZeroZero,    Result::Word,        3},  // 44
    {0xD8, 0x07, Args::W,           Result::Ok,          0},  // 45
    {0xE0, 0x00, Args::RZero,       Result::Byte,        4},  // 46 read 8-bit register
    {0xE1, 0x00, Args::R,           Result::Ok,          0},  // 47
    {0xE2, 0x00, Args::R,           Result::Ok,          0},  // 48
    {0xE3, 0x00, Args::RV,          Result::Ok,          0},  // 49 write 8-bit register
    {0xE4, 0x00, Args::RV,          Result::Ok,          0},  // 50
    {0xE5, 0x00, Args::RV,          Result::Ok,          0},  // 51
    {0xE6, 0x00, Args::RV,          Result::Ok,          0},  // 52
    {0xE7, 0x00, Args::RVV,         Result::Ok,          0},  // 53
    {0xE8, 0x00, Args::RZeroZero,   Result::Word,        4},  // 54
    {0xE9, 0x00, Args::RW,          Result::Ok,          0},  // 55 write 16-bit register
    {0xEA, 0x00, Args::R,           Result::Ok,          0},  // 56
    {0xEB, 0x00, Args::R,           Result::Ok,          0},  // 57
    {0xEC, 0x00, Args::RBlockRead,  Result::CopyOut,     5},  // 58 read module memory
    {0xED, 0x00, Args::RBlockWrite, Result::Ok,          0},  // 59
    {0xEE, 0x00, Args::RV,          Result::Ok,          0},  // 60
    {0xEF, 0x00, Args::RVV,         Result::Ok,          0},  // 61
    {0xF0, 0x00, Args::AZero,       Result::Byte,        5},  // 62
    {0xF1, 0x00, Args::A,           Result::Ok,          0},  // 63
    {0xF2, 0x00, Args::A,           Result::Ok,          0},  // 64
    {0xF3, 0x00, Args::AV,          Result::Ok,          0},  // 65
    {0xF4, 0x00, Args::AV,          Result::Ok,          0},  // 66
    {0xF5, 0x00, Args::AV,          Result::Ok,          0},  // 67
    {0xF6, 0x00, Args::AV,          Result::Ok,          0},  // 68
    {0xF7, 0x00, Args::AVV,         Result::Ok,          0},  // 69
    {0xF8, 0x00, Args::AZeroZero,   Result::Word,        5},  // 70
    {0xF9, 0x00, Args::AW,          Result::Ok,          0},  // 71
    {0xFA, 0x00, Args::A,           Result::Ok,          0},  // 72
    {0xFB, 0x00, Args::A,           Result::Ok,          0},  // 73
    {0xFC, 0x00, Args::ABlockRead,  Result::CopyOut,     6},  // 74 read module memory
    {0xED, 0x00, Args::ABlockWrite, Result::Ok,          0},  // 75 (the modules' code for it is unsettled)
    {0xFE, 0x00, Args::AV,          Result::Ok,          0},  // 76
    {0xFF, 0x00, Args::AVV,         Result::Ok,          0},  // 77
}};
// clang-format on

std::optional<Form> FormOf(int slot) {
  // The check keeps the subtraction below inside the table; by the numbers beside the rows, slot
  // 49 is row 23.
  if (slot < kFirstSlot || slot > kLastSlot) return std::nullopt;
  return kTable[static_cast<std::size_t>(slot - kFirstSlot)];
}

std::vector<std::uint8_t> Encode(const Form& form, std::uint8_t moduleSlot, const Call& call) {
  // Commands with a mask carry their argument inside the code byte: code 0x30 with mask 0x0F and
  // argument 5 becomes 0x35. Argument bits outside the mask are dropped, and a mask of 0 leaves
  // the code as it is.
  std::vector<std::uint8_t> p{kPacketStart, moduleSlot,
                              static_cast<std::uint8_t>(form.code | (call.arg & form.argMask))};
  auto u8 = [&](unsigned v) { p.push_back(static_cast<std::uint8_t>(v)); };
  // Low byte first: 0x1234 goes out as 0x34, 0x12.
  auto u16 = [&](unsigned v) {
    u8(v);
    u8(v >> 8);
  };
  // Without a data pointer the length counts as 0, which keeps the block writes below from reading
  // through null.
  const std::uint8_t length = call.data ? call.length : 0;
  switch (form.args) {
    case Args::None:
      break;
    case Args::Zero:
      u8(0);
      break;
    case Args::ZeroZero:
      u16(0);
      break;
    case Args::V:
      // Just the low byte of the value is sent, so 0x1FF goes out as 0xFF.
      u8(call.value);
      break;
    case Args::VV:
      u16(call.value);
      break;
    case Args::W:
      u16(call.value);
      break;
    case Args::R:
      u8(call.arg);
      break;
    case Args::RZero:
      u8(call.arg);
      u8(0);
      break;
    case Args::RV:
      u8(call.arg);
      u8(call.value);
      break;
    case Args::RVV:
      u8(call.arg);
      u16(call.value);
      break;
    case Args::RZeroZero:
      u8(call.arg);
      u16(0);
      break;
    case Args::RW:
      u8(call.arg);
      u16(call.value);
      break;
    case Args::RBlockRead:
      u8(call.arg);
      u8(length);
      // Makes room for the bytes the module will return; the caller's buffer is not sent.
      p.resize(p.size() + length, 0);
      break;
    case Args::RBlockWrite:
      u8(call.arg);
      u8(length);
      p.insert(p.end(), call.data, call.data + length);
      break;
    case Args::A:
      u16(call.arg);
      break;
    case Args::AZero:
      u16(call.arg);
      u8(0);
      break;
    case Args::AV:
      u16(call.arg);
      u8(call.value);
      break;
    case Args::AVV:
      u16(call.arg);
      u16(call.value);
      break;
    case Args::AZeroZero:
      u16(call.arg);
      u16(0);
      break;
    case Args::AW:
      u16(call.arg);
      u16(call.value);
      break;
    case Args::ABlockRead:
      u16(call.arg);
      u8(length);
      p.resize(p.size() + length, 0);
      break;
    case Args::ABlockWrite:
      u16(call.arg);
      u8(length);
      p.insert(p.end(), call.data, call.data + length);
      break;
  }
  return p;
}

// Returns the value read, or 1 or 0 for commands and line tests. An unknown slot, a foreign reply
// and a genuine zero all give 0, so the caller cannot tell them apart from the result.
std::uint32_t Send(Cpu& cpu, std::uint8_t moduleSlot, int slot, const Call& call) {
  const auto form = FormOf(slot);
  if (!form) return 0;
  std::vector<std::uint8_t> packet = Encode(*form, moduleSlot, call);
  // At most 3 + 2 + 1 + 255 = 261 bytes, so the size fits the 16-bit argument below.
  const std::size_t sent = packet.size();
  // The reply replaces the payload. The bytes a result is read from go out
  // as zeros, so a reply that never arrives reads as 0.
  std::vector<std::uint8_t> reply = packet;
  // The exchange overwrites the copy, while the packet stays as sent for the comparison that
  // follows.
  const bool ok = cpu.ModuleCommand(moduleSlot, kAddress, kCommand, static_cast<std::uint16_t>(sent), reply.data());
  // A module answers with the packet's start, its slot and the command
  // code in front: a reply without them belongs to another request, and
  // nothing is taken from it.
  if (!std::equal(packet.begin(), packet.begin() + kEchoed, reply.begin())) {
    // Tells the Cpu that requests and replies no longer match, before the result is given up.
    cpu.MarkOutOfStep();
    return 0;
  }
  // Positions past the end read as 0, so a table row cannot lead outside the buffer.
  auto at = [&](std::size_t i) -> std::uint32_t { return i < reply.size() ? reply[i] : 0; };
  switch (form->result) {
    case Result::Ok:
      return ok ? 1 : 0;
    case Result::ByteNonZero:
      // The ok flag is not consulted here or in the two value reads below; a failed exchange that
      // leaves the buffer alone shows the zero that was sent.
      return at(form->at) != 0 ? 1 : 0;
    case Result::Byte:
      return at(form->at);
    case Result::Word:
      // The shift binds tighter than the or: bytes 0x34, 0x12 give 0x1234.
      return at(form->at) | at(form->at + 1u) << 8;
    case Result::CopyOut:
      if (call.data && call.length > 0) {
        // The data follow the three leading bytes, the address and the length: index 5 with a
        // one-byte register, 6 with a two-byte address.
        std::size_t from = form->at;
        // The caller's buffer is overwritten even when the command failed, so its contents count
        // only if the result is 1.
        for (std::size_t i = 0; i < call.length; ++i) call.data[i] = static_cast<std::uint8_t>(at(from + i));
      }
      return ok ? 1 : 0;
  }
  // Reached only by a result kind outside the cases above.
  return 0;
}

}  // namespace talmik7::bus
