#include "QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <array>
#include <memory>
#include <string_view>

#include "Resource.h"

namespace {

struct QtLanguage {
  int offset;  // of the string table
  const char* name;
};
constexpr std::array<QtLanguage, 9> kQtLanguages{{
    {2500, "ja"},
    {5000, "it"},
    {7500, "de"},
    {10000, "nl"},
    {12500, "fr"},
    {15000, "es"},
    {17500, "zh_TW"},
    {20000, "el"},
    {0, "en"},
}};

// Qt's own texts that the program's windows show (the file, font and colour
// dialogs, the context menus of edits and text views, the buttons of message
// boxes and button boxes), each with the string id that holds it.
struct QtText {
  std::string_view source;  // Qt's English text, as Qt asks for it
  int id;
};
constexpr QtText kQtTexts[] = {
    {"OK", 1},
    {"&OK", 1},
    {"Cancel", 2},
    {"&Cancel", 2},
    {"Apply", 3},
    {"&Yes", 1852},
    {"Yes", 1852},
    {"&No", 1853},
    {"No", 1853},
    {"Close", 654},
    {"&Close", 928},
    {"Save", 1753},
    {"Open", 1532},
    {"&Open", 758},
    {"Help", 1190},
    {"Reset", 679},
    {"Restore Defaults", 134},
    {"Save As", 1536},
    {"New Folder", 149},
    {"Delete", 154},
    {"Name", 156},
    {"Type", 159},
    {"Select All", 1802},
    {"&Select All", 1802},
    {"Look in:", 1940},
    {"File &name:", 1941},
    {"Files of type:", 1942},
    {"Back", 1943},
    {"Forward", 1944},
    {"Parent Directory", 1945},
    {"Create New Folder", 1946},
    {"List View", 1947},
    {"Detail View", 1948},
    {"&Save", 1949},
    {"&Choose", 1950},
    {"&Rename", 1951},
    {"&Delete", 1952},
    {"Show &hidden files", 1953},
    {"&New Folder", 1954},
    {"Directory:", 1955},
    {"Sidebar", 1956},
    {"Recent Places", 1957},
    {"Are you sure you want to delete '%1'?", 1958},
    {"Size", 1959},
    {"Date Modified", 1960},
    {"&Undo", 1961},
    {"&Redo", 1962},
    {"Cu&t", 1963},
    {"&Copy", 1964},
    {"&Paste", 1965},
    {"Copy &Link Location", 1966},
    {"&Step up", 1967},
    {"Step &down", 1968},
    {"Show Details...", 1969},
    {"Hide Details...", 1970},
    {"Select Font", 1971},
    {"Font st&yle", 1972},
    {"&Size", 1973},
    {"Effects", 1974},
    {"Stri&keout", 1975},
    {"&Underline", 1976},
    {"Wr&iting System", 1977},
    {"Select Color", 1978},
    {"&Basic colors", 1979},
    {"&Custom colors", 1980},
    {"&Add to Custom Colors", 1981},
    {"Discard", 1982},
    {"Retry", 1983},
    {"Ignore", 1984},
    {"Abort", 1985},
    {"Sample", 1986},
    {"&Font", 1987},
    {"Files", 1988},
    {"All Files (*)", 1989},
    {"Computer", 2440},
    {"My Computer", 2440},
};

// Answers Qt's own texts from the string table in a language Qt has no
// translation of. A text the language's table does not hold is left to Qt
// (its English).
class TTableTranslator : public QTranslator {
 public:
  explicit TTableTranslator(int offset) : offset_(offset) {}
  bool isEmpty() const override { return false; }
  QString translate(const char* context, const char* sourceText, const char* disambiguation, int n) const override {
    static_cast<void>(context);
    static_cast<void>(disambiguation);
    static_cast<void>(n);
    if (sourceText == nullptr) return {};
    const std::string_view source(sourceText);
    for (const QtText& t : kQtTexts) {
      if (t.source != source) continue;
      const std::string own = talmik7::LoadStringFromDll(t.id, offset_);
      if (own == talmik7::LoadStringFromDll(t.id, 0)) return {};
      return QString::fromStdString(own);
    }
    return {};
  }

 private:
  int offset_;
};

// The translators in use, owned here and removed before the next language's.
struct Installed {
  std::unique_ptr<QTranslator> base;  // qtbase: buttons, key names, dialogs
  int offset = 0;
};
Installed& Current() {
  static Installed installed;
  return installed;
}

}  // namespace

QString QtLanguageOfOffset(int languageOffset) {
  for (const QtLanguage& l : kQtLanguages) {
    if (l.offset == languageOffset && languageOffset != 0) return QString::fromLatin1(l.name);
  }
  return {};
}

bool InstallQtTranslations(int languageOffset) {
  Installed& now = Current();
  if (now.base) {
    QCoreApplication::removeTranslator(now.base.get());
    now.base.reset();
  }
  now.offset = languageOffset;
  const QString name = QtLanguageOfOffset(languageOffset);
  if (name.isEmpty() || QCoreApplication::instance() == nullptr) return false;
  auto base = std::make_unique<QTranslator>();
  const bool qt = base->load("qtbase_" + name, QLibraryInfo::path(QLibraryInfo::TranslationsPath));
  // Where Qt has no translation (Greek), the string table answers for it.
  if (!qt) base = std::make_unique<TTableTranslator>(languageOffset);
  QCoreApplication::installTranslator(base.get());
  now.base = std::move(base);
  return true;
}

bool QtTranslationsInstalled() { return Current().base != nullptr; }
