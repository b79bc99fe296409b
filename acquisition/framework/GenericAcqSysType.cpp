#include "framework/GenericAcqSysType.h"

namespace talmik7 {

GenericAcqSysType::GenericAcqSysType(Cpu* owner) : IdleAcqSysType(owner) { connected = 0; }

}  // namespace talmik7
