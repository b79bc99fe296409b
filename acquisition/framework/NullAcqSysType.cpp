/*
 * Sets up an idle system that reports itself unconnected and not ready.
 */
#include "framework/NullAcqSysType.h"

namespace talmik7 {

NullAcqSysType::NullAcqSysType(AcqRunFile* owner) : IdleAcqSysType(owner) {
  connected = 0;
  typeCode = kAcqNone;
  ready = 0;
}

}  // namespace talmik7
