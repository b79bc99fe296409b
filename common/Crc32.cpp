/*
 * Computes CRC-32 values over memory and files, leaving the arithmetic to libdeflate. The work
 * goes through Update, which carries the raw register from piece to piece; its callers here start
 * it at all ones and complement it once at the end. A file thus gets the same value as its bytes
 * in one buffer.
 */
#include "Crc32.h"

#include <fcntl.h>
#include <libdeflate.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace talmik7 {
namespace {

// Files are read in pieces of this many bytes.
constexpr std::size_t kFilePiece = 64 * 1024;

}  // namespace

// libdeflate keeps its running value complemented; ours is the raw register.
std::uint32_t CCrc32Dynamic::Update(std::uint32_t crc, const void* buffer, std::size_t length) {
  if (length == 0) return crc;
  return ~::libdeflate_crc32(~crc, buffer, length);
}

std::uint32_t CCrc32Dynamic::Compute(const void* buffer, std::size_t length) {
  // No bytes give 0, the complement of the untouched start value.
  return ~Update(0xFFFFFFFFu, buffer, length);
}

int CCrc32Dynamic::BufferCrc32(const void* buffer, std::size_t length, std::uint32_t& crc) const {
  crc = Compute(buffer, length);
  return 0;
}

int CCrc32Dynamic::FileCrc32(const std::string& fileName, std::uint32_t& crc) const {
  std::uint32_t c = 0xFFFFFFFFu;
  crc = 0;
  int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno ? errno : kReadError;
#ifdef POSIX_FADV_SEQUENTIAL
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
  std::vector<std::uint8_t> piece(kFilePiece);
  int result = 0;
  for (;;) {
    ssize_t n = ::read(fd, piece.data(), piece.size());
    if (n < 0) {
      // A signal came before any byte was read: try again.
      if (errno == EINTR) continue;
      result = kReadError;
      break;
    }
    if (n == 0) break;
    c = Update(c, piece.data(), static_cast<std::size_t>(n));
  }
  ::close(fd);
  // A failed read drops the partial CRC.
  crc = result ? 0 : ~c;
  return result;
}

int CCrc32Dynamic::RecordCrc32(const void* record, std::uint32_t& crc) const {
  crc = Compute(record, kRecordSize);
  return 0;
}

}  // namespace talmik7
