#include "OptionsCommands.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <utility>

#include "AcqSysType.h"
#include "LanguageNames.h"
#include "Registry.h"
#include "Resource.h"
#include "SettingsKeys.h"
#include "SettingsWrite.h"
#include "Solmet32.h"
#include "UserPrompt.h"
#include "command/CommandTable.h"
#include "gaugeedit/GaugeFontSettings.h"
#include "graph/model/GphData.h"
#include "graph/screen/GraphScreen.h"
#include "graph/view/RVGraph.h"
#include "makerun/MakeRunConnection.h"
#include "makerun/MakeRunSettings.h"
#include "runfiles/ConfigKeys.h"
#include "runfiles/Prnutils.h"
#include "vcl/Fonts.h"
#include "vcl/LanguageText.h"
#include "vcl/QtTranslations.h"

namespace talmik7::shell {

using enum TCommand;

namespace {

// The side of a tool button for a bar's icon size: the icon and its frame.
int ButtonSide(int iconSize) { return iconSize == kSmallToolBar ? 18 : 30; }

// The languages of the language menu: the item's data is the language id
// (-1: the system's), in the menu's order.
constexpr struct {
  int id;
  TCommand command;
  int nameId;  // its name in the string table
} kLanguages[] = {{kSystemLanguage, LangDefault, 883},
                  {1033, LangEnglish, 874},
                  {1043, LangDutch, 875},
                  {1031, LangGerman, 876},
                  {1034, LangSpanish, 877},
                  {1036, LangFrench, 878},
                  {1040, LangItalian, 879},
                  {1041, LangJapanese, 880},
                  {2052, LangChinese, 884}};

}  // namespace

TOptionsCommands::TOptionsCommands(TOptionsHost& host, TCommandTable& commands, TProgramSettings& settings,
                                   QObject* owner)
    : QObject(owner), host_(host), commands_(commands), settings_(settings) {
  const struct {
    TCommand id;
    TCommandTable::Handler handler;
  } rows[] = {
      {ToolbarSmall, [this] { SetToolBarSize(kSmallToolBar); }},
      {ToolbarLarge, [this] { SetToolBarSize(kLargeToolBar); }},
      {RestoreAllDefaults, [this] { RestoreDefaultSettings(); }},
  };
  for (const auto& row : rows) commands.Bind(row.id, row.handler);
  // The make-run tool bar can be switched on its screen only.
  commands.Bind(
      MakeRunToolBarAction, [this] { host_.ShowMakeRunBar(commands_.Action(MakeRunToolBarAction)->isChecked()); },
      [this] { return !host_.GraphScreenShown(); });
  for (const auto& language : kLanguages) {
    QAction* item = commands.Action(language.command);
    item->setCheckable(true);
    item->setData(language.id);
    // A language whose font is missing is not offered (ApplyStoredLanguage looks).
    TCommandTable::Condition offered;
    if (language.command == LangJapanese || language.command == LangChinese) {
      const int offset = language.command == LangJapanese ? LangOffset::Japanese : LangOffset::Chinese;
      offered = [this, offset] { return FontInstalled(offset); };
    }
    commands.Bind(
        language.command, [this, item] { ChangeLanguage(item); }, std::move(offered));
  }
}

TOptionsCommands::~TOptionsCommands() = default;

void TOptionsCommands::AttachMenus(QMenu& userLevels, QMenu& languages) {
  userLevelMenu_ = &userLevels;
  languageMenu_ = &languages;
  for (const auto& language : kLanguages) languages.addAction(commands_.Action(language.command));
  connect(&userLevels, &QMenu::aboutToShow, this, [this] { CheckUserLevelItems(); });
  connect(&languages, &QMenu::aboutToShow, this, [this] { CheckLanguageItems(); });
}

// ---------------------------------------------------------------------------
// Tool bars.

void TOptionsCommands::SetToolBarSize(int size) {
  const int icon = size == kSmallToolBar ? kSmallToolBar : kLargeToolBar;
  for (QToolBar* bar : host_.ToolBars()) {
    bar->setIconSize(QSize(icon, icon));
    for (QAction* a : bar->actions()) {
      if (auto* b = qobject_cast<QToolButton*>(bar->widgetForAction(a)))
        b->setFixedSize(ButtonSide(icon), ButtonSide(icon));
    }
  }
  commands_.Action(icon == kSmallToolBar ? ToolbarSmall : ToolbarLarge)->setChecked(true);
  host_.PlaceBars();
}

int TOptionsCommands::ToolBarSize() const {
  const std::vector<QToolBar*> bars = host_.ToolBars();
  return !bars.empty() && bars.front()->iconSize().width() == kSmallToolBar ? kSmallToolBar : kLargeToolBar;
}

// ---------------------------------------------------------------------------
// User levels.

void TOptionsCommands::BuildUserLevels() {
  const int level = settings_.UserLevel;
  userLevels_ = std::make_unique<TUserLevelSet>();
  RebuildUserLevelMenu();
  ApplyUserLevel(level >= 0 && level < userLevels_->Count() ? level : kDefaultUserLevel);
}

void TOptionsCommands::RebuildUserLevelMenu() {
  // The menu owns its items and clear() would delete them: free them ourselves first, once.
  for (QAction* item : userLevelItems_) delete item;
  userLevelItems_.clear();
  if (userLevelMenu_ == nullptr) return;
  userLevelMenu_->clear();
  for (int i = 0; userLevels_ && i < userLevels_->Count(); ++i) {
    const TUserLevel* level = userLevels_->Level(i);
    auto* item = new QAction(QString::fromStdString(level->Name), userLevelMenu_);
    item->setObjectName(QString("UserLevelItem%1").arg(i));
    item->setToolTip(QString::fromStdString(level->Hint));
    item->setStatusTip(item->toolTip());
    item->setCheckable(true);
    item->setChecked(i == userLevels_->Current);
    connect(item, &QAction::triggered, this, [this, i] { ApplyUserLevel(i); });
    userLevelMenu_->addAction(item);
    userLevelItems_.push_back(item);
  }
}

void TOptionsCommands::CheckUserLevelItems() {
  for (std::size_t i = 0; i < userLevelItems_.size(); ++i) {
    userLevelItems_[i]->setChecked(userLevels_ && static_cast<int>(i) == userLevels_->Current);
  }
}

QStringList TOptionsCommands::UserLevelNames() const {
  QStringList names;
  for (int i = 0; userLevels_ && i < userLevels_->Count(); ++i)
    names << QString::fromStdString(userLevels_->Level(i)->Name);
  return names;
}

bool TOptionsCommands::OffersTemplateSaving() const {
  const TUserLevel* level = userLevels_ ? userLevels_->Level(userLevels_->Current) : nullptr;
  return level == nullptr || level->EditMode != 0;
}

void TOptionsCommands::ApplyUserLevel(int index) {
  if (!userLevels_ || index < 0 || index >= userLevels_->Count()) return;
  QWidget& window = host_.Window();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  window.setUpdatesEnabled(false);

  auto item = [this](int i) -> QAction* {
    return i >= 0 && i < static_cast<int>(userLevelItems_.size()) ? userLevelItems_[static_cast<std::size_t>(i)]
                                                                  : nullptr;
  };
  if (QAction* old = item(userLevels_->Current)) old->setChecked(false);
  userLevels_->Current = index;
  settings_.UserLevel = index;
  if (QAction* now = item(index)) now->setChecked(true);
  const TUserLevel& level = *userLevels_->Level(index);

  treeShown_ = level.Tree != 0;
  host_.ShowTree(treeShown_);

  auto action = [this](TCommand c) { return commands_.Action(c); };
  const struct {
    TCommand command;
    std::uint8_t shown;
  } governed[] = {
      {GphProperties, level.GraphProperties},
      {Negative, level.Negative},
      {MagBox, level.Magnifier},
      {CrsrOptions, level.Cursor},
      {Cursor, level.Cursor},
      {ZoomMode, level.ZoomAndPan},
      {PanMode, level.ZoomAndPan},
      {BWMode, level.BlackAndWhite},
      {ResetColors, level.ResetColours},
      {EditMode, level.EditMode},
      {SaveTemplate, static_cast<std::uint8_t>(level.EditMode != 0 && !host_.GraphScreenShown())},
      {ConfigGauge, level.EditMode},
      {ChangePIDs, level.PID},
      {TorqueCalibAction, level.TorqueCalibration},
  };
  for (const auto& g : governed) action(g.command)->setVisible(g.shown != 0);

  TGraphScreen* screen = host_.Graph();
  TRVGraph* graph = screen != nullptr ? screen->Graph : nullptr;
  if (!action(Cursor)->isVisible()) {
    if (graph != nullptr) graph->SetDisplayCursor(false);
    action(Cursor)->setChecked(false);
    action(MagBox)->setChecked(false);
  }
  if (!action(PanMode)->isVisible()) {
    if (graph != nullptr) {
      graph->SetZoomMode(zmNone);
      graph->SetLabelType(0);
    }
    // Neither zoom nor pan: the point mode holds the exclusive group's check.
    action(ZoomMode)->setChecked(false);
    action(PanMode)->setChecked(false);
    action(PointModeAction)->setChecked(true);
    if (screen != nullptr) screen->UpdateGraphActions();
  }
  if (level.EditMode == 0 && action(EditMode)->isChecked()) {
    action(EditMode)->setChecked(false);
    host_.LeaveGaugeEditMode();
  }

  // Commands the level leaves visible follow the hardware state again.
  commands_.Refresh();

  window.setUpdatesEnabled(true);
  QApplication::restoreOverrideCursor();
  if (graph != nullptr) graph->update();
}

// ---------------------------------------------------------------------------
// Languages.

QList<QAction*> TOptionsCommands::LanguageItems() const {
  QList<QAction*> items;
  for (const auto& language : kLanguages) items << commands_.Action(language.command);
  return items;
}

void TOptionsCommands::CheckLanguageItems() {
  for (const auto& language : kLanguages) {
    QAction* a = commands_.Action(language.command);
    a->setChecked(language.id == settings_.Language);
    a->setText(WithOwnName(language.id, QString::fromStdString(LoadStringFromDllId(language.nameId))));
  }
}

bool TOptionsCommands::FontInstalled(int languageOffset) {
  const auto found = fontInstalled_.find(languageOffset);
  if (found != fontInstalled_.end()) return found->second;
  return fontInstalled_[languageOffset] = LanguageFontInstalled(languageOffset);
}

const QFont& TOptionsCommands::StartFont() {
  if (!startFont_) startFont_ = host_.Window().font();
  return *startFont_;
}

void TOptionsCommands::ApplyStoredLanguage() {
  StartFont();
  int& language = settings_.Language;
  const int offset = language == kSystemLanguage ? SetLangOffset() : GetOffset(language);
  // Japanese and Chinese need their font: without it the program falls back to English.
  if (LanguageFontInstalled(offset)) {
    SetLangOffset(language);
    if (QFont font; LanguageFormFont(font)) host_.Window().setFont(font);
  } else {
    const std::string missing = offset == LangOffset::Japanese
                                    ? StrId(886, "Required Japanese font not installed.\r\nReverting to English")
                                    : StrId(885, "Required Chinese font not installed.\r\nReverting to English");
    language = kEnglishLanguage;
    SetLangOffset(language);
    platform::MessageBox(missing, StrId(321, "ERROR"), platform::MB_OK);
    StoreLanguage(language);
  }
  InstallQtTranslations(GetLangOffset());
  ApplyLanguageFormats(GetLangOffset());
  // The language menu offers the Asian languages only with their fonts (their
  // rows' conditions read what is found here).
  for (const auto& [command, languageOffset] :
       {std::pair{LangJapanese, LangOffset::Japanese}, std::pair{LangChinese, LangOffset::Chinese}}) {
    const bool installed = LanguageFontInstalled(languageOffset);
    fontInstalled_[languageOffset] = installed;
    commands_.Action(command)->setVisible(installed);
    commands_.Refresh(command);
  }
}

void TOptionsCommands::ChangeLanguage(QAction* item) {
  if (item == nullptr) return;
  const int tag = item->data().toInt();
  settings_.Language = tag;
  const int wanted = tag == kSystemLanguage ? GetOffset(SystemLanguageId()) : GetOffset(tag);
  const int previous = GetLangOffset();
  if (wanted == previous) return;
  // The fonts the program started with stay, but where a language needs a
  // face of its own (and where the language before had one).
  QFont formFont = StartFont();
  const int offset = SetLangOffset(tag);
  InstallQtTranslations(offset);
  ApplyLanguageFormats(offset);
  LanguageFormFont(formFont);
  host_.Window().setFont(formFont);
  makerun::TMakeRunConnection* link = host_.Connection();
  if (link != nullptr && (gaugeedit::LanguageHasOwnGaugeFace(offset) || gaugeedit::LanguageHasOwnGaugeFace(previous))) {
    gaugeedit::TGaugeFont stored = gaugeedit::RestoreDefaultGaugeFont();
    makerun::LoadDefaultGaugeFont(stored);
    link->DefaultGaugeFont = gaugeedit::LanguageGaugeFont(offset, stored);
    host_.ApplyGaugeFont();
  }
  // The user levels carry translated names: rebuild them keeping the current level.
  const int level = settings_.UserLevel;
  userLevels_ = std::make_unique<TUserLevelSet>();
  userLevels_->Current = level;
  RebuildUserLevelMenu();
  ApplyUserLevel(level);
  host_.RebuildTranslatedTexts();
}

// ---------------------------------------------------------------------------
// Units.

bool TOptionsCommands::ChangeUnits(TUnitList& units, const std::function<void()>& change) {
  // What the figures on show meant: they keep that meaning in the new units.
  TUnitList before;
  for (const auto& unit : units) before.push_back(unit ? std::make_unique<TUnit>(*unit) : nullptr);
  change();
  const auto id = [](const std::unique_ptr<TUnit>& unit) { return unit ? unit->id : -1; };
  const bool changed = !std::equal(units.begin(), units.end(), before.begin(), before.end(),
                                   [&](const auto& a, const auto& b) { return id(a) == id(b); });
  if (changed) host_.UnitsChanged(before);
  return changed;
}

// ---------------------------------------------------------------------------
// Restore Default Settings.

void TOptionsCommands::RestoreDefaultSettings() {
  if (platform::MessageBox(StrId(680,
                                 "Are you sure you want to reset all Talmik 7 Settings?\r\nYou will not be able to "
                                 "undo this action."),
                           StrId(326, "Are You Sure?"), platform::MB_YESNO) != platform::IDYES) {
    return;
  }
  // Everything the reset writes reaches the settings file in one commit, or
  // nothing does (the operator is told); the window is reset all the same.
  platform::WriteSettings([this](platform::Registry&) { RestoreDefaults(); });
}

void TOptionsCommands::RestoreDefaults() {
  RestoreGraphDefaults();
  host_.UpdateReopenMenu();

  // User level Novice.
  if (userLevels_ && userLevels_->Count() > 0) ApplyUserLevel(0);

  // Language: the system default, through the language switch (fonts and every translated text).
  ChangeLanguage(commands_.Action(LangDefault));
  settings_.Language = kSystemLanguage;

  SetToolBarSize(kLargeToolBar);
  settings_.SaveOnExit = true;

  RestoreMakeRunDefaults();
  RestoreExpansionDefaults();

  // Load control off.
  for (TCommand name : {LoadModeAction, LoadFileAction, ControlRunAction}) {
    if (QAction* a = commands_.Action(name); a != nullptr && a->isChecked()) {
      if (a->isEnabled()) a->trigger();
      a->setChecked(false);
    }
  }

  // The make-run channels renamed in the current language, their ranges and titles onto the gauges.
  host_.LocalizeMakeRunChannels();

  // Tree: recursive renumbering on, details off, hidden entries not listed, sorted by name.
  for (const auto& [command, on] : {std::pair{RecursiveAction, true}, std::pair{DetailsAction, false},
                                    std::pair{ShowHiddenAction, false}, std::pair{SortRunsByName, true}}) {
    if (commands_.Action(command)->isChecked() != on) commands_.Action(command)->trigger();
  }

  // Each screen's own tool bars, the other screen's hidden again.
  host_.ShowScreenBars();
}

void TOptionsCommands::RestoreGraphDefaults() {
  TGraphScreen* screen = host_.Graph();
  if (screen == nullptr) return;
  // Units: the data set's, with their names, the graphable channels and the channel names.
  TGphData& data = screen->Model();
  ChangeUnits(data.Units, [&data] {
    LoadDefaultUnits(data.Units);
    LoadUnitsStrings(&data);
  });
  UpdateGraphable(&data);
  LoadChannelStrings(&data);

  TGraphOptionValues v = screen->GraphOptionsFromGraph();
  // The graph tool bar is shown, on its own screen (RestoreDefaults).
  v.GraphToolBarVisible = host_.GraphScreenShown();
  v.ResetAxes = true;
  v.Buffer = 5;
  v.SelectedCF = 1;
  v.Smoothing = 5;
  v.LabelType = 2;
  v.ForceScale = true;
  v.SnapToScale = true;
  v.ShowNegative = false;
  v.DisplayCursor = false;
  v.QuickMove = false;
  v.Magnifyer = false;
  v.ZoomMode = zmZoom;
  v.DisplayCoordinates = false;
  v.GraphCount = 0;
  v.SubTitle.clear();
  v.BottomTitle.clear();
  v.CrsrTitles = false;
  v.CrsrTypes = false;
  TGraphFont title;
  title.Font = MakeFont("Verdana", -10, 0, true);
  title.Color = clBlack;
  v.Fonts.fill(title);
  v.Fonts[5].Font = MakeFont("Verdana", -11, 0, true);
  v.ResetColors = true;
  v.ResetStyles = true;
  v.ResetLabels = true;
  TRVGraph& g = *screen->Graph;
  TGraphViewState view = g.View();
  view.ShowGraphBmp = false;
  view.ShowBanner = false;
  g.SetView(view);
  for (int i = 0; i < 3; ++i) g.SetRatio(i, 1.0f);
  for (TCommand c : {DisplayCrsrTitles, DisplayCrsrTypes, CoordDisplay}) commands_.Action(c)->setChecked(false);
  screen->GraphMaximized = false;
  commands_.Action(MaxGraph)->setChecked(false);
  screen->ApplyGraphOptions(v);  // marks the data for recalculation and requests it
  g.ResetScale();
  screen->BuildCFMenus();
}

// Gauge options and make-run defaults: live on the make-run screen and written at once.
void TOptionsCommands::RestoreMakeRunDefaults() {
  ResetDefaultRunName();
  ResetDefaultAltitude();
  if (makerun::TMakeRunConnection* link = host_.Connection()) {
    link->GaugeDefaultTitles = true;
    link->GaugeDisplayUnits = true;
    link->GaugeAlignUnits = 1;
    link->FConfigGauges = true;
    // The default gauge font, saved; the live one in the face the language needs, on every gauge.
    makerun::SaveDefaultGaugeFont(gaugeedit::RestoreDefaultGaugeFont(), link->DefaultGaugeFont);
    gaugeedit::ApplyLanguageGaugeFace(GetLangOffset(), link->DefaultGaugeFont);
    host_.ApplyGaugeFont();
  }
  // The live state is reset even when the settings cannot be stored (the operator is told).
  platform::WriteSettings([](platform::Registry& reg) {
    if (reg.OpenKey(settingskeys::kMakeRunKey, true)) {
      reg.WriteBool("GaugeDefaultTitles", true);
      reg.WriteBool("GaugeDisplayUnits", true);
      reg.WriteInteger("GaugeAlignUnits", 1);
      reg.WriteInteger("MaxRuns", 4);
      reg.WriteBool("GraphData", true);
      reg.WriteBool("HoldBaseLine", true);
      reg.WriteBool("ConfigGauges", true);
      reg.WriteString("DefaultRunName", GetDefaultRunName());
      reg.WriteInteger("DefaultRunAltitude", GetDefaultAltitude());
      // The redline in use is kept.
      reg.WriteInteger("DefaultRedline", GetDefaultRedline());
    }
  });
}

void TOptionsCommands::RestoreExpansionDefaults() {
  // No add-on source is used until the operator ticks it again; the one
  // that always takes part stays on. The library reads the choices when it
  // next connects.
  platform::WriteSettings([](platform::Registry& reg) {
    if (!reg.OpenKey(configkeys::kKavrin, false)) return;
    const std::string always = configkeys::kCheckedPrefix + std::to_string(kAcqTheta);
    for (const std::string& name : reg.GetValueNames()) {
      if (name.rfind(configkeys::kCheckedPrefix, 0) == 0 && name != always) reg.WriteBool(name, false);
    }
  });
}

}  // namespace talmik7::shell
