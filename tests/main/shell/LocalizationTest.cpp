#include <QAction>
#include <QMenu>
#include <QRegularExpression>
#include <QSet>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>

#include <string>

#include <QComboBox>
#include <algorithm>
#include <cstdlib>
#include "makerun/RunLoop.h"
#include "makerun/RunLoopGlue.h"
#include <memory>

#include "Hwchannel.h"
#include "Makeruninfo.h"
#include "Resource.h"
#include "ShellTestSupport.h"
#include "graph/GphData.h"
#include "graph/GraphScreen.h"
#include "graph/RVGraph.h"
#include "makerun/MakeRunConnection.h"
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

  const QFont graphTitle = main.GraphScreen->Graph->MainTitleFont.Font;
  const QFont axisButton = main.GraphScreen->Graph->AxisBtnFont.Font;
  main.ChangeStringsActionExecute(main.Action("LangJapanese"));
  EXPECT_EQ(GetLangOffset(), 2500);
  EXPECT_EQ(main.GraphScreen->Graph->MainTitleFont.Font.family(), MapFontFamily(QString::fromUtf8("ＭＳ ゴシック")));
  EXPECT_EQ(main.font().pixelSize(), PointsToPixels(10));
  EXPECT_EQ(main.font().family(), MapFontFamily(QString::fromUtf8("ＭＳ ゴシック")));
  EXPECT_EQ(main.UserLevelItems.size(), 2u);  // levels rebuilt
  main.ChangeStringsActionExecute(main.Action("LangEnglish"));
  EXPECT_EQ(GetLangOffset(), 0);
  EXPECT_EQ(main.font().pixelSize(), PointsToPixels(8));
  EXPECT_EQ(main.font().family(), MapFontFamily("MS Sans Serif"));
  EXPECT_EQ(main.Action("EnvironmentOptions")->text(), "Environment Options");
  // The graph's fonts from before Japanese come back.
  EXPECT_EQ(main.GraphScreen->Graph->MainTitleFont.Font, graphTitle);
  EXPECT_EQ(main.GraphScreen->Graph->AxisBtnFont.Font, axisButton);
}

// A small German table: ids of the captions, the user levels, a correction
// factor, a unit, two channels, the graph title and label texts and the
// magnifier menu.
constexpr const char* kGermanTable =
    "800 \"Umgebungsoptionen\"\n"
    "810 \"&Datei\"\n"
    "300 \"Anf\u00e4nger\"\n"
    "2053 \"DE-SAE\"\n"
    "2104 \"Geschwindigkeit\"\n"
    "2105 \"Meilen/h\"\n"
    "2302 \"Zeit\"\n"
    "2303 \"Zeit\"\n"
    "2306 \"Motordrehzahl\"\n"
    "688 \"QUENDAL FORSCHUNG\"\n"
    "1901 \"&Durchgezogen, d\u00fcnn\"\n"
    "689 \"Lauf\"\n"
    "116 \"Kanal\"\n";

void LoadGermanTable(const std::string& folder) {
  test::WriteFile(folder + "/de.txt", std::string(kGermanTable));
  ASSERT_GT(LoadStringTablesFromFolder(folder.c_str()), 0);
}

// What a language switch rebuilds, read from the window.
struct Shown {
  QString caption, fileMenu, level, cfMenu, cfCombo, unitName, unitShort, title, label0, label2, magRun, magChannel,
      makeRunChannel;
  bool channelNamed = false;
  bool operator==(const Shown&) const = default;
};

Shown Read(TMain& main) {
  Shown s;
  TGraphScreen& screen = *main.GraphScreen;
  TGphData& data = main.GraphData();
  s.caption = main.Action("EnvironmentOptions")->text();
  s.fileMenu = main.FileMenu->title();
  s.level = main.UserLevelItems.empty() ? QString() : main.UserLevelItems[0]->text();
  s.cfMenu = screen.CorrectionFactor1->actions().value(1) ? screen.CorrectionFactor1->actions()[1]->text() : QString();
  s.cfCombo = screen.CFCombo->itemText(1);
  s.unitName = QString::fromStdString(data.Units[2]->longName);
  s.unitShort = QString::fromStdString(data.Units[2]->shortName);
  s.title = screen.Graph->MainTitle;
  if (screen.Graph->LabelStrings && screen.Graph->LabelStrings->size() > 2) {
    s.label0 = screen.Graph->LabelStrings->at(0);
    s.label2 = screen.Graph->LabelStrings->at(2);
  }
  const QList<QAction*> mag = screen.MagBoxPopup->actions();
  s.magRun = mag.value(0) ? mag[0]->text() : QString();
  s.magChannel = mag.value(1) ? mag[1]->text() : QString();
  for (const std::string& name : data.ChannelNames) s.channelNamed |= name == "Zeit";
  const TMakeRun& run = main.Connection->Run();
  s.makeRunChannel = run.channelIndex.empty() ? QString() : QString::fromStdString(run.channelIndex[0]->name);
  return s;
}

