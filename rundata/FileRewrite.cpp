#include "rundata/FileRewrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>

namespace talmik7 {
namespace {

// A file descriptor closed when it goes out of scope.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Closes now and tells whether the close succeeded.
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return fd < 0 || ::close(fd) == 0;
  }

 private:
  int fd_;
};

bool WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool ReadAll(int fd, std::vector<std::uint8_t>& bytes) {
  bytes.clear();
  std::uint8_t piece[65536];
  for (;;) {
    const ssize_t n = ::read(fd, piece, sizeof piece);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return true;
    bytes.insert(bytes.end(), piece, piece + n);
  }
}

// The real path of a file, so that a rewrite through a symbolic link
// replaces the file it points to and not the link.
bool RealPath(const std::string& path, std::string& real) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return false;
  real = resolved;
  std::free(resolved);
  return true;
}

// A new, empty file beside `path` with a name no other file has.
int CreateSibling(const std::string& path, std::string& name) {
  const std::filesystem::path p(path);
  std::string base = p.filename().string();
  if (base.size() > NAME_MAX - 16) base.resize(NAME_MAX - 16);
  std::string pattern = (p.parent_path() / ("." + base + ".XXXXXX")).string();
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd >= 0) name = pattern;
  return fd;
}

void SyncFolder(const std::string& path) {
  Fd dir(::open(std::filesystem::path(path).parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
}

}  // namespace

bool OpenForRewrite(const std::string& path, TRewriteSource& source) {
  TRewriteSource s;
  if (path.empty() || !RealPath(path, s.Path)) return false;
  Fd fd(::open(s.Path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (fd.get() < 0) return false;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  s.Stamp.Access = st.st_atim;
  s.Stamp.Write = st.st_mtim;
  s.Mode = st.st_mode & 07777;
  s.Owner = st.st_uid;
  s.Group = st.st_gid;
  if (!ReadAll(fd.get(), s.Bytes)) return false;
  source = std::move(s);
  return true;
}

bool ReplaceFileContents(const TRewriteSource& source, std::span<const std::uint8_t> image, const TFileStamp& stamp) {
  std::string temporary;
  Fd fd(CreateSibling(source.Path, temporary));
  if (fd.get() < 0) return false;
  // Keep the owner where the system allows it; the file stays ours otherwise.
  if (::fchown(fd.get(), source.Owner, source.Group) != 0) {
  }
  const struct timespec times[2] = {stamp.Access, stamp.Write};
  const bool written = WriteAll(fd.get(), image.data(), image.size()) && ::fchmod(fd.get(), source.Mode) == 0 &&
                       ::fsync(fd.get()) == 0 && ::futimens(fd.get(), times) == 0;
  if (!fd.Close() || !written || ::rename(temporary.c_str(), source.Path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  SyncFolder(source.Path);
  return true;
}

}  // namespace talmik7
