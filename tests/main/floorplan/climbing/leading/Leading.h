// A fixture of the floor plan: an include that climbs out of its folder.
#pragma once

#include "../shell/Main.h"
