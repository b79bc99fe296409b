// Little-endian reading and writing of stored formats, field by field.
//
// Every stored format of the system (run files, templates, cycle files,
// configuration records...) goes through this pair; nothing copies packed
// structs. A reader checks each length against what is left of its buffer
// and throws EndsInside rather than reading past the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace talmik7 {

// Thrown when a read would pass the end of the buffer.
class EndsInside : public std::runtime_error {
 public:
  EndsInside(std::size_t offset, std::size_t wanted, std::size_t size);
  std::size_t offset;
  std::size_t wanted;
};

class ByteReader {
 public:
  ByteReader() = default;
  ByteReader(const void* data, std::size_t size);
  explicit ByteReader(std::span<const std::uint8_t> bytes);
  explicit ByteReader(const std::vector<std::uint8_t>& bytes);

  std::size_t Size() const { return size_; }
  std::size_t Pos() const { return pos_; }
  std::size_t Remaining() const { return size_ - pos_; }
  bool AtEnd() const { return pos_ >= size_; }
  bool CanRead(std::size_t n) const { return n <= size_ - pos_; }
  const std::uint8_t* Data() const { return data_; }

  // Moves the read position; throws EndsInside past the end.
  void Seek(std::size_t pos);
  void Skip(std::size_t n);

  // Sequential reads.
  std::uint8_t U8();
  std::int8_t I8();
  std::uint16_t U16();
  std::int16_t I16();
  std::uint32_t U32();
  std::int32_t I32();
  std::uint64_t U64();
  std::int64_t I64();
  float F32();
  double F64();
  // A fixed-length field of `length` bytes; the text ends at the first zero.
  std::string Text(std::size_t length);
  // Raw bytes.
  void Bytes(void* out, std::size_t n);
  std::vector<std::uint8_t> Bytes(std::size_t n);
  // A view of the next n bytes without copying them.
  std::span<const std::uint8_t> View(std::size_t n);
  // n little-endian values in a row into out[0..n): one length check and one
  // copy (each value's bytes turned round on a big-endian machine only).
  void Array(std::uint16_t* out, std::size_t n) { ArrayOf(out, n); }
  void Array(std::int16_t* out, std::size_t n) { ArrayOf(out, n); }
  void Array(std::uint32_t* out, std::size_t n) { ArrayOf(out, n); }
  void Array(std::int32_t* out, std::size_t n) { ArrayOf(out, n); }
  void Array(std::uint64_t* out, std::size_t n) { ArrayOf(out, n); }
  void Array(float* out, std::size_t n) { ArrayOf(out, n); }
  void Array(double* out, std::size_t n) { ArrayOf(out, n); }

  // Reads at an absolute offset; the read position does not move.
  std::uint8_t U8At(std::size_t off) const;
  std::uint16_t U16At(std::size_t off) const;
  std::int16_t I16At(std::size_t off) const;
  std::uint32_t U32At(std::size_t off) const;
  std::int32_t I32At(std::size_t off) const;
  float F32At(std::size_t off) const;
  double F64At(std::size_t off) const;
  std::string TextAt(std::size_t off, std::size_t length) const;

 private:
  void Need(std::size_t off, std::size_t n) const;
  template <class T>
  void ArrayOf(T* out, std::size_t n);

  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t pos_ = 0;
};

class ByteWriter {
 public:
  ByteWriter() = default;
  explicit ByteWriter(std::size_t reserve) { buf_.reserve(reserve); }

  std::size_t Size() const { return buf_.size(); }
  const std::vector<std::uint8_t>& Buffer() const { return buf_; }
  std::vector<std::uint8_t>& Buffer() { return buf_; }
  std::vector<std::uint8_t> Take() { return std::move(buf_); }

  // Appends.
  void U8(std::uint8_t v);
  void I8(std::int8_t v) { U8(static_cast<std::uint8_t>(v)); }
  void U16(std::uint16_t v);
  void I16(std::int16_t v) { U16(static_cast<std::uint16_t>(v)); }
  void U32(std::uint32_t v);
  void I32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }
  void U64(std::uint64_t v);
  void I64(std::int64_t v) { U64(static_cast<std::uint64_t>(v)); }
  void F32(float v);
  void F64(double v);
  // A fixed-length field: cut to `length` bytes or padded with zeros.
  void Text(std::string_view s, std::size_t length);
  // A fixed-length field that always keeps a terminating zero (at most length-1 characters).
  void TextZ(std::string_view s, std::size_t length);
  // Raw bytes, unchanged.
  void Bytes(const void* data, std::size_t n);
  void Bytes(std::span<const std::uint8_t> bytes) { Bytes(bytes.data(), bytes.size()); }
  void Zeros(std::size_t n);

  // Patches bytes already written; throws EndsInside past the end.
  void U8At(std::size_t off, std::uint8_t v);
  void U16At(std::size_t off, std::uint16_t v);
  void U32At(std::size_t off, std::uint32_t v);
  void I32At(std::size_t off, std::int32_t v) { U32At(off, static_cast<std::uint32_t>(v)); }
  void F32At(std::size_t off, float v);
  void F64At(std::size_t off, double v);

 private:
  void Need(std::size_t off, std::size_t n) const;
  std::vector<std::uint8_t> buf_;
};

// Helpers on plain buffers, for code that patches a few bytes in place.
std::uint16_t GetU16(const std::uint8_t* p);
std::uint32_t GetU32(const std::uint8_t* p);
void PutU16(std::uint8_t* p, std::uint16_t v);
void PutU32(std::uint8_t* p, std::uint32_t v);

}  // namespace talmik7
