// Which run-time checkers this build carries, whichever compiler made it
// (GCC and clang tell it apart), for the few places that must know.
#pragma once

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TALMIK7_THREAD_CHECKER 1
#endif
#if __has_feature(address_sanitizer)
#define TALMIK7_ADDRESS_CHECKER 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define TALMIK7_THREAD_CHECKER 1
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TALMIK7_ADDRESS_CHECKER 1
#endif
