#include "Startup.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QThread>
#include <algorithm>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "InstanceChannel.h"
#include "Main.h"
#include "NamedMutex.h"
#include "ProgramFolder.h"
#include "ProgramSettings.h"
#include "Registry.h"
#include "Resource.h"
#include "SettingsWrite.h"
#include "SplashScreen.h"
#include "UserPrompt.h"
#include "Versioninfo.h"
#include "makerun/MakeRunCommands.h"
#include "makerun/SimulatedDynoCommands.h"
#include "vcl/Fonts.h"
#include "vcl/QtTranslations.h"

// The version record of the program (Versioninfo.h).
extern "C" TALMIK7_EXPORT const talmik7::TVersionRecord* TalmikFileVersion() { return &talmik7::kBuildVersion; }

namespace talmik7::shell {

using platform::Registry;

void WipeSettingsKey(const std::string& key) {
  platform::WriteSettings([&key](Registry& reg) {
    if (!reg.OpenKey(key, false)) return;
    for (const std::string& sub : reg.GetKeyNames()) reg.DeleteKey(sub);
    for (const std::string& value : reg.GetValueNames()) reg.DeleteValue(value);
  });
}

void CountStart() {
  // An unreadable hive counts from zero; the write below says why it fails.
  const int count = ReadUncleanStarts();
  if (count >= 2) {
    const int answer = platform::MessageBox(
        StrId(819,
              "It appears that Talmik 7 has become unstable.  This may have been triggered by a custom user setting, "
              "removing these settings may allow Talmik 7 operate properly.\r\n\r\nWould you like to reset all "
              "custom settings to their defaults?"),
        StrId(820, "Talmik 7 Fatal Error Recovery"),
        platform::MB_YESNO | platform::MB_ICONQUESTION | platform::MB_DEFBUTTON2);
    if (answer == platform::IDYES) WipeSettingsKey(kProgramKey);
    return;
  }
  StoreUncleanStarts(count + 1);
}

void RecordCleanExit() { StoreCleanExit(); }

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

// The most of the screen's height a box's text may take before it scrolls:
// the rest is for the title, the buttons and the frame.
constexpr int kTextShareOfScreenPercent = 60;

// A text taller than its share of the screen (a list of many files) goes
// into a scrolling pane in the label's place, so the box and its buttons
// stay on the screen. The pane lays out only the lines it shows: a label
// of 10,000 lines takes seconds to measure.
void ScrollLongText(QMessageBox& box) {
  auto* label = box.findChild<QLabel*>("qt_msgbox_label");
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  const QScreen* screen = box.screen() != nullptr ? box.screen() : QGuiApplication::primaryScreen();
  if (label == nullptr || grid == nullptr || screen == nullptr) return;
  const QRect area = screen->availableGeometry();
  const int room = area.height() * kTextShareOfScreenPercent / 100;
  const QString text = label->text();
  const QStringList lines = text.split('\n');
  const QFontMetrics metrics(label->font());
  // Many lines are too tall without measuring; few are measured as shown.
  if (lines.size() * metrics.lineSpacing() <= room && label->sizeHint().height() <= room) return;
  int widest = 0;
  for (const QString& line : lines) widest = std::max(widest, metrics.horizontalAdvance(line));
  const int index = grid->indexOf(label);
  int row = 0, column = 0, rows = 1, columns = 1;
  grid->getItemPosition(index, &row, &column, &rows, &columns);
  grid->removeWidget(label);
  label->hide();
  label->clear();
  auto* pane = new QPlainTextEdit(&box);
  pane->setObjectName("BoxTextPane");
  pane->setReadOnly(true);
  pane->setFrameShape(QFrame::NoFrame);
  pane->viewport()->setBackgroundRole(QPalette::Window);
  pane->setPlainText(text);
  pane->setFixedHeight(room);
  const int scrollBar = pane->verticalScrollBar()->sizeHint().width();
  const int margins = 2 * static_cast<int>(pane->document()->documentMargin()) + 2 * pane->frameWidth();
  pane->setMinimumWidth(std::min(widest, area.width() * kTextShareOfScreenPercent / 100) + scrollBar + margins);
  grid->addWidget(pane, row, column, rows, columns);
}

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
      case MB_ICONERROR:
        box.setIcon(QMessageBox::Critical);
        break;
      case MB_ICONQUESTION:
        box.setIcon(QMessageBox::Question);
        break;
      case MB_ICONWARNING:
        box.setIcon(QMessageBox::Warning);
        break;
      case MB_ICONINFORMATION:
        box.setIcon(QMessageBox::Information);
        break;
      default:
        break;
    }
    struct Button {
      QMessageBox::StandardButton button;
      int id;
    };
    std::vector<Button> buttons;
    switch (flags & 0xF) {
      case MB_OKCANCEL:
        buttons = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
        break;
      case MB_ABORTRETRYIGNORE:
        buttons = {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
        break;
      case MB_YESNOCANCEL:
        buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
        break;
      case MB_YESNO:
        buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
        break;
      case MB_RETRYCANCEL:
        buttons = {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
        break;
      default:
        buttons = {{QMessageBox::Ok, IDOK}};
        break;
    }
    for (const Button& b : buttons) box.addButton(b.button);
    const std::size_t def = (flags & MB_DEFBUTTON2) && buttons.size() > 1 ? 1 : 0;
    box.setDefaultButton(buttons[def].button);
    ScrollLongText(box);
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
  makerun::TSimulatedDynoCommands& dyno = *main.MakeRun().SimulatedDyno();
  // Started to open runs (as the file manager does), the program shows them;
  // the simulated dyno waits behind the graph screen.
  const makerun::TDynoStartView view =
      main.RunsAskedFor() ? makerun::TDynoStartView::GraphScreen : makerun::TDynoStartView::MakeRunScreen;
  if (options.simulatedDyno)
    dyno.StartFromCommandLine(view);
  else
    dyno.StartWhereNoDynoIsConfigured(view);
}

void InstallDialogPrompts() {
  static TDialogPrompt prompt;
  platform::SetUserPromptHandler(&prompt);
}

namespace {

// Prompts raised on other threads are shown on the GUI thread.
class TGuiThreadPrompts : public platform::PromptDispatcher {
 public:
  bool OnGuiThread() const override { return QThread::currentThread() == qApp->thread(); }
  void Post(std::function<void()> job) override {
    QMetaObject::invokeMethod(qApp, std::move(job), Qt::QueuedConnection);
  }
};

// The main window as the receiver of second starts.
class TMainHandOver : public THandOverTarget {
 public:
  explicit TMainHandOver(TMain& main) : main_(main) {}
  void BringToFront() override {
    if (main_.isMinimized()) main_.showNormal();
    main_.raise();
    main_.activateWindow();
  }
  void TakeHandOver(std::uint32_t kind, const QByteArray& data) override { main_.WMCopyData(kind, data); }
  int LanguageOffset() const override { return GetLangOffset(); }

 private:
  TMain& main_;
};

// The program's own loop: what the command line's options ask of the shown
// window, then the event loop.
class TApplicationLoop : public TFirstInstanceLoop {
 public:
  explicit TApplicationLoop(const TStartOptions& options) : options_(options) {}
  void Run(TMain& main) override {
    ApplyStartOptions(main, options_);
    QApplication::exec();
  }

 private:
  const TStartOptions& options_;
};

std::string FileList(const std::vector<std::string>& paths) {
  std::string list;
  for (const std::string& p : paths) list += "\r\n" + p;
  return list;
}

}  // namespace

bool RunFirstInstance(const std::vector<std::string>& arguments, TFirstInstanceLoop& loop, const QString& socketName) {
  // Listening comes first: a second start during the questions below waits
  // in its connection instead of finding no one.
  TInstanceServer server;
  if (!server.Listen(socketName))
    platform::MessageBox(server.ErrorString() + "\r\nFiles given to a second start of Talmik 7 cannot reach this one.",
                         kApplicationTitle, platform::MB_OK | platform::MB_ICONWARNING);

  CountStart();

  auto splash = std::make_unique<TSplashScreenForm>();
  splash->show();
  QApplication::processEvents();

  const std::string missing = MissingFilesText(platform::LibraryFolder());
  if (!missing.empty()) {
    splash.reset();
    platform::MessageBox(missing, "Error", platform::MB_OK);
    return false;
  }

  try {
    auto main = std::make_unique<TMain>(arguments);
    TMainHandOver target(*main);
    splash->hide();
    splash.reset();
    main->show();
    server.SetTarget(&target);
    loop.Run(*main);
    server.SetTarget(nullptr);
    main.reset();
  } catch (const std::exception& ex) {
    splash.reset();
    platform::MessageBox(ex.what(), kApplicationTitle, platform::MB_OK | platform::MB_ICONERROR);
  }
  return true;
}

void SpeakTheRunningWindowsLanguage(int languageOffset) {
  int language = ReadLanguageSetting();
  // The ids that select each table; the first whose table is the window's.
  constexpr int kLanguageIds[] = {1033, 1041, 1040, 1031, 1043, 1036, 1034, 2052, 1028, 1032};
  if (languageOffset >= 0) {
    for (const int id : kLanguageIds) {
      if (GetOffset(id) != languageOffset) continue;
      language = id;
      break;
    }
  }
  int offset = SetLangOffset(language);
  // Japanese and Chinese need their font, as in the window.
  if (!LanguageFontInstalled(offset)) offset = SetLangOffset(kEnglishLanguage);
  InstallQtTranslations(offset);
  if (QFont font; LanguageFormFont(font)) QApplication::setFont(font);
}

bool HandOverToRunningInstance(const std::vector<std::string>& arguments, platform::NamedMutex& instance,
                               std::vector<std::string>& remaining, const QString& socketName, int answerTimeoutMs) {
  const THandOverResult result = SendToRunningInstance(arguments, socketName, kHandOverRetryWaitMs, answerTimeoutMs);
  remaining = result.notTaken;
  if (result.Complete() || remaining.empty()) return false;
  // The running instance may have ended since: then this start is the first.
  if (instance.TryAcquire()) return true;
  SpeakTheRunningWindowsLanguage(result.languageOffset);
  // Why and what to do come first: the list may be long.
  platform::MessageBox(
      result.Error() + "\r\n" +
          StrId(2417, "Open from the running Talmik 7 those of the files below that it does not show.") + "\r\n\r\n" +
          StrId(2416, "Talmik 7 is already running but did not confirm these files:") + FileList(remaining),
      kApplicationTitle, platform::MB_OK | platform::MB_ICONWARNING);
  return false;
}

bool ClaimInstance(platform::NamedMutex& instance, std::vector<std::string>& arguments, const QString& socketName,
                   int answerTimeoutMs) {
  if (instance.TryAcquire()) return true;
  if (!instance.Error().empty()) {
    platform::MessageBox(instance.Error(), kApplicationTitle, platform::MB_OK | platform::MB_ICONERROR);
    return false;
  }
  // Another instance runs: it gets the command line and comes to the front.
  std::vector<std::string> remaining;
  if (!HandOverToRunningInstance(arguments, instance, remaining, socketName, answerTimeoutMs)) return false;
  arguments = remaining;
  return true;
}

int Talmik7Main(int& argc, char** argv) {
  TApplication app(argc, argv);
  app.setApplicationName("Talmik7");
  // No display name: the window system would append it to every title,
  // which already starts with the program's name.
  InstallDialogPrompts();
  TGuiThreadPrompts dispatcher;
  platform::SetPromptDispatcher(&dispatcher);
  struct DispatcherRemoved {
    ~DispatcherRemoved() { platform::SetPromptDispatcher(nullptr); }
  } removed;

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
  if (!ClaimInstance(instance, arguments)) return 0;

  TApplicationLoop loop(options);
  if (!RunFirstInstance(arguments, loop)) return 0;

  instance.Release();
  RecordCleanExit();
  return 0;
}

}  // namespace talmik7::shell
