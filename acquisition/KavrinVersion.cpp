// libKavrin32.so: the version record, in a unit of its own so the suites
// that link the library's units beside the run-data library's (which has the
// same export) take only one of them.
#include "Export.h"
#include "Versioninfo.h"

// The version record of this library (Versioninfo.h).
extern "C" TALMIK7_EXPORT const talmik7::TVersionRecord* TalmikFileVersion() { return &talmik7::kBuildVersion; }
