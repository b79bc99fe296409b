// CRC-32 of IEEE 802.3 / zlib (reflected polynomial 0xEDB88320, initial value
// 0xFFFFFFFF, final complement), used for run files and the dyno
// configuration record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace talmik7 {

class CCrc32Dynamic {
 public:
  static constexpr std::size_t kRecordSize = 132;
  // Result of FileCrc32 when reading the opened file fails.
  static constexpr int kReadError = 23;

  CCrc32Dynamic() = default;
  virtual ~CCrc32Dynamic() = default;

  // The computation (libdeflate's) needs no table of our own; these stay for
  // callers that follow the construct / build / use / free pattern.
  void BuildTable() {}
  void FreeTable() {}

  // 0; the CRC of the buffer.
  int BufferCrc32(const void* buffer, std::size_t length, std::uint32_t& crc) const;
  // 0, errno when the file cannot be opened, or 23 when reading fails.
  // The CRC is 0 when the file cannot be opened.
  int FileCrc32(const std::string& fileName, std::uint32_t& crc) const;
  // 0; the CRC of exactly 132 bytes.
  int RecordCrc32(const void* record, std::uint32_t& crc) const;

  // One-call forms.
  static std::uint32_t Compute(const void* buffer, std::size_t length);
  // Continues a running (uncomplemented) CRC over more bytes.
  static std::uint32_t Update(std::uint32_t crc, const void* buffer, std::size_t length);
};

}  // namespace talmik7
