// tunevex_dfu_encode [--seed HEX] [--notes NOTES.txt] [--force] FIRMWARE.s19 OUT.dfu
//
// Enciphers an S-record firmware file into the ".dfu" form the III USB
// module's firmware loading reads. The seed is drawn at random unless given
// (eight hex digits); release notes travel in the file but are never sent to
// the module. An existing OUT.dfu is replaced only with --force.
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "DfuEncoder.h"

int main(int argc, char** argv) {
  using talmik7::tunevex::ReadFirmwareLines;
  using talmik7::tunevex::TunevexIIIUsbEncoder;
  std::vector<std::string> paths;
  std::string seedText, notesPath;
  bool force = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--seed" && i + 1 < argc) {
      seedText = argv[++i];
    } else if (arg == "--notes" && i + 1 < argc) {
      notesPath = argv[++i];
    } else if (arg == "--force") {
      force = true;
    } else {
      paths.push_back(arg);
    }
  }
  if (paths.size() != 2) {
    std::fputs("usage: tunevex_dfu_encode [--seed HEX] [--notes NOTES.txt] [--force] FIRMWARE.s19 OUT.dfu\n", stderr);
    return 2;
  }
  std::uint32_t seed = std::random_device{}();
  if (!seedText.empty()) {
    char* end = nullptr;
    const unsigned long value = std::strtoul(seedText.c_str(), &end, 16);
    if (seedText.size() > 8 || *end != '\0') {
      std::fprintf(stderr, "tunevex_dfu_encode: the seed \"%s\" is not up to eight hex digits\n", seedText.c_str());
      return 2;
    }
    seed = static_cast<std::uint32_t>(value);
  }
  TunevexIIIUsbEncoder::Contents contents;
  std::vector<std::string> lines;
  if (!ReadFirmwareLines(paths[0], &lines)) {
    std::fprintf(stderr, "tunevex_dfu_encode: cannot read %s\n", paths[0].c_str());
    return 1;
  }
  for (const std::string& line : lines)
    if (!line.empty()) contents.data.push_back(line);
  if (!notesPath.empty() && !ReadFirmwareLines(notesPath, &contents.notes)) {
    std::fprintf(stderr, "tunevex_dfu_encode: cannot read %s\n", notesPath.c_str());
    return 1;
  }
  std::string error;
  if (talmik7::sim::WriteDfuFile(paths[1], seed, contents, force, &error) != 0) {
    std::fprintf(stderr, "tunevex_dfu_encode: %s\n", error.c_str());
    return 1;
  }
  std::printf("%s: %zu firmware lines, %zu lines of notes, seed %08X\n", paths[1].c_str(), contents.data.size(),
              contents.notes.size(), static_cast<unsigned>(seed));
  return 0;
}
