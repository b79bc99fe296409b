/*
 * Hands out one settings object by reference.
 */
#include "ProcessHooks.h"

namespace talmik7::platform {

ProcessHooksData& ProcessHooks() {
  // Built on first call, even when threads race.
  static ProcessHooksData data;
  return data;
}

}  // namespace talmik7::platform
