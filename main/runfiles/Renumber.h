// Renumbering run files: each group of runs of a folder (and, on request, of
// its sub-folders) is renamed into an unbroken series 1, 2, 3 ... in the
// order of the names, or one file is moved to the first free number.
//
// Two schemes: a run file whose extension reads as a number other than 0
// ("Run.007") is numbered by its extension ("Run.001"); every other run file
// by its name (base + "_001" + its own extension, which never changes).
// Every change of name is a rename within the folder that never replaces a
// file; a rename that fails is reported and the work goes on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace talmik7 {

// Where a failed rename is told (the operator's error box).
class TRenumberReport {
 public:
  virtual ~TRenumberReport() = default;
  // `shown` is the path the message names.
  virtual void RenameFailed(const std::string& shown) = 0;
};

void RenumberFolderTree(const std::string& folder, bool recursive, TRenumberReport& report);
void RenumberRunFile(const std::string& path, TRenumberReport& report);
void RenumberGroup(const std::string& path, TRenumberReport& report);
// Add the run files of the path's folder in the path's scheme: named like
// the path with a numbered extension, or with the path's base.
void CollectNumberedExtensionGroup(const std::string& path, std::vector<std::string>& list);
void CollectBaseGroup(const std::string& path, std::vector<std::string>& list);
// Rename list[first..] from number n on; the list is sorted by name.
void RenumberByExtension(std::int32_t n, std::size_t first, const std::vector<std::string>& list,
                         TRenumberReport& report);
void RenumberBySuffix(std::int32_t n, std::size_t first, const std::vector<std::string>& list, TRenumberReport& report);

// The number an extension gives (".007" -> 7); 0 for any other extension.
std::int32_t ExtensionNumber(const std::string& extension);
// "00" n up to 9, "0" n up to 99, n from 100 on.
std::string ExtensionDigits(std::int64_t n);

// The operator's side: a beep and an error box reading "Error renumbering
// <path>.".
class TRenumberMessages final : public TRenumberReport {
 public:
  void RenameFailed(const std::string& shown) override;
};

}  // namespace talmik7
