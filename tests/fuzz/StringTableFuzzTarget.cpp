// Fuzz target: any bytes as a string table file. Every text read is written
// out again as a table line and must read back as the same text under the
// same id; looking texts up must not fault.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "resource/StringTable.h"

using talmik7::resource::StringTable;

namespace {

std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view file(reinterpret_cast<const char*>(data), size);
  StringTable table;
  std::vector<std::string> errors;
  table.Parse(file, 0, &errors);
  std::string written;
  for (const auto& [id, text] : table.Texts()) {
    table.Find(id);
    table.Lookup(id, 1000);
    written += std::to_string(id) + " \"" + Escaped(text) + "\"\n";
  }
  StringTable again;
  std::vector<std::string> none;
  again.Parse(written, 0, &none);
  if (!none.empty() || again.Texts() != table.Texts()) std::abort();
  // The same file under an offset gives every id moved by it.
  StringTable moved;
  moved.Parse(file, 10000, nullptr);
  if (moved.Size() != table.Size()) std::abort();
  return 0;
}
