// Shared pieces of the rewrite suites: file times, and running a rewrite
// where the file system refuses it. The fixture is RunFileTest.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "rundata/RunFileTest.h"

namespace talmik7::test {

// Sets a file's access and modification times.
void SetTimes(const std::string& path, std::timespec access, std::timespec write);
// Reads them without reading the file.
void GetTimes(const std::string& path, std::timespec& access, std::timespec& write);
inline bool Same(const std::timespec& a, const std::timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Runs `body` in a child process and returns its 16-bit result (-1 when the
// child failed). With readOnlyFolder, `folder` cannot take new files for the
// child (when the tests run as root, the child drops to an ordinary user for
// that, since root may write anywhere); with maxFileBytes, no file can grow
// past that size (as on a full disk).
int InChild(const std::function<std::uint16_t()>& body, const std::string& folder, bool readOnlyFolder,
            rlim_t maxFileBytes = RLIM_INFINITY);

}  // namespace talmik7::test
