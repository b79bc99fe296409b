#include "rundata/RunInfoWriter.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "ByteIO.h"
#include "ExportGuard.h"
#include "RunFileFormat.h"
#include "Solmet32.h"
#include "rundata/LoadRun.h"
#include "rundata/OldRunFiles.h"

namespace talmik7 {

using namespace runfile;

namespace {

// The first line of a file is read again, at most this long, before a rewrite.
constexpr std::size_t kFirstLineBytes = 10;
constexpr std::size_t kMH70CodeLength = 3;  // the code keeps three characters and a zero byte
constexpr std::size_t kReactionTimeOffset = 66;

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// At most n bytes of s, not splitting a UTF-8 character.
std::string CutToBytes(std::string s, std::size_t n) {
  if (s.size() <= n) return s;
  std::size_t cut = n;
  for (int back = 0; back < 3 && cut > 0 && IsContinuation(s[cut]); ++back) --cut;
  if (IsContinuation(s[cut])) cut = n;  // not UTF-8: cut where asked
  s.resize(cut);
  return s;
}

// A text field of one line, exactly `width` bytes: line breaks become
// spaces, a longer text is cut, a shorter one padded with spaces.
std::string LineField(std::string s, std::size_t width) {
  std::replace(s.begin(), s.end(), '\r', ' ');
  std::replace(s.begin(), s.end(), '\n', ' ');
  s = CutToBytes(std::move(s), width);
  s.resize(width, ' ');
  return s;
}

// A zero-padded binary field: the text cut to the field, zeros behind it.
void PutField(std::vector<std::uint8_t>& image, std::size_t offset, const std::string& text, std::size_t size) {
  const std::string s = CutToBytes(text, size);
  std::fill(image.begin() + static_cast<std::ptrdiff_t>(offset),
            image.begin() + static_cast<std::ptrdiff_t>(offset + size), 0);
  std::copy(s.begin(), s.end(), image.begin() + static_cast<std::ptrdiff_t>(offset));
}

// The notes as the five M301 note lines: a line ends at a line feed (with
// or without a carriage return before it), a line of 74 characters or more
// is cut to 73, lines after the fifth are dropped, missing ones are empty.
std::string M301NoteLines(const std::string& notes) {
  std::vector<std::string> lines(1);
  for (char c : notes) {
    if (c == '\n') {
      if (!lines.back().empty() && lines.back().back() == '\r') lines.back().pop_back();
      lines.emplace_back();
    } else {
      lines.back() += c;
    }
  }
  std::string out;
  for (int k = 0; k < m301::kNoteLines; ++k) {
    std::string text = k < static_cast<int>(lines.size()) ? lines[static_cast<std::size_t>(k)] : std::string();
    if (text.size() >= m301::kNoteWidth) text = CutToBytes(std::move(text), m301::kNoteTextLimit);
    out += "<" + LineField(std::move(text), m301::kNoteWidth) + ">\r\n";
  }
  return out;
}

std::string FirstLine(const std::vector<std::uint8_t>& bytes) { return ReadTagLine(bytes, kFirstLineBytes).text; }

void Append(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& from, std::size_t begin, std::size_t end) {
  out.insert(out.end(), from.begin() + static_cast<std::ptrdiff_t>(begin),
             from.begin() + static_cast<std::ptrdiff_t>(end));
}

void Append(std::vector<std::uint8_t>& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

// The stored CRC is renewed only when it matched on loading and still matches.
bool MayRenewCrc(const TRunData& run, const std::vector<std::uint8_t>& oldImage) {
  return (run.Flags & TRunData::kFlagCrcMismatch) == 0 && CrcMatches(oldImage);
}

std::uint16_t Replace(const TRewriteSource& source, const std::vector<std::uint8_t>& image) {
  return ReplaceFileContents(source, image, source.Stamp) ? SolmetResult::Ok : SolmetResult::CannotRewrite;
}

}  // namespace

std::uint16_t SaveRunInfo(const TRunData& run) {
  switch (RecognizeTagLine(run.TagLine)) {
    case RunFileVersion::M301:
      return SaveRunInfoM301(run);
    case RunFileVersion::MH100:
      return SaveRunInfoMH100(run);
    case RunFileVersion::MH703:
    case RunFileVersion::MH704:
      return SaveRunInfoMH70(run);
    case RunFileVersion::NotRunFile:
      break;
  }
  return SolmetResult::NotRunFile;
}

std::uint16_t SaveRunInfoM301(const TRunData& run) {
  TRewriteSource source;
  if (!OpenForRewrite(run.Path, source)) return SolmetResult::CannotOpen;
  const std::vector<std::uint8_t>& old = source.Bytes;
  if (FirstLine(old) != "M301\r\n") return SolmetResult::NotRunFile;

  // The title line and the note lines are found as the header pass finds
  // them; a header whose title line or notes cannot be placed, or whose
  // lines a bare CR ends, is refused.
  const M301HeaderLayout h = ScanM301Header(old, ReadTagLine(old, kFirstLineBytes).text.size());
  if (!h.hasTitle || h.strayNotes || h.bareCr) return SolmetResult::NotRunFile;
  std::vector<std::uint8_t> image;
  image.reserve(old.size() + 64);
  Append(image, old, 0, h.titleBegin);
  Append(image, "<" + LineField(run.Title, m301::kTitleWidth) + LineField(run.Code, m301::kCodeWidth) + "-2>\r\n");
  if (!h.hasNotes) {
    // No notes section: the title alone is written.
    Append(image, old, h.titleEnd, old.size());
    return Replace(source, image);
  }
  Append(image, old, h.titleEnd, h.notesBegin);
  Append(image, M301NoteLines(run.Notes));
  Append(image, old, h.notesEnd, old.size());
  return Replace(source, image);
}

std::uint16_t SaveRunInfoMH100(const TRunData& run) {
  TRewriteSource source;
  if (!OpenForRewrite(run.Path, source)) return SolmetResult::CannotOpen;
  if (FirstLine(source.Bytes) != "MH100\r\n") return SolmetResult::NotRunFile;
  if (source.Bytes.size() < mh100::kAltitudeOffset) return SolmetResult::CannotRewrite;
  std::vector<std::uint8_t> image = source.Bytes;
  PutField(image, mh100::kTitleOffset, run.Title, mh100::kTitleSize);
  PutField(image, mh100::kCodeOffset, run.Code, mh100::kCodeSize);
  PutField(image, mh100::kNotesOffset, run.Notes, mh100::kNotesSize);
  return Replace(source, image);
}

std::uint16_t SaveRunInfoMH70(const TRunData& run) {
  TRewriteSource source;
  if (!OpenForRewrite(run.Path, source)) return SolmetResult::CannotOpen;
  const std::vector<std::uint8_t>& old = source.Bytes;
  if (FirstLine(old).rfind("MH70", 0) != 0) return SolmetResult::NotRunFile;
  // A tag line without its line feed, or one that ends past the stamp, inside
  // the fields written below, is no header this rewrite can keep: the
  // rewritten file would no longer be taken for a run file.
  const std::string stampLine = ReadTagLine(old, kTagLineLoadBytes).text;
  if (stampLine.empty() || stampLine.back() != '\n' || stampLine.size() > kStampSize) return SolmetResult::NotRunFile;
  if (old.size() < kHeaderSize) return SolmetResult::CannotRewrite;
  ByteReader r(old);
  Header header = Header::Read(r);
  const std::int64_t textEnd = std::int64_t{kHeaderSize} + header.titleLength + header.notesLength;
  if (header.titleLength < 0 || header.notesLength < 0 || textEnd > static_cast<std::int64_t>(old.size()))
    return SolmetResult::CannotRewrite;

  const std::string title = run.Title;
  const std::string notes = run.Notes;
  header.titleLength = static_cast<std::int32_t>(title.size());
  header.notesLength = static_cast<std::int32_t>(notes.size());
  header.code = CutToBytes(run.Code, kMH70CodeLength);
  header.altitude = static_cast<std::int16_t>(run.Altitude);
  ByteWriter w(old.size() + title.size() + notes.size());
  header.Write(w);
  w.Bytes(title.data(), title.size());
  w.Bytes(notes.data(), notes.size());
  w.Bytes(old.data() + textEnd, old.size() - static_cast<std::size_t>(textEnd));
  std::vector<std::uint8_t> image = w.Take();
  if (MayRenewCrc(run, old)) PatchCrc(image);
  return Replace(source, image);
}

bool RewriteRunFileCrc(const std::string& path, const TFileStamp& stamp) {
  TRewriteSource source;
  if (!OpenForRewrite(path, source)) return false;
  std::vector<std::uint8_t> image = source.Bytes;
  return PatchCrc(image) && ReplaceFileContents(source, image, stamp);
}

std::uint16_t WriteDragReactionTimes(const TRunData& run) {
  TRewriteSource source;
  if (!OpenForRewrite(run.Path, source)) return SolmetResult::CannotOpen;
  const std::vector<std::uint8_t>& old = source.Bytes;
  const std::string first = FirstLine(old);
  if (first.rfind("MH70", 0) != 0) return SolmetResult::NotRunFile;

  // The drum blocks are matched to the run's drums by the data pass itself,
  // so that the k-th drum of a load is the k-th block here, whatever the
  // load's result was.
  TRunData blocks;
  blocks.TagLine = ReadTagLine(old, kTagLineLoadBytes).text;
  std::vector<std::size_t> drumBlocks;
  TDrumTabWindow drumTabWindow;
  const std::uint16_t walked = ReadMH70Data(old, blocks, drumTabWindow, &drumBlocks);
  // A damaged file whose tag line ends inside the stored CRC would stop
  // being a run file when the CRC is renewed.
  const bool renewCrc = MayRenewCrc(run, old);
  const std::size_t tagLineEnd = blocks.TagLine.size();
  if (renewCrc && tagLineEnd > kCrcOffset && tagLineEnd <= kCrcOffset + 4) return SolmetResult::NotRunFile;
  std::vector<std::uint8_t> image = old;
  for (std::size_t k = 0; k < drumBlocks.size() && k < run.DrumCount(); ++k) {
    const auto& time = run.Drums[k]->ReactionTime;
    std::copy(time.begin(), time.end(),
              image.begin() + static_cast<std::ptrdiff_t>(drumBlocks[k] + kReactionTimeOffset));
  }
  if (renewCrc) PatchCrc(image);
  const std::uint16_t written = Replace(source, image);
  return written != SolmetResult::Ok ? written : (walked & SolmetResult::EndsInside);
}

}  // namespace talmik7

using namespace talmik7;

extern "C" {

std::uint16_t SaveFileInfo(TRunData* run) {
  if (!run) return SolmetResult::CannotOpen;
  return GuardExport(SolmetResult::CannotRewrite, [&] { return SaveRunInfo(*run); });
}

std::uint16_t SaveDragReactionTimes(TRunData* run) {
  if (!run) return SolmetResult::CannotOpen;
  return GuardExport(SolmetResult::CannotRewrite, [&] { return WriteDragReactionTimes(*run); });
}

}  // extern "C"
