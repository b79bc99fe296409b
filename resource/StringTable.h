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

// One language table compiled into the library.
struct LanguageTable {
  const char* name;      // file name without extension ("en", "ja", ...)
  std::int32_t offset;   // added to every id of the file
  std::string_view text; // the file's contents
};

// The nine tables compiled into the library, English first.
const std::vector<LanguageTable>& CompiledTables();

class StringTable {
 public:
  // Adds the texts of one table file under id + offset. Lines that cannot be
  // read are skipped and described in `errors` ("line 12: ..."); an id that
  // the file gives twice keeps its first text.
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

// The table of the compiled files, read once on first use.
const StringTable& LoadedTable();

// The decimal form of an id, kept for the life of the process.
const char* DecimalText(std::int64_t id);

}  // namespace talmik7::resource
