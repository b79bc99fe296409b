// The window in German with the tables shipped in the library: the language
// menu switches it, a German system starts in German, and the main window,
// the make-run screen, the options dialog and the small dialogs show their
// (longest) texts whole; Dutch, French and Spanish fit the same controls. The
// run configuration of the simulated dyno, the print preview and the export
// dialog show theirs whole in German, Japanese, Chinese and Greek.
// Each screen is saved as a PNG under build/tests/screens.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSet>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <cstdlib>
#include <functional>

#include "MainTestSupport.h"
#include "Registry.h"
#include "Resource.h"
#include "ShellTestSupport.h"
#include "config/ConfigForm.h"
#include "export/ExportDataDlg.h"
#include "gaugepanel/TemplateOptionsForm.h"
#include "graph/model/GphData.h"
#include "graph/screen/GraphOptions.h"
#include "graph/screen/LineStyleForm.h"
#include "graph/screen/MBZoom.h"
#include "graph/screen/MinMaxDlg.h"
#include "makerun/MakeRunCommands.h"
#include "makerun/MakeRunConnection.h"
#include "makerun/SimulatedDynoCommands.h"
#include "print/PreviewForm.h"
#include "runfiles/QKTreeView.h"
#include "runfiles/RunFileCommands.h"
#include "shell/AboutBox.h"
#include "shell/Druminfo.h"
#include "shell/EnvOptions.h"
#include "shell/Main.h"
#include "shell/MainCaptions.h"

namespace talmik7::shell {
namespace {

using test::Shot;

class GermanWindowTest : public test::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    // An empty folder: the compiled tables again, whatever another test read.
    const std::string empty = dir_.Path() + "/no-tables";
    QDir().mkpath(QString::fromStdString(empty));
    ASSERT_EQ(LoadStringTablesFromFolder(empty.c_str()), 0);
  }
  void TearDown() override {
    ::unsetenv("LC_ALL");
    SetLangOffsetLangId(1033);
    ShellTest::TearDown();
  }
};

// Every visible button and label is at least as wide and tall as its caption needs.
void ExpectNothingClipped(QWidget& top, const char* where) {
  for (QWidget* w : top.findChildren<QWidget*>()) {
    if (!w->isVisibleTo(&top)) continue;
    const auto* button = qobject_cast<QAbstractButton*>(w);
    const auto* label = qobject_cast<QLabel*>(w);
    // Only controls that show a text; tool bar buttons show icons at a fixed size.
    if (!button && !label) continue;
    if ((button ? button->text() : label->text()).isEmpty() || qobject_cast<QToolBar*>(w->parentWidget())) continue;
    QSize need = w->minimumSizeHint();
    if (const auto* push = qobject_cast<QPushButton*>(w); push && push->icon().isNull()) {
      // The style gives a text button a width of its liking; the text needs its own,
      // the button's margin and its frame on either side (as the button reckons its size).
      const int margins = w->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, w) +
                          2 * w->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, w);
      need.setWidth(push->fontMetrics().size(Qt::TextShowMnemonic, push->text()).width() + margins);
    }
    const std::string what =
        std::string(where) + ": " + w->metaObject()->className() + " " + w->objectName().toStdString();
    EXPECT_GE(w->width(), need.width()) << what;
    EXPECT_GE(w->height(), need.height()) << what;
  }
}

// Every menu of the bar lies inside the bar and is as wide as its title.
void ExpectMenuBarFits(TMain& main) {
  QMenuBar* bar = main.menuBar();
  for (QAction* menu : bar->actions()) {
    if (!menu->isVisible()) continue;
    const QRect at = bar->actionGeometry(menu);
    EXPECT_TRUE(bar->rect().contains(at)) << menu->text().toStdString();
    EXPECT_GE(at.width(), QFontMetrics(bar->font()).horizontalAdvance(QString(menu->text()).remove('&')))
        << menu->text().toStdString();
  }
}

