// Every language as the operator meets it: the main window, a menu open,
// Environment Options, a yes/no box and the make-run panel on the simulated
// dyno, each saved as "tour-<language>-<what>.png" under build/tests/screens.
// Qt's own texts (box buttons, key names) follow the language, the shipped
// gauge template's titles are in it, the status bar shows its texts whole and
// the language menu names every language in itself too.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>

#include "FileDialogName.h"
#include "MainTestSupport.h"
#include "Registry.h"
#include "Resource.h"
#include "gaugepanel/GaugeCommands.h"
#include "gaugepanel/MakeRunPanel.h"
#include "gaugepanel/TemplateTitles.h"
#include "gauges/Gauge.h"
#include "gauges/QKBar.h"
#include "gauges/QKTrend.h"
#include "graph/screen/GraphScreen.h"
#include "graph/view/RVGraph.h"
#include "makerun/MakeRunCommands.h"
#include "makerun/MakeRunConnection.h"
#include "makerun/SimulatedDynoCommands.h"
#include "shell/Startup.h"
#include "vcl/LanguageText.h"
#include "vcl/QKStatusBar.h"

namespace talmik7::shell {
namespace {

QAction* MenuItem(QMenu* menu, QAction* command) {
  emit menu->aboutToShow();
  return menu->actions().contains(command) ? command : nullptr;
}

// The panel's trend (the shipped template has one).
TQKTrend* Trend(TMain& main) {
  gaugepanel::TMakeRunPanel* panel = main.MakeRun().GaugeCommands()->Panel();
  for (int i = 0; i < panel->GaugeCount(); ++i)
    if (auto* t = qobject_cast<TQKTrend*>(panel->Control(i))) return t;
  return nullptr;
}

std::string Text(int id) { return LoadStringFromDllId(id); }

class LanguageTourTest : public MainRunsTest {
 protected:
  void SetUp() override {
    MainRunsTest::SetUp();
    const std::string empty = dir_.Path() + "/no-tables";
    QDir().mkpath(QString::fromStdString(empty));
    ASSERT_EQ(LoadStringTablesFromFolder(empty.c_str()), 0);
    // The gauge template as it ships, beside the program.
    std::filesystem::create_directories(ProgramDir() + "/Templates");
    std::filesystem::copy_file(std::string(TALMIK7_BIN_DIR) + "/Templates/Default.tem",
                               ProgramDir() + "/Templates/Default.tem");
  }
  void TearDown() override {
    platform::SetUserPromptHandler(prompt_.get());
    LeaveInEnglishOffTheDyno();
    MainRunsTest::TearDown();
  }
};

TEST_F(LanguageTourTest, EveryLanguageAsTheOperatorMeetsIt) {
  ::setenv("LC_ALL", "el_GR.UTF-8", 1);  // Greek: System Default on a Greek system
  TMain& main = Main();
  main.resize(1024, 700);
  main.show();
  LoadRuns(2);
  main.MakeRun().Connection()->libraryFile = std::string(TALMIK7_BIN_DIR) + "/libKavrin32.so";
  QAction* simulated = MenuItem(main.findChild<QMenu*>("ToolsMenu"), main.Action(TCommand::SimulatedDyno));
  ASSERT_NE(simulated, nullptr);
  simulated->trigger();

  const struct {
    int langId;
    const char* name;
    const char* english;  // the English item of the language menu
    const char* yes;      // the yes/no box's Yes button
    const char* ctrlDel;  // the key Ctrl+Del as menus name it
  } languages[] = {
      {1033, "english", "English", "&Yes", "Ctrl+Del"},
      {1043, "dutch", "Engels (English)", "&Ja", nullptr},
      {1031, "german", "Englisch (English)", "&Ja", "Strg+Entf"},
      {1034, "spanish", "Inglés (English)", "&Sí", nullptr},
      {1036, "french", "Anglais (English)", "&Oui", "Ctrl+Suppr"},
      {1040, "italian", "Inglese (English)", "&Sì", nullptr},
      {1041, "japanese", "英語 (English)", nullptr, nullptr},
      {2052, "chinese", "英文 (English)", nullptr, nullptr},
      {-1, "greek", "Αγγλικά (English)", "Ναι", nullptr},  // Qt has no Greek: the table's word
  };
  QMenu* languageMenu = main.findChild<QMenu*>("ChangeStrings");
  for (const auto& l : languages) {
    SCOPED_TRACE(l.name);
    const QString shot = QString("tour-%1-").arg(l.name);
    main.ChangeTabSheet(kGraphScreen);
    ChooseLanguage(main, l.langId);
    QApplication::processEvents();
    EXPECT_TRUE(main.grab().save(ShotFile(shot + "main")));
    // The run list writes its dates as the language does, at once.
    const TGraphScreen& screen = main.GraphView().Screen();
    ASSERT_GE(screen.ListView1->RowCount(), 1);
    EXPECT_EQ(screen.ListView1->Row(0)->text(2).toStdString(), RunDateText(*screen.Model().Runs[0]));

    // The language menu open: each language in the language in use and in itself.
    emit languageMenu->aboutToShow();
    EXPECT_EQ(main.Action(TCommand::LangEnglish)->text(), QString::fromUtf8(l.english));
    EXPECT_TRUE(main.Action(TCommand::LangJapanese)->text().contains(QString::fromUtf8("日本語")));
    languageMenu->popup(main.mapToGlobal(QPoint(200, 40)));
    QApplication::processEvents();
    EXPECT_TRUE(languageMenu->grab().save(ShotFile(shot + "menu")));
    languageMenu->hide();

    // Qt's own names of keys.
    const QString ctrlDel = QKeySequence(Qt::CTRL | Qt::Key_Delete).toString(QKeySequence::NativeText);
    if (l.ctrlDel != nullptr) {
      EXPECT_EQ(ctrlDel, QString::fromUtf8(l.ctrlDel));
    }

    // Environment Options from the Tools menu.
    QAction* options = MenuItem(main.findChild<QMenu*>("ToolsMenu"), main.Action(TCommand::EnvironmentOptions));
    ASSERT_NE(options, nullptr);
    bool shown = false;
    WhenModalShows([&](QWidget* w) {
      shown = true;
      QApplication::processEvents();
      EXPECT_TRUE(w->grab().save(ShotFile(shot + "options")));
      if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
    });
    options->trigger();
    EXPECT_TRUE(shown);

    // A yes/no box as the program shows it: Restore All Defaults asks first (No keeps everything).
    InstallDialogPrompts();
    QString yes, no;
    WhenModalIs<QMessageBox>([&](QMessageBox* box) {
      QApplication::processEvents();
      yes = box->button(QMessageBox::Yes)->text();
      no = box->button(QMessageBox::No)->text();
      EXPECT_TRUE(box->grab().save(ShotFile(shot + "yesno")));
      box->button(QMessageBox::No)->click();
    });
    MenuItem(main.findChild<QMenu*>("ToolsMenu"), main.Action(TCommand::RestoreAllDefaults))->trigger();
    platform::SetUserPromptHandler(prompt_.get());
    if (l.yes != nullptr) {
      EXPECT_EQ(yes, QString::fromUtf8(l.yes));
    }
    if (l.langId != 1033) {
      EXPECT_NE(yes, "&Yes");
    }
    EXPECT_FALSE(no.isEmpty());

    // The graph screen with its run labels and the cursor placed on it.
    TRVGraph& graph = *main.GraphView().Screen().Graph;
    graph.SetLabelType(2);
    graph.SetDisplayCursor(true);
    graph.Cursor().Pos = (graph.Scale().PlotMin[0] + graph.Scale().PlotMax[0]) / 2;
    graph.Cursor().Placed = true;
    graph.ReInit();
    QApplication::processEvents();
    EXPECT_TRUE(main.grab().save(ShotFile(shot + "graph")));

    // File > Open: Qt's file dialog with the program's details, in this language.
    QString fileName, lookIn;
    WhenModalIs<QFileDialog>([&](QFileDialog* dialog) {
      QApplication::processEvents();
      if (const auto* label = dialog->findChild<QLabel*>("fileNameLabel")) fileName = label->text();
      if (const auto* label = dialog->findChild<QLabel*>("lookInLabel")) lookIn = label->text();
      EXPECT_TRUE(dialog->grab().save(ShotFile(shot + "file-dialog")));
      dialog->reject();
    });
    MenuItem(main.findChild<QMenu*>("FileMenu"), main.Action(TCommand::OpenFile))->trigger();
    if (l.langId != 1033) {
      EXPECT_NE(fileName, "File &name:");
      EXPECT_NE(lookIn, "Look in:");
    }

    // A text field's right-click menu, as Qt makes it for every edit of the program.
    QLineEdit edit("text");
    std::unique_ptr<QMenu> context(edit.createStandardContextMenu());
    context->popup(main.mapToGlobal(QPoint(300, 200)));
    QApplication::processEvents();
    EXPECT_TRUE(context->grab().save(ShotFile(shot + "context-menu")));
    QStringList items;
    for (QAction* a : context->actions())
      if (!a->isSeparator()) items << a->text();
    context->hide();
    if (l.langId != 1033) {
      EXPECT_FALSE(items.contains("&Copy")) << items.join('|').toStdString();
    }

    // The print preview from the File menu.
    bool preview = false;
    WhenModalShows([&](QWidget* w) {
      preview = true;
      QApplication::processEvents();
      EXPECT_TRUE(w->grab().save(ShotFile(shot + "print-preview")));
      if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
    });
    MenuItem(main.findChild<QMenu*>("FileMenu"), main.Action(TCommand::PrintPreview))->trigger();
    EXPECT_TRUE(preview);

    // The make-run panel: the shipped template's titles in this language, the status bar whole.
    main.ChangeTabSheet(kMakeRunScreen);
    // The gauges draw on the run loop's beat: a few beats before the picture.
    QElapsedTimer beats;
    beats.start();
    while (beats.elapsed() < 600) QApplication::processEvents(QEventLoop::AllEvents, 20);
    TQKTrend* trend = Trend(main);
    ASSERT_NE(trend, nullptr);
    EXPECT_EQ(trend->TitlePrimary(), Text(2489));
    for (const QLabel* label : main.MakeRun().GaugeCommands()->Panel()->findChildren<QLabel*>()) {
      for (const char* english : {"Power", "Torque", "Air Temperature", "Pressure", "Humidity"}) {
        if (l.langId != 1033) {
          EXPECT_FALSE(label->text().contains(english)) << label->text().toStdString();
        }
      }
    }
    const TQKStatusBar& bar = main.StatusBar();
    for (std::size_t i = 0; i < bar.Panels().size(); ++i) {
      const TStatusPanel& p = bar.Panels()[i];
      if (p.OwnerDraw || p.Text.isEmpty()) continue;
      EXPECT_GE(p.Width, bar.fontMetrics().horizontalAdvance(p.Text) + 8) << p.Text.toStdString();
    }
    bool dynoShown = false;
    for (const TStatusPanel& p : bar.Panels()) dynoShown |= p.Text.trimmed() == QString::fromStdString(Text(2452));
    EXPECT_TRUE(dynoShown);
    EXPECT_TRUE(main.grab().save(ShotFile(shot + "makerun")));
  }
}

// A template of the operator's own keeps the titles it was saved with; the
// shipped one follows the language.
TEST_F(LanguageTourTest, OnlyTheShippedTemplateFollowsTheLanguage) {
  const std::string own = dir_.Path() + "/Mine.tem";
  std::filesystem::copy_file(ProgramDir() + "/Templates/Default.tem", own);
  {
    platform::Registry reg;
    ASSERT_TRUE(reg.OpenKey(settingskeys::kProgramKey, true));
    reg.WriteInteger("Language", 1031);
  }
  TMain& main = Main();
  main.ChangeTabSheet(kMakeRunScreen);
  ASSERT_NE(Trend(main), nullptr);
  EXPECT_EQ(Trend(main)->TitlePrimary(), "Leistung und Drehmoment");
  EXPECT_EQ(Trend(main)->TitleSecondary().at(0), "Leistung");
  ChooseLanguage(main, 1036);
  EXPECT_EQ(Trend(main)->TitlePrimary(), "Puissance et couple");

  // File > Load Template, the operator's file chosen in the dialog.
  WhenModalIs<QFileDialog>([&](QFileDialog* dialog) {
    test::NameInFileDialog(dialog, own);
    static_cast<QDialog*>(dialog)->accept();  // as Open does
  });
  QAction* load = MenuItem(main.findChild<QMenu*>("FileMenu"), main.Action(TCommand::LoadTemplate));
  ASSERT_NE(load, nullptr);
  load->trigger();
  EXPECT_EQ(main.MakeRun().TemplatePath(), own);
  EXPECT_EQ(Trend(main)->TitlePrimary(), "Power and Torque");
  ChooseLanguage(main, 1031);
  EXPECT_EQ(Trend(main)->TitlePrimary(), "Power and Torque");
}

// Japanese and back, Chinese and on to German, from the language menu: the
// window, its menus and its dialogs keep the font the program started with,
// and the gauges leave the Asian face with the Asian language.
TEST_F(LanguageTourTest, ARoundTripThroughAnAsianLanguageGivesBackTheStartingFonts) {
  TMain& main = Main();
  main.resize(1024, 700);
  main.show();
  main.ChangeTabSheet(kMakeRunScreen);
  gaugepanel::TMakeRunPanel* panel = main.MakeRun().GaugeCommands()->Panel();
  ASSERT_NE(Trend(main), nullptr);
  const QFont start = main.font();
  std::map<QMenu*, QFont> menuFonts;
  for (QMenu* menu : main.findChildren<QMenu*>()) menuFonts[menu] = menu->font();
  const std::string startTitleFace = Trend(main)->TitleFont().Name;
  const std::string japanese = "ＭＳ ゴシック", chinese = "細明體";
  // Every face a gauge shows its texts in.
  const auto gaugeFaces = [&] {
    std::vector<std::string> faces{Trend(main)->TitleFont().Name};
    for (int i = 0; i < panel->GaugeCount(); ++i)
      if (auto* g = qobject_cast<RGauge*>(panel->Control(i)))
        for (int k = 0; k < 3; ++k) faces.push_back(g->FontName(k));
    return faces;
  };
  const struct {
    int asian, then;
    const std::string& face;
    const char* shot;
  } trips[] = {{1041, 1033, japanese, "round-trip-japanese-english"},
               {2052, 1031, chinese, "round-trip-chinese-german"}};
  for (const auto& trip : trips) {
    SCOPED_TRACE(trip.shot);
    ChooseLanguage(main, trip.asian);
    EXPECT_EQ(Trend(main)->TitleFont().Name, trip.face);
    EXPECT_NE(main.font(), start);
    ChooseLanguage(main, trip.then);
    EXPECT_EQ(main.font(), start);
    for (const auto& [menu, font] : menuFonts) EXPECT_EQ(menu->font(), font) << menu->objectName().toStdString();
    for (const std::string& face : gaugeFaces()) {
      EXPECT_NE(face, japanese);
      EXPECT_NE(face, chinese);
    }
    EXPECT_EQ(Trend(main)->TitleFont().Name, startTitleFace);
    // Environment Options, as the Tools menu opens it: the starting font too.
    bool shown = false;
    WhenModalShows([&](QWidget* w) {
      shown = true;
      EXPECT_EQ(w->font(), start);
      if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
    });
    MenuItem(main.findChild<QMenu*>("ToolsMenu"), main.Action(TCommand::EnvironmentOptions))->trigger();
    EXPECT_TRUE(shown);
    QElapsedTimer beats;
    beats.start();
    while (beats.elapsed() < 300) QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(panel->grab().save(ShotFile(trip.shot)));
  }
}

TEST(TemplateTitlesTest, TitlesOfAnyLanguageWithOrWithoutTheirUnit) {
  test::EnsureApplication();
  SetLangOffsetLangId(1031);
  const struct {
    const char* title;
    const char* german;
  } cases[] = {
      {"Power", "Leistung"},
      {"Puissance", "Leistung"},           // another language's title
      {"(kW) Power", "(kW) Leistung"},     // unit before
      {"Torque (Nm)", "Drehmoment (Nm)"},  // unit after
      {"Power and Torque", "Leistung und Drehmoment"},
      {"My own title", "My own title"},  // not the template's: kept
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(gaugepanel::TranslatedTemplateTitle(c.title), c.german) << c.title;
  SetLangOffsetLangId(1033);
  EXPECT_EQ(gaugepanel::TranslatedTemplateTitle("Leistung"), "Power");
}

}  // namespace
}  // namespace talmik7::shell
