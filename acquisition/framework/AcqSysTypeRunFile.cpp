// The part of AcqSysType that writes into the run file its owner holds open
// while a run is saved.
#include "AcqSysType.h"
#include "framework/AcqRunFile.h"

namespace talmik7 {

bool AcqSysType::WriteBlock(int length, const void* bytes) {
  if (owner == nullptr || length < 0 || (length > 0 && bytes == nullptr)) return false;
  return owner->WriteRunItem(bytes, static_cast<std::size_t>(length));
}

bool AcqSysType::WriteState() {
  // Every byte is attempted, whatever happened to the one before.
  const bool a = WriteBlock(1, &connected);
  const bool b = WriteBlock(1, &typeCode);
  const bool c = WriteBlock(1, &ready);
  return a && b && c;
}

}  // namespace talmik7
