/*
 * Ties the Help menu's commands to what they open. The constructor binds one handler per command,
 * lays out the fixed part of the menu and hands the menu to THelpMenu; Rebuild then fills in the
 * documents and tutorials of a language. Web pages go through pages_, documents through THelpMenu,
 * and SetLauncher switches both together.
 */
#include "HelpCommands.h"

#include <QAction>
#include <QMenu>

#include "AboutBox.h"
#include "Paths.h"
#include "ProgramFolder.h"
#include "ReadmeForm.h"
#include "Resource.h"
#include "UserPrompt.h"
#include "command/CommandTable.h"
#include "vcl/Format.h"

namespace talmik7::shell {

THelpCommands::THelpCommands(QWidget& window, TCommandTable& commands, QMenu& menu)
    : QObject(&window), window_(window), launcher_(std::make_unique<TDesktopHelpLauncher>()), pages_(launcher_.get()) {
  using enum TCommand;
  const struct {
    TCommand id;
    TCommandTable::Handler handler;
  } rows[] = {
      {ViewReadme, [this] { ShowReadme(platform::FindDataFile("readme.txt"), &window_); }},
      {QKHomePage, [this] { OpenPage(kHomePage); }},
      {TunevexHomePage, [this] { OpenPage(kTuningModulesPage); }},
      {TalmikDirect, [this] { OpenPage(kProgramUsersPage); }},
      {About,
       [this] {
         TAboutBox box(&window_);
         box.exec();
       }},
  };
  for (const auto& row : rows) commands.Bind(row.id, row.handler);
  // The documents and tutorials go before the first separator.
  for (TCommand id : {ViewReadme}) menu.addAction(commands.Action(id));
  menu.addSeparator();
  for (TCommand id : {QKHomePage, TunevexHomePage, TalmikDirect}) menu.addAction(commands.Action(id));
  menu.addSeparator();
  menu.addAction(commands.Action(About));
  documents_ = std::make_unique<THelpMenu>(&menu, *launcher_);
}

// documents_ is declared after launcher_ and so is destroyed first, while the launcher it was
// given still exists.
THelpCommands::~THelpCommands() = default;

// The launcher is not taken over, so it must outlive its use here.
void THelpCommands::SetLauncher(THelpLauncher& launcher) {
  pages_ = &launcher;
  documents_->SetLauncher(launcher);
}

void THelpCommands::OpenPage(const char* address) {
  if (pages_->OpenWebPage(address)) return;
  platform::MessageBox(Format(StrId(1930,
                                    "No web browser is set up on this computer, so the page cannot be shown. "
                                    "Its address is %s"),
                              address),
                       "Talmik 7", platform::MB_OK | platform::MB_ICONINFORMATION);
}

// The system's language is resolved to a number first, because THelpMenu uses the id as a folder
// name.
void THelpCommands::Rebuild(int language) {
  documents_->Rebuild(platform::ShippedDataFolder(), language == -1 ? SystemLanguageId() : language);
}

}  // namespace talmik7::shell
