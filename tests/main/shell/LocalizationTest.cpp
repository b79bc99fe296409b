/*
 * Checks that the main window's captions, menus, unit and channel names, graph texts and fonts
 * follow the chosen language and return when it is left. Tests switch through
 * Options().ChangeLanguage and read the result back from the window and its models, with
 * GetLangOffset telling which language is in force: 0 for English, 2500 for Japanese, 7500 for
 * German. Where translated texts matter, a small table is written to the test's folder and loaded
 * before TMain is built. Stored settings and the locale are likewise set up before the window,
 * since a starting window takes its language from them.
 */
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSet>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "Hwchannel.h"
#include "Makeruninfo.h"
#include "Registry.h"
#include "Resource.h"
#include "ShellTestSupport.h"
#include "gaugeedit/GaugeInfo.h"
#include "gaugepanel/GaugeCommands.h"
#include "gaugepanel/MakeRunPanel.h"
#include "gauges/Gauge.h"
#include "graph/model/GphData.h"
#include "graph/screen/GraphScreen.h"
#include "graph/view/RVGraph.h"
#include "makerun/MakeRunCommands.h"
#include "makerun/MakeRunConnection.h"
#include "makerun/RunLoopGlue.h"
#include "runloop/RunLoop.h"
#include "shell/EnvOptions.h"
#include "shell/Main.h"
#include "shell/MainCaptions.h"
#include "vcl/Fonts.h"

