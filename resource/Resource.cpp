// libResource.so: library entry.
#include "Resource.h"

namespace {

// When the library is loaded, the language follows the system's default.
const int kLanguageAtLoad = SetLangOffsetDefault();

}  // namespace