TEST_F(GermanWindowTest, LanguageMenuSwitchesTheWindowToGermanAndBack) {
  WriteDiveConfig();
  TMain main;
  main.show();
  main.setGeometry(0, 0, 1024, 700);
  QApplication::processEvents();
  ASSERT_EQ(main.MenuTitle(TMain::TMenuBarMenu::File), "&File");

  ChooseLanguage(main, 1031);
  EXPECT_EQ(GetLangOffset(), 7500);
  EXPECT_EQ(main.ProgramSettings().Language, 1031);
  EXPECT_EQ(main.MenuTitle(TMain::TMenuBarMenu::File), "&Datei");
  EXPECT_EQ(main.Action(TCommand::EnvironmentOptions)->text(), "Umgebungsoptionen");
  EXPECT_EQ(main.Action(TCommand::EnvironmentOptions)->toolTip(), QString::fromUtf8("Umgebungsoptionen ändern"));
  EXPECT_EQ(QString::fromStdString(main.GraphView().GraphData().Units[2]->longName), "Geschwindigkeit");
  EXPECT_EQ(QString::fromStdString(main.GraphView().GraphData().Units[2]->shortName), "mph");  // units are data
  for (QAction* item : main.findChild<QMenu*>("ChangeStrings")->actions()) {
    EXPECT_EQ(item->isChecked(), item->data().toInt() == 1031) << item->text().toStdString();
  }

  main.SetStatusText(Qt::black, "Bereit", 0);
  QApplication::processEvents();
  ExpectMenuBarFits(main);
  for (QToolBar* bar : {main.findChild<QToolBar*>("ToolBar1"), main.findChild<QToolBar*>("GraphToolBar")}) {
    EXPECT_TRUE(main.rect().contains(bar->geometry())) << bar->objectName().toStdString();
  }
  EXPECT_TRUE(main.grab().save(Shot("main-german")));

  main.ChangeTabSheet(kMakeRunScreen);
  QApplication::processEvents();
  ExpectNothingClipped(main, "make-run screen");
  EXPECT_TRUE(main.grab().save(Shot("makerun-german")));
  main.ChangeTabSheet(kGraphScreen);

  ChooseLanguage(main, 1033);
  EXPECT_EQ(GetLangOffset(), 0);
  EXPECT_EQ(main.MenuTitle(TMain::TMenuBarMenu::File), "&File");
  EXPECT_EQ(main.Action(TCommand::EnvironmentOptions)->text(), "Environment Options");
}

// The options dialog, each page checked and saved as "options-<lang>-<page>".
void CheckOptionsDialog(TMain& main, int languageIndex, const QString& lang) {
  TEnvOptionsForm form(&main, &main.GraphView().GraphData(), {});
  form.LanguageIndex = languageIndex;
  form.UserLevelRadio->SetItems({QString::fromStdString(main.Options().UserLevels()->Level(0)->Name),
                                 QString::fromStdString(main.Options().UserLevels()->Level(1)->Name)});
  form.FormShow();
  form.show();
  QApplication::processEvents();
  EXPECT_EQ(form.windowTitle(), main.Action(TCommand::EnvironmentOptions)->text());
  for (int page = 0; page < form.PageControl1->count(); ++page) {
    form.PageControl1->setCurrentIndex(page);
    QApplication::processEvents();
    ExpectNothingClipped(form, qPrintable(lang + " options " + form.PageControl1->tabText(page)));
    EXPECT_TRUE(form.grab().save(Shot(QString("options-%1-%2").arg(lang).arg(page))));
  }
}

// The small dialogs of the graph and make-run screens, each saved as "<lang>-<dialog>".
void CheckSmallDialogs(const QString& lang) {
  auto check = [&lang](QWidget& dialog, const char* name) {
    dialog.show();
    QApplication::processEvents();
    ExpectNothingClipped(dialog, qPrintable(lang + " " + name));
    EXPECT_TRUE(dialog.grab().save(Shot(lang + "-" + name)));
  };
  float x = 2, y = 2;
  TMBZoom zoom(&x, &y);
  check(zoom, "magbox-zoom");

  struct : gaugepanel::TTemplateOptionsApply {
    void ApplyTemplateOptions(const gaugepanel::TTemplateOptionsForm&) override {}
  } apply;
  gaugepanel::TTemplateOptionsForm options(apply, {}, {}, GetLangOffset());
  check(options, "template-options");

  TMinMaxDialog minMax;
  minMax.LocalizeCaptions();
  check(minMax, "min-max");

  struct : TLineStyleApply {
    bool ApplyLineStyles() override { return true; }
  } styles;
  TLineStyleForm lineStyle(nullptr, styles);
  lineStyle.SlotCount = 2;
  lineStyle.SlotNames << "a.drf"
                      << "b.drf";
  lineStyle.LineCount = 2;
  lineStyle.FillLists();
  check(lineStyle, "line-style");

  struct : TGraphOptionsApply {
    bool ApplyGraphOptions(TGraphOptions&) override { return true; }
  } graphApply;
  TGraphOptions graphOptions(nullptr, graphApply);
  graphOptions.Values.GraphCount = 3;
  graphOptions.LoadControls();
  graphOptions.show();
  for (int page = 0; page < graphOptions.PageControl1->count(); ++page) {
    graphOptions.PageControl1->setCurrentIndex(page);
    check(graphOptions, qPrintable(QString("graph-options-%1").arg(page)));
  }

  TDrumInfoForm drums;
  drums.SetDrumCount(2);
  check(drums, "drum-information");
  TAboutBox about;
  check(about, "about");
}

