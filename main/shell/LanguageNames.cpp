/*
 * Looks a language id up in a small fixed table and appends that language's own name to the
 * caller's.
 */
#include "LanguageNames.h"

namespace talmik7::shell {

namespace {

constexpr struct {
  int langId;
  const char* ownName;
} kOwnNames[] = {
    {1033, "English"},  {1043, "Nederlands"}, {1031, "Deutsch"}, {1034, "Español"},  {1036, "Français"},
    {1040, "Italiano"}, {1041, "日本語"},     {2052, "中文"},    {1032, "Ελληνικά"},
};

}  // namespace

QString WithOwnName(int langId, const QString& name) {
  for (const auto& l : kOwnNames) {
    if (l.langId != langId) continue;
    const QString own = QString::fromUtf8(l.ownName);
    // Id 1031 with "German" gives "German (Deutsch)"; with "Deutsch" the name is not doubled.
    return name == own ? name : name + " (" + own + ")";
  }
  return name;
}

}  // namespace talmik7::shell
