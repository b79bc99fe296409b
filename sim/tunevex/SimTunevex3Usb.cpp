/*
 * Plays a USB module that answers block reads and writes and has a firmware loader. Output reports
 * are unpacked into stream_, a plain byte stream, and Handle takes requests from it until too few
 * bytes are left. What the bytes mean depends on state: a four-byte command frame, the block of a
 * write already echoed, or loader characters passed to HandleLoader. Blocks live in module_.blocks
 * under a store code and an argument, which lets a write be read back by another command.
 * stateMutex_ guards this state and is released before a reply is sent.
 */
#include "SimTunevex3Usb.h"

#include <algorithm>

#include "hid/HidLink.h"
#include "tunevex/TunevexProtocolValues.h"

namespace talmik7::sim {

namespace {

// Follows the echo, and comes again after a read's block or a stored write. A status read thus
// answers 32, FF, twelve bytes, FF: 15 bytes in all.
constexpr std::uint8_t kDone = 0xFF;

// A command's block: size, direction, and the store key it reads or writes
// (the read command whose block it is; the argument keys it unless shared).
struct CommandBlock {
  std::uint8_t code;
  std::uint16_t size;
  bool toModule;
  std::uint8_t storeCode;
  // When false, the block is kept under argument 0 whatever the frame says.
  bool keyedByArgument;
};

// Code 17 with argument 3 stores its 711 bytes under {16, 3}, where code 16 with argument 3 finds
// them. Codes 32 and 36 read the same block.
constexpr CommandBlock kCommands[] = {
    {4, 24, false, 4, false},    {16, 711, false, 16, true},  {17, 711, true, 16, true},  {18, 9, false, 16, true},
    {20, 768, false, 20, false}, {21, 768, true, 20, false},  {32, 12, false, 32, false}, {33, 12, true, 32, false},
    {34, 10, false, 34, true},   {36, 12, false, 32, false},  {48, 40, false, 48, true},  {50, 28, false, 50, false},
    {51, 28, true, 50, false},   {52, 38, false, 52, true},   {53, 38, true, 52, true},   {54, 16, false, 54, true},
    {55, 16, true, 54, true},    {56, 18, false, 56, true},   {57, 18, true, 56, true},   {58, 128, false, 58, true},
    {60, 128, false, 60, true},  {64, 172, false, 64, false}, {65, 172, true, 64, false}, {66, 16, false, 66, false},
    {68, 14, false, 68, true},   {88, 128, false, 88, false}, {89, 128, true, 89, false}, {59, 128, true, 58, true},
};

namespace protocol = tunevex::protocol;

// Writes whose a2 is a guard byte (the address XOR the guard, or the guard
// itself) and whose a1 is the block or address plus an offset. A frame with
// a wrong guard is answered with a wrong echo and changes nothing.
struct GuardedWrite {
  std::uint8_t code;
  bool xorAddress;
  std::uint8_t guard;
  std::uint8_t offset;
};
constexpr GuardedWrite kGuardedWrites[] = {
    {55, true, protocol::kDescriptorGuard, 0},
    {59, false, protocol::kInfoBlockGuard, protocol::kInfoBlockOffset},
};

// The argument a guarded write's block is kept under; false when the guard
// or the offset is wrong.
bool GuardedArgument(std::uint8_t code, std::uint8_t a1, std::uint8_t a2, std::uint8_t* argument) {
  *argument = a1;
  for (const GuardedWrite& g : kGuardedWrites) {
    if (g.code != code) continue;
    const std::uint8_t expected = g.xorAddress ? static_cast<std::uint8_t>(a1 ^ g.guard) : g.guard;
    // An a1 below the offset is refused because the subtraction that follows would wrap round to a
    // high argument.
    if (a2 != expected || a1 < g.offset) return false;
    *argument = static_cast<std::uint8_t>(a1 - g.offset);
  }
  // Codes without an entry in the table need no guard and keep a1 as their argument.
  return true;
}

// Takes both letter cases; -1 marks any other character, and callers must test for it before
// combining digits.
int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A whole S-record line's checksum is right.
bool GoodSRecord(const std::string& line) {
  // The last byte must be the ones' complement of the sum of those before it, starting with the
  // count. For 06 00 00 10 00 AA 3F the sum is C0 and its complement 3F.
  unsigned sum = 0;
  std::vector<int> bytes;
  // Starts after the "S" and the type digit, which are not part of the sum.
  for (std::size_t at = 2; at + 1 < line.size(); at += 2) {
    const int h = Hex(line[at]), l = Hex(line[at + 1]);
    if (h < 0 || l < 0) return false;
    bytes.push_back(h * 16 + l);
  }
  if (bytes.size() < 2) return false;
  for (std::size_t i = 0; i + 1 < bytes.size(); ++i) sum += static_cast<unsigned>(bytes[i]);
  return static_cast<int>(~sum & 0xFF) == bytes.back();
}

// Gives null for an unknown code, which Handle answers with a wrong echo.
const CommandBlock* Find(std::uint8_t code) {
  for (const CommandBlock& c : kCommands)
    if (c.code == code) return &c;
  return nullptr;
}

// Low byte first: 600 (0x0258) is stored as 58 02. The vector must already reach past at + 1.
void Put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v & 0xFF);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

}  // namespace

