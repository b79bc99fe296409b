#include "Startup.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <exception>
#include <filesystem>
#include <memory>
#include <vector>

#include "InstanceChannel.h"
#include "Main.h"
#include "NamedMutex.h"
#include "ProgramFolder.h"
#include "Registry.h"
#include "Resource.h"
#include "SplashScreen.h"
#include "UserPrompt.h"
#include "Versioninfo.h"
#include "makerun/SimulatedDynoCommands.h"

// The version record of the program (Versioninfo.h).
extern "C" TALMIK7_EXPORT const talmik7::TVersionRecord* TalmikFileVersion() { return &talmik7::kBuildVersion; }

namespace talmik7::shell {

using platform::Registry;

void WipeSettingsKey(const std::string& key) {
  Registry reg;
  if (!reg.OpenKey(key, false)) return;
  for (const std::string& sub : reg.GetKeyNames()) reg.DeleteKey(sub);
  for (const std::string& value : reg.GetValueNames()) reg.DeleteValue(value);
  reg.CloseKey();
}

void CountStart() {
  Registry reg;
  try {
    if (!reg.OpenKey(kProgramKey, true)) return;
    const std::int32_t count = reg.ValueExists("Exception Count") ? reg.ReadInteger("Exception Count", 0) : 0;
    if (count >= 2) {
      const int answer = platform::MessageBox(
          StrId(819,
                "It appears that Talmik 7 has become unstable.  This may have been triggered by a custom user setting, "
                "removing these settings may allow Talmik 7 operate properly.\r\n\r\nWould you like to reset all "
                "custom settings to their defaults?"),
          StrId(820, "Talmik 7 Fatal Error Recovery"),
          platform::MB_YESNO | platform::MB_ICONQUESTION | platform::MB_DEFBUTTON2);
      reg.CloseKey();
      if (answer == platform::IDYES) WipeSettingsKey(kProgramKey);
      return;
    }
    reg.WriteInteger("Exception Count", count + 1);
  } catch (const platform::RegistryError&) {
    // A key that cannot be read or written skips the count.
  }
  reg.CloseKey();
}

void RecordCleanExit() {
  try {
    Registry reg;
    if (!reg.OpenKey(kProgramKey, true)) return;
    reg.WriteInteger("RegState", 0);
    reg.WriteInteger("Exception Count", 0);
    reg.CloseKey();
  } catch (const platform::RegistryError&) {
  }
}

std::string MissingFilesText(const std::string& folder) {
  namespace fs = std::filesystem;
  std::string text;
  for (const char* name : {"libSolmet32.so", "libResource.so"}) {
    std::error_code ec;
    if (!fs::exists(fs::path(folder) / name, ec)) text += std::string(" ") + name + " ";
  }
  return text.empty() ? text : "Missing Files:" + text + "\r\nClosing Talmik 7";
}

namespace {

// Message boxes as dialogs, with the buttons and the default button the
// flags ask for.
class TDialogPrompt : public platform::UserPromptHandler {
 public:
  int Show(const std::string& text, const std::string& caption, unsigned flags) override {
    using namespace platform;
    QMessageBox box;
    box.setWindowTitle(QString::fromStdString(caption));
    QString body = QString::fromStdString(text);
    body.replace("\r\n", "\n");
    box.setText(body);
    switch (flags & 0xF0) {
      case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
      case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
      case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
      case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
      default: break;
    }
    struct Button {
      QMessageBox::StandardButton button;
      int id;
    };
    std::vector<Button> buttons;
    switch (flags & 0xF) {
      case MB_OKCANCEL: buttons = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}}; break;
      case MB_ABORTRETRYIGNORE:
        buttons = {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
        break;
      case MB_YESNOCANCEL:
        buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
        break;
      case MB_YESNO: buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}}; break;
      case MB_RETRYCANCEL: buttons = {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}}; break;
      default: buttons = {{QMessageBox::Ok, IDOK}}; break;
    }
    for (const Button& b : buttons) box.addButton(b.button);
    const std::size_t def = (flags & MB_DEFBUTTON2) && buttons.size() > 1 ? 1 : 0;
    box.setDefaultButton(buttons[def].button);
    const auto chosen = static_cast<QMessageBox::StandardButton>(box.exec());
    for (const Button& b : buttons) {
      if (b.button == chosen) return b.id;
    }
    // Closed by the window's close box: the answer of Escape.
    return (flags & 0xF) == MB_YESNO ? IDNO : (flags & 0xF) == MB_OK ? IDOK : IDCANCEL;
  }
};

