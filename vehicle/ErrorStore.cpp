/*
 * Keeps one process-wide error text behind a mutex, so writers and copying readers on different
 * threads see whole messages.
 */
#include "vehicle/ErrorStore.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace arvil {

namespace {
std::mutex& StoreLock() {
  static std::mutex lock;
  return lock;
}
char g_store[kErrorStoreSize] = "";
}  // namespace

void SetErrorText(const char* format, ...) {
  // Formatting into a local buffer first keeps the lock short.
  char text[kErrorStoreSize];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  std::lock_guard g(StoreLock());
  std::memcpy(g_store, text, sizeof text);
}

void ResetError(const char* exportName) { SetErrorText("No error in %s()", exportName); }

void CopyErrorText(char* buffer, int size) {
  if (!buffer || size <= 0) return;
  std::lock_guard g(StoreLock());
  // With size 10, at most 9 characters are copied, leaving room for the terminator.
  std::size_t n = std::min(std::strlen(g_store), static_cast<std::size_t>(size) - 1);
  std::memcpy(buffer, g_store, n);
  buffer[n] = '\0';
}

}  // namespace arvil
