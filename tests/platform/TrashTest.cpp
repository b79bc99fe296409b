// The trash folders a deleted entry may go to: the home's, and on another
// medium the shared ".Trash/<uid>" or the user's ".Trash-<uid>", each used
// only where it is the user's alone.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "FileOps.h"
#include "TempDir.h"
#include "Trash.h"
#include "WriteFaults.h"

namespace talmik7::platform {
namespace {

namespace fs = std::filesystem;

const std::string kUid = std::to_string(::geteuid());

// A medium's top folder with a run on it.
struct Medium {
  test::TempDir top;
  std::string run = top.File("runs/a.drf");
  Medium() {
    fs::create_directories(top.File("runs"));
    test::WriteFile(run, std::string("run"));
  }
  void Folder(const std::string& name, mode_t mode) {
    fs::create_directories(top.File(name));
    ::chmod(top.File(name).c_str(), mode);
  }
};

// The entries named `name` under `top` (links not followed), from the top.
std::vector<std::string> Where(const std::string& top, const std::string& name) {
  std::vector<std::string> found;
  for (const auto& e : fs::recursive_directory_iterator(top))
    if (e.path().filename() == name) found.push_back(fs::relative(e.path(), top).string());
  return found;
}

// On another medium: the shared trash where it keeps the rule, else the
// user's own; what the info file records; a second run of the same name.
TEST(Trash, OnAnotherMediumTheRunGoesToTheTrashThatKeepsTheRule) {
  const struct {
    const char* name;
    std::function<void(Medium&)> make;
    std::string trash;  // where it goes, under the top
  } cases[] = {
      {"nothing there: the user's own made", [](Medium&) {}, ".Trash-" + kUid},
      {"a shared trash with the sticky bit", [](Medium& m) { m.Folder(".Trash", 01777); }, ".Trash/" + kUid},
      {"a shared trash without it", [](Medium& m) { m.Folder(".Trash", 0777); }, ".Trash-" + kUid},
      {"a shared trash that is a link",
       [](Medium& m) {
         m.Folder("elsewhere", 01777);
         fs::create_directory_symlink(m.top.File("elsewhere"), m.top.File(".Trash"));
       },
       ".Trash-" + kUid},
      {"the user's folder in the shared trash a link",
       [](Medium& m) {
         m.Folder(".Trash", 01777);
         m.Folder("elsewhere", 0700);
         fs::create_directory_symlink(m.top.File("elsewhere"), m.top.File(".Trash/" + kUid));
       },
       ".Trash-" + kUid},
      {"the user's folder in the shared trash open to the group",
       [](Medium& m) {
         m.Folder(".Trash", 01777);
         m.Folder(".Trash/" + kUid, 0770);
       },
       ".Trash-" + kUid},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Medium m;
    c.make(m);
    ASSERT_EQ(MoveToTrashOnMedium(m.run, m.top.Path()), 0);
    EXPECT_FALSE(fs::exists(m.run));
    const std::string trash = m.top.File(c.trash);
    EXPECT_EQ(test::ReadText(trash + "/files/a.drf"), "run");
    const std::string info = test::ReadText(trash + "/info/a.drf.trashinfo");
    EXPECT_TRUE(info.starts_with("[Trash Info]\nPath=runs/a.drf\nDeletionDate=20")) << info;
    struct stat st {};
    ASSERT_EQ(::lstat(trash.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 077, 0u);
    EXPECT_EQ(Where(m.top.Path(), "a.drf"), std::vector<std::string>{c.trash + "/files/a.drf"});

    // The same name again gets a name of its own; a name is written as the rule asks.
    const std::string again = m.top.File("runs/a b%.drf");
    test::WriteFile(m.run, std::string("second"));
    ASSERT_EQ(MoveToTrashOnMedium(m.run, m.top.Path()), 0);
    EXPECT_EQ(test::ReadText(trash + "/files/a.2.drf"), "second");
    test::WriteFile(again, std::string("third"));
    ASSERT_EQ(MoveToTrashOnMedium(again, m.top.Path()), 0);
    EXPECT_NE(test::ReadText(trash + "/info/a b%.drf.trashinfo").find("Path=runs/a%20b%25.drf\n"), std::string::npos);
  }
}

// A trash folder of the user's name that is a link, open to others, or has
// a link for its files: the run stays where it was, and nothing is written
// where the link leads.
TEST(Trash, ATrashFolderOthersCouldReachIsNotUsed) {
  const std::string own = ".Trash-" + kUid;
  const struct {
    const char* name;
    std::function<void(Medium&)> make;
    int err;
  } cases[] = {
      {"a link to a folder of the user's",
       [&](Medium& m) {
         m.Folder("elsewhere", 0700);
         fs::create_directory_symlink(m.top.File("elsewhere"), m.top.File(own));
       },
       ELOOP},
      {"open to the group", [&](Medium& m) { m.Folder(own, 0770); }, EPERM},
      {"open to all", [&](Medium& m) { m.Folder(own, 0777); }, EPERM},
      {"its files a link",
       [&](Medium& m) {
         m.Folder(own, 0700);
         m.Folder("elsewhere", 0700);
         fs::create_directory_symlink(m.top.File("elsewhere"), m.top.File(own + "/files"));
       },
       ELOOP},
      {"its info open to others", [&](Medium& m) { m.Folder(own + "/info", 0777); }, EPERM},
      {"a file in its place", [&](Medium& m) { test::WriteFile(m.top.File(own), std::string("x")); }, ENOTDIR},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Medium m;
    c.make(m);
    EXPECT_EQ(MoveToTrashOnMedium(m.run, m.top.Path()), c.err);
    EXPECT_EQ(test::ReadText(m.run), "run");
    EXPECT_EQ(Where(m.top.Path(), "a.drf"), std::vector<std::string>{"runs/a.drf"});
  }
}

// A call that fails on the way (a full disk, a failing stick) leaves the run
// where it was and no info file of it in the trash.
TEST(Trash, AFailedCallLeavesTheRunWhereItWas) {
  for (const FileOp op : {FileOp::Write, FileOp::Close, FileOp::Rename}) {
    SCOPED_TRACE(static_cast<int>(op));
    Medium m;
    int err = 0;
    {
      test::WriteFaultShim shim(op, 1, test::Fault::IoError);
      err = MoveToTrashOnMedium(m.run, m.top.Path());
      EXPECT_TRUE(shim.Fired());
    }
    EXPECT_EQ(err, EIO);
    EXPECT_EQ(test::ReadText(m.run), "run");
    EXPECT_TRUE(fs::is_empty(m.top.File(".Trash-" + kUid + "/info")));
    EXPECT_TRUE(fs::is_empty(m.top.File(".Trash-" + kUid + "/files")));
  }
}

// Needs root: a trash folder of another user's, closed to all others, is
// still not the user's own.
TEST(Trash, ATrashFolderOfAnotherUserIsNotUsed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
  Medium m;
  const std::string own = m.top.File(".Trash-" + kUid);
  m.Folder(".Trash-" + kUid, 0700);
  ASSERT_EQ(::chown(own.c_str(), 4242, 4242), 0);
  EXPECT_EQ(MoveToTrashOnMedium(m.run, m.top.Path()), EPERM);
  EXPECT_EQ(test::ReadText(m.run), "run");
  EXPECT_FALSE(fs::exists(own + "/files"));
}

// On the medium of the user's data folder the run goes to the home's
// trash, which records where it was in full; a home trash that is a link is
// not used.
TEST(Trash, OnTheHomesMediumTheRunGoesToTheHomesTrash) {
  Medium m;
  const char* old = std::getenv("XDG_DATA_HOME");
  const std::string kept = old ? old : "";
  ::setenv("XDG_DATA_HOME", m.top.File("data").c_str(), 1);
  const int first = MoveToTrash(m.run);
  fs::create_directories(m.top.File("elsewhere"));
  fs::rename(m.top.File("data/Trash"), m.top.File("moved"));
  fs::create_directory_symlink(m.top.File("elsewhere"), m.top.File("data/Trash"));
  test::WriteFile(m.run, std::string("second"));
  const int second = MoveToTrash(m.run);
  if (old)
    ::setenv("XDG_DATA_HOME", kept.c_str(), 1);
  else
    ::unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(first, 0);
  EXPECT_EQ(test::ReadText(m.top.File("moved/files/a.drf")), "run");
  const std::string info = test::ReadText(m.top.File("moved/info/a.drf.trashinfo"));
  EXPECT_NE(info.find("\nPath=" + fs::canonical(m.top.Path()).string() + "/runs/a.drf\n"), std::string::npos) << info;
  EXPECT_EQ(second, ELOOP);
  EXPECT_EQ(test::ReadText(m.run), "second");
  EXPECT_TRUE(fs::is_empty(m.top.File("elsewhere")));
}

// The top of a medium is where it is mounted.
TEST(Trash, TheTopOfAMediumIsWhereItIsMounted) {
  EXPECT_EQ(MediumTop("/proc/self"), "/proc");
  test::TempDir dir;
  const std::string top = MediumTop(dir.Path());
  struct stat here {
  }, at{}, above{};
  ASSERT_EQ(::stat(dir.Path().c_str(), &here), 0);
  ASSERT_EQ(::stat(top.c_str(), &at), 0);
  EXPECT_EQ(at.st_dev, here.st_dev);
  EXPECT_TRUE(fs::canonical(dir.Path()).string().starts_with(top)) << top;
  if (top != "/") {
    ASSERT_EQ(::stat(fs::path(top).parent_path().c_str(), &above), 0);
    EXPECT_NE(above.st_dev, here.st_dev) << top;
  }
}

}  // namespace
}  // namespace talmik7::platform
