// Fuzz target: any bytes as a PDF file whose document information the Help
// menu reads. The reader ends on every input, and what it gives is a list of
// Name=Value lines no longer than the input.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "shell/PdfInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size), std::ios::binary);
  std::vector<std::string> list;
  if (talmik7::shell::ReadPdfInfo(in, size, list)) {
    std::size_t total = 0;
    for (const std::string& line : list) total += line.size();
    if (total > size) std::abort();
  }
  return 0;
}
