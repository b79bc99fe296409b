// Every string id that the code of a deliverable asks for has its English
// text, and the text the code expects is the one in the table.
//
// The check reads the sources and finds, outside comments:
//   StrId(<decimal id>, "<English text>")   -- the id must hold exactly that text
//   LoadStringFromDll(<decimal id>          -- the id must have a text
//   LoadStringFromDllId(<decimal id>        -- likewise
// Ids computed at run time (a base plus an index) are not seen here.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "TempDir.h"
#include "resource/StringTable.h"

namespace talmik7::resource {
namespace {

namespace fs = std::filesystem;

// Blanks out comments, keeping string and character literals and line breaks.
std::string WithoutComments(const std::string& src) {
  // Works on a copy and replaces characters one for one. Length and line breaks stay the same, so
  // a position in the result is also the position in the source, and line numbers come out right.
  std::string out = src;
  enum { Code, Line, Block, Str, Chr } state = Code;
  for (std::size_t i = 0; i < out.size(); ++i) {
    char c = out[i];
    // A zero stands in for the character after the last one, so looking ahead never leaves the
    // text.
    char next = i + 1 < out.size() ? out[i + 1] : '\0';
    switch (state) {
      case Code:
        if (c == '/' && next == '/')
          state = Line, out[i] = ' ';
        else if (c == '/' && next == '*')
          state = Block, out[i] = ' ', out[++i] = ' ';
        else if (c == '"')
          state = Str;
        else if (c == '\'')
          state = Chr;
        break;
      case Line:
        if (c == '\n')
          state = Code;
        else
          out[i] = ' ';
        break;
      case Block:
        if (c == '*' && next == '/')
          state = Code, out[i] = ' ', out[++i] = ' ';
        else if (c != '\n')
          out[i] = ' ';
        break;
      // Quotes are tracked so that slashes inside a literal do not start a comment. A backslash
      // skips the character after it, so the inner quotes of "a\"b" do not end the string, and
      // each kind of literal ends only at its own quote.
      case Str:
      case Chr:
        if (c == '\\')
          ++i;
        else if ((state == Str && c == '"') || (state == Chr && c == '\''))
          state = Code;
        break;
    }
  }
  return out;
}

// The value of a C++ string literal's body (the simple escapes only).
std::string Unescape(const std::string& body) {
  std::string out;
  for (std::size_t i = 0; i < body.size(); ++i) {
    // A backslash that ends the text has nothing to escape and is copied as it stands.
    if (body[i] != '\\' || i + 1 == body.size()) {
      out.push_back(body[i]);
      continue;
    }
    switch (char e = body[++i]) {
      case 'n':
        out.push_back('\n');
        break;
      case 'r':
        out.push_back('\r');
        break;
      case 't':
        out.push_back('\t');
        break;
      default:
        // An escaped quote or backslash stands for itself, so dropping the backslash is enough.
        out.push_back(e);
        break;
    }
  }
  return out;
}

// Problems found in one source text, each "name:line: ...".
std::vector<std::string> CheckSource(const std::string& name, const std::string& source, const StringTable& english) {
  // Group 1 is the id and group 2 the literal's body, still escaped. The body takes a backslash
  // together with the next character, so an escaped quote does not end it. The word boundary keeps
  // out longer names that end in StrId.
  static const std::regex strId(R"(\bStrId\(\s*([0-9]+)\s*,\s*"((?:[^"\\]|\\.)*)\"\s*\))");
  // The number must be followed by a comma or the closing bracket. In a call such as
  // LoadStringFromDll(5 + i) the 5 is therefore not taken for an id.
  static const std::regex plain(R"(\bLoadStringFromDll(?:Id)?\(\s*([0-9]+)\s*[,)])");
  std::vector<std::string> problems;
  const std::string code = WithoutComments(source);
  auto lineOf = [&](std::ptrdiff_t pos) { return 1 + std::count(code.begin(), code.begin() + pos, '\n'); };

  for (auto it = std::sregex_iterator(code.begin(), code.end(), strId); it != std::sregex_iterator(); ++it) {
    const std::int64_t id = std::stoll((*it)[1]);
    // The table holds decoded text, so the literal has to be decoded too before the two are
    // compared.
    const std::string expected = Unescape((*it)[2]);
    const std::string* text = english.Find(id);
    const std::string where = name + ":" + std::to_string(lineOf(it->position())) + ": string " + std::to_string(id);
    if (text == nullptr)
      problems.push_back(where + " has no English text");
    else if (*text != expected)
      problems.push_back(where + " is \"" + *text + "\", the code expects \"" + expected + "\"");
  }
  // These calls name no text, so only the presence of the id can be checked. Their problems follow
  // all those of StrId, not the order in the file.
  for (auto it = std::sregex_iterator(code.begin(), code.end(), plain); it != std::sregex_iterator(); ++it) {
    const std::int64_t id = std::stoll((*it)[1]);
    if (english.Find(id) == nullptr) {
      problems.push_back(name + ":" + std::to_string(lineOf(it->position())) + ": string " + std::to_string(id) +
                         " has no English text");
    }
  }
  return problems;
}

StringTable English() {
  StringTable t;
  // Offset 0 leaves the ids as the code writes them, so they can be looked up directly.
  t.Parse(test::ReadText((fs::path(TALMIK7_SOURCE_DIR) / "resource" / "strings" / "en.txt").string()), 0);
  return t;
}

TEST(StringIdsInSourcesTest, CheckerFindsMissingAndChangedTexts) {
  StringTable t;
  // The doubled backslashes leave \r and \n as escapes in the table's text. Parse and Unescape
  // must decode them alike for the second case below to pass.
  t.Parse("1725 \"Close\"\n685 \"A\\r\\nB\"\n", 0);
  struct Case {
    const char* source;
    std::size_t problems;
  };
  const Case cases[] = {
      {"auto a = StrId(1725, \"Close\");", 0},
      {"auto a = StrId( 685 ,\"A\\r\\nB\" );", 0},
      {"auto a = LoadStringFromDll(1725); auto b = LoadStringFromDll(1725, offset);", 0},
      {"auto a = StrId(1725, \"Closed\");", 1},
      {"auto a = StrId(9999, \"Nothing\");", 1},
      {"auto a = LoadStringFromDll(9999);", 1},
      {"auto a = LoadStringFromDllId(9999);", 1},
      {"// StrId(9999, \"in a comment\")\n/* LoadStringFromDll(9999) */ int x;", 0},
      {"const char* s = \"// not a comment\"; auto a = StrId(9998, \"x\");", 1},
      {"auto a = LoadStringFromDll(base + 2);", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(CheckSource("x.cpp", c.source, t).size(), c.problems) << c.source;

  auto problems = CheckSource("form.cpp", "\n\nStrId(1725, \"Closed\")", t);
  // An ASSERT, since the next line reads the first element.
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0], "form.cpp:3: string 1725 is \"Close\", the code expects \"Closed\"");
}

TEST(StringIdsInSourcesTest, EveryIdTheDeliverablesAskForHasItsEnglishText) {
  const StringTable english = English();
  // Stops the test if the table was not read properly; with an empty one, each id in the sources
  // would be reported as missing.
  ASSERT_GT(english.Size(), 1000u);
  std::vector<std::string> problems;
  std::size_t files = 0;
  for (const char* folder : {"main", "rundata", "resource", "acquisition", "vehicle", "common"}) {
    const fs::path root = fs::path(TALMIK7_SOURCE_DIR) / folder;
    // A folder that does not exist is skipped. The count of files checked at the end keeps the
    // test from passing when nothing at all was read.
    if (!fs::exists(root)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      const std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
      ++files;
      // The path is given relative to the source root, so a report reads like "main/x.cpp:3: ..."
      // wherever the tree lies.
      auto found = CheckSource(fs::relative(entry.path(), TALMIK7_SOURCE_DIR).string(),
                               test::ReadText(entry.path().string()), english);
      problems.insert(problems.end(), found.begin(), found.end());
    }
  }
  EXPECT_GT(files, 0u);
  // Each problem becomes a failure of its own, so one run lists them all.
  for (const std::string& p : problems) ADD_FAILURE() << p;
}

}  // namespace
}  // namespace talmik7::resource
