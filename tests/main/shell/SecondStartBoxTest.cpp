// The boxes around a start of the program: a second start's own box (in the
// running window's language, with a list of any length on the screen) and
// the boxes of a first start, which come above the splash screen.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <thread>

#include "NamedMutex.h"
#include "Resource.h"
#include "ShellTestSupport.h"
#include "shell/InstanceChannel.h"
#include "shell/Main.h"
#include "shell/ProgramSettings.h"
#include "shell/SplashScreen.h"
#include "shell/Startup.h"
#include "vcl/QtTranslations.h"

namespace talmik7::shell {
namespace {

// A listener of our user that reads what a second start sends and answers
// only its language question (with `languageAnswer`, none when 0): a
// running program that has stopped answering.
class StalledReceiver {
 public:
  StalledReceiver(const std::string& path, unsigned char languageAnswer) {
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof(addr.sun_path), "%s", path.c_str());
    ::unlink(path.c_str());
    bound_ = ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 && ::listen(listener_, 4) == 0;
    thread_ = std::thread([this, languageAnswer] {
      const int c = ::accept(listener_, nullptr, nullptr);
      if (c < 0) return;
      char header[8];
      if (::recv(c, header, sizeof header, MSG_WAITALL) == 8 && languageAnswer != 0) [[maybe_unused]]
        const ssize_t n = ::send(c, &languageAnswer, 1, MSG_NOSIGNAL);
      char rest[4096];
      while (::read(c, rest, sizeof rest) > 0) {
      }
      ::close(c);
    });
  }
  ~StalledReceiver() {
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }
  bool Bound() const { return bound_; }

 private:
  int listener_ = -1;
  bool bound_ = false;
  std::thread thread_;
};

// Real dialogs in place of the scripted answers, for the tests that look at
// the box itself; `onBox` is called once with the first box shown, which is
// then answered with its default button.
class RealBoxes {
 public:
  explicit RealBoxes(std::function<void(QMessageBox&)> onBox) : onBox_(std::move(onBox)) {
    InstallDialogPrompts();
    QObject::connect(&watch_, &QTimer::timeout, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr || !box->isVisible()) return;
      if (!seen_) onBox_(*box);
      seen_ = true;
      box->defaultButton()->click();
    });
    watch_.start(20);
  }
  ~RealBoxes() { platform::SetUserPromptHandler(restore_); }
  void RestoreTo(platform::UserPromptHandler* handler) { restore_ = handler; }
  bool Seen() const { return seen_; }

 private:
  std::function<void(QMessageBox&)> onBox_;
  QTimer watch_;
  bool seen_ = false;
  platform::UserPromptHandler* restore_ = nullptr;
};

class SecondStartBoxTest : public test::ShellTest {
 protected:
  void TearDown() override {
    // The language a case chose goes with it.
    StoreLanguage(kSystemLanguage);
    InstallQtTranslations(SetLangOffsetDefault());
    ShellTest::TearDown();
  }
};

// Files the running program did not confirm are named in the language of
// its window, which it tells the second start; a running program too old
// to tell leaves the stored setting. The reason is what happened.
TEST_F(SecondStartBoxTest, FilesNotConfirmedAreNamedInTheWindowsLanguage) {
  platform::NamedMutex first(kInstanceMutexName);
  ASSERT_TRUE(first.TryAcquire());
  const struct {
    unsigned char languageAnswer;  // what the running program says to the language question
    int stored;                    // the language setting
  } cases[] = {{kHandOverLanguageAnswer + LangOffset::German / LangOffset::Japanese, kEnglishLanguage},
               {kHandOverHandled, 1031}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    ASSERT_TRUE(StoreLanguage(c.stored));
    SetLangOffsetDefault();
    prompt_->Clear();
    const std::string path = dir_.Path() + "/stalled.socket";
    StalledReceiver receiver(path, c.languageAnswer);
    ASSERT_TRUE(receiver.Bound());
    platform::NamedMutex instance(kInstanceMutexName);
    std::vector<std::string> arguments{"/runs/a.drf", "/runs/b.drf"};
    EXPECT_FALSE(ClaimInstance(instance, arguments, QString::fromStdString(path), 1000));
    ASSERT_EQ(prompt_->Prompts().size(), 1u);
    const std::string& text = prompt_->Prompts()[0].text;
    EXPECT_NE(
        text.find("Talmik 7 läuft bereits, hat diese Dateien aber nicht bestätigt:\r\n/runs/a.drf\r\n/runs/b.drf"),
        std::string::npos)
        << text;
    EXPECT_NE(text.find("Das laufende Talmik 7 hat 1 Sekunden lang kein Lebenszeichen gegeben."), std::string::npos)
        << text;
    EXPECT_NE(text.find("Öffnen Sie im laufenden Talmik 7 die der folgenden Dateien"), std::string::npos) << text;
  }
}

