// The factory of acquisition systems: an entry of the acquisition list
// becomes an object of its type's class, which an AcqSystem then holds.
#pragma once

#include <memory>

#include "AcqSysType.h"

namespace talmik7 {

struct AcqSystemEntry;

// Makes the system class of the entry's type code with the given owner.
// Never fails: a code without a class of its own (or a null entry) gives
// the null system, which reports no channels and writes nothing.
std::unique_ptr<AcqSysType> MakeAcqSystem(Cpu* owner, const AcqSystemEntry* entry);
// True when the type code has a class of its own (not the null system).
bool HasAcqSystemClass(std::uint32_t typeCode);

}  // namespace talmik7
