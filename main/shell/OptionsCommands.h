// The program's options as the Display and Tools menus offer them: the size
// of the tool bars and which bars are shown, the user level, the language,
// and "Restore Default Settings". It keeps the program's own settings record
// up to date; the shell stores it.
#pragma once

#include <QFont>
#include <QList>
#include <QObject>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "Graphinfo.h"
#include "ProgramSettings.h"
#include "UserLevels.h"

class QAction;
class QMenu;
class QToolBar;
class QWidget;

namespace talmik7 {
class TCommandTable;
class TGraphScreen;
}  // namespace talmik7

namespace talmik7::makerun {
class TMakeRunConnection;
}

namespace talmik7::shell {

// What the options reach of the window.
class TOptionsHost {
 public:
  virtual ~TOptionsHost() = default;
  virtual QWidget& Window() = 0;
  // Every tool bar of the window, the navigation bar first (its size is the bars' size).
  virtual std::vector<QToolBar*> ToolBars() const = 0;
  // Brings the bars the operator has not moved back to the first row.
  virtual void PlaceBars() = 0;
  // The shown screen's own bars, as the screen shows them when it is
  // entered; the other screen's hidden.
  virtual void ShowScreenBars() = 0;
  virtual bool GraphScreenShown() const = 0;
  virtual void ShowMakeRunBar(bool shown) = 0;
  // The run-file tree beside the graph, with its splitter handle.
  virtual void ShowTree(bool shown) = 0;
  // The graph page and the make-run link; null while they are not built.
  virtual TGraphScreen* Graph() = 0;
  virtual makerun::TMakeRunConnection* Connection() = 0;
  // The gauge panel's edit mode left (its command is hidden).
  virtual void LeaveGaugeEditMode() = 0;
  // Every gauge in the make-run screen's default gauge font.
  virtual void ApplyGaugeFont() = 0;
  // The make-run channels renamed in the current language, their ranges and titles onto the gauges.
  virtual void LocalizeMakeRunChannels() = 0;
  virtual void UpdateReopenMenu() = 0;
  // Every text built from the string table, after a change of language.
  virtual void RebuildTranslatedTexts() = 0;
  // The display units changed from `before`: the make-run screen shows its
  // figures, set points and histories in the new ones, each the same quantity.
  virtual void UnitsChanged(const TUnitList& before) = 0;
};

class TOptionsCommands : public QObject {
  Q_OBJECT

 public:
  // Binds its rows of `commands`; `settings` is the program's record it keeps.
  TOptionsCommands(TOptionsHost& host, TCommandTable& commands, TProgramSettings& settings, QObject* owner);
  ~TOptionsCommands() override;

  // Its menus, as the shell lays them out: the user levels and the languages.
  void AttachMenus(QMenu& userLevels, QMenu& languages);
  TProgramSettings& Settings() { return settings_; }

  // Tool bars: kSmallToolBar or kLargeToolBar.
  void SetToolBarSize(int size);
  int ToolBarSize() const;

  // User levels: the set and its menu made in the current language, the
  // stored level applied.
  void BuildUserLevels();
  // Hides and shows what the level governs; an index out of range does nothing.
  void ApplyUserLevel(int index);
  QStringList UserLevelNames() const;
  const std::vector<QAction*>& UserLevelItems() const { return userLevelItems_; }
  const TUserLevelSet* UserLevels() const { return userLevels_.get(); }
  // Whether the level shows the run-file tree.
  bool TreeShown() const { return treeShown_; }
  // Whether the level offers the gauge template's saving (the File menu
  // shows it on the make-run screen only).
  bool OffersTemplateSaving() const;

  // Languages: the stored one set up at start-up (its font, the menu of
  // languages; without the font it needs, English, and the operator told).
  void ApplyStoredLanguage();
  // The language of a language item (its data: a language id, -1 the system's).
  void ChangeLanguage(QAction* item);
  QList<QAction*> LanguageItems() const;

  // Every change of the display units goes through here: runs `change` on
  // `units` and, when a unit changed, tells the window what the units were,
  // so that every figure on show keeps the quantity it stands for. Returns
  // whether a unit changed.
  bool ChangeUnits(TUnitList& units, const std::function<void()>& change);

  // "Restore Default Settings": asks first, then RestoreDefaults.
  void RestoreDefaultSettings();
  // Graph view, units, language, user level, tool bars, gauge options,
  // make-run defaults, load control and the tree back to the factory state.
  void RestoreDefaults();

 private:
  void RebuildUserLevelMenu();
  void CheckUserLevelItems();
  void CheckLanguageItems();
  // Whether the font a language needs is installed, as last looked.
  bool FontInstalled(int languageOffset);
  void RestoreGraphDefaults();
  void RestoreMakeRunDefaults();
  // Every add-on source unticked on the page Expansion Systems.
  void RestoreExpansionDefaults();
  // The window's font as the program started, before a language gave it one
  // of its own: taken once, the first time the language is applied.
  const QFont& StartFont();

  TOptionsHost& host_;
  TCommandTable& commands_;
  TProgramSettings& settings_;
  QMenu* userLevelMenu_ = nullptr;
  QMenu* languageMenu_ = nullptr;
  std::unique_ptr<TUserLevelSet> userLevels_;
  std::vector<QAction*> userLevelItems_;  // one "User Level" item per level
  bool treeShown_ = true;
  std::optional<QFont> startFont_;
  std::map<int, bool> fontInstalled_;
};

}  // namespace talmik7::shell