// 10,000 names the running program did not confirm: the box stays on the
// screen, its list scrolls and its OK button can be reached.
TEST_F(SecondStartBoxTest, ALongListScrollsInABoxThatFitsTheScreen) {
  platform::NamedMutex first(kInstanceMutexName);
  ASSERT_TRUE(first.TryAcquire());
  const std::string path = dir_.Path() + "/stalled.socket";
  StalledReceiver receiver(path, 0);
  ASSERT_TRUE(receiver.Bound());
  std::vector<std::string> arguments;
  for (int k = 0; k < 10000; ++k)
    arguments.push_back("/runs/day " + std::to_string(k / 100) + "/pull-" + std::to_string(k) + ".drf");
  QRect area, box, ok;
  bool scrolls = false;
  RealBoxes boxes([&](QMessageBox& shown) {
    area = shown.screen()->availableGeometry();
    box = shown.frameGeometry();
    QAbstractButton* button = shown.defaultButton();
    ok = QRect(button->mapToGlobal(QPoint(0, 0)), button->size());
    scrolls = shown.findChild<QWidget*>("BoxTextPane") != nullptr;
    shown.grab().save(test::Shot("second-start-long-list"));
  });
  boxes.RestoreTo(prompt_.get());
  platform::NamedMutex instance(kInstanceMutexName);
  EXPECT_FALSE(ClaimInstance(instance, arguments, QString::fromStdString(path), 300));
  ASSERT_TRUE(boxes.Seen());
  EXPECT_TRUE(area.contains(box)) << "box " << box.height() << " high on a screen of " << area.height();
  EXPECT_TRUE(area.contains(ok));
  EXPECT_TRUE(scrolls);
}

// A box of the start (a run named twice) comes while the splash screen is
// up: the splash gives way, so the box is not hidden under it.
TEST_F(SecondStartBoxTest, ABoxDuringTheStartIsNotHiddenUnderTheSplash) {
  MakeProgramFolder();
  const std::string run = WriteRunFile("twice.drf");
  const std::string again = (std::filesystem::path(run).parent_path() / "." / "twice.drf").string();
  platform::NamedMutex first(kInstanceMutexName);
  ASSERT_TRUE(first.TryAcquire());
  bool splashUp = true;
  QString boxText;
  RealBoxes boxes([&](QMessageBox& shown) {
    boxText = shown.text();
    splashUp = false;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<TSplashScreenForm*>(w) != nullptr && w->isVisible()) splashUp = true;
  });
  boxes.RestoreTo(prompt_.get());
  class Loop : public TFirstInstanceLoop {
   public:
    void Run(TMain&) override {}
  } loop;
  EXPECT_TRUE(RunFirstInstance({run, again}, loop, InstanceSocketName()));
  ASSERT_TRUE(boxes.Seen());
  EXPECT_TRUE(boxText.contains("open already")) << boxText.toStdString();
  EXPECT_FALSE(splashUp);
}

}  // namespace
}  // namespace talmik7::shell
