#include "runfiles/Renumber.h"

#include <QApplication>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <limits>
#include <set>

#include "FileOps.h"
#include "Resource.h"
#include "Solmet32.h"
#include "UserPrompt.h"
#include "runfiles/FolderEntries.h"
#include "runfiles/Prnutils.h"
#include "vcl/Dialogs.h"

namespace talmik7 {

namespace {

constexpr const char* kSuffixExtensions[] = {".drf", ".dsf", ".dlf"};
constexpr std::int32_t kLastNumber = std::numeric_limits<std::int32_t>::max();

std::string Folded(const std::string& s) {
  std::string out = s;
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

bool IsNumberedExtension(const std::string& extension) { return ExtensionNumber(extension) != 0; }

// The names of one folder as they stand, looked up without regard to letter
// case (a name that differs only in case counts as taken), kept in step with
// the renames made here. Other programs may change the folder meanwhile;
// the no-replace rename keeps their files safe all the same.
class FolderNames {
 public:
  explicit FolderNames(const std::string& folder) {
    for (const FolderEntry& e : SnapshotFolder(folder.empty() ? std::string("./") : folder)) {
      names_.insert(Folded(e.name));
    }
  }
  bool Exists(const std::string& path) const { return names_.count(Folded(SplitName(path))) != 0; }
  // Renames without replacing; true when the file has its new name.
  bool Move(const std::string& from, const std::string& to) {
    if (platform::fileops::RenameNoReplace(from.c_str(), to.c_str()) != 0) return false;
    names_.erase(Folded(SplitName(from)));
    names_.insert(Folded(SplitName(to)));
    return true;
  }

 private:
  static std::string SplitName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
  }
  std::set<std::string> names_;
};

bool ListHolds(const std::vector<std::string>& list, const std::string& path) {
  return std::any_of(list.begin(), list.end(), [&path](const std::string& p) { return SameName(p, path); });
}

// One scheme's rules for the shared procedure.
struct Scheme {
  // The name tried for number n (a stem without extension for the suffix scheme).
  std::string (*candidate)(const RunPathParts& source, std::int32_t n);
  // The source already carries that number.
  bool (*placed)(const std::string& source, const std::string& candidate);
  // The file names the candidate stands for.
  std::vector<std::string> (*takers)(const RunPathParts& source, const std::string& candidate);
  // Where the source goes.
  std::string (*target)(const RunPathParts& source, const std::string& candidate);
};

const Scheme kByExtension = {
    [](const RunPathParts& s, std::int32_t n) { return s.folder + s.fileName + "." + ExtensionDigits(n); },
    [](const std::string& source, const std::string& c) { return source == c; },
    [](const RunPathParts&, const std::string& c) { return std::vector<std::string>{c}; },
    [](const RunPathParts&, const std::string& c) { return c; },
};

const Scheme kBySuffix = {
    [](const RunPathParts& s, std::int32_t n) { return s.folder + RunBase(s.fileName) + NumberForm(n); },
    [](const std::string& source, const std::string& stem) {
      return std::any_of(std::begin(kSuffixExtensions), std::end(kSuffixExtensions),
                         [&](const char* ext) { return SameName(source, stem + ext); });
    },
    [](const RunPathParts& s, const std::string& stem) {
      std::vector<std::string> names;
      for (const char* ext : kSuffixExtensions) names.push_back(stem + ext);
      // The source's own extension, when it is none of the three, takes the
      // same place.
      if (std::none_of(std::begin(kSuffixExtensions), std::end(kSuffixExtensions),
                       [&](const char* ext) { return SameName(s.extension, ext); })) {
        names.push_back(stem + s.extension);
      }
      return names;
    },
    [](const RunPathParts& s, const std::string& stem) { return stem + s.extension; },
};

void Renumber(const Scheme& scheme, std::int32_t n, std::size_t first, const std::vector<std::string>& list,
              FolderNames& names, TRenumberReport& report) {
  for (std::size_t i = first; i < list.size(); ++i) {
    const std::string& source = list[i];
    const RunPathParts parts = SplitRunPath(source);
    for (;;) {
      const std::string candidate = scheme.candidate(parts, n);
      if (scheme.placed(source, candidate)) {
        break;
      }
      const std::vector<std::string> takers = scheme.takers(parts, candidate);
      const bool taken =
          std::any_of(takers.begin(), takers.end(), [&](const std::string& t) { return names.Exists(t); });
      if (taken) {
        const bool byMember =
            std::any_of(takers.begin(), takers.end(), [&](const std::string& t) { return ListHolds(list, t); });
        if (byMember) {
          // The later files make room first; they are all placed then.
          if (n < kLastNumber) Renumber(scheme, n + 1, i + 1, list, names, report);
          if (!names.Move(source, scheme.target(parts, candidate))) report.RenameFailed(source);
          return;
        }
        if (n == kLastNumber) {
          report.RenameFailed(source);
          return;
        }
        ++n;
        continue;
      }
      if (!names.Move(source, scheme.target(parts, candidate))) report.RenameFailed(source);
      break;
    }
    if (n == kLastNumber) return;
    ++n;
  }
}

void CollectGroup(const std::string& path, std::vector<std::string>& list, bool numbered) {
  const RunPathParts parts = SplitRunPath(path);
  const std::string base = RunBase(parts.fileName);
  const std::string folder = parts.folder.empty() ? std::string("./") : parts.folder;
  for (const FolderEntry& e : SnapshotFolder(folder)) {
    if (e.isFolder) continue;
    const RunPathParts entry = SplitRunPath(e.name);
    if (IsNumberedExtension(entry.extension) != numbered) continue;
    // The name part of a numbered group matches as a file name pattern
    // does, without regard to case; a base matches exactly.
    const bool member = numbered ? SameName(entry.fileName, parts.fileName) : RunBase(entry.fileName) == base;
    if (member && IsRunFile(folder + e.name)) list.push_back(parts.folder + e.name);
  }
  std::sort(list.begin(), list.end(), NameLess);
}

}  // namespace

std::int32_t ExtensionNumber(const std::string& extension) {
  if (extension.size() < 2 || extension[0] != '.') return 0;
  std::int64_t n = 0;
  for (std::size_t i = 1; i < extension.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(extension[i]);
    if (!std::isdigit(c)) return 0;
    n = n * 10 + (c - '0');
    if (n > kLastNumber) return 0;
  }
  return static_cast<std::int32_t>(n);
}

std::string ExtensionDigits(std::int64_t n) {
  if (n <= 9) return "00" + std::to_string(n);
  if (n <= 99) return "0" + std::to_string(n);
  return std::to_string(n);
}

void CollectNumberedExtensionGroup(const std::string& path, std::vector<std::string>& list) {
  CollectGroup(path, list, true);
}

void CollectBaseGroup(const std::string& path, std::vector<std::string>& list) { CollectGroup(path, list, false); }

void RenumberByExtension(std::int32_t n, std::size_t first, const std::vector<std::string>& list,
                         TRenumberReport& report) {
  if (first >= list.size()) return;
  FolderNames names(SplitRunPath(list[first]).folder);
  Renumber(kByExtension, n, first, list, names, report);
}

void RenumberBySuffix(std::int32_t n, std::size_t first, const std::vector<std::string>& list,
                      TRenumberReport& report) {
  if (first >= list.size()) return;
  FolderNames names(SplitRunPath(list[first]).folder);
  Renumber(kBySuffix, n, first, list, names, report);
}

void RenumberGroup(const std::string& path, TRenumberReport& report) {
  std::vector<std::string> list;
  if (IsNumberedExtension(SplitRunPath(path).extension)) {
    CollectNumberedExtensionGroup(path, list);
    RenumberByExtension(1, 0, list, report);
  } else {
    CollectBaseGroup(path, list);
    RenumberBySuffix(1, 0, list, report);
  }
}

void RenumberFolderTree(const std::string& folder, bool recursive, TRenumberReport& report) {
  const std::string dir = AddTrailingBackslash(folder);
  if (dir.empty()) return;
  // Keys of the groups done, compared without regard to letter case. The
  // walk goes over the folder as it was when it started; a renamed file
  // keeps its group's key, so it is not grouped again.
  std::set<std::string> namesDone, basesDone;
  for (const FolderEntry& e : SnapshotFolder(dir)) {
    const std::string path = dir + e.name;
    if (e.isFolder) {
      if (recursive) RenumberFolderTree(path, true, report);
      continue;
    }
    if (!IsRunFile(path)) continue;
    const RunPathParts parts = SplitRunPath(e.name);
    if (IsNumberedExtension(parts.extension)) {
      if (namesDone.insert(Folded(parts.fileName)).second) RenumberGroup(path, report);
    } else if (basesDone.insert(Folded(RunBase(parts.fileName))).second) {
      RenumberGroup(path, report);
    }
  }
}

void RenumberRunFile(const std::string& path, TRenumberReport& report) {
  const RunPathParts parts = SplitRunPath(path);
  FolderNames names(parts.folder);
  const bool numbered = IsNumberedExtension(parts.extension);
  const Scheme& scheme = numbered ? kByExtension : kBySuffix;
  for (std::int32_t n = 1;; ++n) {
    const std::string candidate = scheme.candidate(parts, n);
    if (scheme.placed(path, candidate)) return;
    const std::vector<std::string> takers = scheme.takers(parts, candidate);
    const bool taken = std::any_of(takers.begin(), takers.end(), [&](const std::string& t) { return names.Exists(t); });
    if (taken && n < kLastNumber) continue;
    // The suffix scheme's message names the stem the file was to take.
    if (taken || !names.Move(path, scheme.target(parts, candidate))) report.RenameFailed(numbered ? path : candidate);
    return;
  }
}

void TRenumberMessages::RenameFailed(const std::string& shown) {
  QApplication::beep();
  vcl::MessageDlg(StrId(537, "Error renumbering") + " " + shown + ".", vcl::TMsgDlgType::mtError, platform::MB_OK);
}

}  // namespace talmik7
