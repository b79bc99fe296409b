// The private runtime folder of the lock files and the hand-over socket, and
// where the settings go when the session names no folders.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "NamedMutex.h"
#include "Paths.h"
#include "ProgramFolder.h"
#include "Registry.h"
#include "RuntimeFolder.h"
#include "TempDir.h"

namespace talmik7::platform {
namespace {

// Sets or clears an environment variable for one scope.
class EnvSet {
 public:
  EnvSet(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~EnvSet() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

mode_t LinkModeOf(const std::string& path) {
  struct stat st {};
  ::lstat(path.c_str(), &st);
  return st.st_mode & 07777;
}

TEST(RuntimeFolder, IsMadePrivateAndTakenFromTheSession) {
  test::TempDir dir;
  {
    EnvSet lock("TALMIK7_LOCK_DIR", nullptr);
    EnvSet runtime("XDG_RUNTIME_DIR", dir.Path().c_str());
    EXPECT_EQ(RuntimeFolderPath(), dir.Path() + "/talmik7");
    const RuntimeFolderCheck check = PrepareRuntimeFolder();
    EXPECT_TRUE(check.ok) << check.error;
    EXPECT_EQ(LinkModeOf(dir.Path() + "/talmik7"), 0700u);
  }
  {
    EnvSet lock("TALMIK7_LOCK_DIR", nullptr);
    EnvSet runtime("XDG_RUNTIME_DIR", nullptr);
    EnvSet temp("TMPDIR", nullptr);
    EXPECT_EQ(RuntimeFolderPath(), "/tmp/talmik7-" + std::to_string(::getuid()));
  }
  // A folder of ours that others could enter is closed to them.
  const std::string open = dir.Path() + "/open";
  std::filesystem::create_directories(open);
  ::chmod(open.c_str(), 0777);
  EnvSet lock("TALMIK7_LOCK_DIR", open.c_str());
  NamedMutex m("Velmoran");
  EXPECT_TRUE(m.TryAcquire()) << m.Error();
  EXPECT_EQ(LinkModeOf(open), 0700u);
}

TEST(RuntimeFolder, FolderOfAnotherUserOrALinkIsRefused) {
  test::TempDir dir;
  const std::string link = dir.Path() + "/link";
  std::filesystem::create_directory_symlink(dir.Path(), link);
  struct Case {
    const char* what;
    std::string path;
    const char* says;
  };
  std::vector<Case> cases = {{"a link", link, "is not a folder"}};
  if (::getuid() == 0) {
    const std::string hostile = dir.Path() + "/hostile";
    std::filesystem::create_directories(hostile);
    ::chmod(hostile.c_str(), 0777);
    ASSERT_EQ(::chown(hostile.c_str(), 65534, 65534), 0);
    cases.push_back({"another user's folder", hostile, "belongs to another user (user id 65534)"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EnvSet lock("TALMIK7_LOCK_DIR", c.path.c_str());
    const RuntimeFolderCheck check = PrepareRuntimeFolder();
    EXPECT_FALSE(check.ok);
    EXPECT_NE(check.error.find(c.path), std::string::npos) << check.error;
    EXPECT_NE(check.error.find(c.says), std::string::npos) << check.error;
    NamedMutex m("Velmoran");
    EXPECT_FALSE(m.TryAcquire());
    EXPECT_EQ(m.Error(), check.error);
    EXPECT_FALSE(std::filesystem::exists(NamedMutex::LockFileFor("Velmoran")));
  }
  if (::getuid() != 0) GTEST_SKIP() << "another user's folder needs root to make";
}

// Without a session runtime folder, a name in the shared temporary folder
// already taken by something that is not this user's folder (another user's
// folder, a link, a file) does not keep the program from starting: the
// user's own folder under the home is used.
TEST(RuntimeFolder, ATakenSharedNameFallsBackToAFolderUnderTheHome) {
  test::TempDir dir;
  const std::string shared = dir.Path() + "/talmik7-" + std::to_string(::getuid());
  EnvSet lock("TALMIK7_LOCK_DIR", nullptr);
  EnvSet runtime("XDG_RUNTIME_DIR", nullptr);
  EnvSet temp("TMPDIR", dir.Path().c_str());
  EnvSet home("HOME", (dir.Path() + "/home").c_str());
  EXPECT_EQ(RuntimeFolderPath(), shared) << "free: the shared name";
  char host[256] = {};
  ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
  const std::string own = dir.Path() + "/home/.cache/talmik7/runtime-" + host;
  std::filesystem::create_directories(dir.Path() + "/elsewhere");
  for (const char* what : {"a link", "a file"}) {
    SCOPED_TRACE(what);
    std::filesystem::remove_all(shared);
    if (std::string(what) == "a link")
      std::filesystem::create_directory_symlink(dir.Path() + "/elsewhere", shared);
    else
      test::WriteFile(shared, std::string("taken"));
    EXPECT_EQ(RuntimeFolderPath(), own);
    const RuntimeFolderCheck check = PrepareRuntimeFolder();
    EXPECT_TRUE(check.ok) << check.error;
    EXPECT_EQ(check.path, own);
    EXPECT_EQ(LinkModeOf(own), 0700u);
    NamedMutex m("Velmoran");
    EXPECT_TRUE(m.TryAcquire()) << m.Error();
    EXPECT_EQ(NamedMutex::LockFileFor("Velmoran").rfind(own + "/", 0), 0u);
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path() + "/elsewhere")) << "nothing put where the link leads";
}

TEST(RuntimeFolder, SettingsWithoutHomeOrConfigFolderStayUnderTheUsersHome) {
  EnvSet registry("TALMIK7_REGISTRY_DIR", nullptr);
  EnvSet config("XDG_CONFIG_HOME", nullptr);
  {
    EnvSet home("HOME", nullptr);
    const passwd* user = ::getpwuid(::getuid());
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(Registry::Folder(), std::string(user->pw_dir) + "/.config/talmik7/registry");
  }
  EnvSet home("HOME", "/home/operator");
  EXPECT_EQ(Registry::Folder(), "/home/operator/.config/talmik7/registry");
  EnvSet relative("XDG_CONFIG_HOME", "relative/config");
  EXPECT_EQ(Registry::Folder(), "/home/operator/.config/talmik7/registry") << "a relative folder is ignored";
  EnvSet absolute("XDG_CONFIG_HOME", "/srv/config");
  EXPECT_EQ(Registry::Folder(), "/srv/config/talmik7/registry");
}

// The data and settings folders of the program and every library follow one
// rule: the XDG variable when it is an absolute path, else the home's default.
TEST(Paths, FoldersFollowTheXdgRules) {
  struct Case {
    const char* value;  // the XDG variable; null for unset
    const char* data;
    const char* config;
  };
  const Case cases[] = {
      {nullptr, "/home/operator/.local/share/talmik7", "/home/operator/.config/talmik7"},
      {"", "/home/operator/.local/share/talmik7", "/home/operator/.config/talmik7"},
      {"relative/folder", "/home/operator/.local/share/talmik7", "/home/operator/.config/talmik7"},
      {"/srv/shop", "/srv/shop/talmik7", "/srv/shop/talmik7"},
  };
  EnvSet home("HOME", "/home/operator");
  for (const Case& c : cases) {
    EnvSet data("XDG_DATA_HOME", c.value);
    EnvSet config("XDG_CONFIG_HOME", c.value);
    const std::string shown = c.value ? c.value : "(unset)";
    EXPECT_EQ(UserDataFolder(), c.data) << shown;
    EXPECT_EQ(UserConfigFolder(), c.config) << shown;
  }
  // Without $HOME the user database's home is taken.
  EnvSet noHome("HOME", nullptr);
  EnvSet data("XDG_DATA_HOME", nullptr);
  const passwd* user = ::getpwuid(::getuid());
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(UserHomeFolder(), user->pw_dir);
  EXPECT_EQ(UserDataFolder(), std::string(user->pw_dir) + "/.local/share/talmik7");
}

// A data file is looked for in the user's data folder first, then beside the program.
TEST(Paths, DataFilesAreFoundInTheUsersFolderFirst) {
  test::TempDir dir;
  EnvSet data("XDG_DATA_HOME", dir.Path().c_str());
  std::filesystem::create_directories(dir.Path() + "/talmik7");
  test::WriteFile(dir.Path() + "/talmik7/data7.cfg", std::vector<std::uint8_t>{1});
  EXPECT_EQ(FindDataFile("data7.cfg"), dir.Path() + "/talmik7/data7.cfg");
  EXPECT_TRUE(DataFileExists("data7.cfg"));
  EXPECT_EQ(FindDataFile("no-such-file.cfg"), ProgramFile("no-such-file.cfg"));
  EXPECT_FALSE(DataFileExists("no-such-file.cfg"));
}

}  // namespace
}  // namespace talmik7::platform
