// The string table of the library: texts by absolute id (English id plus the
// language's offset), read from the table files of the nine languages.
//
// A table file is UTF-8 text. Each line is empty, a comment starting with '#',
// or a string id, blanks and the text in double quotes, where \" \\ \r \n \t
// stand for a quote, a backslash, a carriage return, a line feed and a tab.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace talmik7::resource {

// Each language owns this many ids from its offset on; a table file gives
// ids 0 to kLanguageIdSpan - 1, so no file reaches another language's texts.
inline constexpr std::int64_t kLanguageIdSpan = 2500;

// One language table compiled into the library.
struct LanguageTable {
  const char* name;       // file name without extension ("en", "ja", ...)
  std::int32_t offset;    // added to every id of the file
  std::string_view text;  // the file's contents
};

// The nine tables compiled into the library, English first.
const std::vector<LanguageTable>& CompiledTables();

class StringTable {
 public:
  // Adds the texts of one table file under id + offset. Lines that cannot be
  // read, and ids of kLanguageIdSpan or more, are skipped and described in
  // `errors` ("line 12: ..."); an id that the file gives twice keeps its
  // first text.
  void Parse(std::string_view file, std::int32_t offset, std::vector<std::string>* errors = nullptr);

  // The text of an absolute id; null when there is none or it is empty.
  const std::string* Find(std::int64_t id) const;
  // The text of id + offset, else the English text of id; null when neither
  // exists.
  const std::string* Lookup(std::int64_t id, std::int64_t offset) const;

  std::size_t Size() const { return texts_.size(); }
  const std::unordered_map<std::int64_t, std::string>& Texts() const { return texts_; }

 private:
  std::unordered_map<std::int64_t, std::string> texts_;
};

// The text of id + offset in the loaded table, else the English text of id;
// null when neither exists. The compiled files are read on first use.
const std::string* LookupText(std::int64_t id, std::int64_t offset);

// Reads the table files of a folder named as the compiled ones ("de.txt",
// "ja.txt", ...); their texts take the place of the compiled ones and of
// those of the folder read before (a text that the new folder does not give
// is the compiled one again). Every text a folder gave stays valid for the
// life of the process, kept once however often it is read. Returns the
// number of texts taken, or -1 when the folder cannot be read; files that are
// missing or cannot be read are left out. Lines refused are described in
// `messages` ("de.txt line 3: ..."), when given.
std::int64_t LoadTablesFromFolder(const std::string& folder, std::vector<std::string>* messages = nullptr);
// How many distinct texts folders gave so far (each kept once).
std::size_t KeptFolderTexts();

// The decimal form of an id, kept for the life of the process.
const char* DecimalText(std::int64_t id);

}  // namespace talmik7::resource
