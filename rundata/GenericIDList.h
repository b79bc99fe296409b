// The run data library's own name list (TGenericIDList is declared with the
// exports, as IDList points to it).
#pragma once

#include "Solmet32.h"

namespace talmik7 {

// The run data library's list, created on first use and published as IDList.
// Creating it is serialised; releasing it (FreeSolmet32) must not overlap any
// other call into the library.
TGenericIDList& LibraryIDList();

}  // namespace talmik7
