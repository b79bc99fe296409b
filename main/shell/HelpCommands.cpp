#include "HelpCommands.h"

#include <QAction>
#include <QDesktopServices>
#include <QMenu>
#include <QUrl>

#include "AboutBox.h"
#include "Paths.h"
#include "ProgramFolder.h"
#include "ReadmeForm.h"
#include "Resource.h"
#include "command/CommandTable.h"

namespace talmik7::shell {

namespace {

void OpenPage(const char* address) { QDesktopServices::openUrl(QUrl(address)); }

}  // namespace

THelpCommands::THelpCommands(QWidget& window, TCommandTable& commands, QMenu& menu)
    : QObject(&window), window_(window), launcher_(std::make_unique<TDesktopHelpLauncher>()) {
  using enum TCommand;
  const struct {
    TCommand id;
    TCommandTable::Handler handler;
  } rows[] = {
      {ViewReadme, [this] { ShowReadme(platform::FindDataFile("readme.txt"), &window_); }},
      {QKHomePage, [] { OpenPage(kHomePage); }},
      {TunevexHomePage, [] { OpenPage(kTuningModulesPage); }},
      {TalmikDirect, [] { OpenPage(kProgramUsersPage); }},
      {About, [this] {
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

THelpCommands::~THelpCommands() = default;

void THelpCommands::Rebuild(int language) {
  documents_->Rebuild(platform::ShippedDataFolder(), language == -1 ? SystemLanguageId() : language);
}

}  // namespace talmik7::shell