SimTunevex3Usb::SimTunevex3Usb(std::string path, std::uint16_t productId)
    : SimHidDevice(std::move(path), kMakerVendorId, productId,
                   HidCaps{kReportLength, kReportLength, kBaudFeatureLength}),
      module_(StandardModule()) {}

// Builds the blocks a new module starts with, keyed by store code and argument. A block left out
// here reads as zeros, since Handle pads what it sends.
SimTunevex3Usb::Module SimTunevex3Usb::StandardModule() {
  Module m;
  auto& b = m.blocks;
  std::vector<std::uint8_t> status(12, 0);
  Put16(status, 0, 600);  // throttle reading
  b[{32, 0}] = status;
  std::vector<std::uint8_t> info(128, 0);
  const char text[] = "TVX3US";
  std::copy(text, text + 6, info.begin());
  Put16(info, 6, 1234);
  Put16(info, 8, 3);
  Put16(info, 14, 100);    // model code
  Put16(info, 68, 12000);  // highest engine speed
  std::uint32_t sum = 0;
  // Sums the sixteen words at 76 to 106 and stores the complement at 108. They are all zero here,
  // so the sum is 0 and FFFF is stored; any value added in that range must be set before this
  // loop.
  for (std::size_t at = 76; at < 108; at += 2) sum += static_cast<std::uint16_t>(info[at] | (info[at + 1] << 8));
  Put16(info, 108, static_cast<std::uint16_t>(~sum));
  b[{58, 0}] = info;
  std::vector<std::uint8_t> bank(40, 0);
  bank[4] = bank[5] = bank[6] = 1;  // outputs 0..2 of bank 0
  b[{48, 0}] = bank;
  std::vector<std::uint8_t> calibration(28, 0);
  for (int i = 0; i < 9; ++i) {
    const int points[9] = {0, 2, 5, 10, 20, 40, 60, 80, 100};
    // Nine words come first, then their nine percentages from byte 18. Point 4 is 20 percent: 100
    // + 20 * 9 = 280 at byte 8, and 20 at byte 22.
    Put16(calibration, 2 * i, static_cast<std::uint16_t>(100 + points[i] * 9));  // 100 closed .. 1000 open
    calibration[18 + i] = static_cast<std::uint8_t>(points[i]);
  }
  b[{50, 0}] = calibration;
  std::vector<std::uint8_t> settings(18, 0);
  settings[0] = 1;          // one map
  Put16(settings, 6, 250);  // engine-speed step of the rows
  b[{56, 0}] = settings;
  const std::uint8_t kinds[3] = {1, 1, 2};
  for (int o = 0; o < 3; ++o) {
    std::vector<std::uint8_t> d(16, 0);
    d[0] = kinds[o];
    d[1] = static_cast<std::uint8_t>(o);
    d[2] = 128;
    b[{54, static_cast<std::uint8_t>(o)}] = d;
  }
  for (int c = 0; c < 8; ++c) {
    std::vector<std::uint8_t> conf(38, 0);
    if (c < 3) {
      conf[0] = kinds[c];
      conf[1] = 1;
      conf[2] = 254;
      Put16(conf, 4, 20);   // gain 1.0
      Put16(conf, 6, 100);  // offset
    }
    b[{52, static_cast<std::uint8_t>(c)}] = conf;
    // All eight channels get a table of 79 rows of nine bytes, though just the first three have a
    // configuration that is not zero.
    b[{16, static_cast<std::uint8_t>(c)}] = std::vector<std::uint8_t>(711, 100);
  }
  std::vector<std::uint8_t> list(24, 0);
  // The kind sits above the low three bits, which hold the slot: 4 * 8 + 1 = 33.
  list[0] = static_cast<std::uint8_t>((4 << 3) | 1);  // the expansion, slot 1
  b[{4, 0}] = list;
  b[{68, 0}] = std::vector<std::uint8_t>(14, 7);
  std::vector<std::uint8_t> expansion(16, 0);
  expansion[4] = 63;        // pressure 5
  Put16(expansion, 8, 88);  // speed
  expansion[10] = 3;        // gear
  b[{66, 0}] = expansion;
  b[{20, 0}] = std::vector<std::uint8_t>(768, 0);
  b[{64, 0}] = std::vector<std::uint8_t>(172, 0);
  b[{88, 0}] = std::vector<std::uint8_t>(128, 0x5A);
  b[{60, 0}] = std::vector<std::uint8_t>(128, 0);
  std::vector<std::uint8_t> live(10, 0);
  // One buffer serves all three outputs, and the map keeps a copy of it, so each pass must set
  // every byte that differs between them.
  for (int o = 0; o < 3; ++o) {
    live[0] = kinds[o];
    live[1] = static_cast<std::uint8_t>(110 + o);
    Put16(live, 2, 3000);
    Put16(live, 4, o == 2 ? 2500 : 10);
    Put16(live, 6, o == 2 ? 2400 : 500);
    Put16(live, 8, 2000);
    b[{34, static_cast<std::uint8_t>(o)}] = live;
  }
  return m;
}

