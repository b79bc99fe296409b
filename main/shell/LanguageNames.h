// The names of the languages the operator chooses from (the language menu,
// Environment Options): each in the language in use and in itself, so an
// operator who lands in a language he cannot read still finds his own.
#pragma once

#include <QString>

namespace talmik7::shell {

// `name` (the language's name in the language in use) with the language's own
// name after it, "英語 (English)"; `name` alone where the two are the same,
// and for an id that is no language of the menu (the system's, -1).
QString WithOwnName(int langId, const QString& name);

}  // namespace talmik7::shell
