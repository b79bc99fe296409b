// Fuzz target: any bytes as the user's settings file, then the main window
// opens over it as at a start of the program and closes again. It must come
// up every time (libFuzzer's timeout catches a start that hangs on a hostile
// count or size) and name what it could not use in one notice.
#include <unistd.h>

#include <QApplication>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "ProgramFolder.h"
#include "Registry.h"
#include "UserPrompt.h"
#include "shell/Main.h"
#include "tests/support/TestApplication.h"
#include "vcl/QKStatusBar.h"

using talmik7::platform::Registry;

namespace {

std::string g_hive;

// A folder of its own for the settings, the user's data and the locks, an
// application without a screen, and prompts that take their default answer.
void Prepare() {
  if (!g_hive.empty()) return;
  std::string base = (std::filesystem::exists("/dev/shm") ? std::string("/dev/shm")
                                                          : std::filesystem::temp_directory_path().string()) +
                     "/talmik7-settingsfuzz-XXXXXX";
  if (!::mkdtemp(base.data())) std::abort();
  for (const char* sub : {"/registry", "/locks", "/data/talmik7", "/home"})
    std::filesystem::create_directories(base + sub);
  ::setenv("TALMIK7_REGISTRY_DIR", (base + "/registry").c_str(), 1);
  ::setenv("TALMIK7_LOCK_DIR", (base + "/locks").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (base + "/data").c_str(), 1);
  ::setenv("HOME", (base + "/home").c_str(), 1);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  talmik7::test::EnsureApplication();
  static talmik7::platform::ScriptedPrompt defaults;  // every box takes its default answer
  g_hive = Registry::HiveFile(talmik7::platform::Hive::CurrentUser);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Prepare();
  {
    std::ofstream out(g_hive, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  std::filesystem::remove(g_hive + ".damaged");
  Registry::ResetCache();
  Registry::TakeUnusableSettings();
  {
    talmik7::shell::TMain main;
    main.show();
    QApplication::processEvents();
    if (!main.isVisible()) std::abort();
    // The notice, when there is one, is what the status bar shows.
    if (!main.SettingsNotice.isEmpty() && !main.StatusBar().Panels()[0].Text.contains(main.SettingsNotice))
      std::abort();
    main.ProgramSettings().SaveOnExit = false;
  }
  Registry::TakeUnusableSettings();
  return 0;
}

// Under the leak checker: fontconfig keeps a few allocations of its own for
// the life of the process once the window's fonts are resolved.
extern "C" __attribute__((visibility("default"), used, weak)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig\n";
}