SimTunevex3Usb::Module SimTunevex3Usb::Get() const {
  std::lock_guard lock(stateMutex_);
  return module_;
}

std::vector<std::uint8_t> SimTunevex3Usb::Block(std::uint8_t command, std::uint8_t argument) const {
  std::lock_guard lock(stateMutex_);
  // Looks the key up without creating it. Blocks are found under their store code, so what command
  // 17 wrote is under 16, not 17.
  auto it = module_.blocks.find({command, argument});
  return it == module_.blocks.end() ? std::vector<std::uint8_t>() : it->second;
}

std::vector<std::uint8_t> SimTunevex3Usb::Commands() const {
  std::lock_guard lock(stateMutex_);
  return commands_;
}

// Uses the same layout as the live blocks in StandardModule; output 2 replaces the block {34, 2}.
void SimTunevex3Usb::SetLive(int output, std::uint8_t kind, std::uint8_t cell, std::uint16_t rpm, std::uint16_t w4,
                             std::uint16_t w6, std::uint16_t w8) {
  std::vector<std::uint8_t> live(10, 0);
  live[0] = kind;
  live[1] = cell;
  Put16(live, 2, rpm);
  Put16(live, 4, w4);
  Put16(live, 6, w6);
  Put16(live, 8, w8);
  Set([&](Module& m) { m.blocks[{34, static_cast<std::uint8_t>(output)}] = live; });
}

void SimTunevex3Usb::Send(const std::vector<std::uint8_t>& bytes) {
  // Leaves room for three bytes ahead of the data, the same layout OnOutputReport takes apart. An
  // empty reply sends no report.
  const std::size_t chunk = kReportLength - 3;
  for (std::size_t at = 0; at < bytes.size(); at += chunk)
    PushStream(
        std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                  bytes.begin() + static_cast<std::ptrdiff_t>(std::min(bytes.size(), at + chunk))));
}

