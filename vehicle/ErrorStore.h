// The library's one error text: every export leaves its outcome here and the
// host copies it out with GetArvilErr, from any thread.
#pragma once

#include <cstddef>

namespace arvil {

constexpr std::size_t kErrorStoreSize = 500;  // characters, with the terminator

// Formats into the store, cut to 499 characters. The format is always one of
// the library's own texts; outside texts go in as arguments.
void SetErrorText(const char* format, ...) __attribute__((format(printf, 1, 2)));
// "No error in <name>()": the first step of every export.
void ResetError(const char* exportName);
// Copies the store as data: at most size - 1 characters and a terminator.
void CopyErrorText(char* buffer, int size);

}  // namespace arvil
