// The make-run connection's suites: the fake acquisition library's controls
// and a screen (the run loop's glue and the connection) on a bare window.
#pragma once

#include <dlfcn.h>

#include <QAction>
#include <QCoreApplication>
#include <QMainWindow>
#include <QThread>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "Hwchannel.h"
#include "MakeRunFakes.h"
#include "Makeruninfo.h"
#include "TestApplication.h"
#include "UserPrompt.h"
#include "command/CommandTable.h"
#include "makerun/MakeRunConnection.h"
#include "makerun/RunLoopGlue.h"

namespace talmik7::makerun::connection_screen {

inline const std::string kFake = std::string(TALMIK7_TEST_BIN_DIR) + "/libFakeKavrin.so";
inline const std::string kFakeNoDetach = std::string(TALMIK7_TEST_BIN_DIR) + "/libFakeKavrinNoDetach.so";

// The fake library's script controls, through a handle of the test's own so
// its state outlives the screen's unbinding.
struct FakeLib {
  FakeLib() { handle = dlopen(kFake.c_str(), RTLD_NOW); }
  ~FakeLib() {
    if (handle) dlclose(handle);
  }
  void Hold(bool on) { reinterpret_cast<void (*)(int)>(dlsym(handle, "FakeHoldCardCheck"))(on ? 1 : 0); }
  void Script(std::vector<std::uint16_t> answers) {
    reinterpret_cast<void (*)(const std::uint16_t*, int)>(dlsym(handle, "FakeScript"))(
        answers.data(), static_cast<int>(answers.size()));
  }
  int Count(const char* name) { return reinterpret_cast<int (*)()>(dlsym(handle, name))(); }
  void* handle;
};

struct Screen : AppFirst {
  // The ticks that take the box's re-arms (the one a connection starts, then
  // the one its run set-up asks for), each once it has completed.
  void TakeRearms() {
    for (int i = 0; i < 10 && glue->Loop().Rearming(); ++i) {
      TakeFolderRead();
      glue->AcqThread().WaitRunEnd();
      glue->Loop().RunLoop();
    }
  }
  // The run folder read on a folder thread after a connection, its result
  // taken by the event loop.
  void TakeFolderRead() {
    for (int i = 0; i < 10000 && conn->ReadingRunFolder(); ++i) {
      QCoreApplication::processEvents();
      QThread::msleep(1);
    }
    ASSERT_FALSE(conn->ReadingRunFolder());
  }
  Screen() {
    for (int port = 1; port <= 8; ++port) commands->Action(ComCommand(port))->setCheckable(true);
    glue = new TRunLoopGlue(&main, window, nullptr, *commands);
    conn = new TMakeRunConnection(*glue, *commands, window, &main);
    window.conn = conn;
    conn->libraryFile = kFake;
  }
  ~Screen() { conn->UnloadHardwareLibrary(); }
  QMainWindow main;
  TCommandTable* commands = new TCommandTable(&main);
  TWindowCalls window;
  TCommandsByName actions{*commands};
  TRunLoopGlue* glue;
  TMakeRunConnection* conn;
  std::string& treePath = window.treePath;
};

inline std::vector<std::string> Texts(const platform::ScriptedPrompt& p) {
  std::vector<std::string> t;
  for (const auto& a : p.Prompts()) t.push_back(a.text + " | " + a.caption);
  return t;
}

// A record with channels of the given ids, all active.
inline void AddChannels(TMakeRun& run, std::initializer_list<std::uint32_t> ids) {
  auto group = std::make_unique<THardware>();
  for (std::uint32_t id : ids) {
    THWChannel ch;
    ch.id = ChannelId(id);
    ch.name = "";
    group->AddChannel(&ch);
  }
  run.hardwareList.push_back(std::move(group));
  run.BuildChannelIndex();
}

}  // namespace talmik7::makerun::connection_screen
