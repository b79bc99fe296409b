#include "rundata/FileRewrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "FileOps.h"

namespace talmik7 {
namespace {

namespace fileops = platform::fileops;

// A file descriptor closed when it goes out of scope.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) fileops::Close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Closes now and tells whether the close succeeded.
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return fd < 0 || fileops::Close(fd) == 0;
  }

 private:
  int fd_;
};

bool WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = fileops::Write(fd, data, size);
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
    const ssize_t n = fileops::Read(fd, piece, sizeof piece);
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

// A new, empty file beside `path` with a name no other file has, readable
// and writable by its owner only until the old file's mode is set on it.
int CreateSibling(const std::string& path, std::string& name) {
  static std::atomic<unsigned> counter{0};
  const std::filesystem::path p(path);
  std::string base = p.filename().string();
  if (base.size() > NAME_MAX - 32) base.resize(NAME_MAX - 32);
  std::random_device random;
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::string candidate = (p.parent_path() / ("." + base + "." + std::to_string(::getpid()) + "-" +
                                                      std::to_string(counter++) + "-" + std::to_string(random())))
                                      .string();
    const int fd = fileops::Open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      name = candidate;
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

void SyncFolder(const std::string& path) {
  Fd dir(::open(std::filesystem::path(path).parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
}

}  // namespace

bool OpenForRewrite(const std::string& path, TRewriteSource& source) {
  TRewriteSource s;
  if (path.empty() || !RealPath(path, s.Path)) return false;
  Fd fd(fileops::Open(s.Path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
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
  const bool written = WriteAll(fd.get(), image.data(), image.size()) && fileops::Fchmod(fd.get(), source.Mode) == 0 &&
                       fileops::Fsync(fd.get()) == 0 &&
                       platform::KeepFileTimes(fd.get(), {stamp.Access, stamp.Write}) == 0;
  if (!fd.Close() || !written || fileops::Rename(temporary.c_str(), source.Path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  SyncFolder(source.Path);
  return true;
}

}  // namespace talmik7
