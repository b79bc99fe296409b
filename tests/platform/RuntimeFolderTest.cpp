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

mode_t ModeOf(const std::string& path) {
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
    EXPECT_EQ(ModeOf(dir.Path() + "/talmik7"), 0700u);
  }
  {
    EnvSet lock("TALMIK7_LOCK_DIR", nullptr);
    EnvSet runtime("XDG_RUNTIME_DIR", nullptr);
    EXPECT_EQ(RuntimeFolderPath(), "/tmp/talmik7-" + std::to_string(::getuid()));
  }
  // A folder of ours that others could enter is closed to them.
  const std::string open = dir.Path() + "/open";
  std::filesystem::create_directories(open);
  ::chmod(open.c_str(), 0777);
  EnvSet lock("TALMIK7_LOCK_DIR", open.c_str());
  NamedMutex m("Velmoran");
  EXPECT_TRUE(m.TryAcquire()) << m.Error();
  EXPECT_EQ(ModeOf(open), 0700u);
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

}  // namespace
}  // namespace talmik7::platform
