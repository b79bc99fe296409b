// Telling the thread checker of a hand-over it cannot see. Qt is not built
// with the checker, so what one thread hands another through Qt's own locks
// (an event posted to another thread's loop) looks to it like a race between
// the writes before the hand-over and the reads after it. The handing thread
// calls HandOverSent() once everything handed is written, and the receiving
// thread HandOverReceived() before it reads any of it. Nothing in builds
// without the thread checker.
#pragma once

#include "Checkers.h"

#if defined(TALMIK7_THREAD_CHECKER)
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#endif

namespace talmik7::platform {

#if defined(TALMIK7_THREAD_CHECKER)
// One word stands for every hand-over: each receiver sees all that was
// handed before it, never less.
inline char handOverMark;
inline void HandOverSent() { __tsan_release(&handOverMark); }
// The same for one object handed over (a job about to be queued): the
// object is made whole before the mark (the compiler may otherwise finish a
// local it sees no one reading after it).
template <class T>
inline void HandOverSent(const T& handed) {
  asm volatile("" : : "r"(&handed) : "memory");
  __tsan_release(&handOverMark);
}
inline void HandOverReceived() { __tsan_acquire(&handOverMark); }
#else
inline void HandOverSent() {}
template <class T>
inline void HandOverSent(const T&) {}
inline void HandOverReceived() {}
#endif

}  // namespace talmik7::platform
