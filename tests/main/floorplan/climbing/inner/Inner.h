// A fixture of the floor plan: an include that climbs through a folder.
#pragma once

#include "graph/../shell/Main.h"
