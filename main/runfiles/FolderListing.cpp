#include "runfiles/FolderListing.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "Paths.h"

namespace talmik7 {

namespace {

// Four threads: one or two slow folders do not hold the rest of the tree.
constexpr std::size_t kFolderThreads = 4;
// Shown by debuggers and in /proc (at most 15 characters).
constexpr const char* kFolderThreadName = "folder walk";

// Threads are started as work arrives, up to kFolderThreads, and kept until
// the program ends: an idle one only waits. At the end the pool finishes the
// work it was handed and joins every thread, so none is still winding down
// (its thread-local state half freed) while the process exits.
class FolderThreadPool {
 public:
  FolderThreadPool() = default;
  FolderThreadPool(const FolderThreadPool&) = delete;
  FolderThreadPool& operator=(const FolderThreadPool&) = delete;

  ~FolderThreadPool() {
    {
      const std::lock_guard lock(mutex_);
      ending_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }

  void Start(std::function<void()> job) {
    const std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
    // Idle threads not yet woken take queued jobs first; a job beyond them
    // gets a thread of its own while there is room for one.
    if (jobs_.size() > idle_ && threads_.size() < kFolderThreads)
      threads_.emplace_back([this] { Serve(); });
    else
      wake_.notify_one();
  }

 private:
  void Serve() {
    ::pthread_setname_np(::pthread_self(), kFolderThreadName);
    std::unique_lock lock(mutex_);
    for (;;) {
      ++idle_;
      wake_.wait(lock, [this] { return ending_ || !jobs_.empty(); });
      --idle_;
      if (jobs_.empty()) return;  // the program is ending and nothing is left
      std::function<void()> job = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      job();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;
  bool ending_ = false;
};

FolderThreadPool& FolderThreads() {
  static FolderThreadPool pool;
  return pool;
}

}  // namespace

void StartOnFolderThread(std::function<void()> job) { FolderThreads().Start(std::move(job)); }

namespace {

std::int64_t Nanos(const struct timespec& ts) {
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

bool IsDotOrDotDot(const char* name) { return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)); }

// Closes a directory stream when it goes out of scope.
struct DirCloser {
  DIR* dir;
  ~DirCloser() {
    if (dir) closedir(dir);
  }
};

// Opens a folder for listing without blocking on special files: O_DIRECTORY
// refuses anything that is not a folder, O_NONBLOCK keeps a FIFO from waiting.
DIR* OpenFolder(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  DIR* dir = ::fdopendir(fd);
  if (!dir) ::close(fd);
  return dir;
}

// Undoes the octal escapes of a mounts file ("\040" for a blank).
std::string Unescape(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 3 < s.size()) {
      const std::string_view d = s.substr(i + 1, 3);
      if (std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '7'; })) {
        out.push_back(static_cast<char>((d[0] - '0') * 64 + (d[1] - '0') * 8 + (d[2] - '0')));
        i += 3;
        continue;
      }
    }
    out.push_back(s[i]);
  }
  return out;
}

bool IsPseudoFileSystem(const std::string& type, const std::string& device) {
  static const std::set<std::string> kPseudo = {
      "proc",     "sysfs",    "devtmpfs", "devpts",      "tmpfs",           "securityfs",  "cgroup",
      "cgroup2",  "pstore",   "bpf",      "debugfs",     "tracefs",         "mqueue",      "hugetlbfs",
      "configfs", "fusectl",  "autofs",   "binfmt_misc", "efivarfs",        "rpc_pipefs",  "nsfs",
      "overlay",  "squashfs", "ramfs",    "selinuxfs",   "fuse.gvfsd-fuse", "fuse.portal", "nfsd"};
  if (kPseudo.count(type)) return true;
  // Bind mounts of single files (containers mount /etc/hosts and the like).
  return device == "none";
}

}  // namespace

bool IsDirectory(const FindData& fd) {
  return (fd.Attributes & kAttrDirectory) != 0 && fd.Name != "." && fd.Name != "..";
}

bool IsHidden(const FindData& fd) { return (fd.Attributes & kAttrHidden) != 0; }

std::string AddSlash(std::string_view path) {
  std::string p(path);
  if (!p.empty() && p.back() != '/') p.push_back('/');
  return p;
}

