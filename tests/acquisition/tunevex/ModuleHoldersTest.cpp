// A tuning module or the wideband module that another program holds is left
// to it: the maker's own program by its window (on a display of our own,
// Xvfb), any process by the module's device node among its open files (a
// child that holds the simulated module's node). The module is not opened
// while held, and is given up while open when the holder appears; a run
// under way keeps what it recorded for its save.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <thread>

#include "OwnDisplay.h"
#include "SimTunevex3Usb.h"
#include "SimTunevexBMW.h"
#include "SimWidebandModule.h"
#include "TempDir.h"
#include "TimeBudget.h"
#include "acquisition/framework/LostDeviceRun.h"
#include "acquisition/hid/HidFixture.h"
#include "dyno/Cpu.h"
#include "framework/ModuleHolders.h"
#include "tunevex/TunevexAcqSysType.h"
#include "wideband/WBAcqSysType.h"

extern char** environ;

namespace talmik7 {
namespace {

// A child process that has `path` open (as its descriptor 3) until it is
// ended.
class NodeHolderProcess {
 public:
  explicit NodeHolderProcess(const std::string& path) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 3, path.c_str(), O_RDONLY, 0);
    char sleep[] = "sleep", seconds[] = "60";
    char* argv[] = {sleep, seconds, nullptr};
    if (posix_spawnp(&pid_, "sleep", &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~NodeHolderProcess() { End(); }
  void End() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  pid_t Pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

using test::OwnDisplay;

// A top-level window of a tiny X client, with its title in _NET_WM_NAME
// (as a modern program sets it) or in WM_NAME only.
class TitledWindow {
 public:
  TitledWindow(const std::string& title, bool netWmName) {
    c_ = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c_) != 0) return;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    window_ = xcb_generate_id(c_);
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, screen->root, 10, 10, 200, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    const auto atom = [&](const char* name) {
      xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
          c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
      const xcb_atom_t a = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
      std::free(r);
      return a;
    };
    if (netWmName)
      xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8,
                          static_cast<std::uint32_t>(title.size()), title.data());
    else
      xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                          static_cast<std::uint32_t>(title.size()), title.data());
    xcb_map_window(c_, window_);
    xcb_flush(c_);
  }
  ~TitledWindow() {
    if (c_ != nullptr) xcb_disconnect(c_);  // the server destroys the window
  }
  bool Shown() const { return c_ != nullptr && xcb_connection_has_error(c_) == 0; }

 private:
  xcb_connection_t* c_ = nullptr;
  xcb_window_t window_ = 0;
};

// The window manager's client list on the display: windows in it.
std::size_t ClientListLength() {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  std::size_t length = 0;
  if (xcb_connection_has_error(c) == 0) {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const char name[] = "_NET_CLIENT_LIST";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof name - 1, name), nullptr);
    if (atom != nullptr && atom->atom != XCB_ATOM_NONE) {
      xcb_get_property_reply_t* list =
          xcb_get_property_reply(c, xcb_get_property(c, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1024), nullptr);
      if (list != nullptr) length = static_cast<std::size_t>(xcb_get_property_value_length(list)) / 4;
      std::free(list);
    }
    std::free(atom);
  }
  xcb_disconnect(c);
  return length;
}

class ModuleHolderTest : public test::HidFixture {
 protected:
  ModuleHolderTest() : cpu(dir.File("no-such-port")) {}
  // The simulated module's node: a real file, so that a process can hold it.
  std::string Node(const char* name) {
    const std::string path = dir.File(name);
    std::ofstream(path) << "";
    return path;
  }
  test::TempDir dir;
  Cpu cpu;
};

TEST_F(ModuleHolderTest, AProcessHoldingTheModulesNodeIsFoundAndNamedWithoutThisOne) {
  const std::string node = Node("hidraw-held");
  EXPECT_TRUE(ProcessesHolding(node).empty());
  NodeHolderProcess holder(node);
  ASSERT_GT(holder.Pid(), 0);
  const int fd = ::open(node.c_str(), O_RDONLY);  // this process's own hold does not count
  const auto found = ProcessesHolding(node);
  ::close(fd);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].pid, holder.Pid());
  EXPECT_EQ(found[0].name, "sleep");
  EXPECT_TRUE(ProcessesHolding(dir.File("no-such-node")).empty());
  holder.End();
  EXPECT_TRUE(ProcessesHolding(node).empty());
}

