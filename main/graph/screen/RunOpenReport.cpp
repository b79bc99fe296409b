#include "graph/screen/RunOpenReport.h"

#include "Resource.h"
#include "Solmet32.h"

namespace talmik7 {

namespace {

// The faults of a load in the order a message names them: the first bit set wins.
struct TFault {
  int bit;
  int id;
  const char* english;
};
constexpr TFault kFaults[] = {
    {SolmetResult::CannotOpen, 2471, "it does not exist or cannot be read"},
    {SolmetResult::NotRunFile, 2472, "it is not a run file"},
    {SolmetResult::EndsInside, 2473, "the file is cut short"},
    {SolmetResult::BadBlock, 2474, "the file holds a damaged block of data"},
};

void ListFiles(std::string& text, const std::vector<std::string>& lines, std::size_t& listed) {
  for (const std::string& line : lines) {
    if (listed == TRunOpenReport::kListedFiles) break;
    text += "\n" + line;
    ++listed;
  }
}

}  // namespace

std::string TRunOpenReport::Reason(int code) {
  for (const TFault& f : kFaults) {
    if (code & f.bit) return StrId(f.id, f.english);
  }
  return StrId(2475, "it could not be loaded (error") + " " + std::to_string(code) + ")";
}

void TRunOpenReport::Failed(const std::string& path, int code) { failed_.push_back({path, Reason(code)}); }

void TRunOpenReport::AlreadyOpen(const std::string& path) {
  failed_.push_back({path, StrId(2476, "it is open already")});
  ++alreadyOpen_;
}

void TRunOpenReport::PastLimit(const std::string& path) { pastLimit_.push_back(path); }

std::vector<std::string> TRunOpenReport::Paths() const {
  std::vector<std::string> paths;
  for (const Entry& e : failed_) paths.push_back(e.path);
  paths.insert(paths.end(), pastLimit_.begin(), pastLimit_.end());
  return paths;
}

std::string TRunOpenReport::Text() const {
  std::string text;
  std::size_t listed = 0;
  if (!failed_.empty()) {
    std::vector<std::string> lines;
    for (const Entry& e : failed_) lines.push_back(e.path + ": " + e.reason);
    text = StrId(2470, "These files were not opened:");
    ListFiles(text, lines, listed);
  }
  if (!pastLimit_.empty()) {
    if (!text.empty()) text += "\n\n";
    text += StrId(2477, "A maximum of 12 runs may be loaded at a time. These files were not opened:");
    ListFiles(text, pastLimit_, listed);
  }
  const std::size_t total = failed_.size() + pastLimit_.size();
  if (listed < total) {
    text += "\n\n" + StrId(2478, "Files not listed here:") + " " + std::to_string(total - listed);
  }
  return text;
}

}  // namespace talmik7