// Switching to a table rebuilds every text built from it; English restores them.
TEST_F(LocalizationTest, ALanguageSwitchRebuildsEveryTranslatedText) {
  LoadGermanTable(dir_.Path());
  TMain main;
  main.AddRunToGraph(WriteRunFile("one.drf"));
  main.GraphRequestData();
  // One engine-speed channel on the make-run screen.
  main.RunLoopGlue->Loop().FConnected = true;  // the channels stay while connected
  TMakeRun& run = main.Connection->Run();
  auto group = std::make_unique<THardware>();
  THWChannel rpm;
  rpm.id = 3;
  group->AddChannel(&rpm);
  run.hardwareList.push_back(std::move(group));
  run.BuildChannelIndex();
  int gaugeTitles = 0;
  main.Connection->updateGaugeTitles = [&gaugeTitles] { ++gaugeTitles; };

  main.ChangeStringsActionExecute(main.Action("LangEnglish"));
  main.Connection->LocalizeChannelNames();
  const Shown english = Read(main);

  EXPECT_EQ(english.caption, "Environment Options");
  EXPECT_EQ(english.cfMenu, "SAE");
  EXPECT_EQ(english.unitName, "Speed");
  EXPECT_EQ(english.title, "QUENDAL RESEARCH");
  EXPECT_EQ(english.magRun, "Run");
  EXPECT_EQ(english.makeRunChannel, "Engine Speed");

  main.ChangeStringsActionExecute(main.Action("LangGerman"));
  const Shown german = Read(main);
  EXPECT_EQ(german.caption, "Umgebungsoptionen");
  EXPECT_EQ(german.fileMenu, "&Datei");
  EXPECT_TRUE(german.level.contains(QString::fromUtf8("Anf\u00e4nger"))) << german.level.toStdString();
  EXPECT_EQ(german.cfMenu, "DE-SAE");
  EXPECT_EQ(german.cfCombo, "DE-SAE");
  EXPECT_EQ(german.unitName, "Geschwindigkeit");
  EXPECT_EQ(german.unitShort, "Meilen/h");
  EXPECT_TRUE(german.channelNamed);
  EXPECT_EQ(german.title, "QUENDAL FORSCHUNG");
  EXPECT_EQ(german.label0, "DE-SAE");
  EXPECT_EQ(german.label2, QString::fromUtf8("&Durchgezogen, d\u00fcnn"));
  EXPECT_EQ(german.magRun, "Lauf");
  EXPECT_EQ(german.magChannel, "Kanal");
  EXPECT_EQ(german.makeRunChannel, "Motordrehzahl");
  EXPECT_GT(gaugeTitles, 0);

  const int titlesBefore = gaugeTitles;
  main.ChangeStringsActionExecute(main.Action("LangEnglish"));
  EXPECT_EQ(Read(main), english);
  EXPECT_GT(gaugeTitles, titlesBefore);
}

// English chosen on a German system, then System Default: German again.
TEST_F(LocalizationTest, SystemDefaultOnAGermanLocaleShowsGermanCaptions) {
  LoadGermanTable(dir_.Path());
  ::setenv("LC_ALL", "de_DE.UTF-8", 1);
  TMain main;
  main.ChangeStringsActionExecute(main.Action("LangEnglish"));
  EXPECT_EQ(main.FileMenu->title(), "&File");
  main.ChangeStringsActionExecute(main.Action("LangGerman"));
  EXPECT_EQ(main.FileMenu->title(), "&Datei");
  main.ChangeStringsActionExecute(main.Action("LangEnglish"));
  EXPECT_EQ(main.Action("EnvironmentOptions")->text(), "Environment Options");
  EXPECT_EQ(QString::fromStdString(main.GraphData().Units[2]->longName), "Speed");

  main.ChangeStringsActionExecute(main.Action("LangDefault"));
  EXPECT_EQ(main.Language, -1);
  EXPECT_EQ(GetLangOffset(), 7500);
  EXPECT_EQ(main.Action("EnvironmentOptions")->text(), "Umgebungsoptionen");
  EXPECT_EQ(main.FileMenu->title(), "&Datei");
  EXPECT_EQ(QString::fromStdString(main.GraphData().Units[2]->longName), "Geschwindigkeit");
  ::unsetenv("LC_ALL");
}

}  // namespace
}  // namespace talmik7::shell
