// The first pass of a piece of work in a fresh process, as the operator gets
// it when the program has just started: no kept helper threads, no reused
// heap, cold caches. The benchmark program runs itself again with
// TALMIK7_BENCH_FRESH set; that child does the work once, prints the seconds
// it took and exits, and the parent reports it as the iteration's time.
#pragma once

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace talmik7::bench {

inline constexpr const char* kFreshVariable = "TALMIK7_BENCH_FRESH";

// Seconds the child reported, or a negative value when it failed.
inline double FreshProcessSeconds(const std::string& work) {
  int out[2];
  if (::pipe(out) != 0) return -1.0;
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  env.push_back(std::string(kFreshVariable) + "=" + work);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  char self[] = "/proc/self/exe";
  char* argv[] = {self, nullptr};
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  ::posix_spawn_file_actions_addclose(&actions, out[0]);
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, self, &actions, nullptr, argv, envp.data());
  ::posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  std::string text;
  char buf[256];
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
  ::close(out[0]);
  if (spawned != 0) return -1.0;
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1.0;
  return std::strtod(text.c_str(), nullptr);
}

// The benchmark program's main: in a child, the named work once; otherwise
// the benchmarks. `fresh` maps a work name to a function that returns the
// seconds of its timed part.
template <typename Fresh>
int FreshOrBenchmarks(int argc, char** argv, Fresh fresh) {
  if (const char* work = std::getenv(kFreshVariable)) {
    const double seconds = fresh(std::string(work));
    if (seconds < 0.0) return 1;
    std::printf("%.9f\n", seconds);
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// A benchmark body: each iteration one fresh process.
inline void TimeFreshProcesses(benchmark::State& state, const std::string& work) {
  double total = 0.0;
  for (auto _ : state) {
    const double s = FreshProcessSeconds(work);
    if (s < 0.0) {
      state.SkipWithError("the fresh process failed");
      break;
    }
    total += s;
    state.SetIterationTime(s);
  }
  if (state.iterations() > 0) state.counters["first_ms"] = total / static_cast<double>(state.iterations()) * 1e3;
}

}  // namespace talmik7::bench
