/*
 * Converts numbers and text to and from little-endian bytes, whatever the byte order of the
 * machine. The reader walks over a buffer it neither owns nor copies, so that buffer must outlive
 * it. Its reads check the length before they move the position, so one that throws leaves the
 * position where it was. Signed and floating-point reads reuse the unsigned read of their width.
 * The writer appends to its own buffer and can patch bytes already in it.
 */
#include "ByteIO.h"

#include <bit>
#include <cstring>
#include <utility>

namespace talmik7 {

// ArrayOf knows only these two byte orders; a machine with a mixed order must not compile.
static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big);

EndsInside::EndsInside(std::size_t off, std::size_t want, std::size_t size)
    : std::runtime_error("data ends inside a field: " + std::to_string(want) + " bytes wanted at offset " +
                         std::to_string(off) + " of " + std::to_string(size)),
      offset(off),
      wanted(want) {}

// The low byte comes first: 0x34 0x12 gives 0x1234.
std::uint16_t GetU16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

// Each byte is widened before the shift; as a plain int, a top byte of 0x80 or more would be
// shifted into the sign bit.
std::uint32_t GetU32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

static std::uint64_t GetU64(const std::uint8_t* p) {
  return static_cast<std::uint64_t>(GetU32(p)) | (static_cast<std::uint64_t>(GetU32(p + 4)) << 32);
}

void PutU16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

// The cast keeps the lowest 8 bits of each shift, so byte i holds bits 8 * i to 8 * i + 7.
void PutU32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

static void PutU64(std::uint8_t* p, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// ---- ByteReader ----

ByteReader::ByteReader(const void* data, std::size_t size)
    : data_(static_cast<const std::uint8_t*>(data)), size_(data ? size : 0) {}

// An empty span may carry a null pointer; the constructor called here accepts it as size 0.
ByteReader::ByteReader(std::span<const std::uint8_t> bytes) : ByteReader(bytes.data(), bytes.size()) {}

ByteReader::ByteReader(const std::vector<std::uint8_t>& bytes) : ByteReader(bytes.data(), bytes.size()) {}

void ByteReader::Need(std::size_t off, std::size_t n) const {
  // Subtracting from size_ avoids off + n, which could wrap. With size 10 and offset 8, a wish for
  // 3 bytes exceeds the 2 left and throws; offset 10 with 0 bytes passes, so Seek may go to the
  // very end.
  if (off > size_ || n > size_ - off) throw EndsInside(off, n, size_);
}

void ByteReader::Seek(std::size_t pos) {
  Need(pos, 0);
  pos_ = pos;
}

void ByteReader::Skip(std::size_t n) {
  Need(pos_, n);
  pos_ += n;
}

std::uint8_t ByteReader::U8() {
  Need(pos_, 1);
  return data_[pos_++];
}

std::int8_t ByteReader::I8() { return static_cast<std::int8_t>(U8()); }

std::uint16_t ByteReader::U16() {
  // U16At makes the length check, so it must come before the position moves.
  std::uint16_t v = U16At(pos_);
  pos_ += 2;
  return v;
}

std::int16_t ByteReader::I16() { return static_cast<std::int16_t>(U16()); }

std::uint32_t ByteReader::U32() {
  std::uint32_t v = U32At(pos_);
  pos_ += 4;
  return v;
}

std::int32_t ByteReader::I32() { return static_cast<std::int32_t>(U32()); }

std::uint64_t ByteReader::U64() {
  Need(pos_, 8);
  std::uint64_t v = GetU64(data_ + pos_);
  pos_ += 8;
  return v;
}

std::int64_t ByteReader::I64() { return static_cast<std::int64_t>(U64()); }

// The 32 bits are reinterpreted, not converted as a number.
float ByteReader::F32() { return std::bit_cast<float>(U32()); }

double ByteReader::F64() { return std::bit_cast<double>(U64()); }

std::string ByteReader::Text(std::size_t length) {
  std::string s = TextAt(pos_, length);
  // The position passes the whole field, even when the text ended at an earlier zero.
  pos_ += length;
  return s;
}

void ByteReader::Bytes(void* out, std::size_t n) {
  Need(pos_, n);
  // An empty read may come with null pointers, which memcpy does not accept even for 0 bytes.
  if (n) std::memcpy(out, data_ + pos_, n);
  pos_ += n;
}

template <class T>
void ByteReader::ArrayOf(T* out, std::size_t n) {
  // The byte count cannot wrap: n values must fit in what is left.
  if (n > Remaining() / sizeof(T)) throw EndsInside(pos_, n * sizeof(T), size_);
  const std::size_t bytes = n * sizeof(T);
  if (bytes) std::memcpy(out, data_ + pos_, bytes);
  // The copied bytes are still little-endian, so a big-endian machine reverses each value in
  // place, swapping outer pairs inwards.
  if constexpr (std::endian::native == std::endian::big) {
    for (std::size_t i = 0; i < n; ++i) {
      auto* b = reinterpret_cast<std::uint8_t*>(out + i);
      for (std::size_t k = 0; k < sizeof(T) / 2; ++k) std::swap(b[k], b[sizeof(T) - 1 - k]);
    }
  }
  pos_ += bytes;
}

// The template's body is visible only in this file, while the header's Array overloads call it
// from others. A new element type needs its line here too, or the program does not link.
template void ByteReader::ArrayOf(std::uint16_t*, std::size_t);
template void ByteReader::ArrayOf(std::int16_t*, std::size_t);
template void ByteReader::ArrayOf(std::uint32_t*, std::size_t);
template void ByteReader::ArrayOf(std::int32_t*, std::size_t);
template void ByteReader::ArrayOf(std::uint64_t*, std::size_t);
template void ByteReader::ArrayOf(float*, std::size_t);
template void ByteReader::ArrayOf(double*, std::size_t);

std::vector<std::uint8_t> ByteReader::Bytes(std::size_t n) {
  Need(pos_, n);
  std::vector<std::uint8_t> v(data_ + pos_, data_ + pos_ + n);
  pos_ += n;
  return v;
}

// The view points into the reader's buffer and is valid only as long as that is.
std::span<const std::uint8_t> ByteReader::View(std::size_t n) {
  Need(pos_, n);
  std::span<const std::uint8_t> v(data_ + pos_, n);
  pos_ += n;
  return v;
}

std::uint8_t ByteReader::U8At(std::size_t off) const {
  Need(off, 1);
  return data_[off];
}

std::uint16_t ByteReader::U16At(std::size_t off) const {
  Need(off, 2);
  return GetU16(data_ + off);
}

std::int16_t ByteReader::I16At(std::size_t off) const { return static_cast<std::int16_t>(U16At(off)); }

std::uint32_t ByteReader::U32At(std::size_t off) const {
  Need(off, 4);
  return GetU32(data_ + off);
}

std::int32_t ByteReader::I32At(std::size_t off) const { return static_cast<std::int32_t>(U32At(off)); }

float ByteReader::F32At(std::size_t off) const { return std::bit_cast<float>(U32At(off)); }

double ByteReader::F64At(std::size_t off) const {
  Need(off, 8);
  return std::bit_cast<double>(GetU64(data_ + off));
}

std::string ByteReader::TextAt(std::size_t off, std::size_t length) const {
  Need(off, length);
  const char* p = reinterpret_cast<const char*>(data_ + off);
  // The search stays within the field, so a field filled to its last byte needs no zero and gives
  // all its characters.
  const void* zero = std::memchr(p, 0, length);
  std::size_t n = zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - p) : length;
  return std::string(p, n);
}

