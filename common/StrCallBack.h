// The text callback that the main program hands to the acquisition library.
//
// The callback returns the text of a string id in the current language as a
// zero-terminated UTF-8 text owned by the language library: never null, valid
// and unchanged for as long as that library is loaded. The acquisition library
// copies what it needs and never frees the pointer. It is called on the GUI
// thread only.
#pragma once

#include <cstdint>

extern "C" {
typedef const char* (*TStrCallBack)(std::int32_t id);
}
