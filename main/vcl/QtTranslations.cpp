#include "QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <array>
#include <memory>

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
  if (!base->load("qtbase_" + name, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) return false;
  QCoreApplication::installTranslator(base.get());
  now.base = std::move(base);
  return true;
}

bool QtTranslationsInstalled() { return Current().base != nullptr; }
