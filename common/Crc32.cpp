#include "Crc32.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace talmik7 {
namespace {

constexpr std::uint32_t kPolynomial = 0xEDB88320u;
// Buffers and files are processed in pieces of at most this many bytes.
constexpr std::size_t kPiece = 255;

constexpr std::array<std::uint32_t, 256> MakeTable() {
  std::array<std::uint32_t, 256> t{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ kPolynomial : c >> 1;
    t[i] = c;
  }
  return t;
}

constexpr std::array<std::uint32_t, 256> kTable = MakeTable();

}  // namespace

std::uint32_t CCrc32Dynamic::Update(std::uint32_t crc, const void* buffer, std::size_t length) {
  const auto* p = static_cast<const std::uint8_t*>(buffer);
  for (std::size_t i = 0; i < length; ++i) crc = (crc >> 8) ^ kTable[(crc ^ p[i]) & 0xFF];
  return crc;
}

std::uint32_t CCrc32Dynamic::Compute(const void* buffer, std::size_t length) {
  return ~Update(0xFFFFFFFFu, buffer, length);
}

int CCrc32Dynamic::BufferCrc32(const void* buffer, std::size_t length, std::uint32_t& crc) const {
  std::uint32_t c = 0xFFFFFFFFu;
  const auto* p = static_cast<const std::uint8_t*>(buffer);
  while (length > 0) {
    std::size_t n = length < kPiece ? length : kPiece;
    c = Update(c, p, n);
    p += n;
    length -= n;
  }
  crc = ~c;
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
  std::uint8_t piece[256];
  int result = 0;
  for (;;) {
    ssize_t n = ::read(fd, piece, kPiece);
    if (n < 0) {
      if (errno == EINTR) continue;
      result = kReadError;
      break;
    }
    if (n == 0) break;
    c = Update(c, piece, static_cast<std::size_t>(n));
  }
  ::close(fd);
  crc = result ? 0 : ~c;
  return result;
}

int CCrc32Dynamic::RecordCrc32(const void* record, std::uint32_t& crc) const {
  crc = Compute(record, kRecordSize);
  return 0;
}

}  // namespace talmik7
