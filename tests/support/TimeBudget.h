// How long a step may take. Where the test has the machine's cores to itself
// a step keeps to its budget; where they are shared with other work (CI runs
// the suites on two cores that busy loops and compilers share) a starved
// thread may take many times as long and still be right, so there the budget
// is only a bound against a hang.
#pragma once

#include <sched.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

namespace talmik7::test {

// A budget on shared cores becomes this many times itself, and never less
// than kSharedFloor: what only a hang reaches.
inline constexpr int kSharedFactor = 20;
inline constexpr std::chrono::milliseconds kSharedFloor{20000};

// True when the cores the process may run on are shared: TALMIK7_CORES_SHARED
// says so (1) or not (0), else the last minute's load is at least as many
// runnable tasks as those cores.
inline bool CoresShared() {
  if (const char* said = std::getenv("TALMIK7_CORES_SHARED"); said != nullptr && *said != '\0')
    return std::string(said) != "0";
  cpu_set_t set;
  CPU_ZERO(&set);
  const int cores = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
  double load = 0.0;
  std::ifstream("/proc/loadavg") >> load;
  return load >= cores;
}

// `budget` where the cores are the test's own, else a bound against a hang.
inline std::chrono::milliseconds Budget(std::chrono::milliseconds budget) {
  if (!CoresShared()) return budget;
  const std::chrono::milliseconds stretched = budget * kSharedFactor;
  return stretched > kSharedFloor ? stretched : kSharedFloor;
}
// The same in milliseconds, for tests that count in them.
inline long long BudgetMs(long long ms) { return Budget(std::chrono::milliseconds(ms)).count(); }

}  // namespace talmik7::test
