// libResource.so: every user-visible text of the system by string id in nine
// languages, the display units and the correction factors.
//
// Texts
//   A text is asked for by its string id. The library adds the offset of the
//   current language (English 0, Japanese 2500, Italian 5000, German 7500,
//   Dutch 10000, French 12500, Spanish 15000, Chinese 17500, Greek 20000),
//   falls back to the English text when the translation is missing or empty,
//   and to the id written in decimal when there is no English text either.
//   Texts are UTF-8.
//
//   The text functions with C linkage return a pointer to a zero-terminated
//   UTF-8 text owned by the library. It is never null and stays valid and
//   unchanged for as long as the library is loaded (a text replaced by
//   LoadStringTablesFromFolder is kept aside, and the decimal fallbacks are
//   kept for the life of the process), so a caller may keep the pointer or
//   copy the text at leisure.
//
//   The overloaded forms `LoadStringFromDll` and `SetLangOffset` exist for C++
//   callers in namespace talmik7 below; their C symbols carry distinct names.
//
// The text callback of the acquisition library
//   `LoadStringFromDllId` has exactly the type `TStrCallBack` (StrCallBack.h):
//       const char* (*)(std::int32_t id)
//   so the main program hands `&LoadStringFromDllId` to `SetStrCallBack`. The
//   acquisition library calls it on the GUI thread and copies the text.
//
// Asking for texts in code
//   Write `StrId(685, "A maximum of 12 runs ...")`: the id together with the
//   English text the code expects. A test reads every source of every
//   deliverable, finds each `StrId(<id>, "<text>")` and each
//   `LoadStringFromDll(<id>` with a literal id, and fails when the English
//   table lacks the id or holds another text for it.
//
// Units and correction factors
//   The loaders replace the whole contents of the list they are given. Unit
//   lists are indexed by unit type once loaded from the default units.
//
// No function of this library throws.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Export.h"
#include "Graphinfo.h"
#include "StrCallBack.h"
#include "UnitRecords.h"

extern "C" {

// Text of an id in the current language (the one-argument look-up).
TALMIK7_EXPORT const char* LoadStringFromDllId(std::int32_t id);
// Text of an id in the language of the given offset.
TALMIK7_EXPORT const char* LoadStringFromDllIdOffset(std::int32_t id, std::int32_t offset);

// The current language offset.
TALMIK7_EXPORT std::int32_t GetLangOffset(void);
// Sets the offset from the system's default language (the locale of
// LC_ALL, LC_MESSAGES or LANG) and returns it.
TALMIK7_EXPORT std::int32_t SetLangOffsetDefault(void);
// Sets the offset of a Windows language id (-1: as SetLangOffsetDefault) and
// returns it; an unknown language selects English.
TALMIK7_EXPORT std::int32_t SetLangOffsetLangId(std::int32_t langId);
// The offset of a Windows language id, 0 for any language without a table.
TALMIK7_EXPORT std::int32_t GetOffset(std::int32_t langId);
// The Windows language id of the system's default language (1033 when the
// locale is unset, "C", "POSIX" or unknown).
TALMIK7_EXPORT std::int32_t SystemLanguageId(void);

// Reads the table files of a folder, named as the library's own tables
// ("en.txt", "ja.txt", "it.txt", "de.txt", "nl.txt", "fr.txt", "es.txt",
// "zh_TW.txt", "el.txt") and written in their form (one line per text:
// the English id 0 to 2499, blanks, the text in double quotes). Their texts
// take the place of the library's texts of the same ids in the file's own
// language from then on; ids they do not give keep the library's texts. A
// second folder replaces the first. Texts handed out before stay valid.
// Returns the number of texts taken, or -1 when the folder cannot be read; a
// missing or unreadable file is left out and a malformed line, or an id
// outside 0 to 2499, skipped.
TALMIK7_EXPORT std::int32_t LoadStringTablesFromFolder(const char* folder);

// Named families, k = 0 or 1: correction factor n (description, short name),
// unit id n (quantity, abbreviation), channel type n (plain name, name shown
// with a unit). Missing texts give "CF String Not Found", "Unit String Not
// Found" and "Channel String Not Found".
TALMIK7_EXPORT const char* GetCFString(std::int32_t factor, std::int32_t k);
TALMIK7_EXPORT const char* GetUnitString(std::int32_t unitId, std::int32_t k);
TALMIK7_EXPORT const char* GetChannelString(std::uint32_t channelType, std::int32_t k);

}  // extern "C"

