// The shell's compiled-in icons.
#pragma once

namespace talmik7::shell {

// Registers the shell's compiled-in icons (once).
void InitShellResources();

}  // namespace talmik7::shell
