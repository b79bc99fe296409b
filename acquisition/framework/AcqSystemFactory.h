// The factory of acquisition systems: an entry of the acquisition list
// becomes an object of its type's class, which an AcqSystem then holds.
//
// The factory names no source. Each source adds its row beside its own
// definition, with a namespace-scope registration object in its source file:
//
//   const AcqSourceRegistration kTorqueConverterRegistered{kAcqFT, [](AcqRunFile* owner,
//       const AcqSystemEntry& entry) -> std::unique_ptr<AcqSysType> { ... }};
//
// Each object's name is the source's own: the library's files are compiled
// several to a unit, where two unnamed-namespace objects of one name clash.
//
// The rows are kept by a function-local table, so the order in which the
// units' objects are constructed does not matter. The static archive of the
// library is linked whole (acquisition/CMakeLists.txt), so no row is dropped
// for want of a reference.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "AcqSysType.h"

namespace talmik7 {

class AcqRunFile;
struct AcqSystemEntry;

// Makes a system of one type that writes into `owner`'s run file.
using AcqSourceMaker = std::unique_ptr<AcqSysType> (*)(AcqRunFile* owner, const AcqSystemEntry& entry);

// Adds the maker of one type code when constructed.
class AcqSourceRegistration {
 public:
  AcqSourceRegistration(std::uint32_t typeCode, AcqSourceMaker make);
};

// Makes the system class of the entry's type code with the given owner.
// Never fails: a code without a class of its own (or a null entry) gives
// the null system, which reports no channels and writes nothing.
std::unique_ptr<AcqSysType> MakeAcqSystem(AcqRunFile* owner, const AcqSystemEntry* entry);
// True when the type code has a class of its own (not the null system).
bool HasAcqSystemClass(std::uint32_t typeCode);
// The type codes registered, in the order their rows were added; a code
// registered twice is listed twice (the first row is the one used).
std::vector<std::uint32_t> RegisteredAcqSources();

}  // namespace talmik7
