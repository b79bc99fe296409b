// libArvil.so: library entry.

#include "Export.h"
#include "Versioninfo.h"

// The version record of this library (Versioninfo.h).
extern "C" TALMIK7_EXPORT const talmik7::TVersionRecord* TalmikFileVersion() { return &talmik7::kBuildVersion; }