// An exception that escapes an event handler is shown in a box and the
// program goes on.
class TApplication : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* e) override {
    try {
      return QApplication::notify(receiver, e);
    } catch (const std::exception& ex) {
      platform::MessageBox(ex.what(), kApplicationTitle, platform::MB_OK | platform::MB_ICONERROR);
    } catch (...) {
      platform::MessageBox("Unknown error", kApplicationTitle, platform::MB_OK | platform::MB_ICONERROR);
    }
    return false;
  }
};

}  // namespace

TStartOptions ParseCommandLine(const std::vector<std::string>& arguments) {
  TStartOptions options;
  for (const std::string& a : arguments) {
    if (a == kSimulatedDynoOption) {
      options.simulatedDyno = true;
    } else {
      options.files.push_back(a);
    }
  }
  return options;
}

void ApplyStartOptions(TMain& main, const TStartOptions& options) {
  if (options.simulatedDyno) main.SimulatedDyno->StartFromCommandLine();
}

void InstallDialogPrompts() {
  static TDialogPrompt prompt;
  platform::SetUserPromptHandler(&prompt);
}

int Talmik7Main(int& argc, char** argv) {
  TApplication app(argc, argv);
  app.setApplicationName("Talmik7");
  // No display name: the window system would append it to every title,
  // which already starts with the program's name.
  InstallDialogPrompts();

  std::vector<std::string> commandLine;
  for (int i = 1; i < argc; ++i) commandLine.emplace_back(argv[i]);
  const TStartOptions options = ParseCommandLine(commandLine);
  std::vector<std::string> arguments = options.files;
  // The running instance has another working folder: relative paths travel
  // completed with ours.
  for (std::string& argument : arguments) {
    std::error_code ec;
    if (!argument.empty()) {
      const auto full = std::filesystem::absolute(argument, ec);
      if (!ec) argument = full.lexically_normal().string();
    }
  }

  platform::NamedMutex instance(kInstanceMutexName);
  if (!instance.TryAcquire()) {
    // Another instance runs: it gets the command line and comes to the front.
    SendToRunningInstance(arguments);
    return 0;
  }

  CountStart();

  auto splash = std::make_unique<TSplashScreenForm>();
  splash->show();
  app.processEvents();

  const std::string missing = MissingFilesText(platform::ProgramFolder());
  if (!missing.empty()) {
    splash.reset();
    platform::MessageBox(missing, "Error", platform::MB_OK);
    return 0;
  }

  try {
    auto main = std::make_unique<TMain>(arguments);
    TInstanceServer server;
    server.OnActivate = [&main] {
      if (main->isMinimized()) main->showNormal();
      main->raise();
      main->activateWindow();
    };
    server.OnCopyData = [&main](std::uint32_t kind, const QByteArray& data) { main->WMCopyData(kind, data); };
    server.Listen();

    splash->hide();
    splash.reset();
    main->show();
    ApplyStartOptions(*main, options);
    app.exec();
    main.reset();
  } catch (const std::exception& ex) {
    splash.reset();
    platform::MessageBox(ex.what(), kApplicationTitle, platform::MB_OK | platform::MB_ICONERROR);
  }

  instance.Release();
  RecordCleanExit();
  return 0;
}

}  // namespace talmik7::shell
