#include <QAction>
#include <QMenu>
#include <QRegularExpression>
#include <QSet>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>

#include <string>

#include "Resource.h"
#include "ShellTestSupport.h"
#include "shell/Main.h"
#include "shell/MainCaptions.h"
#include "vcl/Fonts.h"

namespace talmik7::shell {
namespace {

class LocalizationTest : public test::ShellTest {};

bool HasEnglish(int id) { return std::string(LoadStringFromDllIdOffset(id, 0)) != std::to_string(id); }

// Every action, menu, tool bar, tab and list column of the window is bound to
// a caption id, and every id of the table has an English text.
TEST_F(LocalizationTest, EveryObjectHasABindingWithEnglishText) {
  QSet<QString> bound;
  for (const auto* table : {&MainCaptionBindings(), &MainControlBindings(), &MainListColumnBindings()}) {
    for (const CaptionBinding& b : *table) {
      bound.insert(b.Object);
      if (b.CaptionId) {
        EXPECT_TRUE(HasEnglish(b.CaptionId)) << b.Object << " caption " << b.CaptionId;
      }
      if (b.HintId) {
        EXPECT_TRUE(HasEnglish(b.HintId)) << b.Object << " hint " << b.HintId;
      }
      EXPECT_TRUE(b.CaptionId || b.HintId) << b.Object;
    }
  }

  TMain main;
  // Items built from data at run time carry their own texts.
  auto dynamic = [&](const QAction* a) {
    const QString n = a->objectName();
    // Smoothing steps are plain numbers; the reopen list holds file and folder names.
    if (n.isEmpty() || n.startsWith("Smoothing_") || QRegularExpression("^(File|Dir)\\d+$").match(n).hasMatch())
      return true;
    for (QAction* u : main.UserLevelItems)
      if (u == a) return true;
    return false;
  };
  for (QAction* a : main.findChildren<QAction*>()) {
    if (a->isSeparator() || dynamic(a)) continue;
    if (a->menu() && bound.contains(a->menu()->objectName())) continue;
    EXPECT_TRUE(bound.contains(a->objectName())) << "action " << a->objectName().toStdString();
  }
  for (QMenu* m : main.findChildren<QMenu*>()) {
    // Pop-up menus have no title of their own; their submenus do.
    if (m->objectName().isEmpty() || m->menuAction()->associatedObjects().isEmpty()) continue;
    const bool viaAction = m->menuAction() && bound.contains(m->menuAction()->objectName());
    EXPECT_TRUE(viaAction || bound.contains(m->objectName())) << "menu " << m->objectName().toStdString();
  }
  for (QToolBar* t : main.findChildren<QToolBar*>()) {
    if (t->objectName() == "TreeViewToolBar") continue;  // not shown to the operator by name
    EXPECT_TRUE(bound.contains(t->objectName())) << "tool bar " << t->objectName().toStdString();
  }
  EXPECT_TRUE(bound.contains("TabSheet1") && bound.contains("TabSheet2"));
  EXPECT_EQ(main.ListView1->columnCount(), int(MainListColumnBindings().size()));
}

TEST_F(LocalizationTest, CaptionsComeFromTheTable) {
  TMain main;
  main.LocalizeCaptions();
  EXPECT_EQ(main.Action("EnvironmentOptions")->text(), "Environment Options");
  EXPECT_EQ(main.Action("EnvironmentOptions")->toolTip(), "Change the environment options");
  EXPECT_EQ(main.Action("DoRace")->toolTip(), "Race");
  EXPECT_EQ(main.Action("ArrowToolButton")->text(), "Select");  // hint doubles as text
  EXPECT_EQ(main.Action("Smoothing_3")->text(), "3");
  EXPECT_EQ(main.ListView1->headerItem()->text(5), "Gear Ratio");
  EXPECT_EQ(main.Action("LangChinese")->text(), "Chinese");
}

TEST_F(LocalizationTest, LanguageMenuHasNineTaggedItemsAndChecksTheStoredOne) {
  TMain main;
  const QList<QAction*> items = main.ChangeStrings->actions();
  ASSERT_EQ(items.size(), 9);
  const int tags[] = {-1, 1033, 1043, 1031, 1034, 1036, 1040, 1041, 2052};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(items[i]->data().toInt(), tags[i]) << i;
  main.Language = 1036;
  main.ChangeLanguageActionExecute();
  for (int i = 0; i < 9; ++i) EXPECT_EQ(items[i]->isChecked(), i == 5) << i;
}

TEST_F(LocalizationTest, SwitchingFontsAndChoosingTheLanguageInUse) {
  TMain main;
  main.ChangeStringsActionExecute(main.Action("LangEnglish"));
  const QFont before = main.font();
  const QString text = main.Action("EnvironmentOptions")->text();
  // The language in use: only the stored choice changes.
  main.Language = -1;
  main.ChangeStringsActionExecute(main.Action("LangEnglish"));
  EXPECT_EQ(main.Language, 1033);
  EXPECT_EQ(main.font(), before);
  EXPECT_EQ(main.Action("EnvironmentOptions")->text(), text);

  main.ChangeStringsActionExecute(main.Action("LangJapanese"));
  EXPECT_EQ(GetLangOffset(), 2500);
  EXPECT_EQ(main.font().pixelSize(), PointsToPixels(10));
  EXPECT_EQ(main.font().family(), MapFontFamily(QString::fromUtf8("ＭＳ ゴシック")));
  EXPECT_EQ(main.UserLevelItems.size(), 2u);  // levels rebuilt
  main.ChangeStringsActionExecute(main.Action("LangEnglish"));
  EXPECT_EQ(GetLangOffset(), 0);
  EXPECT_EQ(main.font().pixelSize(), PointsToPixels(8));
  EXPECT_EQ(main.font().family(), MapFontFamily("MS Sans Serif"));
  EXPECT_EQ(main.Action("EnvironmentOptions")->text(), "Environment Options");
}

}  // namespace
}  // namespace talmik7::shell
