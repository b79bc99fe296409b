/*
 * Passes an entry's port text to and from its fixed-size array through helpers.
 */
#include "framework/AcqSystemList.h"

#include "Makeruninfo.h"

namespace talmik7 {

bool AcqSystemEntry::SetPort(std::string_view text) { return SetFixedText(port, text); }

std::string AcqSystemEntry::Port() const { return FixedText(port); }

}  // namespace talmik7
