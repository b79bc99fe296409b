// The exports of libKavrin32.so, the dyno acquisition library: declared once,
// with their result codes, in the contract the program binds against.
#pragma once

#include "AcqContract.h"
