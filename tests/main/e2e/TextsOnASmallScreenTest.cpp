// The run's newer texts in every language, on the smallest screen the
// program is laid out for (1,024 x 768): each language has its own words for
// them, a question names the buttons its box shows in that language, and
// the run configuration dialog and the make-run screen's message bar fit
// that screen with the longest of them. The dialog's pages and the bar are
// saved as "small-screen-<language>-<what>.png".
#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "EventWaits.h"
#include "MainTestSupport.h"
#include "Resource.h"
#include "WaitUntil.h"
#include "config/ConfigForm.h"
#include "makerun/MakeRunCommands.h"
#include "makerun/MakeRunConnection.h"
#include "makerun/RunBars.h"
#include "makerun/RunLoopGlue.h"
#include "makerun/SimulatedDynoCommands.h"
#include "runloop/RunLoop.h"
#include "vcl/Colors.h"
#include "vcl/QKStatusBar.h"
#include "vcl/QtTranslations.h"

namespace talmik7::shell {
namespace {

// The screen, and what the desktop takes from it: the window manager's
// title bar and borders around a dialog, a panel along one edge.
constexpr int kScreenWidth = 1024, kScreenHeight = 768;
constexpr int kTitleBarPx = 30, kBorderPx = 4, kDesktopPanelPx = 40;

// The texts of a run's start, end and save that came after the first
// translations.
constexpr int kRunTexts[] = {2443, 2444, 2445, 2446, 2461, 2498};
// The message bar's texts among them.
constexpr int kBarTexts[] = {2443, 2444, 2445, 2446};

struct Language {
  int langId;  // of the language menu; -1 is System Default (Greek here)
  int offset;  // of the string table
  const char* name;
};
constexpr Language kLanguages[] = {
    {1033, 0, "english"},     {1043, 10000, "dutch"},   {1031, 7500, "german"},
    {1034, 15000, "spanish"}, {1036, 12500, "french"},  {1040, 5000, "italian"},
    {1041, 2500, "japanese"}, {2052, 17500, "chinese"}, {-1, 20000, "greek"},
};

// A button's text as the operator reads it: no accelerator, neither "&Ja"'s
// nor the "(&N)" that Japanese and Chinese add.
QString Shown(QString text) {
  text.remove(QRegularExpression(QStringLiteral("\\(&.\\)")));
  return text.remove('&').trimmed();
}

TEST(RunTextsInEveryLanguage, EachHasItsOwnWordsAndNamesItsOwnButtons) {
  test::EnsureApplication();
  // The questions and the buttons whose names they give.
  const std::pair<int, std::vector<QMessageBox::StandardButton>> questions[] = {
      {2455, {QMessageBox::No}},
      {2467, {QMessageBox::No, QMessageBox::Cancel}},
      {2498, {QMessageBox::No, QMessageBox::Cancel}},
  };
  for (const Language& l : kLanguages) {
    SCOPED_TRACE(l.name);
    if (l.offset != 0) {
      for (int id : kRunTexts) EXPECT_NE(LoadStringFromDll(id, l.offset), LoadStringFromDll(id, 0)) << id;
    }
    InstallQtTranslations(l.offset);
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    for (const auto& [id, buttons] : questions) {
      const QString question = QString::fromStdString(LoadStringFromDll(id, l.offset));
      for (QMessageBox::StandardButton b : buttons) {
        const QString name = Shown(box.button(b)->text());
        EXPECT_TRUE(question.contains(name)) << id << " names no \"" << name.toStdString() << "\"";
      }
    }
  }
  InstallQtTranslations(0);
}

class TextsOnASmallScreen : public MainRunsTest {
 protected:
  void TearDown() override {
    LeaveInEnglishOffTheDyno();
    MainRunsTest::TearDown();
  }