namespace talmik7 {

// The string table's offset of each language: its first id.
namespace LangOffset {
inline constexpr std::int32_t English = 0;
inline constexpr std::int32_t Japanese = 2500;
inline constexpr std::int32_t Italian = 5000;
inline constexpr std::int32_t German = 7500;
inline constexpr std::int32_t Dutch = 10000;
inline constexpr std::int32_t French = 12500;
inline constexpr std::int32_t Spanish = 15000;
inline constexpr std::int32_t Chinese = 17500;
inline constexpr std::int32_t Greek = 20000;
}  // namespace LangOffset

inline std::string LoadStringFromDll(int id) { return LoadStringFromDllId(id); }

// The name of a channel type for the program: the exported look-up takes the
// type's number, the program an id (its type's name).
inline const char* GetChannelString(ChannelId type, std::int32_t k) {
  return ::GetChannelString(ChannelType::Of(type).Value(), k);
}
inline std::string LoadStringFromDll(int id, int offset) { return LoadStringFromDllIdOffset(id, offset); }
inline int SetLangOffset() { return SetLangOffsetDefault(); }
inline int SetLangOffset(int langId) { return SetLangOffsetLangId(langId); }

// LoadStringTablesFromFolder, with every line refused described in
// `messages` as "<file> line <n>: <reason>".
using ::LoadStringTablesFromFolder;
TALMIK7_EXPORT std::int32_t LoadStringTablesFromFolder(const char* folder, std::vector<std::string>& messages);

// The text of a string id in the current language. `english` documents the
// text the caller expects; the table check in the tests compares the two.
inline std::string StrId(int id, std::string_view english) {
  static_cast<void>(english);
  return LoadStringFromDllId(id);
}

// The stored unit record: type, id, scale, offset, 32-byte name.
inline constexpr std::size_t kUnitRecordSize = 56;
// Loaded unit lists hold at most this many records.
inline constexpr std::uint32_t kMaxStoredUnits = 256;
// Default registry key of the unit selection (current user).
inline constexpr const char* kUnitsKey = "\\Software\\Quendal Research Inc.\\Talmik7\\Resource";
// Default file of the unit selection, in the current folder.
inline constexpr const char* kUnitsFile = "SelectedUnits.cfg";

// The 13 default units, ids 0 to 12 (id = type), in id order.
TALMIK7_EXPORT void LoadDefaultUnits(TUnitList& units) noexcept;
// The 32 known units, ids 0 to 31, in id order.
TALMIK7_EXPORT void LoadKnownUnits(TUnitList& units) noexcept;

// Writes "Num Units" and "Unit Data" under the key (null or empty: kUnitsKey)
// of the current user. True when the key opened and both values were written.
TALMIK7_EXPORT bool SaveUnitsToReg(const char* key, const TUnitList& units) noexcept;
// Reads the list written by SaveUnitsToReg. A missing key or value gives false
// and an empty list. Stored data that does not hold a valid list (more than
// kMaxStoredUnits records, a size that does not match the count, a unit type
// outside 0..12) gives false and leaves the list as it was.
TALMIK7_EXPORT bool LoadUnitsFromReg(const char* key, TUnitList& units) noexcept;
// Writes a 32-bit record count and the records (path null: kUnitsFile) to a
// new file that replaces the old one only when complete. True when it is in
// place; false leaves the old file as it was (a path that names a folder or
// a device is never replaced).
TALMIK7_EXPORT bool SaveUnitsToFile(const char* path, const TUnitList& units) noexcept;
// Reads the file written by SaveUnitsToFile. Anything but a complete, valid
// list (see LoadUnitsFromReg) gives false and leaves the list as it was.
TALMIK7_EXPORT bool LoadUnitsFromFile(const char* path, TUnitList& units) noexcept;

// The six correction factors: Uncorrected, SAE, DIN, EEC, STD, JIS.
TALMIK7_EXPORT void LoadCFs(TCFList& cfs) noexcept;

// Fills the long and short names of every unit of the data set in the current
// language. True when the set has at least one unit.
TALMIK7_EXPORT bool LoadUnitsStrings(TDllData* data) noexcept;
// Builds the data set's channel name, name-with-unit and short-label arrays,
// one entry per distinct channel. True when there is at least one entry.
TALMIK7_EXPORT bool LoadChannelStrings(TDllData* data) noexcept;

}  // namespace talmik7