void SimTunevex3Usb::OnOutputReport(const std::vector<std::uint8_t>& report) {
  if (report.size() < 3) return;
  // Byte 2 gives the number of data bytes, limited to what really came: a ten-byte report that
  // claims 20 yields seven.
  const std::size_t n = std::min<std::size_t>(report[2], report.size() - 3);
  {
    std::lock_guard lock(stateMutex_);
    stream_.insert(stream_.end(), report.begin() + 3, report.begin() + 3 + static_cast<std::ptrdiff_t>(n));
  }
  Handle();
}

void SimTunevex3Usb::Handle() {
  std::vector<std::uint8_t> reply;
  {
    std::lock_guard lock(stateMutex_);
    // The order of these cases matters. In the loader nothing is a command, and while writing_ is
    // set the bytes are block data, which may begin with the same byte as the loader's entry
    // sequence.
    if (module_.inLoader) {
      if (stream_.empty()) return;
      HandleLoader(reply);
    } else if (!writing_ && !stream_.empty() && stream_[0] == protocol::kLoaderEntry[0]) {
      // The loader's entry sequence (never a command frame).
      if (stream_.size() < protocol::kLoaderEntry.size()) return;
      const bool entry = std::equal(protocol::kLoaderEntry.begin(), protocol::kLoaderEntry.end(), stream_.begin());
      stream_.erase(stream_.begin(), stream_.begin() + static_cast<std::ptrdiff_t>(protocol::kLoaderEntry.size()));
      if (!entry) return;
      module_.inLoader = true;
      // Starts the count again, so refuseDataLine is measured from the latest entry into the
      // loader.
      dataLines_ = 0;
      loaderLine_.clear();
      reply = LoaderIdentity();
    } else if (writing_) {
      // The block of a write that was echoed.
      const CommandBlock& command = *Find(writeCode_);
      // A block may be spread over several reports, so nothing is stored until all of it is here.
      // writing_ is set just for codes found in kCommands, so the lookup above cannot give null.
      if (stream_.size() < command.size) return;
      module_.blocks[{command.storeCode, command.keyedByArgument ? writeArgument_ : std::uint8_t{0}}] =
          std::vector<std::uint8_t>(stream_.begin(), stream_.begin() + command.size);
      stream_.erase(stream_.begin(), stream_.begin() + command.size);
      writing_ = false;
      // Withholding the final byte does not undo the write, which is already stored.
      if (module_.noDone.count(writeCode_) == 0) reply.push_back(kDone);
    } else {
      if (stream_.size() < 4) return;
      const std::uint8_t code = stream_[0], a1 = stream_[1], a2 = stream_[2], check = stream_[3];
      stream_.erase(stream_.begin(), stream_.begin() + 4);
      // Recorded before the checks, so refused frames show up in Commands() too.
      commands_.push_back(code);
      const CommandBlock* command = Find(code);
      const bool isStatus = code == 32 || code == 36;
      std::uint8_t argument = a1;
      // The fourth byte is the XOR of the first three: 16, 3, 0 needs 19. GuardedArgument comes
      // last and replaces the argument when the code has a guard.
      bool wrongEcho = command == nullptr || check != (code ^ a1 ^ a2) || module_.unknownCommands.count(code) != 0 ||
                       !GuardedArgument(code, a1, a2, &argument);
      // A status read that is already refused for another reason does not use up one of the
      // planned failures.
      if (isStatus && !wrongEcho && module_.failStatusReads > 0) {
        --module_.failStatusReads;
        wrongEcho = true;
      }
      if (wrongEcho) {
        // Flipping the lowest bit guarantees an echo that differs from the code: 32 is answered
        // with 33. No block follows, and none is awaited.
        reply = {static_cast<std::uint8_t>(code ^ 0x01), kDone};
      } else if (command->toModule) {
        reply = {code, kDone};
        writing_ = true;
        writeCode_ = code;
        // Kept until the block arrives, with the guard's offset already taken off.
        writeArgument_ = argument;
      } else {
        reply = {code, kDone};
        std::vector<std::uint8_t> block;
        if (code == 18) {
          const std::vector<std::uint8_t>& table = module_.blocks[{16, a1}];
          // Picks row a2 of the table: row 5 is bytes 45 to 53. The last row is 78, as 79 * 9 =
          // 711; a row past it, or a missing table, reads as zeros.
          for (int k = 0; k < 9; ++k) block.push_back(table.size() >= 711 && a2 < 79 ? table[a2 * 9u + k] : 0);
        } else {
          block = module_.blocks[{command->storeCode, command->keyedByArgument ? a1 : std::uint8_t{0}}];
          // Fixes the reply's length even when the stored block is missing or short, and makes
          // byte 9 of a status block exist for the step below.
          block.resize(command->size, 0);
        }
        if (isStatus && module_.reinitialiseRequests > 0) {
          --module_.reinitialiseRequests;
          // Changes the copy being sent, not the stored block, so the flag disappears once the
          // requests are used up.
          block[9] |= 0x10;
        }
        reply.insert(reply.end(), block.begin(), block.end());
        if (module_.noDone.count(code) == 0) reply.push_back(kDone);
      }
    }
  }
  Send(reply);
  Handle();  // a request may follow in the same report
}

