// The result window opens where the operator left it, pull after pull, in a
// window manager's frame: on a display of the test's own (Xvfb) with openbox
// framing its windows, where the suite runs itself once more on that display.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QWindow>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "EventWaits.h"
#include "OwnDisplay.h"
#include "TestApplication.h"
#include "makerun/MakeRunGraph.h"

extern char** environ;

namespace talmik7::makerun {
namespace {

// Set in the copy of the suite that runs on the framed display.
constexpr const char* kOnTheFramedDisplay = "TALMIK7_ON_THE_FRAMED_DISPLAY";
// A screen large enough for the window where the operator left it.
constexpr const char* kScreenSize = "1280x1024x24";
// Where the operator left the window, and how many pulls it opens after:
// the drift of a title bar a pull reached the top of the screen in 13.
constexpr int kLeftAtTop = 250, kLeftAtLeft = 100, kPulls = 13;

class Kept final : public TMakeRunGraphSink {
 public:
  void StoreMakeRunGraphWindow(const TMakeRunGraphSettings& s) override { settings = s; }
  TMakeRunGraphSettings settings;
};

// The suite itself on `display`, this test only, on the X11 platform.
int RunOnTheDisplay(const std::string& test) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string v = *e;
    if (v.rfind("QT_QPA_PLATFORM=", 0) != 0) env.push_back(v);
  }
  env.push_back("QT_QPA_PLATFORM=xcb");
  env.push_back(std::string(kOnTheFramedDisplay) + "=1");
  std::vector<char*> envp;
  for (std::string& v : env) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::string self = "/proc/self/exe", filter = "--gtest_filter=" + test;
  char* argv[] = {self.data(), filter.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Opens the window as a pull does, with what it stored as it closed last,
// `kPulls` times: each time its inside is where the operator left it, and
// so is what it stores.
void OpenAndCloseAfterEachPull() {
  test::EnsureApplication();
  TMakeRunGraphSettings settings;
  settings.Top = kLeftAtTop;
  settings.Left = kLeftAtLeft;
  settings.Width = TMakeRunGraphSettings::kWidth;
  settings.Height = TMakeRunGraphSettings::kHeight;
  Kept kept;
  for (int pull = 1; pull <= kPulls; ++pull) {
    SCOPED_TRACE(pull);
    TMakeRunGraph window(nullptr, settings, kept);
    window.show();
    // Framed: the window manager has put its frame round the window.
    ASSERT_TRUE(test::RunEventsUntil([&] {
      return window.windowHandle() != nullptr && window.windowHandle()->isExposed() &&
             window.windowHandle()->frameMargins().top() > 0;
    })) << "no frame round the window";
    const QRect area = window.screen()->geometry();
    EXPECT_EQ(window.geometry().top() - area.top(), kLeftAtTop);
    EXPECT_EQ(window.geometry().left() - area.left(), kLeftAtLeft);
    window.OKBitBtn->click();
    ASSERT_TRUE(kept.settings.Top.has_value());
    EXPECT_EQ(*kept.settings.Top, kLeftAtTop) << "stored";
    EXPECT_EQ(kept.settings.Left.value_or(-1), kLeftAtLeft) << "stored";
    settings = kept.settings;
    if (::testing::Test::HasFailure()) return;
  }
}

TEST(MakeRunGraphPlace, OpensWhereItWasLeftPullAfterPullInAFrame) {
  if (std::getenv(kOnTheFramedDisplay) != nullptr) {
    OpenAndCloseAfterEachPull();
    return;
  }
  test::OwnDisplay display(kScreenSize);
  if (!display.Up()) GTEST_SKIP() << "Xvfb could not be started";
  if (!display.StartWindowManager()) GTEST_SKIP() << "openbox could not be started";
  const ::testing::TestInfo* self = ::testing::UnitTest::GetInstance()->current_test_info();
  EXPECT_EQ(RunOnTheDisplay(std::string(self->test_suite_name()) + "." + self->name()), 0)
      << "the suite on " << display.Name() << " failed (its output above)";
}

}  // namespace
}  // namespace talmik7::makerun
