// libKavrin32.so: the exports. Each one is an edge no exception crosses: a
// failure inside ends as the export's failure result.
#include "Kavrin32.h"

#include <cstdio>
#include <exception>

#include "dyno/CardCheck.h"
#include "dyno/LibraryState.h"
#include "dyno/ResetRun.h"

namespace {

void Report(const char* where, const std::exception* e) {
  std::fprintf(stderr, "Kavrin32: %s failed: %s\n", where, e ? e->what() : "unknown exception");
}

}  // namespace

extern "C" {

std::uint16_t CardCheck(talmik7::TMakeRun* run) {
  try {
    return talmik7::CheckHardware(run);
  } catch (const std::exception& e) {
    Report("CardCheck", &e);
  } catch (...) {
    Report("CardCheck", nullptr);
  }
  // A failed attempt: nothing stays connected, the caller polls again.
  talmik7::Disconnect();
  return talmik7::cardcheck::kNoAnswer;
}

std::uint16_t ResetRun(talmik7::TMakeRun* run) {
  try {
    return talmik7::PrepareRun(run);
  } catch (const std::exception& e) {
    Report("ResetRun", &e);
  } catch (...) {
    Report("ResetRun", nullptr);
  }
  return talmik7::resetrun::kNotConnected;
}
}