TEST_F(GermanWindowTest, OptionsAndSmallDialogsShowTheirGermanTextsWhole) {
  TMain main;
  ChooseLanguage(main, 1031);
  CheckOptionsDialog(main, 3, "german");
  TEnvOptionsForm form(&main, &main.GraphView().GraphData(), {});
  form.FormShow();
  EXPECT_EQ(form.windowTitle(), "Umgebungsoptionen");
  EXPECT_EQ(form.SaveOnExitCheck->text(), QString::fromUtf8("Änderungen beim Beenden speichern"));
  float x = 2, y = 2;
  EXPECT_EQ(TMBZoom(&x, &y).windowTitle(), "Lupen-Zoom");
  CheckSmallDialogs("german");
}

// Every character of a text that is not ASCII has a glyph in the font.
void ExpectGlyphs(const QFont& font, const QString& text, const char* where) {
  const QFontMetrics metrics(font);
  for (const QChar c : text) {
    if (c.unicode() >= 0x80 && !c.isSpace()) {
      EXPECT_TRUE(metrics.inFont(c)) << where << ": U+" << std::hex << static_cast<int>(c.unicode());
    }
  }
}

// The other languages of the menu switch the window from its language menu,
// show their menus in a font that has their glyphs, and fit the same controls.
// Greek has no item of its own: it comes with System Default on a Greek system.
TEST_F(GermanWindowTest, OtherLanguagesSwitchFromTheMenuAndFitTheDialogs) {
  ::setenv("LC_ALL", "el_GR.UTF-8", 1);
  WriteDiveConfig();
  TMain main;
  main.show();
  main.setGeometry(0, 0, 1024, 700);
  const struct {
    int langId, menuIndex;
    const char* name;
    const char* fileMenu;
    const char* environmentOptions;
  } languages[] = {
      {1043, 2, "dutch", "&Bestand", "Omgevingsopties"},
      {1036, 5, "french", "&Fichier", "Options d'environnement"},
      {1034, 4, "spanish", "&Archivo", "Opciones de entorno"},
      {1040, 6, "italian", "&File", "Opzioni di ambiente"},
      {1041, 7, "japanese", "ファイル(&F)", "環境オプション"},
      {2052, 8, "chinese", "檔案(&F)", "環境選項"},
      {-1, 0, "greek", "&Αρχείο", "Επιλογές περιβάλλοντος"},
  };
  for (const auto& l : languages) {
    ChooseLanguage(main, l.langId);
    ASSERT_EQ(GetLangOffset(), GetOffset(l.langId == -1 ? SystemLanguageId() : l.langId)) << l.name;
    EXPECT_EQ(main.MenuTitle(TMain::TMenuBarMenu::File), QString::fromUtf8(l.fileMenu)) << l.name;
    EXPECT_EQ(main.Action(TCommand::EnvironmentOptions)->text(), QString::fromUtf8(l.environmentOptions)) << l.name;
    for (QAction* menu : main.menuBar()->actions()) ExpectGlyphs(main.menuBar()->font(), menu->text(), l.name);
    // The run-file tree's root follows the language too (the window started in Greek).
    EXPECT_EQ(main.RunFiles().Tree()->Model()->Holder()->Child(0)->Text,
              QString::fromStdString(StrId(2440, "Computer")))
        << l.name;
    QApplication::processEvents();
    ExpectMenuBarFits(main);
    EXPECT_TRUE(main.grab().save(Shot(QString("main-%1").arg(l.name))));
    main.ChangeTabSheet(kMakeRunScreen);
    QApplication::processEvents();
    ExpectNothingClipped(main, qPrintable(QString("%1 make-run screen").arg(l.name)));
    EXPECT_TRUE(main.grab().save(Shot(QString("makerun-%1").arg(l.name))));
    main.ChangeTabSheet(kGraphScreen);
    CheckOptionsDialog(main, l.menuIndex, l.name);
    CheckSmallDialogs(l.name);
  }
}

