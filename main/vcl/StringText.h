// A string table text as Qt text: the current language's, else the English.
#pragma once

#include <QString>

#include "QtText.h"
#include "Resource.h"

namespace talmik7 {

inline QString S(int id, const char* english) { return Q(StrId(id, english)); }

}  // namespace talmik7
