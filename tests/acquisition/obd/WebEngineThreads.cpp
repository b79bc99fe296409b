// The web engine under the thread checker. The engine runs threads of its
// own in this process and copies strings between them through the C++
// library, under locks of its own that the checker does not see; neither the
// engine nor the C++ library is built with the checker. Such a copy looked
// like a race between two of the engine's threads (memcpy called from the
// library's string assignment, and nothing of ours on either side).
//
// Hidden here, for this suite only (the one that runs the engine): what the
// C++ library itself does through the checker's interceptors. Our own code
// is still checked wherever it reads or writes memory; only the copies the
// library makes for it go unseen, in this suite alone. Every other suite
// keeps the project's suppressions (scripts/tsan.supp) and nothing more.
#include "Checkers.h"

#if defined(TALMIK7_THREAD_CHECKER)
extern "C" const char* __tsan_default_suppressions() { return "called_from_lib:libstdc++.so.6\n"; }
#endif
