#include "print/PrintBitmaps.h"

#include <QBuffer>
#include <cstdint>
#include <cstdlib>

namespace talmik7::print {

namespace {

constexpr int kFileHeader = 14;
constexpr std::uint16_t kBmMagic = 0x4D42;  // "BM"
constexpr std::uint32_t kCoreHeader = 12, kInfoHeader = 40;
// Fewer pixel bytes than this hold no picture worth printing.
constexpr qint64 kMinPixelBytes = 32;

std::uint32_t U32(const QByteArray& b, int at) {
  const auto* p = reinterpret_cast<const unsigned char*>(b.constData()) + at;
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t U16(const QByteArray& b, int at) {
  const auto* p = reinterpret_cast<const unsigned char*>(b.constData()) + at;
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// Bytes of the rows of a picture, each row padded to whole 32-bit words;
// anything beyond `limit` (the file's size) is answered as limit + 1, so no
// product of the header's sizes can overflow.
qint64 RowBytes(qint64 width, qint64 height, qint64 bits, qint64 limit) {
  const qint64 row = (width * bits + 31) / 32 * 4;
  if (row > 0 && height > limit / row) return limit + 1;
  return row * height;
}

}  // namespace

std::optional<TDib> ReadDibFromStream(const QByteArray& file) {
  const qint64 size = file.size();
  if (size < kFileHeader || U16(file, 0) != kBmMagic) return std::nullopt;
  const qint64 off = U32(file, 10);
  const qint64 remaining = size - kFileHeader;
  if (off == 0 || remaining <= 0 || off - kFileHeader <= 0 || remaining <= off) return std::nullopt;
  const int headerBytes = static_cast<int>(off - kFileHeader);
  if (headerBytes < 4) return std::nullopt;
  TDib dib;
  dib.Header = file.mid(kFileHeader, headerBytes);
  qint64 pixels = 0;
  const std::uint32_t kind = U32(dib.Header, 0);
  if (kind == kCoreHeader && headerBytes >= 12) {
    dib.Width = U16(dib.Header, 4);
    dib.Height = U16(dib.Header, 6);
    pixels = RowBytes(dib.Width, dib.Height, U16(dib.Header, 10), size);
  } else if (kind == kInfoHeader && headerBytes >= 40) {
    const auto w = static_cast<std::int32_t>(U32(dib.Header, 4));
    const auto h = static_cast<std::int32_t>(U32(dib.Header, 8));
    if (w <= 0 || h == INT32_MIN) return std::nullopt;
    dib.Width = w;
    dib.Height = std::abs(h);
    pixels = U32(dib.Header, 20);
    if (pixels == 0) pixels = RowBytes(dib.Width, dib.Height, U16(dib.Header, 14), size);
  } else {
    return std::nullopt;
  }
  if (dib.Width <= 0 || dib.Height <= 0 || pixels < kMinPixelBytes) return std::nullopt;
  // The pixels follow the header block; all of them must be there.
  if (size - off < pixels) return std::nullopt;
  dib.Pixels = file.mid(static_cast<int>(off), static_cast<int>(pixels));
  return dib;
}

std::optional<TDib> BitmapToDib(const QImage& image) {
  QByteArray bytes;
  QBuffer out(&bytes);
  if (!out.open(QIODevice::WriteOnly) || !image.save(&out, "BMP")) return std::nullopt;
  return ReadDibFromStream(bytes);
}

}  // namespace talmik7::print
