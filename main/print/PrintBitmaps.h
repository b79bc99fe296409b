// A BMP file image taken apart as a printer takes a device-independent
// picture: the header block (the info header and its colour table) and the
// pixel block, with the picture's size. Every size is checked against the
// bytes present before anything is read.
#pragma once

#include <QByteArray>
#include <QImage>
#include <optional>

namespace talmik7::print {

struct TDib {
  QByteArray Header;  // info header and colour table, as in the file after its 14-byte file header
  QByteArray Pixels;  // the rows of pixels
  int Width = 0, Height = 0;
};

// The picture of a BMP file image (from its first byte); none for anything
// else: not "BM", a pixel offset inside the file header or past the end, a
// header other than the 12-byte core or 40-byte info form, no width or
// height, fewer than 32 pixel bytes, or fewer bytes than the header says.
std::optional<TDib> ReadDibFromStream(const QByteArray& file);

// A picture saved as a BMP file image and taken apart again.
std::optional<TDib> BitmapToDib(const QImage& image);

}  // namespace talmik7::print
