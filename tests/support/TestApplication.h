// The one Qt application of a test program. Qt allows one per process, so
// the first test that needs windows, fonts or an event loop makes it and it
// stays for the life of the program: never destroyed, since windows kept by
// static fixtures may still go after main returns.
#pragma once

#include <QApplication>
#include <cerrno>

namespace talmik7::test {

// Makes the program's application unless there is one. It carries the
// program's own name and shares its OpenGL contexts (the web views need that
// set before the application exists).
inline void EnsureApplication() {
  if (QCoreApplication::instance() != nullptr) return;
  static int argc = 1;
  static char* argv[] = {program_invocation_short_name, nullptr};
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  new QApplication(argc, argv);
}

}  // namespace talmik7::test