// Each source, against a child process that holds its module's node.
TEST_F(ModuleHolderTest, AModuleAnotherProcessHoldsIsNotOpenedUntilItLetsGo) {
  const std::string usbNode = Node("hidraw-t3"), bmwNode = Node("hidraw-bmw"), wbNode = Node("hidraw-wb");
  backend.Add(std::make_shared<sim::SimTunevex3Usb>(usbNode));
  backend.Add(std::make_shared<sim::SimTunevexBMW>(bmwNode));
  backend.Add(std::make_shared<sim::SimWidebandModule>(wbNode));
  Tunevex3UsbAcqSysType usb(&cpu);
  TunevexBMWAcqSysType bmw(&cpu);
  WBAcqSysType wb(&cpu);
  const struct {
    AcqSysType& type;
    const std::string& node;
    std::int16_t noModule;
    std::function<const std::string&()> heldBy;
  } sources[] = {{usb, usbNode, 38, [&]() -> const std::string& { return usb.HeldBy(); }},
                 {bmw, bmwNode, 38, [&]() -> const std::string& { return bmw.HeldBy(); }},
                 {wb, wbNode, 36, [&]() -> const std::string& { return wb.HeldBy(); }}};
  for (const auto& s : sources) {
    SCOPED_TRACE(s.type.Name());
    NodeHolderProcess holder(s.node);
    ASSERT_GT(holder.Pid(), 0);
    EXPECT_EQ(s.type.Connect(nullptr), s.noModule);
    EXPECT_EQ(s.type.ChannelCount(), 0u);
    EXPECT_EQ(s.type.GetSaveCount(), 0);
    EXPECT_EQ(s.heldBy(),
              "the program sleep (process " + std::to_string(holder.Pid()) + ", which has " + s.node + " open)");
    holder.End();
    EXPECT_EQ(s.type.Connect(nullptr), 0);
    EXPECT_GT(s.type.ChannelCount(), 0u);
    EXPECT_EQ(s.heldBy(), "");
  }
}

// Outside a run the module is dropped at once; inside one it closes, its
// channels stay without a value, and the run keeps what came before.
TEST_F(ModuleHolderTest, AModuleTakenUpWhileOpenIsGivenUpAndARunKeepsItsRecording) {
  const std::string node = Node("hidraw-t3");
  auto module = std::make_shared<sim::SimTunevex3Usb>(node);
  module->SetLive(0, 1, 120, 6000, 0, 500, 1000);
  backend.Add(module);
  Tunevex3UsbAcqSysType usb(&cpu);
  ASSERT_EQ(usb.Connect(nullptr), 0);
  const int opens = module->Opens();
  {
    NodeHolderProcess holder(node);
    // The live update looks at the processes every few seconds.
    const auto seen = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitFor([&] {
      EXPECT_EQ(usb.Update(), 0);
      return usb.Device() == nullptr;
    })) << "outside a run: dropped";
    EXPECT_LE(std::chrono::steady_clock::now() - seen,
              talmik7::test::Budget(std::chrono::milliseconds(ModuleHolders::kProcessScanMs + 1000)));
    EXPECT_EQ(usb.ChannelCount(), 0u);
    usb.Reset();
    EXPECT_EQ(usb.Device(), nullptr);
    EXPECT_EQ(module->Opens(), opens) << "and not opened again while held";
  }
  usb.Reset();
  ASSERT_NE(usb.Device(), nullptr) << "the next reset finds it again";
  ASSERT_EQ(usb.ChannelCount(), 10u);

  const std::uint32_t polls = usb.Device()->PollCount();
  usb.BeginRun();
  const auto begun = std::chrono::steady_clock::now();
  ASSERT_GT(test::AnsweredInRun([&] { return usb.Device()->PollCount(); }, polls, begun), 0.0);
  NodeHolderProcess holder(node);
  ASSERT_TRUE(WaitFor([&] {
    EXPECT_EQ(usb.Update(), 0);
    return usb.Device() == nullptr || !usb.Device()->Hid().IsOpen();
  }));
  ASSERT_NE(usb.Device(), nullptr) << "inside a run the module stays for its recording";
  EXPECT_FALSE(usb.Device()->IsSampling());
  EXPECT_FALSE(usb.Device()->Hid().IsOpen()) << "but lets the device go";
  ASSERT_EQ(usb.ChannelCount(), 10u);
  EXPECT_TRUE(std::isinf(usb.Channel(1)->value));
  test::LiveUpdatesFor([&] { EXPECT_EQ(usb.Update(), 0); }, 500);
  usb.EndRun();
  const double runMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begun).count();
  cpu.RunFile().Begin(dir.File("run.drf"), nullptr, 0);
  const std::size_t head = cpu.RunFile().Position();
  ASSERT_EQ(usb.GetSaveCount(), 10);
  EXPECT_TRUE(usb.SaveData());
  const auto blocks = test::ReadFloatBlocks(cpu.RunFile().Bytes(), head);
  ASSERT_EQ(blocks.size(), 10u);
  test::ExpectKeptUntilTheLoss(blocks[1], runMs, 500);
  usb.Reset();
  EXPECT_EQ(usb.Device(), nullptr) << "still held: the reset leaves it";
  EXPECT_EQ(usb.ChannelCount(), 0u);
}