namespace talmik7::shell {
namespace {

class LocalizationTest : public test::ShellTest {};

// A text that is only the id's own digits counts as a missing entry: "800" for id 800 fails,
// "Environment Options" passes. Offset 0 asks for the English text whatever language is in use.
bool HasEnglish(int id) { return std::string(LoadStringFromDllIdOffset(id, 0)) != std::to_string(id); }

// Every action, menu, tool bar, tab and list column of the window is bound to
// a caption id, and every id of the table has an English text.
TEST_F(LocalizationTest, EveryObjectHasABindingWithEnglishText) {
  // Object names from the three tables together; the checks on the window below look names up here
  // without caring which table holds them.
  QSet<QString> bound;
  for (const auto* table : {&MainCaptionBindings(), &MainControlBindings(), &MainListColumnBindings()}) {
    for (const CaptionBinding& b : *table) {
      bound.insert(b.Object);
      // An id of 0 means the binding has no such text, so it is not looked up.
      if (b.CaptionId) {
        EXPECT_TRUE(HasEnglish(b.CaptionId)) << b.Object << " caption " << b.CaptionId;
      }
      if (b.HintId) {
        EXPECT_TRUE(HasEnglish(b.HintId)) << b.Object << " hint " << b.HintId;
      }
      // A binding with neither id would put its object into the set above without giving it any
      // text.
      EXPECT_TRUE(b.CaptionId || b.HintId) << b.Object;
    }
  }

  TMain main;
  // Items built from data at run time carry their own texts.
  auto dynamic = [&](const QAction* a) {
    // True means the action needs no binding. The pattern is anchored at both ends, so "File3" and
    // "Dir12" are skipped while a name such as "FileMenu" still has to be bound.
    const QString n = a->objectName();
    // Smoothing steps are plain numbers; the reopen list holds file and folder names.
    if (n.isEmpty() || n.startsWith("Smoothing_") || QRegularExpression("^(File|Dir)\\d+$").match(n).hasMatch())
      return true;
    // The level items are recognised by pointer, as their texts come from the user level data.
    for (QAction* u : main.Options().UserLevelItems())
      if (u == a) return true;
    // Commands reached by a key alone (or not at all) show no text.
    for (QObject* o : a->associatedObjects())
      if (o != &main) return false;
    // Reached when nothing but the window holds the action. A single menu or tool bar among its
    // associated objects makes it visible, and then it needs a binding.
    return true;
  };
  for (QAction* a : main.findChildren<QAction*>()) {
    if (a->isSeparator() || dynamic(a)) continue;
    // A submenu shows up here as the action that opens it. A binding under the menu's name is
    // enough, so the action's own name is not asked for.
    if (a->menu() && bound.contains(a->menu()->objectName())) continue;
    EXPECT_TRUE(bound.contains(a->objectName())) << "action " << a->objectName().toStdString();
  }
  for (QMenu* m : main.findChildren<QMenu*>()) {
    // Pop-up menus have no title of their own; their submenus do.
    if (m->objectName().isEmpty() || m->menuAction()->associatedObjects().isEmpty()) continue;
    // The counterpart of the submenu rule for actions: the title may be bound under the name of
    // the menu's action or under that of the menu itself.
    const bool viaAction = m->menuAction() && bound.contains(m->menuAction()->objectName());
    EXPECT_TRUE(viaAction || bound.contains(m->objectName())) << "menu " << m->objectName().toStdString();
  }
  for (QToolBar* t : main.findChildren<QToolBar*>()) {
    if (t->objectName() == "TreeViewToolBar") continue;  // not shown to the operator by name
    EXPECT_TRUE(bound.contains(t->objectName())) << "tool bar " << t->objectName().toStdString();
  }
  // The tab sheets are checked by name in the tables alone, not searched for in the window.
  EXPECT_TRUE(bound.contains("TabSheet1") && bound.contains("TabSheet2"));
  // One binding per column: a column added to the list without a binding, or the reverse, breaks
  // this equality.
  EXPECT_EQ(main.GraphView().Screen().ListView1->columnCount(), int(MainListColumnBindings().size()));
}

TEST_F(LocalizationTest, CaptionsComeFromTheTable) {
  TMain main;
  main.LocalizeCaptions();
  EXPECT_EQ(main.Action(TCommand::EnvironmentOptions)->text(), "Environment Options");
  // Caption and hint are separate entries: the caption becomes the action's text, the hint its
  // tool tip.
  EXPECT_EQ(main.Action(TCommand::EnvironmentOptions)->toolTip(), "Change the environment options");
  EXPECT_EQ(main.Action(TCommand::DoRace)->toolTip(), "Race");
  EXPECT_EQ(main.Action(TCommand::ArrowToolButton)->text(), "Select");  // hint doubles as text
  // Localizing leaves an action without a binding alone, so the smoothing step keeps its number.
  EXPECT_EQ(main.Action(TCommand::Smoothing_3)->text(), "3");
  EXPECT_EQ(main.GraphView().Screen().ListView1->headerItem()->text(5), "Gear Ratio");
  EXPECT_EQ(main.Action(TCommand::LangChinese)->text(), "Chinese");
}

TEST_F(LocalizationTest, LanguageMenuHasNineTaggedItemsAndChecksTheStoredOne) {
  TMain main;
  const QList<QAction*> items = main.findChild<QMenu*>("ChangeStrings")->actions();
  ASSERT_EQ(items.size(), 9);
  // The language ids in menu order. The first, -1, is System Default and is also the value kept in
  // the settings for it.
  const int tags[] = {-1, 1033, 1043, 1031, 1034, 1036, 1040, 1041, 2052};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(items[i]->data().toInt(), tags[i]) << i;
  // Only the stored value is changed here, no switch takes place. The check marks are refreshed
  // when the menu is about to open, which the emitted signal stands in for. 1036 is the sixth tag,
  // hence index 5.
  main.ProgramSettings().Language = 1036;
  emit main.findChild<QMenu*>("ChangeStrings")->aboutToShow();
  for (int i = 0; i < 9; ++i) EXPECT_EQ(items[i]->isChecked(), i == 5) << i;
}

TEST_F(LocalizationTest, SwitchingFontsAndChoosingTheLanguageInUse) {
  TMain main;
  // Taken before any language is chosen, as this is the font that must be back once Japanese has
  // been left.
  const QFont started = main.font();
  // Makes English the language in use for certain, so that choosing it again below takes the path
  // where nothing is rebuilt.
  main.Options().ChangeLanguage(main.Action(TCommand::LangEnglish));
  const QFont before = main.font();
  const QString text = main.Action(TCommand::EnvironmentOptions)->text();
  // The language in use: only the stored choice changes.
  main.ProgramSettings().Language = -1;
  // The settings say -1 while English is already shown: the choice must be stored as 1033, with
  // font and captions untouched.
  main.Options().ChangeLanguage(main.Action(TCommand::LangEnglish));
  EXPECT_EQ(main.ProgramSettings().Language, 1033);
  EXPECT_EQ(main.font(), before);
  EXPECT_EQ(main.Action(TCommand::EnvironmentOptions)->text(), text);

  // Copies, not references: the switch replaces the fonts in the view, and the old ones are needed
  // for the comparison at the end.
  const QFont graphTitle = main.GraphView().Screen().Graph->View().MainTitleFont.Font;
  const QFont axisButton = main.GraphView().Screen().Graph->View().AxisBtnFont.Font;
  main.Options().ChangeLanguage(main.Action(TCommand::LangJapanese));
  EXPECT_EQ(GetLangOffset(), 2500);
  // The expected family goes through MapFontFamily as well, because the font in use carries the
  // mapped name, not the Japanese one asked for.
  EXPECT_EQ(main.GraphView().Screen().Graph->View().MainTitleFont.Font.family(),
            MapFontFamily(QString::fromUtf8("ＭＳ ゴシック")));
  // New gauges take the Japanese face too.
  EXPECT_EQ(main.MakeRun().Connection()->DefaultGaugeFont.Name, "ＭＳ ゴシック");
  EXPECT_EQ(main.MakeRun().Connection()->DefaultGaugeFont.Charset, gaugeedit::kDefaultCharset);
  // The gauge defaults keep the face name as asked for, so here it is compared without mapping.
  EXPECT_EQ(main.MakeRun().GaugeCommands()->Panel()->DefaultGaugeFont().Name, "ＭＳ ゴシック");
  EXPECT_EQ(main.font().pixelSize(), PointsToPixels(10));
  EXPECT_EQ(main.font().family(), MapFontFamily(QString::fromUtf8("ＭＳ ゴシック")));
  EXPECT_EQ(main.Options().UserLevelItems().size(), 2u);  // levels rebuilt
  main.Options().ChangeLanguage(main.Action(TCommand::LangEnglish));
  EXPECT_EQ(GetLangOffset(), 0);
  // The window's font and the gauges' face from before Japanese come back.
  EXPECT_EQ(main.font(), started);
  // The connection's default for new gauges and the panel's own default are two separate values,
  // and both have to leave the Japanese face.
  EXPECT_EQ(main.MakeRun().Connection()->DefaultGaugeFont, gaugeedit::RestoreDefaultGaugeFont());
  EXPECT_EQ(main.MakeRun().GaugeCommands()->Panel()->DefaultGaugeFont().Name, "Times New Roman");
  EXPECT_EQ(main.Action(TCommand::EnvironmentOptions)->text(), "Environment Options");
  // The graph's fonts from before Japanese come back.
  EXPECT_EQ(main.GraphView().Screen().Graph->View().MainTitleFont.Font, graphTitle);
  EXPECT_EQ(main.GraphView().Screen().Graph->View().AxisBtnFont.Font, axisButton);
}

// Started in Japanese: leaving it gives the graph its stored fonts, the factory ones where none is stored.
TEST_F(LocalizationTest, LeavingAJapaneseStartGivesTheGraphItsStoredFonts) {
  {
    // The inner block ends the registry object's life before the window is built. Values written
    // after that point would come too late for the start in Japanese.
    platform::Registry reg;
    ASSERT_TRUE(reg.OpenKey(kProgramKey, true));
    reg.WriteInteger("Language", 1041);
    ASSERT_TRUE(reg.OpenKey(kGraphKey, true));
    // Only the main title gets a stored font. The subtitle has none, so the same run also covers
    // the fallback to the factory font.
    reg.WriteString("MainTitleFontName", "Courier New");
  }
  TMain main;
  const TRVGraph& g = *main.GraphView().Screen().Graph;
  // Without a start in Japanese the checks below would prove nothing about leaving it, so the test
  // stops here.
  ASSERT_EQ(GetLangOffset(), 2500);
  EXPECT_EQ(g.View().SubTitleFont.Font.family(), MapFontFamily(QString::fromUtf8("ＭＳ ゴシック")));
  main.Options().ChangeLanguage(main.Action(TCommand::LangEnglish));
  // The main title returns to its stored Courier New, the subtitle to the factory's bold Verdana.
  // There were no earlier fonts in this session to go back to.
  EXPECT_EQ(g.View().MainTitleFont.Font.family(), MapFontFamily("Courier New"));
  EXPECT_EQ(g.View().SubTitleFont.Font.family(), MapFontFamily("Verdana"));
  EXPECT_TRUE(g.View().SubTitleFont.Font.bold());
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

// Call it before building TMain, as the tests here do. A failed ASSERT ends this helper only, not
// the test that called it.
void LoadGermanTable(const std::string& folder) {
  test::WriteFile(folder + "/de.txt", std::string(kGermanTable));
  ASSERT_GT(LoadStringTablesFromFolder(folder.c_str()), 0);
}

// What a language switch rebuilds, read from the window.
struct Shown {
  QString caption, fileMenu, level, cfMenu, cfCombo, unitName, unitShort, title, label0, label2, magRun, magChannel,
      makeRunChannel;
  // Set when some channel is called "Zeit", so it stays false in English and turns true in German.
  bool channelNamed = false;
  // Compares member by member, so one EXPECT_EQ covers the whole snapshot and a field added later
  // is included without further work.
  bool operator==(const Shown&) const = default;
};

// Takes a snapshot of texts from the window, the graph data and the make-run connection. Items
// that do not exist yet give an empty string instead of a bad access, so it can be called in any
// state of the window.
Shown Read(TMain& main) {
  Shown s;
  TGraphScreen& screen = main.GraphView().Screen();
  TGphData& data = main.GraphView().GraphData();
  s.caption = main.Action(TCommand::EnvironmentOptions)->text();
  s.fileMenu = main.MenuTitle(TMain::TMenuBarMenu::File);
  s.level = main.Options().UserLevelItems().empty() ? QString() : main.Options().UserLevelItems()[0]->text();
  // value(1) gives a null pointer when the menu has fewer than two entries, which guards the
  // indexed access after it.
  s.cfMenu = screen.CorrectionFactor1->actions().value(1) ? screen.CorrectionFactor1->actions()[1]->text() : QString();
  s.cfCombo = screen.CFCombo->itemText(1);
  s.unitName = QString::fromStdString(data.Units[2]->longName);
  s.unitShort = QString::fromStdString(data.Units[2]->shortName);
  s.title = screen.Graph->View().MainTitle;
  // One size check covers both reads: with more than two strings, indexes 0 and 2 exist.
  if (screen.Model().LabelStrings.size() > 2) {
    s.label0 = screen.Model().LabelStrings.at(0);
    s.label2 = screen.Model().LabelStrings.at(2);
  }
  const QList<QAction*> mag = screen.MagBoxPopup->actions();
  s.magRun = mag.value(0) ? mag[0]->text() : QString();
  s.magChannel = mag.value(1) ? mag[1]->text() : QString();
  // Searches by name, so the test does not depend on the order of the channels.
  for (const std::string& name : data.ChannelNames) s.channelNamed |= name == "Zeit";
  const TMakeRun& run = main.MakeRun().Connection()->Run();
  s.makeRunChannel = run.channelIndex.empty() ? QString() : QString::fromStdString(run.channelIndex[0]->name);
  return s;
}

// Switching to a table rebuilds every text built from it; English restores them.
TEST_F(LocalizationTest, ALanguageSwitchRebuildsEveryTranslatedText) {
  LoadGermanTable(dir_.Path());
  TMain main;
  main.GraphView().AddRunToGraph(WriteRunFile("one.drf"));
  main.GraphView().GraphRequestData();
  // One engine-speed channel on the make-run screen.
  main.MakeRun().RunLoopGlue()->Loop().SetConnected(true);  // the channels stay while connected
  TMakeRun& run = main.MakeRun().Connection()->Run();
  // The hardware group is owned by the run once it is moved into the list; the local pointer is
  // empty from then on.
  auto group = std::make_unique<THardware>();
  THWChannel rpm;
  rpm.id = ChannelType::RPM;
  group->AddChannel(&rpm);
  run.hardwareList.push_back(std::move(group));
  // Has to follow the push: Read takes the channel's name from channelIndex, which is built from
  // the hardware list.
  run.BuildChannelIndex();
  // A dial of that channel on the panel.
  gaugeedit::GAUGE_INFO info = gaugeedit::DrawnGaugeInfo(gaugeedit::gkHalf, 20, 20, 200, 200);
  // Ties the dial to the engine-speed channel, so its upper title should change along with the
  // channel's name.
  info.ChannelId = ChannelType::RPM;
  gaugepanel::TMakeRunPanel& panel = *main.MakeRun().GaugeCommands()->Panel();
  // addGauge returns the index under which Control finds the new gauge.
  auto* dial = qobject_cast<RGauge*>(panel.Control(panel.addGauge(info)));
  ASSERT_NE(dial, nullptr);

  main.Options().ChangeLanguage(main.Action(TCommand::LangEnglish));
  // The channel was put in by hand, and choosing a language already in use need not rename
  // anything, so its English name is asked for explicitly before the snapshot.
  main.MakeRun().Connection()->LocalizeChannelNames();
  const Shown english = Read(main);

  EXPECT_EQ(english.caption, "Environment Options");
  EXPECT_EQ(english.cfMenu, "SAE");
  EXPECT_EQ(english.unitName, "Speed");
  EXPECT_EQ(english.title, "QUENDAL RESEARCH");
  EXPECT_EQ(english.magRun, "Run");
  EXPECT_EQ(english.makeRunChannel, "Engine Speed");

  main.Options().ChangeLanguage(main.Action(TCommand::LangGerman));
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
  // The first label shows the correction factor, so it carries the same table text as the factor's
  // menu and combo box.
  EXPECT_EQ(german.label0, "DE-SAE");
  EXPECT_EQ(german.label2, QString::fromUtf8("&Durchgezogen, d\u00fcnn"));
  EXPECT_EQ(german.magRun, "Lauf");
  EXPECT_EQ(german.magChannel, "Kanal");
  EXPECT_EQ(german.makeRunChannel, "Motordrehzahl");
  EXPECT_EQ(dial->TitleUpper(), "Motordrehzahl");

  main.Options().ChangeLanguage(main.Action(TCommand::LangEnglish));
  // The whole snapshot must match the one taken before German, so a text left in German anywhere
  // in it fails. The dial is not part of the snapshot and is checked on its own.
  EXPECT_EQ(Read(main), english);
  EXPECT_EQ(dial->TitleUpper(), "Engine Speed");
}

// English chosen on a German system, then System Default: German again.
TEST_F(LocalizationTest, SystemDefaultOnAGermanLocaleShowsGermanCaptions) {
  LoadGermanTable(dir_.Path());
  ::setenv("LC_ALL", "de_DE.UTF-8", 1);
  TMain main;
  main.Options().ChangeLanguage(main.Action(TCommand::LangEnglish));
  EXPECT_EQ(main.MenuTitle(TMain::TMenuBarMenu::File), "&File");
  // German chosen by name first shows that the table works, so a failure further down points to
  // how System Default finds its language.
  main.Options().ChangeLanguage(main.Action(TCommand::LangGerman));
  EXPECT_EQ(main.MenuTitle(TMain::TMenuBarMenu::File), "&Datei");
  main.Options().ChangeLanguage(main.Action(TCommand::LangEnglish));
  EXPECT_EQ(main.Action(TCommand::EnvironmentOptions)->text(), "Environment Options");
  EXPECT_EQ(QString::fromStdString(main.GraphView().GraphData().Units[2]->longName), "Speed");

  main.Options().ChangeLanguage(main.Action(TCommand::LangDefault));
  // The settings keep -1 and not 1031: the locale is turned into the German offset 7500 without
  // replacing the operator's choice.
  EXPECT_EQ(main.ProgramSettings().Language, -1);
  EXPECT_EQ(GetLangOffset(), 7500);
  EXPECT_EQ(main.Action(TCommand::EnvironmentOptions)->text(), "Umgebungsoptionen");
  EXPECT_EQ(main.MenuTitle(TMain::TMenuBarMenu::File), "&Datei");
  EXPECT_EQ(QString::fromStdString(main.GraphView().GraphData().Units[2]->longName), "Geschwindigkeit");
  ::unsetenv("LC_ALL");
}

// A handful of Japanese texts: the menus, the graph's title, a unit and the options dialog.
constexpr const char* kJapaneseTable =
    "810 \"\u30d5\u30a1\u30a4\u30eb(&F)\"\n"
    "783 \"\u8868\u793a(&D)\"\n"
    "789 \"\u691c\u7d22(&S)\"\n"
    "792 \"\u30c4\u30fc\u30eb(&T)\"\n"
    "801 \"\u30d8\u30eb\u30d7(&H)\"\n"
    "688 \"\u30af\u30a8\u30f3\u30c0\u30eb\u7814\u7a76\u6240\"\n"
    "689 \"\u30e9\u30f3\"\n"
    "157 \"\u30bf\u30a4\u30c8\u30eb\"\n"
    "158 \"\u65e5\u4ed8\"\n"
    "707 \"\u88dc\u6b63\u4fc2\u6570\"\n"
    "709 \"\u30b9\u30e0\u30fc\u30b8\u30f3\u30b0\"\n"
    "800 \"\u74b0\u5883\u30aa\u30d7\u30b7\u30e7\u30f3\"\n"
    "1000 \"\u65e2\u5b9a\u306e\u5358\u4f4d\"\n"
    "1002 \"\u5b9a\u7fa9\u6e08\u307f\u306e\u5358\u4f4d\"\n"
    "1004 \"\u65e5\u672c\"\n"
    "1005 \"\u30e1\u30fc\u30c8\u30eb\u6cd5\"\n"
    "1006 \"\u73fe\u5728\u306e\u8a2d\u5b9a\u3092\u4fdd\u5b58\"\n"
    "1007 \"\u7d42\u4e86\u6642\u306b\u5909\u66f4\u3092\u4fdd\u5b58\u3059\u308b\"\n"
    "1008 \"\u30e6\u30fc\u30b6\u30fc\u30ec\u30d9\u30eb\"\n"
    "1009 \"\u30c4\u30fc\u30eb\u30d0\u30fc\u306e\u5927\u304d\u3055\"\n"
    "1010 \"\u5c0f\"\n"
    "1011 \"\u5927\"\n"
    "1012 \"\u5168\u822c\"\n"
    "1013 \"\u8a00\u8a9e\"\n"
    "1014 \"\u30b0\u30e9\u30d5\u306b\u5168\u30c1\u30e3\u30f3\u30cd\u30eb\u3092\u8868\u793a\u3059\u308b\"\n"
    "880 \"\u65e5\u672c\u8a9e\"\n"
    "2 \"\u30ad\u30e3\u30f3\u30bb\u30eb\"\n"
    "2104 \"\u901f\u5ea6\"\n"
    "2122 \"\u6e29\u5ea6\"\n";

using test::Shot;

// Every visible text control of a widget is at least as wide and high as its text needs.
void ExpectNothingClipped(QWidget& top) {
  for (QWidget* w : top.findChildren<QWidget*>()) {
    // Asks whether the widget would show if the top one did, so controls on a tab page that is not
    // current are passed over. Callers check one page at a time.
    if (!w->isVisibleTo(&top)) continue;
    if (!qobject_cast<QAbstractButton*>(w) && !qobject_cast<QLabel*>(w)) continue;
    // Qt works this size out from the control's text and font. A label that needs 80 pixels but
    // got 78 fails on its width.
    const QSize need = w->minimumSizeHint();
    EXPECT_GE(w->width(), need.width()) << w->metaObject()->className() << " " << w->objectName().toStdString();
    EXPECT_GE(w->height(), need.height()) << w->metaObject()->className() << " " << w->objectName().toStdString();
  }
}

// Looks only at characters from 0x3000 up, where the kana and kanji lie: in a title ending in
// "(&F)" the Latin part is skipped. An empty or purely Latin text gives true, so the text itself
// needs its own check.
bool DrawsJapanese(const QFont& font, const QString& text) {
  const QFontMetrics metrics(font);
  for (const QChar c : text) {
    if (c.unicode() >= 0x3000 && !metrics.inFont(c)) return false;
  }
  return true;
}

// The window and the options dialog in Japanese: CJK glyphs in the CJK font, nothing cut off.
TEST_F(LocalizationTest, JapaneseWindowAndOptionsDialogDrawTheirTexts) {
  test::WriteFile(dir_.Path() + "/ja.txt", std::string(kJapaneseTable));
  ASSERT_GT(LoadStringTablesFromFolder(dir_.Path().c_str()), 0);
  TMain main;
  main.GraphView().AddRunToGraph(WriteRunFile("one.drf"));
  main.show();
  // A fixed size keeps the menu bar's room, and the saved picture, independent of the screen.
  main.setGeometry(0, 0, 1024, 700);
  main.Options().ChangeLanguage(main.Action(TCommand::LangJapanese));
  main.GraphView().GraphRequestData();
  // Lets pending layout and paint events run, so the geometry read below is that of the Japanese
  // window.
  QApplication::processEvents();

  // QFontInfo names the font really used for drawing; QFont would only repeat the family that was
  // asked for.
  EXPECT_TRUE(QFontInfo(main.font()).family().contains("WenQuanYi")) << QFontInfo(main.font()).family().toStdString();
  const QString file = main.MenuTitle(TMain::TMenuBarMenu::File);
  EXPECT_EQ(file, QString::fromUtf8("\u30d5\u30a1\u30a4\u30eb(&F)"));
  EXPECT_TRUE(DrawsJapanese(main.menuBar()->font(), file));
  EXPECT_TRUE(DrawsJapanese(main.GraphView().Screen().Graph->View().MainTitleFont.Font,
                            main.GraphView().Screen().Graph->View().MainTitle));
  // Every menu of the bar lies inside the bar.
  for (QAction* menu : main.menuBar()->actions()) {
    const QRect at = main.menuBar()->actionGeometry(menu);
    EXPECT_TRUE(main.menuBar()->rect().contains(at)) << menu->text().toStdString();
    // The ampersand marks the shortcut letter and is not drawn, so it is left out of the measured
    // width.
    EXPECT_GE(at.width(), QFontMetrics(main.menuBar()->font()).horizontalAdvance(QString(menu->text()).remove('&')));
  }
  EXPECT_TRUE(main.grab().save(Shot("main-japanese")));

  TEnvOptionsForm form(&main, &main.GraphView().GraphData(), {});
  form.JapaneseAvailable = true;
  // Japanese is at index 7 in the language menu's order, counting System Default as 0.
  form.LanguageIndex = 7;
  form.UserLevelRadio->SetItems({QString::fromStdString(main.Options().UserLevels()->Level(0)->Name),
                                 QString::fromStdString(main.Options().UserLevels()->Level(1)->Name)});
  // The form's fields are filled before this call, and it runs before show(), so the dialog first
  // appears with its Japanese state in place.
  form.FormShow();
  form.show();
  QApplication::processEvents();
  EXPECT_TRUE(QFontInfo(form.font()).family().contains("WenQuanYi"));
  EXPECT_TRUE(DrawsJapanese(form.font(), form.windowTitle()));
  EXPECT_TRUE(DrawsJapanese(form.font(), form.SaveOnExitCheck->text()));
  ExpectNothingClipped(form);
  EXPECT_TRUE(form.grab().save(Shot("options-japanese-general")));
  // The clipping check skips pages that are not current, so the units page has to be brought
  // forward and laid out before it is checked.
  form.PageControl1->setCurrentIndex(1);
  QApplication::processEvents();
  ExpectNothingClipped(form);
  EXPECT_TRUE(form.grab().save(Shot("options-japanese-units")));
}

}  // namespace
}  // namespace talmik7::shell
