// The window benchmarks' one application per process.
#pragma once

#include <QApplication>
#include <cstdlib>
#include <string>

namespace talmik7::bench {

// The process's one application (of type `App`), made at the first call,
// offscreen unless the caller chose a platform; `before` runs just before
// it is made.
template <class App = QApplication>
App& Application(const char* programName, void (*before)() = nullptr) {
  static int argc = 1;
  static std::string name = programName;
  static char* argv[] = {name.data(), nullptr};
  static App* app = [&] {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (before) before();
    return new App(argc, argv);
  }();
  return *app;
}

}  // namespace talmik7::bench
