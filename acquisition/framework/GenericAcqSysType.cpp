#include "framework/GenericAcqSysType.h"

#include "framework/AcqSystemFactory.h"

namespace talmik7 {

GenericAcqSysType::GenericAcqSysType(AcqRunFile* owner) : IdleAcqSysType(owner) { connected = 0; }

// This source's row of the factory.
namespace {
const AcqSourceRegistration kGenericRegistered{
    kAcqGeneric, [](AcqRunFile* owner, const AcqSystemEntry&) -> std::unique_ptr<AcqSysType> {
      return std::make_unique<GenericAcqSysType>(owner);
    }};
}  // namespace

}  // namespace talmik7
