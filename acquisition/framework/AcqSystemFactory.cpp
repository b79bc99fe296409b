// The factory of acquisition systems: AcqSystem's constructor turns an entry
// of the acquisition list into an object of its type's class. Each type is
// added here as its class is built; until then its code gets the null system.
#include "AcqSystem.h"
#include "AcqSystemList.h"
#include "GenericAcqSysType.h"
#include "NullAcqSysType.h"
#include "ftadc/FTAcqSysType.h"

namespace talmik7 {

namespace {

std::unique_ptr<AcqSysType> MakeSystem(Cpu* owner, const AcqSystemEntry* entry) {
  const std::uint32_t code = entry != nullptr ? entry->typeCode : std::uint32_t{kAcqNone};
  switch (code) {
    case kAcqGeneric:
      return std::make_unique<GenericAcqSysType>(owner);
    case kAcqFT:
      return std::make_unique<FTAcqSysType>(owner, entry->Port());
    default:
      return std::make_unique<NullAcqSysType>(owner);
  }
}

}  // namespace

AcqSystem::AcqSystem(Cpu* owner, const AcqSystemEntry* entry) : system_(MakeSystem(owner, entry)) {}

}  // namespace talmik7
