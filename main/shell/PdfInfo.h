// The document information of a PDF file (its title, author, ...), read
// through the file's cross-reference table. Every count the file states is
// bounded by the file's size and a chain of earlier sections that comes back
// to an offset already read ends there, so any file is read in bounded time.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace talmik7::shell {

// One line of a PDF file: up to a carriage return (with the line feed right
// after it in the same 32-byte read); false at the end of the file, with what
// was read so far in `line`.
bool ReadPdfLine(std::istream& in, std::string& line);

// The cross-reference chain from the newest section back: `entries` indexed
// by object number (the entry line, empty where none was read) and the Info
// object's number (-1 when none is named). False when a section states counts
// that cannot be numbers or that the file cannot hold.
bool ReadPdfXref(std::istream& in, std::uint64_t size, int& info, std::vector<std::string>& entries);

// The Info dictionary at the offset as "Name=Value" lines; it must be on the
// object's first line.
bool ReadPdfInfoDictionary(std::istream& in, std::uint64_t offset, std::vector<std::string>& list);

// The Info dictionary of a PDF held in the stream (`size` bytes).
bool ReadPdfInfo(std::istream& in, std::uint64_t size, std::vector<std::string>& list);
// The same of a file; false when it does not exist or cannot be read.
bool GetPdfInfo(const std::string& path, std::vector<std::string>& list);

// The Help menu's caption of a document: its title, "Title Not Found " and
// the file name when it has none, "Loading Error" when it cannot be read.
std::string PdfDocumentCaption(const std::string& path);

}  // namespace talmik7::shell
