// Fuzz target: any bytes as an enciphered III USB firmware file (".dfu"),
// split into lines as the loader's file reading splits them. A file either
// fails to decipher or gives data lines that are all S-records; enciphered
// again under its own seed it deciphers to the same notes and data.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tunevex/TunevexFirmware.h"

using talmik7::tunevex::ParseSRecord;
using talmik7::tunevex::TunevexIIIUsbEncoder;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < size; ++i) {
    const char c = static_cast<char>(data[i]);
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  const auto contents = TunevexIIIUsbEncoder::Decode(lines);
  if (!contents) return 0;
  if (contents->data.empty()) std::abort();
  for (const std::string& record : contents->data)
    if (!ParseSRecord(record)) std::abort();
  const std::uint32_t seed = static_cast<std::uint32_t>(std::strtoul(lines[0].c_str(), nullptr, 16));
  const auto again = TunevexIIIUsbEncoder(seed).Encode(*contents);
  if (!again) std::abort();
  const auto back = TunevexIIIUsbEncoder::Decode(*again);
  if (!back || back->notes != contents->notes || back->data != contents->data) std::abort();
  return 0;
}
