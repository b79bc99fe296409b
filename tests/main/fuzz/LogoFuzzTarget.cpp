// Fuzz target: any bytes as a BMP logo file taken apart for the printer. An
// accepted picture's blocks lie inside the bytes given, are as large as its
// header says, and its size is positive.
#include <QByteArray>
#include <cstdint>
#include <cstdlib>

#include "print/PrintBitmaps.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray file(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const auto dib = talmik7::print::ReadDibFromStream(file);
  if (!dib) return 0;
  if (dib->Width <= 0 || dib->Height <= 0 || dib->Pixels.size() < 32) std::abort();
  if (14 + dib->Header.size() + dib->Pixels.size() > file.size()) std::abort();
  if (file.mid(14, dib->Header.size()) != dib->Header) std::abort();
  return 0;
}