std::vector<std::uint8_t> SimTunevex3Usb::LoaderIdentity() const {
  // Zero bytes before the text, as a loader that has just woken sends them.
  std::string text(2, '\0');
  text += protocol::kLoaderIdentity;
  text += "\r\n";
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

// Takes characters one at a time and keeps an unfinished line in loaderLine_ between reports. Runs
// with stateMutex_ held by Handle, and collects its answers in reply.
void SimTunevex3Usb::HandleLoader(std::vector<std::uint8_t>& reply) {
  while (!stream_.empty()) {
    const char c = static_cast<char>(stream_.front());
    stream_.erase(stream_.begin());
    if (loaderLine_.empty()) {
      // Recognised just between lines; within a line the same byte is added as an ordinary
      // character. Other characters between lines, such as line ends, are skipped.
      if (c == static_cast<char>(protocol::kLoaderWake)) {
        const auto identity = LoaderIdentity();
        reply.insert(reply.end(), identity.begin(), identity.end());
      } else if (c == 'S') {
        loaderLine_ = "S";
      }
      continue;
    }
    loaderLine_ += c;
    // A line is whole once its count of byte pairs has come.
    if (loaderLine_.size() < 4) continue;
    const int high = Hex(loaderLine_[2]), low = Hex(loaderLine_[3]);
    if (high < 0 || low < 0) {
      // Without a readable count the line's end is unknown, so it is dropped and the next "S"
      // starts a new one.
      loaderLine_.clear();
      continue;
    }
    // The count covers everything after itself, two characters a byte: "S306" is whole at 4 + 2 *
    // 6 = 16 characters.
    if (loaderLine_.size() < 4u + 2u * static_cast<unsigned>(high * 16 + low)) continue;
    const std::string line = loaderLine_;
    loaderLine_.clear();
    // Refused lines are kept here as well.
    module_.flashed.push_back(line);
    if (line[1] == '3') {
      // The count is compared first, so it advances for every data line, good or bad. It starts at
      // zero: refuseDataLine 2 refuses the third.
      const bool refused = dataLines_++ == module_.refuseDataLine || !GoodSRecord(line);
      reply.push_back(refused ? '!' : protocol::kLineAccepted);
    } else if (line[1] == '7' || line[1] == '8' || line[1] == '9') {
      module_.inLoader = false;  // the new program starts
      ++module_.programStarts;
      // The ending line gets no answer of its own. Bytes after it stay in stream_, and the next
      // pass of Handle reads them as commands.
      return;
    }
  }
}

}  // namespace talmik7::sim
