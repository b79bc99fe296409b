#include "Crc32.h"

#include <zlib.h>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define TALMIK7_CRC_FOLD 1
#endif

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <vector>

namespace talmik7 {
namespace {

// Files are read in pieces of this many bytes.
constexpr std::size_t kFilePiece = 64 * 1024;

// zlib keeps its running value complemented; ours is the raw register.
std::uint32_t ZlibUpdate(std::uint32_t crc, const std::uint8_t* bytes, std::size_t length) {
  if (length == 0) return crc;
  return ~static_cast<std::uint32_t>(::crc32_z(~crc & 0xFFFFFFFFul, bytes, static_cast<z_size_t>(length)));
}

#ifdef TALMIK7_CRC_FOLD
// The same CRC by folding with carry-less multiplication, 64 bytes a step:
// four 128-bit lanes are each multiplied forward by x^(512) mod P and the
// next bytes added, then folded into one lane, reduced to 64 and to 32 bits
// and finished by a Barrett reduction. The constants are powers of x modulo
// the bit-reflected polynomial (x^(4*128+32), x^(4*128-32), x^(128+32),
// x^(128-32), x^64 mod P, and P with its Barrett quotient). Takes a multiple
// of 16 bytes, at least 64; returns the raw register.
__attribute__((target("pclmul,sse4.1"))) inline __m128i Load16(const std::uint8_t* q) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
}

// x carried 128 (k1k2: 512) bits forward, plus the next bytes.
__attribute__((target("pclmul,sse4.1"))) inline __m128i Fold(__m128i x, __m128i k, __m128i next) {
  return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

__attribute__((target("pclmul,sse4.1"))) std::uint32_t FoldUpdate(std::uint32_t crc, const std::uint8_t* p,
                                                                   std::size_t length) {
  const __m128i k1k2 = _mm_set_epi64x(0x1c6e41596, 0x154442bd4);
  const __m128i k3k4 = _mm_set_epi64x(0x0ccaa009e, 0x1751997d0);
  const __m128i k5 = _mm_set_epi64x(0, 0x163cd6124);
  const __m128i poly = _mm_set_epi64x(0x1F7011641, 0x1DB710641);
  const __m128i mask32 = _mm_set_epi32(0, 0, 0, -1);

  __m128i x1 = _mm_xor_si128(Load16(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
  __m128i x2 = Load16(p + 16);
  __m128i x3 = Load16(p + 32);
  __m128i x4 = Load16(p + 48);
  p += 64;
  length -= 64;
  for (; length >= 64; p += 64, length -= 64) {
    x1 = Fold(x1, k1k2, Load16(p));
    x2 = Fold(x2, k1k2, Load16(p + 16));
    x3 = Fold(x3, k1k2, Load16(p + 32));
    x4 = Fold(x4, k1k2, Load16(p + 48));
  }
  x1 = Fold(x1, k3k4, x2);
  x1 = Fold(x1, k3k4, x3);
  x1 = Fold(x1, k3k4, x4);
  for (; length >= 16; p += 16, length -= 16) x1 = Fold(x1, k3k4, Load16(p));

  // 128 to 64 bits, with 32 zero bits appended.
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(k3k4, x1, 0x01));
  // 64 to 32 bits.
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 4), _mm_clmulepi64_si128(_mm_and_si128(x1, mask32), k5, 0x00));
  // Barrett reduction.
  __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x1, mask32), poly, 0x10);
  t = _mm_clmulepi64_si128(_mm_and_si128(t, mask32), poly, 0x00);
  return static_cast<std::uint32_t>(_mm_extract_epi32(_mm_xor_si128(x1, t), 1));
}

bool CanFold() {
  static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
  return has;
}
#endif

}  // namespace

std::uint32_t CCrc32Dynamic::Update(std::uint32_t crc, const void* buffer, std::size_t length) {
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
#ifdef TALMIK7_CRC_FOLD
  // Folding pays from a few hundred bytes on; zlib takes the rest.
  if (length >= 256 && CanFold()) {
    const std::size_t folded = length & ~std::size_t{15};
    crc = FoldUpdate(crc, bytes, folded);
    bytes += folded;
    length -= folded;
  }
#endif
  return ZlibUpdate(crc, bytes, length);
}

std::uint32_t CCrc32Dynamic::Compute(const void* buffer, std::size_t length) {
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
      if (errno == EINTR) continue;
      result = kReadError;
      break;
    }
    if (n == 0) break;
    c = Update(c, piece.data(), static_cast<std::size_t>(n));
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
