// The one guard of every exported function of our libraries: the body runs
// inside it and nothing thrown inside gets past the library's edge. An export
// that ends by an exception returns the code it names for that case.
#pragma once

#include <type_traits>
#include <utility>

namespace talmik7 {

// Runs body() and returns what it returns; onFailure when it throws.
template <class R, class F>
R GuardExport(R onFailure, F&& body) noexcept {
  try {
    return static_cast<R>(std::forward<F>(body)());
  } catch (...) {
    return onFailure;
  }
}

// For exports without a result: runs body() and swallows what it throws.
template <class F>
void GuardExport(F&& body) noexcept {
  try {
    std::forward<F>(body)();
  } catch (...) {
  }
}

}  // namespace talmik7
