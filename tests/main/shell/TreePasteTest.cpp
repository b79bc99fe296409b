// Copying and moving runs in the tree by its keys: what arrives, what is asked
// before anything is replaced, and that a copy failing part way loses nothing.
#include <fcntl.h>
#include <sys/stat.h>

#include <QApplication>
#include <QKeyEvent>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "MainTestSupport.h"
#include "runfiles/FileTransfer.h"
#include "runfiles/QKTreeView.h"

namespace talmik7::shell {
namespace {

namespace fs = std::filesystem;

// A file system where every rename crosses file systems and the n-th file
// copy fails as a full disk would.
class OtherDisk : public TFileOps {
 public:
  std::error_code Rename(const fs::path&, const fs::path&) override {
    return std::make_error_code(std::errc::cross_device_link);
  }
  std::error_code CopyFile(const fs::path& from, const fs::path& to) override {
    if (++copies == failAt) {
      test::WriteFile(to.string(), std::string("half"));  // what a full disk leaves
      return std::make_error_code(std::errc::no_space_on_device);
    }
    return TFileOps::CopyFile(from, to);
  }
  int copies = 0;
  int failAt = 0;  // 0: never
};

class TreePasteTest : public MainRunsTest {
 protected:
  void Key(int key, Qt::KeyboardModifiers modifiers) {
    QKeyEvent e(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(Main().RunFiles().Tree(), &e);
  }
  // Selects `what`, marks it with the keys, selects `into` and pastes with Ctrl+V.
  void CopyPaste(const std::string& what, const std::string& into, int markKey, Qt::KeyboardModifiers markMods) {
    SelectPaths({what});
    Key(markKey, markMods);
    SelectPaths({into});
    Key(Qt::Key_V, Qt::ControlModifier);
    Main().RunFiles().Tree()->WaitForListings(5000);
  }
  std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

TEST_F(TreePasteTest, RunsCopiedAndMovedByKeysArriveWhole) {
  const std::string run = WriteRunFile("a.drf");
  fs::create_directories(dir_.Path() + "/dst");
  fs::create_directories(dir_.Path() + "/moved");
  CopyPaste(run, dir_.Path() + "/dst", Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(Read(dir_.Path() + "/dst/a.drf"), Read(run));
  EXPECT_TRUE(fs::exists(run));

  // Shift+Del cuts, Shift+Ins pastes: a move.
  const std::string bytes = Read(run);
  SelectPaths({run});
  Key(Qt::Key_Delete, Qt::ShiftModifier);
  SelectPaths({dir_.Path() + "/moved"});
  Key(Qt::Key_Insert, Qt::ShiftModifier);
  EXPECT_EQ(Read(dir_.Path() + "/moved/a.drf"), bytes);
  EXPECT_FALSE(fs::exists(run));
  EXPECT_TRUE(prompt_->Prompts().empty());
}

// A run's date is its file's last-write time: a run copied by Copy/Paste, or
// moved to another disk (which copies first), shows the date it was recorded
// when it is loaded from where it arrived.
TEST_F(TreePasteTest, RunsCopiedOrMovedToAnotherDiskKeepTheirDate) {
  const std::string run = WriteRunFile("pull.drf");
  const struct timespec recorded[2] = {{1780000000, 250000000}, {1779998340, 500000000}};
  ASSERT_EQ(::utimensat(AT_FDCWD, run.c_str(), recorded, 0), 0);
  fs::create_directories(dir_.Path() + "/copies");
  fs::create_directories(dir_.Path() + "/stick");
  // Its date as the list shows it, loaded where it was recorded.
  SelectPaths({run});
  Main().Action(TCommand::LoadRuns)->trigger();
  ASSERT_EQ(Main().GraphView().LoadedRuns(), std::vector<std::string>{run});
  const std::string date = Main().GraphView().GraphData().Runs.front()->DateText;
  ASSERT_FALSE(date.empty());
  Main().GraphView().RemoveAllRuns();

  CopyPaste(run, dir_.Path() + "/copies", Qt::Key_C, Qt::ControlModifier);
  OtherDisk disk;
  Main().RunFiles().Tree()->SetFileOps(disk);
  CopyPaste(run, dir_.Path() + "/stick", Qt::Key_X, Qt::ControlModifier);
  ASSERT_FALSE(fs::exists(run));
  for (const std::string& arrived : {dir_.Path() + "/copies/pull.drf", dir_.Path() + "/stick/pull.drf"}) {
    SCOPED_TRACE(arrived);
    struct stat st {};
    ASSERT_EQ(::stat(arrived.c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, recorded[1].tv_sec);
    EXPECT_EQ(st.st_mtim.tv_nsec, recorded[1].tv_nsec);
    SelectPaths({arrived});
    Main().Action(TCommand::LoadRuns)->trigger();
    ASSERT_EQ(Main().GraphView().LoadedRuns(), std::vector<std::string>{arrived});
    EXPECT_EQ(Main().GraphView().GraphData().Runs.front()->DateText, date);
    Main().GraphView().RemoveAllRuns();
  }
  EXPECT_TRUE(prompt_->Prompts().empty());
}

TEST_F(TreePasteTest, ANameThatExistsIsReplacedOnlyWhenTheOperatorSaysSo) {
  const std::string run = WriteRunFile("a.drf");
  fs::create_directories(dir_.Path() + "/dst");
  test::WriteFile(dir_.Path() + "/dst/a.drf", std::string("kept"));
  prompt_->Answer(platform::IDNO);
  CopyPaste(run, dir_.Path() + "/dst", Qt::Key_C, Qt::ControlModifier);
  ASSERT_EQ(prompt_->Prompts().size(), 1u);
  EXPECT_NE(prompt_->Prompts()[0].text.find("already exists"), std::string::npos);
  EXPECT_EQ(Read(dir_.Path() + "/dst/a.drf"), "kept");

  prompt_->Answer(platform::IDYES);
  CopyPaste(run, dir_.Path() + "/dst", Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(Read(dir_.Path() + "/dst/a.drf"), Read(run));
}

TEST_F(TreePasteTest, AMoveAcrossFileSystemsKeepsTheOriginalUntilTheCopyIsWhole) {
  const std::string src = dir_.Path() + "/pulls";
  fs::create_directories(src + "/day2");
  WriteRunFile("pulls/a.drf");
  WriteRunFile("pulls/day2/b.drf");
  fs::create_directories(dir_.Path() + "/stick");
  OtherDisk disk;
  Main().RunFiles().Tree()->SetFileOps(disk);

  // The disk fills on the second file: nothing of the folder stays on the stick, nothing is lost.
  disk.failAt = 2;
  SelectPaths({src});
  ASSERT_TRUE(Main().RunFiles().Tree()->CutSelect());
  SelectPaths({dir_.Path() + "/stick"});
  EXPECT_FALSE(Main().RunFiles().Tree()->PasteSelect());
  EXPECT_FALSE(fs::exists(dir_.Path() + "/stick/pulls"));
  EXPECT_TRUE(fs::exists(src + "/a.drf"));
  EXPECT_TRUE(fs::exists(src + "/day2/b.drf"));
  ASSERT_EQ(prompt_->Prompts().size(), 1u);
  EXPECT_NE(prompt_->Prompts()[0].text.find(std::make_error_code(std::errc::no_space_on_device).message()),
            std::string::npos);

  // With room the whole folder arrives, and only then the source goes.
  disk.copies = 0;
  disk.failAt = 0;
  SelectPaths({src});
  ASSERT_TRUE(Main().RunFiles().Tree()->CutSelect());
  SelectPaths({dir_.Path() + "/stick"});
  EXPECT_TRUE(Main().RunFiles().Tree()->PasteSelect());
  EXPECT_TRUE(fs::exists(dir_.Path() + "/stick/pulls/day2/b.drf"));
  EXPECT_FALSE(fs::exists(src));
}

TEST_F(TreePasteTest, PasteOntoAFileIsRefusedWithCodeOne) {
  const std::string run = WriteRunFile("a.drf");
  const std::string other = WriteRunFile("b.drf");
  int code = 0;
  Main().RunFiles().Tree()->OnError = [&](TQKTreeView*, int c) { code = c; };
  SelectPaths({run});
  ASSERT_TRUE(Main().RunFiles().Tree()->CopySelect());
  SelectPaths({other});
  EXPECT_FALSE(Main().RunFiles().Tree()->PasteSelect());
  EXPECT_EQ(code, TreeError::InvalidDestination);
}

}  // namespace
}  // namespace talmik7::shell
