// Copying and moving runs in the tree by its keys: what arrives, what is asked
// before anything is replaced, and that a copy failing part way loses nothing.
#include <fcntl.h>
#include <sys/stat.h>

#include <QApplication>
#include <QKeyEvent>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <utility>

#include "FileOps.h"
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

// Another program takes the target's name after the tree has looked and
// before it writes: at the first rename or file copy of the paste.
class TakenMeanwhile : public TFileOps {
 public:
  std::error_code Rename(const fs::path& from, const fs::path& to) override {
    Take();
    if (otherDisk) return std::make_error_code(std::errc::cross_device_link);
    return TFileOps::Rename(from, to);
  }
  std::error_code CopyFile(const fs::path& from, const fs::path& to) override {
    Take();
    return TFileOps::CopyFile(from, to);
  }
  std::function<void()> take;  // once
  bool otherDisk = false;

 private:
  void Take() {
    if (take) std::exchange(take, nullptr)();
  }
};

// Notes, at each write of the process, whether `name` is there.
class NameAtWrites : public platform::FileOpHook {
 public:
  explicit NameAtWrites(std::string name) : name_(std::move(name)) { platform::SetFileOpHook(this); }
  ~NameAtWrites() override { platform::SetFileOpHook(nullptr); }
  int Before(platform::FileOp op, std::size_t&) override {
    if (op != platform::FileOp::Write) return 0;
    ++writes;
    std::error_code ec;
    if (fs::exists(fs::symlink_status(name_, ec))) ++named;
    return 0;
  }
  std::atomic<int> writes{0}, named{0};

 private:
  std::string name_;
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

// A file or folder another program makes under the target's name while a
// paste is under way is neither deleted nor replaced: the operator is asked
// as for a name that was there, and what is there stays unless he says so
// (then it goes to the trash). Nothing of the paste is left beside it.
TEST_F(TreePasteTest, ANameTakenMeanwhileIsNeitherDeletedNorReplaced) {
  const std::string dst = dir_.Path() + "/dst";
  const struct {
    const char* name;
    const char* entry;  // what is pasted
    int markKey;        // C: copy, X: move
    bool otherDisk;
    bool folderTaken;  // a folder appears under the name, else a file
  } cases[] = {
      {"a run copied", "a.drf", Qt::Key_C, false, false},
      {"a run moved", "a.drf", Qt::Key_X, false, false},
      {"a run moved to another disk", "a.drf", Qt::Key_X, true, false},
      {"a folder copied", "pulls", Qt::Key_C, false, true},
      {"a folder moved to another disk", "pulls", Qt::Key_X, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dst);
    fs::create_directories(dst);
    fs::remove_all(dir_.Path() + "/pulls");
    fs::create_directories(dir_.Path() + "/pulls");
    WriteRunFile("a.drf");
    WriteRunFile("pulls/b.drf");
    const std::string source = dir_.Path() + "/" + c.entry, target = dst + "/" + c.entry;
    TakenMeanwhile ops;
    ops.otherDisk = c.otherDisk;
    ops.take = [&] {
      if (c.folderTaken) {
        fs::create_directory(target);
        test::WriteFile(target + "/theirs.txt", std::string("theirs"));
      } else {
        test::WriteFile(target, std::string("theirs"));
      }
    };
    Main().RunFiles().Tree()->SetFileOps(ops);
    prompt_->Clear();
    prompt_->Answer(platform::IDNO);
    CopyPaste(source, dst, c.markKey, Qt::ControlModifier);
    ASSERT_EQ(prompt_->Prompts().size(), 1u);
    EXPECT_NE(prompt_->Prompts()[0].text.find("already exists"), std::string::npos) << prompt_->Prompts()[0].text;
    EXPECT_EQ(Read(c.folderTaken ? target + "/theirs.txt" : target), "theirs");
    EXPECT_EQ(std::distance(fs::directory_iterator(dst), fs::directory_iterator()), 1);
    if (c.folderTaken) {
      EXPECT_EQ(std::distance(fs::directory_iterator(target), fs::directory_iterator()), 1);
    }
    EXPECT_TRUE(fs::exists(source));
  }

  // Said yes to: what took the name goes to the trash and the copy arrives.
  TakenMeanwhile ops;
  const std::string run = dir_.Path() + "/a.drf";
  fs::remove_all(dst);
  fs::create_directories(dst);
  ops.take = [&] { test::WriteFile(dst + "/a.drf", std::string("theirs")); };
  Main().RunFiles().Tree()->SetFileOps(ops);
  prompt_->Clear();
  prompt_->Answer(platform::IDYES);
  CopyPaste(run, dst, Qt::Key_C, Qt::ControlModifier);
  ASSERT_EQ(prompt_->Prompts().size(), 1u);
  EXPECT_EQ(Read(dst + "/a.drf"), Read(run));
  EXPECT_EQ(Read(dir_.Path() + "/data/Trash/files/a.drf"), "theirs");
}

// A copy, and a move to another disk, bear the target's name only once
// they are whole: cut short at any write (the program killed, the power
// gone) they would leave nothing under it.
TEST_F(TreePasteTest, ACopyBearsItsNameOnlyOnceItIsWhole) {
  const std::string dst = dir_.Path() + "/dst";
  const struct {
    const char* name;
    const char* entry;
    int markKey;
  } cases[] = {
      {"a run copied", "a.drf", Qt::Key_C},
      {"a run moved to another disk", "a.drf", Qt::Key_X},
      {"a folder copied", "pulls", Qt::Key_C},
      {"a folder moved to another disk", "pulls", Qt::Key_X},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dst);
    fs::create_directories(dst);
    fs::create_directories(dir_.Path() + "/pulls/day2");
    WriteRunFile("a.drf");
    WriteRunFile("pulls/day2/b.drf");
    const std::string source = dir_.Path() + "/" + c.entry, target = dst + "/" + c.entry;
    const std::string bytes = Read(dir_.Path() + "/a.drf");
    OtherDisk disk;
    Main().RunFiles().Tree()->SetFileOps(disk);
    {
      NameAtWrites watch(target);
      CopyPaste(source, dst, c.markKey, Qt::ControlModifier);
      EXPECT_GT(watch.writes.load(), 0);
      EXPECT_EQ(watch.named.load(), 0);
    }
    EXPECT_EQ(Read(c.entry == std::string("pulls") ? target + "/day2/b.drf" : target), bytes);
    EXPECT_EQ(std::distance(fs::directory_iterator(dst), fs::directory_iterator()), 1);
    EXPECT_TRUE(prompt_->Prompts().empty());
  }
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
