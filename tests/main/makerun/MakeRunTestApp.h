// The one application object of a make-run suite's process, made by the
// first test that needs one.
#pragma once

#include <QApplication>

namespace talmik7::makerun {

inline void EnsureApp() {
  if (QApplication::instance()) return;
  static int argc = 1;
  static char name[] = "main_makerun_tests";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
}

}  // namespace talmik7::makerun
