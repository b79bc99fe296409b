// The string tables compiled into the library.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <unordered_set>

#include "resource/StringTable.h"

namespace talmik7::resource_data {
extern const unsigned char kStrings_en[];
extern const std::size_t kStrings_en_size;
extern const unsigned char kStrings_ja[];
extern const std::size_t kStrings_ja_size;
extern const unsigned char kStrings_it[];
extern const std::size_t kStrings_it_size;
extern const unsigned char kStrings_de[];
extern const std::size_t kStrings_de_size;
extern const unsigned char kStrings_nl[];
extern const std::size_t kStrings_nl_size;
extern const unsigned char kStrings_fr[];
extern const std::size_t kStrings_fr_size;
extern const unsigned char kStrings_es[];
extern const std::size_t kStrings_es_size;
extern const unsigned char kStrings_zh_TW[];
extern const std::size_t kStrings_zh_TW_size;
extern const unsigned char kStrings_el[];
extern const std::size_t kStrings_el_size;
}  // namespace talmik7::resource_data

namespace talmik7::resource {

namespace {

// The view copies nothing and takes its length from `size`, so the array needs no terminating
// zero.
std::string_view View(const unsigned char* data, std::size_t size) {
  return std::string_view(reinterpret_cast<const char*>(data), size);
}

// A table file larger than this is not a string table.
constexpr std::uintmax_t kMaxTableFileBytes = 16u << 20;

// Look-ups share the tables; loading a folder takes them alone.
std::shared_mutex g_tableLock;

// Two layers of texts: the compiled one is filled once and then left alone, and a folder's texts
// lie over it. `folder` holds bare pointers, so nothing may be erased from `kept`.
struct LoadedTables {
  StringTable compiled;
  // The texts of the folder read last, by absolute id, pointing into `kept`.
  std::unordered_map<std::int64_t, const std::string*> folder;
  // Every distinct text a folder gave: a pointer handed out stays valid, and
  // reading the same folder again adds nothing.
  std::unordered_set<std::string> kept;

  const std::string* Find(std::int64_t id) const {
    // A hit needs no test for an empty text, because LoadTablesFromFolder leaves empty ones out.
    if (auto it = folder.find(id); it != folder.end()) return it->second;
    return compiled.Find(id);
  }
};

LoadedTables& Tables() {
  // Runs once, on first use; C++ makes that thread-safe, so g_tableLock need only guard what
  // changes later.
  static LoadedTables tables = [] {
    LoadedTables t;
    for (const LanguageTable& lang : CompiledTables()) t.compiled.Parse(lang.text, lang.offset);
    return t;
  }();
  return tables;
}

bool ReadTableFile(const std::filesystem::path& path, std::string& text) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  // The size is checked before reading, so an oversized file is refused without being pulled into
  // memory.
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec || size > kMaxTableFileBytes) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

// The offsets must agree with those OffsetOfLanguage returns, or a look-up would land in another
// language's ids.
const std::vector<LanguageTable>& CompiledTables() {
  using namespace talmik7::resource_data;
  static const std::vector<LanguageTable> tables = {
      {"en", 0, View(kStrings_en, kStrings_en_size)},     {"ja", 2500, View(kStrings_ja, kStrings_ja_size)},
      {"it", 5000, View(kStrings_it, kStrings_it_size)},  {"de", 7500, View(kStrings_de, kStrings_de_size)},
      {"nl", 10000, View(kStrings_nl, kStrings_nl_size)}, {"fr", 12500, View(kStrings_fr, kStrings_fr_size)},
      {"es", 15000, View(kStrings_es, kStrings_es_size)}, {"zh_TW", 17500, View(kStrings_zh_TW, kStrings_zh_TW_size)},
      {"el", 20000, View(kStrings_el, kStrings_el_size)},
  };
  return tables;
}

// Both tries run under one shared lock, so a folder load cannot fall between them. With offset
// 7500, id 2100 is sought as 9600 and then as 2100, so a compiled German text wins over an English
// one from the folder. The pointer stays good after the lock is released, since neither `compiled`
// nor `kept` drops a text.
const std::string* LookupText(std::int64_t id, std::int64_t offset) {
  const LoadedTables& tables = Tables();
  std::shared_lock<std::shared_mutex> reading(g_tableLock);
  if (const std::string* text = tables.Find(id + offset)) return text;
  return tables.Find(id);
}

std::int64_t LoadTablesFromFolder(const std::string& folder, std::vector<std::string>* messages) {
  std::error_code ec;
  // This return leaves the texts of an earlier folder in place. A folder that exists but holds
  // none of the files clears them and gives 0.
  if (folder.empty() || !std::filesystem::is_directory(folder, ec)) return -1;
  // Files are read and parsed before the exclusive lock is taken, so look-ups wait only while the
  // map is refilled.
  StringTable read;
  for (const LanguageTable& lang : CompiledTables()) {
    const std::string name = std::string(lang.name) + ".txt";
    std::string text;
    if (!ReadTableFile(std::filesystem::path(folder) / name, text)) continue;
    std::vector<std::string> errors;
    read.Parse(text, lang.offset, &errors);
    if (messages)
      for (const std::string& e : errors) messages->push_back(name + " " + e);
  }
  LoadedTables& tables = Tables();
  std::unique_lock<std::shared_mutex> writing(g_tableLock);
  tables.folder.clear();
  for (const auto& [id, text] : read.Texts()) {
    // Left out so that the compiled text of this id shows through.
    if (text.empty()) continue;
    // insert() yields the element already there when the text is known, so two ids with equal
    // texts share one string. Elements of an unordered_set keep their address when it grows, which
    // makes the stored pointer lasting.
    tables.folder.emplace(id, &*tables.kept.insert(text).first);
  }
  return static_cast<std::int64_t>(tables.folder.size());
}

std::size_t KeptFolderTexts() {
  const LoadedTables& tables = Tables();
  std::shared_lock<std::shared_mutex> reading(g_tableLock);
  return tables.kept.size();
}

}  // namespace talmik7::resource
