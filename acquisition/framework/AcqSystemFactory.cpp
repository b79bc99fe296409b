// The factory of acquisition systems: AcqSystem's constructor turns an entry
// of the acquisition list into an object of its type's class. Each type adds
// one row to the table as its class is built; a code without a row gets the
// null system.
#include <array>

#include "AcqSystem.h"
#include "AcqSystemList.h"
#include "GenericAcqSysType.h"
#include "NullAcqSysType.h"

namespace talmik7 {

namespace {

template <class T>
std::unique_ptr<AcqSysType> Make(Cpu* owner) {
  return std::make_unique<T>(owner);
}

struct SystemMaker {
  std::uint32_t code;
  std::unique_ptr<AcqSysType> (*make)(Cpu* owner);
};

constexpr std::array kSystemMakers = {
    SystemMaker{kAcqGeneric, &Make<GenericAcqSysType>},
};

std::unique_ptr<AcqSysType> MakeSystem(Cpu* owner, const AcqSystemEntry* entry) {
  const std::uint32_t code = entry != nullptr ? entry->typeCode : std::uint32_t{kAcqNone};
  for (const SystemMaker& maker : kSystemMakers)
    if (maker.code == code) return maker.make(owner);
  return std::make_unique<NullAcqSysType>(owner);
}

}  // namespace

AcqSystem::AcqSystem(Cpu* owner, const AcqSystemEntry* entry) : system_(MakeSystem(owner, entry)) {}

}  // namespace talmik7