// ---- ByteWriter ----

void ByteWriter::Need(std::size_t off, std::size_t n) const {
  if (off > buf_.size() || n > buf_.size() - off) throw EndsInside(off, n, buf_.size());
}

void ByteWriter::U8(std::uint8_t v) { buf_.push_back(v); }

void ByteWriter::U16(std::uint16_t v) {
  std::uint8_t b[2];
  PutU16(b, v);
  Bytes(b, 2);
}

void ByteWriter::U32(std::uint32_t v) {
  std::uint8_t b[4];
  PutU32(b, v);
  Bytes(b, 4);
}

void ByteWriter::U64(std::uint64_t v) {
  std::uint8_t b[8];
  PutU64(b, v);
  Bytes(b, 8);
}

void ByteWriter::F32(float v) { U32(std::bit_cast<std::uint32_t>(v)); }

void ByteWriter::F64(double v) { U64(std::bit_cast<std::uint64_t>(v)); }

// A text that fills the field leaves no zero: "ABCDEF" in 4 bytes is stored as "ABCD". TextAt
// reads that back with the same length.
void ByteWriter::Text(std::string_view s, std::size_t length) {
  std::size_t n = s.size() < length ? s.size() : length;
  Bytes(s.data(), n);
  Zeros(length - n);
}

void ByteWriter::TextZ(std::string_view s, std::size_t length) {
  // Without this return, length - 1 would wrap to a huge number.
  if (length == 0) return;
  // At most length - 1 characters are taken, so Zeros adds at least one: "ABCDEF" in 4 bytes
  // becomes "ABC" and a zero.
  std::size_t n = s.size() < length - 1 ? s.size() : length - 1;
  Bytes(s.data(), n);
  Zeros(length - n);
}

// The source must not lie in this writer's own buffer, because a vector cannot insert a range of
// itself.
void ByteWriter::Bytes(const void* data, std::size_t n) {
  if (n == 0) return;
  const auto* p = static_cast<const std::uint8_t*>(data);
  buf_.insert(buf_.end(), p, p + n);
}

void ByteWriter::Zeros(std::size_t n) { buf_.insert(buf_.end(), n, 0); }

// Patching never grows the buffer: a field whose value is known later must first be appended, for
// example as zeros.
void ByteWriter::U8At(std::size_t off, std::uint8_t v) {
  Need(off, 1);
  buf_[off] = v;
}

void ByteWriter::U16At(std::size_t off, std::uint16_t v) {
  Need(off, 2);
  PutU16(buf_.data() + off, v);
}

void ByteWriter::U32At(std::size_t off, std::uint32_t v) {
  Need(off, 4);
  PutU32(buf_.data() + off, v);
}

// U32At makes the range check.
void ByteWriter::F32At(std::size_t off, float v) { U32At(off, std::bit_cast<std::uint32_t>(v)); }

void ByteWriter::F64At(std::size_t off, double v) {
  Need(off, 8);
  PutU64(buf_.data() + off, std::bit_cast<std::uint64_t>(v));
}

}  // namespace talmik7