// The item of a command in one of the window's menus, as the operator finds it there.
QAction* MenuItem(QMenu* menu, QAction* command) {
  emit menu->aboutToShow();
  return menu->actions().contains(command) ? command : nullptr;
}

// The window with two runs loaded, on the simulated dyno started from its Tools menu.
class TranslatedDialogsTest : public MainRunsTest {
 protected:
  void SetUp() override {
    MainRunsTest::SetUp();
    const std::string empty = dir_.Path() + "/no-tables";
    QDir().mkpath(QString::fromStdString(empty));
    ASSERT_EQ(LoadStringTablesFromFolder(empty.c_str()), 0);
  }
  void TearDown() override {
    LeaveInEnglishOffTheDyno();
    MainRunsTest::TearDown();
  }
};

// Checks an open dialog in every page it has, saves each as "<shot>[-<page>]" and closes it.
using DialogCheck = void (*)(QWidget& dialog, const QString& shot);

void CheckAndSave(QWidget& dialog, const QString& shot) {
  QApplication::processEvents();
  ExpectNothingClipped(dialog, qPrintable(shot));
  EXPECT_TRUE(dialog.grab().save(Shot(shot)));
}

void CheckRunConfig(QWidget& dialog, const QString& shot) {
  auto* form = qobject_cast<TConfigForm*>(&dialog);
  ASSERT_NE(form, nullptr) << shot.toStdString();
  for (int page = 0; page < form->PCConfig->count(); ++page) {
    form->PCConfig->setCurrentIndex(page);
    CheckAndSave(*form, QString("%1-%2").arg(shot).arg(page));
  }
  form->CancelBtn->click();
}

void CheckPrintPreview(QWidget& dialog, const QString& shot) {
  auto* form = qobject_cast<print::TPreviewForm*>(&dialog);
  ASSERT_NE(form, nullptr) << shot.toStdString();
  CheckAndSave(*form, shot);
  form->CloseForm->trigger();
}

void CheckExportData(QWidget& dialog, const QString& shot) {
  auto* form = qobject_cast<TExportDataDlg*>(&dialog);
  ASSERT_NE(form, nullptr) << shot.toStdString();
  CheckAndSave(*form, shot);
  form->ExitBtn->click();
}

// The run configuration (every page), the print preview and the export dialog,
// each opened from its menu in German (the longest texts), Japanese, Chinese
// and Greek, show every text whole; each is saved as "<lang>-<dialog>".
TEST_F(TranslatedDialogsTest, RunConfigPrintPreviewAndExportShowTheirTextsWhole) {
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
    const char* name;
    const char* menu;  // its objectName
    TCommand command;
    int screen;
    DialogCheck check;
  } dialogs[] = {
      // The run configuration first: leaving the make-run screen ends the connection.
      {"run-config", "ToolsMenu", TCommand::ConfigRun, kMakeRunScreen, CheckRunConfig},
      {"print-preview", "FileMenu", TCommand::PrintPreview, kGraphScreen, CheckPrintPreview},
      {"export-data", "FileMenu", TCommand::ExportData, kGraphScreen, CheckExportData},
  };
  const struct {
    int langId;
    const char* name;
    const char* computer;
  } languages[] = {{1031, "german", "Computer"},
                   {1041, "japanese", "コンピューター"},
                   {2052, "chinese", "電腦"},
                   {-1, "greek", "Υπολογιστής"}};
  for (const auto& d : dialogs) {
    main.ChangeTabSheet(d.screen);
    for (const auto& l : languages) {
      ChooseLanguage(main, l.langId);
      // The run configuration borrows the run-file tree: its root follows the language.
      EXPECT_EQ(main.RunFiles().Tree()->Model()->Holder()->Child(0)->Text, QString::fromUtf8(l.computer)) << l.name;
      const QString shot = QString("%1-%2").arg(l.name, d.name);
      QAction* item = MenuItem(main.findChild<QMenu*>(d.menu), main.Action(d.command));
      ASSERT_NE(item, nullptr) << shot.toStdString();
      // Run Config waits for the connection; the simulator runs in real time,
      // and on a busy machine the program may have to connect again.
      QElapsedTimer waited;
      waited.start();
      while (!item->isEnabled() && waited.elapsed() < 30000) QApplication::processEvents(QEventLoop::AllEvents, 20);
      ASSERT_TRUE(item->isEnabled()) << shot.toStdString() << ::testing::PrintToString(PromptTexts());
      bool shown = false;
      WhenModalShows([&](QWidget* w) {
        shown = true;
        d.check(*w, shot);
      });
      item->trigger();
      EXPECT_TRUE(shown) << shot.toStdString();
    }
  }
}