// The maker's programs by their windows, on a display of our own: without a
// window manager (the root's children) and with one that keeps the client
// list (openbox).
TEST_F(ModuleHolderTest, TheMakersProgramIsFoundByItsWindowTitle) {
  OwnDisplay display;
  if (!display.Up()) GTEST_SKIP() << "Xvfb could not be started";
  const std::string usbNode = Node("hidraw-t3"), bmwNode = Node("hidraw-bmw"), wbNode = Node("hidraw-wb");
  backend.Add(std::make_shared<sim::SimTunevex3Usb>(usbNode));
  backend.Add(std::make_shared<sim::SimTunevexBMW>(bmwNode));
  backend.Add(std::make_shared<sim::SimWidebandModule>(wbNode));
  Tunevex3UsbAcqSysType usb(&cpu);
  TunevexBMWAcqSysType bmw(&cpu);
  WBAcqSysType wb(&cpu);
  const struct {
    AcqSysType& type;
    const char* title;
    std::int16_t noModule;
  } sources[] = {{usb, "Tunevex 3 USB", 38}, {bmw, "Tunevex BMW", 38}, {wb, "Quendal Wideband AFR", 36}};

  for (bool windowManager : {false, true}) {
    SCOPED_TRACE(windowManager ? "openbox" : "no window manager");
    if (windowManager && !display.StartWindowManager()) GTEST_SKIP() << "openbox could not be started";
    auto windows = MakeX11Windows();
    for (const auto& s : sources) {
      SCOPED_TRACE(s.title);
      {
        TitledWindow tool(s.title, windowManager);
        ASSERT_TRUE(tool.Shown());
        if (windowManager) {
          ASSERT_TRUE(WaitFor([] { return ClientListLength() > 0; })) << "openbox lists its clients";
        }
        ASSERT_TRUE(WaitFor([&] { return windows->Exists(s.title); }));
        EXPECT_FALSE(windows->Exists(std::string(s.title) + " 2")) << "the whole title";
        EXPECT_EQ(s.type.Connect(nullptr), s.noModule);
        EXPECT_EQ(s.type.ChannelCount(), 0u);
      }
      ASSERT_TRUE(WaitFor([&] { return !windows->Exists(s.title); }));
      ASSERT_EQ(s.type.Connect(nullptr), 0) << "the window closed: the module is ours";
      ASSERT_GT(s.type.ChannelCount(), 0u);
      TitledWindow tool(s.title, windowManager);
      ASSERT_TRUE(WaitFor([&] { return windows->Exists(s.title); }));
      EXPECT_EQ(s.type.Update(), 0);
      EXPECT_EQ(s.type.ChannelCount(), 0u) << "the window opened: the module is given up";
      EXPECT_EQ(s.type.GetSaveCount(), 0);
    }
  }
  // Without a display there is no window, and nothing fails.
  ::unsetenv("DISPLAY");
  EXPECT_FALSE(MakeX11Windows()->Exists("Tunevex 3 USB"));
}

}  // namespace
}  // namespace talmik7
