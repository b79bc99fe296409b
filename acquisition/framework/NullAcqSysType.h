// The system made for a type code without a class of its own: no channels,
// writes no blocks, does nothing.
#pragma once

#include "framework/GenericAcqSysType.h"

namespace talmik7 {

class NullAcqSysType : public IdleAcqSysType {
 public:
  explicit NullAcqSysType(AcqRunFile* owner);
};

}  // namespace talmik7