// The accelerator letters of a menu bar and its menus that more than one
// visible item shares, as "menu: item item" with the items' object names.
QSet<QString> SharedAccelerators(TMain& main) {
  QSet<QString> shared;
  const auto letter = [](const QString& text) {
    const int i = text.indexOf('&');
    return i >= 0 && i + 1 < text.size() && text[i + 1] != '&' ? text[i + 1].toLower() : QChar();
  };
  std::function<void(const QString&, const QList<QAction*>&)> walk = [&](const QString& where,
                                                                         const QList<QAction*>& actions) {
    QMap<QChar, QStringList> byLetter;
    for (QAction* a : actions) {
      if (a->isSeparator() || !a->isVisible()) continue;
      const QChar c = letter(a->text());
      const QString name = a->objectName().isEmpty() && a->menu() ? a->menu()->objectName() : a->objectName();
      if (!c.isNull()) byLetter[c] << name;
      if (a->menu()) walk(a->menu()->objectName(), a->menu()->actions());
    }
    for (const QStringList& items : byLetter) {
      if (items.size() > 1) shared.insert(where + ": " + items.join(' '));
    }
  };
  walk("menu bar", main.menuBar()->actions());
  return shared;
}

// A translation adds no accelerator letter shared within one menu beyond
// those the English menus already share.
TEST_F(GermanWindowTest, TranslatedMenusShareNoMoreAcceleratorsThanEnglish) {
  TMain main;
  ChooseLanguage(main, 1033);
  const QSet<QString> english = SharedAccelerators(main);
  for (int lang : {1031, 1043, 1036, 1034, 1040, 1041, 2052}) {
    ChooseLanguage(main, lang);
    for (const QString& clash : SharedAccelerators(main) - english) {
      ADD_FAILURE() << "language " << lang << " " << clash.toStdString();
    }
  }
  ::setenv("LC_ALL", "el_GR.UTF-8", 1);  // Greek: System Default on a Greek system
  ChooseLanguage(main, -1);
  ASSERT_EQ(GetLangOffset(), 20000);
  for (const QString& clash : SharedAccelerators(main) - english) ADD_FAILURE() << "Greek " << clash.toStdString();
}

// No stored choice, or System Default, on a German system: German from the start.
TEST_F(GermanWindowTest, SystemDefaultOnAGermanLocaleStartsInGerman) {
  ::setenv("LC_ALL", "de_AT.UTF-8", 1);
  {
    TMain main;  // nothing stored yet
    EXPECT_EQ(main.ProgramSettings().Language, -1);
    EXPECT_EQ(GetLangOffset(), 7500);
    EXPECT_EQ(main.MenuTitle(TMain::TMenuBarMenu::File), "&Datei");
    ChooseLanguage(main, 1033);
    EXPECT_EQ(main.MenuTitle(TMain::TMenuBarMenu::File), "&File");
    ChooseLanguage(main, -1);
    EXPECT_EQ(main.MenuTitle(TMain::TMenuBarMenu::File), "&Datei");
    main.SaveSettings();
  }
  {
    platform::Registry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(kProgramKey));
    EXPECT_EQ(reg.ReadInteger("Language"), -1);
  }
  SetLangOffsetLangId(1033);
  TMain restarted;
  EXPECT_EQ(GetLangOffset(), 7500);
  EXPECT_EQ(restarted.Action(TCommand::EnvironmentOptions)->text(), "Umgebungsoptionen");
}

}  // namespace
}  // namespace talmik7::shell
