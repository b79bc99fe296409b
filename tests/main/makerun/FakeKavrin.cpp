// A stand-in acquisition library for the binding and polling suites: the
// nine run exports (one left out when FAKE_KAVRIN_NO_DETACH is defined) and
// the version (another one when FAKE_KAVRIN_VERSION is defined), with
// CardCheck answering from a script the test hands in. The exports are
// defined against the library's contract, so they have its types.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "AcqContract.h"

#define FAKE_EXPORT __attribute__((visibility("default")))

#ifndef FAKE_KAVRIN_VERSION
#define FAKE_KAVRIN_VERSION talmik7::kAcqLibraryVersion
#endif

namespace {
std::uint16_t g_answers[64];
int g_count = 0;
int g_next = 0;
std::atomic<int> g_cardChecks{0};
std::atomic<bool> g_hold{false};
int g_callbacks = 0;
int g_detaches = 0;
}  // namespace

extern "C" {

FAKE_EXPORT void FakeScript(const std::uint16_t* answers, int count) {
  g_count = count < 64 ? count : 64;
  for (int i = 0; i < g_count; ++i) g_answers[i] = answers[i];
  g_next = g_cardChecks = g_callbacks = g_detaches = 0;
}
FAKE_EXPORT int FakeCardChecks() { return g_cardChecks; }
// While held, CardCheck does not answer (a dyno taking its time), for 2 s at most.
FAKE_EXPORT void FakeHoldCardCheck(int hold) { g_hold = hold != 0; }
FAKE_EXPORT int FakeCallbacks() { return g_callbacks; }
FAKE_EXPORT int FakeDetaches() { return g_detaches; }

// After the script: no answer yet.
FAKE_EXPORT std::uint16_t CardCheck(talmik7::TMakeRun*) {
  ++g_cardChecks;
  for (int ms = 0; g_hold && ms < 2000; ++ms) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return g_next < g_count ? g_answers[g_next++] : 0x02;
}
FAKE_EXPORT std::uint16_t UpdateGauges(talmik7::TMakeRun*) { return 0; }
FAKE_EXPORT std::uint16_t ResetRun(talmik7::TMakeRun*) { return 0; }
FAKE_EXPORT std::uint8_t SaveData(talmik7::TMakeRun*) { return 1; }
FAKE_EXPORT std::uint32_t EndRun(talmik7::TMakeRun*) { return 0; }
FAKE_EXPORT void BeginRun(talmik7::TMakeRun*) {}
FAKE_EXPORT double Calibrate(std::uint32_t, double, std::int32_t) { return 0.0; }
FAKE_EXPORT std::uint16_t SetStrCallBack(TStrCallBack callback) {
  if (callback != nullptr) ++g_callbacks;
  return callback != nullptr ? 0 : 333;
}
FAKE_EXPORT const char* Wersion() { return FAKE_KAVRIN_VERSION; }
#ifndef FAKE_KAVRIN_NO_DETACH
FAKE_EXPORT std::int32_t Detach() {
  ++g_detaches;
  return 0;
}
#endif
}
