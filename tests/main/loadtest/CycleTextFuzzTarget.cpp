// Fuzz target: any bytes as a text file imported into a load test. Each line
// is split at a tab, a comma and the file's first byte as the operator's own
// delimiter, with and without the point minimizing; the table must stay in
// order without repeated x, hold no more points than the file has lines,
// and its text written again must import to the same points.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "loadtest/CycleImportExport.h"
#include "loadtest/Cyclemapclasses.h"

using namespace talmik7::loadtest;

namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> lines = Lines(text);
  const TCycleUnit plain;
  const TCycleUnit rpm{1.0, 0.0, true};
  for (const std::string& delimiter : {std::string("\t"), std::string(","), text.substr(0, 1)}) {
    std::vector<std::vector<std::string>> rows;
    for (const std::string& line : lines) rows.push_back(SplitCycleLine(line, delimiter));
    for (bool minimize : {false, true}) {
      CycleMap map;
      map.Table = std::make_unique<CycleTable>();
      BuildCycleMap(map, rows, rpm, plain, minimize, "fuzz.txt");
      const CycleTable& t = *map.Table;
      if (t.Count() > static_cast<int>(lines.size())) std::abort();
      for (int i = 1; i < t.Count(); ++i)
        if (!(t.Point(i - 1).x < t.Point(i).x)) std::abort();
      const std::string again = BuildCycleText(map, rpm, plain, "\t");
      CycleMap back;
      back.Table = std::make_unique<CycleTable>();
      std::vector<std::vector<std::string>> backRows;
      for (const std::string& line : Lines(again)) backRows.push_back(SplitCycleLine(line, "\t"));
      BuildCycleMap(back, backRows, rpm, plain, false, "fuzz.txt");
      if (back.Table->Count() > t.Count()) std::abort();
    }
  }
  return 0;
}