std::string DelSlash(std::string_view path) {
  std::string p(path);
  if (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

bool PathIsInside(std::string_view path, std::string_view folder) {
  if (folder.empty()) return false;
  const std::string f = AddSlash(folder);
  const std::string p = AddSlash(path);
  return p.compare(0, f.size(), f) == 0;
}

std::vector<std::string> SplitPath(std::string_view path) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) pieces.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

bool HasSubs(const std::string& path) {
  if (path.empty()) return false;
  DirCloser d{OpenFolder(path)};
  if (!d.dir) return false;
  while (const dirent* e = ::readdir(d.dir)) {
    if (!IsDotOrDotDot(e->d_name)) return true;
  }
  return false;
}

bool FolderExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

ListResult ListFolder(const std::string& path, const ListOptions& options) {
  ListResult result;
  DirCloser d{OpenFolder(path)};
  if (!d.dir) {
    result.IsFolder = FolderExists(path);
    return result;
  }
  result.IsFolder = true;
  result.Readable = true;
  const int dfd = ::dirfd(d.dir);
  const std::string base = AddSlash(path);
  while (const dirent* e = ::readdir(d.dir)) {
    if (IsDotOrDotDot(e->d_name)) continue;
    ListedEntry entry;
    FindData& fd = entry.Find;
    fd.Name = e->d_name;
    if (fd.Name[0] == '.') fd.Attributes |= kAttrHidden;
    if ((fd.Attributes & kAttrHidden) && !options.ShowHidden) continue;

    // A folder when the entry (or what its link points at) is one. Links are
    // listed as what they point at; the tree never descends on its own, so a
    // link back up the tree cannot make it loop.
    struct stat lst {};
    if (::fstatat(dfd, e->d_name, &lst, AT_SYMLINK_NOFOLLOW) != 0) continue;
    struct stat st = lst;
    if (S_ISLNK(lst.st_mode)) {
      fd.Attributes |= kAttrSymlink;
      if (::fstatat(dfd, e->d_name, &st, 0) != 0) st = lst;  // a dangling link stays a file
    }
    if (S_ISDIR(st.st_mode)) fd.Attributes |= kAttrDirectory;
    fd.Size = static_cast<std::uint64_t>(st.st_size);
    fd.LastWriteTime = Nanos(st.st_mtim);
    fd.LastAccessTime = Nanos(st.st_atim);
    fd.CreationTime = fd.LastWriteTime;
    const std::string full = base + fd.Name;

    if (IsDirectory(fd)) {
      entry.IsFolder = true;
      entry.HasSubs = HasSubs(full);
    } else {
      if (!options.ShowFiles) continue;
      if (options.ValidFile && !options.ValidFile(full)) continue;
      if (options.ReadInfo) options.ReadInfo(full, entry.Title, entry.FileType);
    }
    result.Entries.push_back(std::move(entry));
  }
  return result;
}

std::vector<DriveInfo> ParseMounts(std::string_view mountsText, const std::string& home) {
  std::vector<DriveInfo> drives;
  std::set<std::string> seen;
  if (!home.empty()) {
    DriveInfo h;
    h.Path = DelSlash(home);
    h.IsHome = true;
    drives.push_back(h);
    seen.insert(h.Path);
  }
  std::istringstream in{std::string(mountsText)};
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string device, mountPoint, type;
    if (!(fields >> device >> mountPoint >> type)) continue;
    device = Unescape(device);
    mountPoint = Unescape(mountPoint);
    if (mountPoint.empty() || mountPoint[0] != '/') continue;
    if (IsPseudoFileSystem(type, device)) continue;
    if (PathIsInside(mountPoint, "/proc") || PathIsInside(mountPoint, "/sys") || PathIsInside(mountPoint, "/dev") ||
        PathIsInside(mountPoint, "/run/user"))
      continue;
    mountPoint = DelSlash(mountPoint);
    if (!seen.insert(mountPoint).second) continue;  // mounted over: one entry
    DriveInfo dr;
    dr.Path = mountPoint;
    const std::size_t slash = device.find_last_of('/');
    dr.Name = slash == std::string::npos ? device : device.substr(slash + 1);
    dr.Removable = PathIsInside(mountPoint, "/media") || PathIsInside(mountPoint, "/run/media");
    drives.push_back(dr);
  }
  return drives;
}

std::vector<DriveInfo> MountedDrives() {
  std::ifstream f("/proc/self/mounts");
  std::stringstream text;
  text << f.rdbuf();
  return ParseMounts(text.str(), platform::UserHomeFolder());
}

}  // namespace talmik7
