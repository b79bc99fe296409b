// Compiled on its own by the contract checks, each time with one of the
// defines below; every variant must fail to compile.
#include "AcqContract.h"

#if defined(LIBRARY_DEFINES_ANOTHER_TYPE)
// The library defines an export with a result other than the contract's.
extern "C" std::int32_t EndRun(talmik7::TMakeRun*) { return 0; }
#elif defined(PROGRAM_BINDS_ANOTHER_TYPE)
// The contract changed (a copy with another EndRun comes first on the
// include path) while the program's binding table did not.
#include "acqlib/AcqLibrary.h"
#endif
