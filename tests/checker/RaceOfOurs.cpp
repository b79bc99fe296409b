// A race of ours that the thread checker's suppressions must not hide: a
// thread writes a plain int that a timer's slot reads on the event loop,
// with no lock between them. The program ends with the checker's report
// (tests/checker/CMakeLists.txt expects it); without one it says so.
#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {
int shared = 0;  // written by the thread, read by the slot: no lock
}

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  std::thread writer([] {
    for (int i = 1; i <= 200; ++i) {
      shared = i;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  long sum = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, &app, [&] { sum += shared; });
  timer.start(1);
  QTimer::singleShot(400, &app, &QCoreApplication::quit);
  app.exec();
  writer.join();
  std::printf("no report of the race (sum %ld)\n", sum);
  return 0;
}
