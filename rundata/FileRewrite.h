// Rewriting a file without ever losing it.
//
// The new contents go to a fresh file in the same folder, which is flushed to
// the disk, given the old file's permissions and the times to keep, and then
// renamed over the old one. A full disk, a failed write or a crash leaves the
// old file exactly as it was; a reader never sees a half-written file.
//
// The file's creation time cannot be carried over: the replacement is a new
// file. A second hard link to the old file keeps the old contents.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <span>
#include <string>
#include <vector>

namespace talmik7 {

// The access and modification times of a file.
struct TFileStamp {
  std::timespec Access{};
  std::timespec Write{};
};

// A file read for a rewrite.
struct TRewriteSource {
  std::string Path;                 // the file itself, symbolic links followed
  std::vector<std::uint8_t> Bytes;  // its whole contents
  TFileStamp Stamp;                 // its times before it was read
  mode_t Mode = 0;
  uid_t Owner = 0;
  gid_t Group = 0;
};

// Opens a regular file for reading and writing (so a file that may not be
// changed is refused up front) and reads it whole. False, with `source`
// untouched, when it cannot be opened that way or read completely.
bool OpenForRewrite(const std::string& path, TRewriteSource& source);

// Replaces the file of `source` with `image`, setting the given times on the
// new contents. False, with the old file untouched and no temporary file
// left behind, when any step fails.
bool ReplaceFileContents(const TRewriteSource& source, std::span<const std::uint8_t> image, const TFileStamp& stamp);

}  // namespace talmik7
