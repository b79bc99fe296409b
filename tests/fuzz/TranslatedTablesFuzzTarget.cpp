// Fuzz target: any bytes as one language's table file in a folder, read the
// way the program reads translated tables. The first byte picks the language,
// the rest is the file. Afterwards every text the file gives is that
// language's text of its id and nothing else; every other language keeps its
// texts; each refused line is named with its file; a second folder replaces
// the first, and texts handed out before stay readable.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "Resource.h"
#include "resource/StringTable.h"

using namespace talmik7;

namespace {

struct Language {
  const char* name;
  std::int32_t offset;
};
constexpr Language kLanguages[] = {{"en", 0},     {"ja", 2500},  {"it", 5000},     {"de", 7500}, {"nl", 10000},
                                   {"fr", 12500}, {"es", 15000}, {"zh_TW", 17500}, {"el", 20000}};
// Ids looked at in every language: the first, a few in use, the last.
constexpr std::int32_t kSampleIds[] = {0, 1, 100, 800, 1725, 2100, 2441, 2499};

std::string Text(std::int32_t id, std::int32_t offset) { return LoadStringFromDllIdOffset(id, offset); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string folder = fuzz::PathIn("tables");
  static const std::string empty = fuzz::PathIn("no-tables");
  static std::vector<std::string> baseline = [] {
    std::filesystem::create_directories(folder);
    std::filesystem::create_directories(empty);
    std::vector<std::string> texts;
    for (const Language& lang : kLanguages)
      for (std::int32_t id : kSampleIds) texts.push_back(Text(id, lang.offset));
    return texts;
  }();

  fuzz::Input in{data, size};
  const Language& lang = kLanguages[in.Byte() % std::size(kLanguages)];
  const std::string_view file = in.Rest();
  for (const Language& other : kLanguages) std::filesystem::remove(folder + "/" + other.name + ".txt");
  fuzz::WriteBytes(folder + "/" + lang.name + ".txt", file.data(), file.size());

  resource::StringTable expected;
  std::vector<std::string> errors;
  expected.Parse(file, lang.offset, &errors);
  std::size_t texts = 0;
  for (const auto& [id, text] : expected.Texts()) {
    if (id < lang.offset || id >= lang.offset + resource::kLanguageIdSpan) std::abort();
    if (!text.empty()) ++texts;
  }

  std::vector<std::string> messages;
  if (LoadStringTablesFromFolder(folder.c_str(), messages) != static_cast<std::int32_t>(texts)) std::abort();
  if (messages.size() != errors.size()) std::abort();
  const std::string prefix = std::string(lang.name) + ".txt line ";
  for (const std::string& m : messages)
    if (m.compare(0, prefix.size(), prefix) != 0) std::abort();

  std::vector<const char*> handedOut;
  for (const auto& [id, text] : expected.Texts()) {
    if (text.empty()) continue;
    const char* shown = LoadStringFromDllIdOffset(static_cast<std::int32_t>(id - lang.offset), lang.offset);
    // The exported look-up gives a zero-terminated text: up to a zero byte.
    if (std::strcmp(text.c_str(), shown) != 0) std::abort();
    handedOut.push_back(shown);
  }
  std::size_t k = 0;
  for (const Language& other : kLanguages) {
    for (std::size_t n = 0; n < std::size(kSampleIds); ++n) {
      const std::string& before = baseline[k++];
      if (other.offset == lang.offset) continue;
      // English is every language's fallback: a text the file gives in
      // English shows in another language only where that one had none.
      if (lang.offset == 0 && before == baseline[n]) continue;
      if (Text(kSampleIds[n], other.offset) != before) std::abort();
    }
  }

  // A folder without tables puts the library's texts back.
  std::vector<std::string> none;
  if (LoadStringTablesFromFolder(empty.c_str(), none) != 0 || !none.empty()) std::abort();
  k = 0;
  for (const Language& l : kLanguages)
    for (std::int32_t id : kSampleIds)
      if (Text(id, l.offset) != baseline[k++]) std::abort();
  volatile std::size_t sum = 0;
  for (const char* p : handedOut) sum = sum + std::strlen(p);
  return 0;
}
