// libResource.so: library entry.
#include "Resource.h"

#include "Versioninfo.h"

namespace {

// When the library is loaded, the language follows the system's default.
const int kLanguageAtLoad = SetLangOffsetDefault();

}  // namespace

// The version record of this library (Versioninfo.h).
extern "C" TALMIK7_EXPORT const talmik7::TVersionRecord* TalmikFileVersion() { return &talmik7::kBuildVersion; }
