// Test entry point: every test gets fresh registry and lock folders, so no
// test sees another's settings and none touches the user's own, and leaves
// no timer or deletion pending on the event loop for the next test. Under the
// leak checker of sanitizer builds, fontconfig's allocations, which it keeps
// for the life of the process, are not counted in any suite.
#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "Registry.h"
#include "TempDir.h"

namespace {

class FreshFolders : public ::testing::EmptyTestEventListener {
 public:
  // The checked builds run a shard of a suite's cases in one process
  // (tests/support/run-shard), chosen through gtest's sharding variables.
  // Once gtest has chosen, they go: a program that a test starts (the suite
  // itself under another locale, say) runs all that it is asked to.
  void OnTestProgramStart(const ::testing::UnitTest&) override {
    ::unsetenv("GTEST_TOTAL_SHARDS");
    ::unsetenv("GTEST_SHARD_INDEX");
  }
  void OnTestStart(const ::testing::TestInfo&) override {
    dir_ = std::make_unique<talmik7::test::TempDir>();
    std::filesystem::create_directories(dir_->Path() + "/registry");
    std::filesystem::create_directories(dir_->Path() + "/locks");
    ::setenv("TALMIK7_REGISTRY_DIR", (dir_->Path() + "/registry").c_str(), 1);
    ::setenv("TALMIK7_LOCK_DIR", (dir_->Path() + "/locks").c_str(), 1);
    talmik7::platform::Registry::ResetCache();
  }
  void OnTestEnd(const ::testing::TestInfo&) override {
    LeaveNothingPending();
    talmik7::platform::Registry::ResetCache();
    dir_.reset();
  }

  // What a test of the program's windows left on the event loop is not the
  // next test's (the checked builds run many tests in one process): single-
  // shot timers still to fire (Qt keeps them as children of the thread's
  // event dispatcher) are stopped, objects waiting for deletion deleted.
  static void LeaveNothingPending() {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || QThread::currentThread() != app->thread()) return;
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) {
      const QObjectList children = dispatcher->children();
      for (QObject* child : children)
        if (std::strcmp(child->metaObject()->className(), "QSingleShotTimer") == 0) delete child;
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

 private:
  std::unique_ptr<talmik7::test::TempDir> dir_;
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshFolders);
  return RUN_ALL_TESTS();
}

// Weak, so that a suite may still give its own list.
extern "C" __attribute__((visibility("default"), used, weak)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig\n";
}