  void ChooseLanguage(int langId) {
    for (QAction* item : Main().findChild<QMenu*>("ChangeStrings")->actions()) {
      if (item->data().toInt() == langId) {
        item->trigger();
        QApplication::processEvents();
        return;
      }
    }
    ADD_FAILURE() << "no language item " << langId;
  }
};

// The columns of `area` in which `image` differs from `back`: the text's
// ink, from its first column to its last ({-1, -1} when there is none).
std::pair<int, int> InkedColumns(const QImage& image, const QRect& area, QRgb back) {
  std::pair<int, int> ink{-1, -1};
  for (int x = area.left(); x <= area.right(); ++x) {
    for (int y = area.top(); y <= area.bottom(); ++y) {
      if ((image.pixel(x, y) & 0xFFFFFFu) == (back & 0xFFFFFFu)) continue;
      if (ink.first < 0) ink.first = x;
      ink.second = x;
      break;
    }
  }
  return ink;
}

TEST_F(TextsOnASmallScreen, TheRunConfigurationAndTheMessageBarFitInEveryLanguage) {
  ::setenv("LC_ALL", "el_GR.UTF-8", 1);  // Greek: System Default on a Greek system
  TMain& main = Main();
  main.resize(kScreenWidth, kScreenHeight - kTitleBarPx - kDesktopPanelPx);
  main.show();
  main.MakeRun().Connection()->libraryFile = std::string(TALMIK7_BIN_DIR) + "/libKavrin32.so";
  QMenu* tools = main.findChild<QMenu*>("ToolsMenu");
  emit tools->aboutToShow();
  main.Action(TCommand::SimulatedDyno)->trigger();
  emit tools->aboutToHide();
  ASSERT_EQ(main.ActiveScreen(), kMakeRunScreen);
  makerun::TRunLoopGlue& glue = *main.MakeRun().RunLoopGlue();
  TQKStatusBar& bar = *main.findChild<TQKStatusBar*>("MessageQKStatusBar");

  for (const Language& l : kLanguages) {
    SCOPED_TRACE(l.name);
    ChooseLanguage(l.langId);
    const QString shot = QString("small-screen-%1-").arg(l.name);

    // Tools > Run Config, once the screen is connected to the simulator.
    QAction* runConfig = main.Action(TCommand::ConfigRun);
    ASSERT_TRUE(test::RunEventsUntil([&] {
      emit tools->aboutToShow();
      emit tools->aboutToHide();
      return runConfig->isEnabled();
    })) << ::testing::PrintToString(PromptTexts());
    bool shown = false;
    WhenModalIs<TConfigForm>([&](TConfigForm* form) {
      shown = true;
      QApplication::processEvents();
      EXPECT_LE(form->width() + 2 * kBorderPx, kScreenWidth);
      EXPECT_LE(form->height() + kTitleBarPx + kBorderPx + kDesktopPanelPx, kScreenHeight);
      for (int page = 0; page < form->PCConfig->count(); ++page) {
        form->PCConfig->setCurrentIndex(page);
        QApplication::processEvents();
        EXPECT_TRUE(form->grab().save(ShotFile(shot + QString("run-config-%1").arg(page))));
      }
      form->CancelBtn->click();
    });
    emit tools->aboutToShow();
    runConfig->trigger();
    emit tools->aboutToHide();
    EXPECT_TRUE(shown);

    // Each bar text as the run loop writes it: whole (not cut short), clear
    // of the panel's edges.
    const QRect panel = bar.GetPanelRect(0).adjusted(1, 1, -1, -1);
    for (int id : kBarTexts) {
      const std::string text = LoadStringFromDll(id, l.offset);
      glue.Loop().SetMessageText(clBlack, clYellow, text, runloop::kMessageBar);
      const QImage image = bar.grab().toImage();
      const std::pair<int, int> ink = InkedColumns(image, panel, ToQColor(clYellow).rgb());
      EXPECT_EQ(makerun::FitRunBarText(bar.GetPanelRect(0), false, QString::fromStdString(text)).shown.toStdString(),
                text)
          << "cut short";
      ASSERT_GE(ink.first, 0) << text;
      EXPECT_GE(ink.first, panel.left() + 2) << text;
      EXPECT_LE(ink.second, panel.right() - 2) << text;
      if (id == 2443) {
        EXPECT_TRUE(image.save(ShotFile(shot + "message-bar")));
      }
    }
  }
}

}  // namespace
}  // namespace talmik7::shell
