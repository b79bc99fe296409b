#include "GenericAcqSysType.h"

namespace talmik7 {

GenericAcqSysType::GenericAcqSysType(Cpu* owner) : AcqSysType(owner) { connected = 0; }

}  // namespace talmik7
