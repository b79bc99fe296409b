// Reading folders for the run-file tree: one folder's entries, the probe that
// tells whether a folder has any entry, and the mounted file systems that the
// tree shows as its drives.
//
// Nothing here touches widgets, so listings can run on a worker thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace talmik7 {

// Starts a job on the threads that walk folders: the tree's listings and
// sub-folder checks, the run search and the run folder's read at connect. A
// folder that hangs (a lost network share) holds one thread while the others
// go on. The threads outlive every window; when the program ends the work
// handed to them is finished and they are joined, so no walk is left running
// while the process winds down.
void StartOnFolderThread(std::function<void()> job);

// Attribute bits of a listed entry.
inline constexpr std::uint32_t kAttrHidden = 0x02;
inline constexpr std::uint32_t kAttrDirectory = 0x10;
inline constexpr std::uint32_t kAttrSymlink = 0x400;

// One entry as it was listed. Times are nanoseconds since the epoch; the
// creation time is the modification time where the file system keeps no
// birth time.
struct FindData {
  std::uint32_t Attributes = 0;
  std::int64_t CreationTime = 0;
  std::int64_t LastAccessTime = 0;
  std::int64_t LastWriteTime = 0;
  std::uint64_t Size = 0;
  std::string Name;           // the entry's name
  std::string AlternateName;  // no short names here: always empty
};

// A directory entry: the directory attribute and a name other than "." and "..".
bool IsDirectory(const FindData& fd);
bool IsHidden(const FindData& fd);

// "" stays ""; any other path gets one "/" unless it ends in one.
std::string AddSlash(std::string_view path);
// One trailing "/" removed, except from "/" itself.
std::string DelSlash(std::string_view path);
// True when `path` equals `folder` or lies below it (whole components).
bool PathIsInside(std::string_view path, std::string_view folder);
// The path's components, empty ones skipped.
std::vector<std::string> SplitPath(std::string_view path);

// True at the folder's first entry other than "." and ".."; false when it has
// none or cannot be listed.
bool HasSubs(const std::string& path);
// True when the path names a folder (following symbolic links).
bool FolderExists(const std::string& path);

struct ListedEntry {
  FindData Find;
  bool IsFolder = false;
  bool HasSubs = false;  // folders only
  std::string Title;     // files only, when titles were asked for
  std::string FileType;
};

struct ListOptions {
  bool ShowHidden = false;
  bool ShowFiles = true;
  // Decides whether a file is listed; absent: every file is.
  std::function<bool(const std::string& path)> ValidFile;
  // Fills a file's title and type; absent: they stay empty.
  std::function<void(const std::string& path, std::string& title, std::string& type)> ReadInfo;
};

struct ListResult {
  bool IsFolder = false;  // the path named a folder
  bool Readable = false;  // and it could be listed
  std::vector<ListedEntry> Entries;
};

// Lists one folder (never descends). Hidden entries are skipped unless
// ShowHidden; files only with ShowFiles and when ValidFile accepts them.
ListResult ListFolder(const std::string& path, const ListOptions& options);

// A mounted file system shown as a drive, or the user's home folder.
struct DriveInfo {
  std::string Path;  // mount point, no trailing "/" except for "/"
  std::string Name;  // volume or device name
  bool Removable = false;
  bool IsHome = false;
};

// The drives of the machine: the home folder first, then each mounted file
// system of /proc/self/mounts other than pseudo file systems, in mount order.
std::vector<DriveInfo> MountedDrives();
// The same from the text of a mounts file and a home folder (for tests).
std::vector<DriveInfo> ParseMounts(std::string_view mountsText, const std::string& home);

}  // namespace talmik7
