// Writing a run's title, code, notes and altitude back into its run file,
// the CRC of a run file, and the lanes' drag-race reaction times.
//
// Each rewrite reads the file whole, builds the new contents in memory and
// replaces the file in one step (FileRewrite.h), keeping its access and
// modification times. A file whose stored CRC did not match when the run
// was loaded, or does not match now, keeps its stored CRC: a rewrite never
// hides damage.
//
// Results: 0 done; 1 the file cannot be opened for reading and writing; 2
// the run's tag line, or the file's first line, is of no version the
// rewrite knows, or the file's header cannot be placed (the file is then
// unchanged); 4 the walk over the blocks ended inside the file (the
// reaction times found before were written); 0x400 the file cannot be
// rewritten (its layout is damaged, or the new contents could not be
// written; the file is then unchanged).
#pragma once

#include <cstdint>
#include <string>

#include "Graphinfo.h"
#include "rundata/FileRewrite.h"

namespace talmik7 {

namespace m301 {
inline constexpr std::size_t kNoteTextLimit = 73;  // a longer note line is cut to this
}  // namespace m301

// By the run's tag line: M301, MH100 or MH70x. The file is not opened for a
// tag line of no known version.
std::uint16_t SaveRunInfo(const TRunData& run);

// Line 2 becomes "<", the title in 38 characters, the code in 2, "-2>" CR
// LF; the note lines after "<NOTES>" (at most five, never past "<RUN_DATA>")
// become five lines of "<", 74 characters, ">" CR LF. Nothing else moves.
// A file whose line 2 is no title line, or with a "<NOTES>" line before its
// parameters, is refused with 2 and left as it was.
std::uint16_t SaveRunInfoM301(const TRunData& run);
// The title (40 bytes), code (4) and notes (376) fields, cut or zero-padded.
std::uint16_t SaveRunInfoMH100(const TRunData& run);
// A new header (lengths of the bare texts, the code cut to three
// characters, the altitude) with the title and notes, then everything that
// followed the old notes; the CRC renewed when it matched. A stamp line
// without its line feed is refused with 2.
std::uint16_t SaveRunInfoMH70(const TRunData& run);

// Stores the CRC of the whole file into header bytes 46-49 and sets the
// given times. False, with the file untouched, when it cannot be read
// whole, is shorter than the header or cannot be written.
bool RewriteRunFileCrc(const std::string& path, const TFileStamp& stamp);

// Puts the reaction time of each of the run's drums into bytes 66-69 of the
// measure header of the matching drum block of an MH70x file.
std::uint16_t WriteDragReactionTimes(const TRunData& run);

}  // namespace talmik7
