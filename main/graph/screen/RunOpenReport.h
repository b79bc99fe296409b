// What became of the run files the operator asked to open: the files that
// were not opened, each with its reason, gathered while they are loaded and
// told in one message afterwards (never one box per file).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace talmik7 {

class TRunOpenReport {
 public:
  // A file the run data library refused or failed to load: `code` is the
  // result of CheckForRunFile or of the load (its low byte names the fault).
  void Failed(const std::string& path, int code);
  // A run that is open in the graph already.
  void AlreadyOpen(const std::string& path);
  // A file the graph had no room for (it holds at most 12 runs).
  void PastLimit(const std::string& path);

  bool Empty() const { return failed_.empty() && pastLimit_.empty(); }
  // Nothing went wrong: every file not opened is open already.
  bool OnlyAlreadyOpen() const { return !Empty() && pastLimit_.empty() && alreadyOpen_ == failed_.size(); }
  // The files named in the message, failed ones first.
  std::vector<std::string> Paths() const;
  // The one message: each file not opened with its reason in words, then a
  // note on the files past the 12-run limit. "" when there is nothing to tell.
  std::string Text() const;

  // The reason for a CheckForRunFile or load result, in words.
  static std::string Reason(int code);

  // Files listed by name in one message; the rest are counted.
  static constexpr std::size_t kListedFiles = 20;

 private:
  struct Entry {
    std::string path;
    std::string reason;
  };
  std::vector<Entry> failed_;
  std::vector<std::string> pastLimit_;
  std::size_t alreadyOpen_ = 0;  // of failed_
};

}  // namespace talmik7
