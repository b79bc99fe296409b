/*
 * Checks how saving a run file behaves towards the file system: failed writes, permissions,
 * symbolic links and file times. The tests write a file, load its run, change a field, save, and
 * compare what is on disk. Saves that need a size limit, a read-only folder or another user go
 * through test::InChild, which keeps those restrictions out of the test process.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "OldRunFileBuilders.h"
#include "RewriteHelpers.h"
#include "RunFileBuilder.h"
#include "RunFileFormat.h"
#include "rundata/FileRewrite.h"

using namespace talmik7;
using namespace talmik7::fixtures;

namespace {

class FileRewrite : public test::RunFileTest {};

}  // namespace

TEST_F(FileRewrite, AFullDiskOrAReadOnlyFolderLeavesTheOriginalByteIdentical) {
  M301File m301;
  std::vector<std::uint64_t> micros;
  // 400 records of 4 bytes take 1600 bytes, which puts the file above the 1000-byte limit used
  // below. The last reading, 9975000, stays under 2^24, so the counter does not wrap.
  for (int i = 0; i < 400; ++i) micros.push_back(i * 25000);
  m301.drum = M301DrumRecords(micros);
  MH100File mh100;
  mh100.blocks.push_back(MH100DrumBlock(MH100Record{}, 1e-6, std::vector<std::uint32_t>(400, 10000)));
  const std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files = {
      {"a.drf", TypicalRun(1.0).Build()}, {"b.drf", m301.Build()}, {"c.drf", mh100.Build()}};

  for (bool readOnly : {false, true}) {
    for (const auto& [name, bytes] : files) {
      const std::string path = Write(bytes, name);
      auto run = Info(path);
      run->Title = "A title that changes every version of the file";
      run->Notes = "New notes";
      // A file size limit plays the full disk. The read-only pass sets none, so that the folder is
      // the only cause of failure.
      const rlim_t limit = readOnly ? RLIM_INFINITY : 1000;  // smaller than any of the files
      const int result = test::InChild([&] { return SaveFileInfo(run.get()); }, dir.Path(), readOnly, limit);
      EXPECT_EQ(result, 0x400) << name << (readOnly ? " in a read-only folder" : " on a full disk");
      EXPECT_EQ(test::ReadFile(path), bytes) << name;
      if (name == "a.drf") {
        // Load replaces the Info run here because the reaction times are set on a drum.
        run = Load(path);
        run->Drums[0]->ReactionTime = {1, 2, 3, 4};
        EXPECT_EQ(test::InChild([&] { return SaveDragReactionTimes(run.get()); }, dir.Path(), readOnly, limit), 0x400);
        EXPECT_EQ(test::ReadFile(path), bytes);
      }
      EXPECT_EQ(Names(), (std::vector<std::string>{name})) << "no temporary file is left behind";
      // Clears the folder so that the next pass finds only its own file in Names().
      std::filesystem::remove(path);
    }
  }
}

TEST_F(FileRewrite, AReadOnlyFileCannotBeOpened) {
  const std::string path = TypicalRun(0.5).WriteTo(dir.File("locked.drf"));
  const std::vector<std::uint8_t> before = test::ReadFile(path);
  auto run = Info(path);
  run->Title = "Changed";
  ::chmod(path.c_str(), 0444);
  // Root passes the write check in spite of mode 0444, so the refusal would never happen without
  // giving up root first.
  if (::access(path.c_str(), W_OK) == 0) {
    // Root may write anyway: check as an ordinary user in a folder it may write to.
    ::chmod(dir.Path().c_str(), 0777);
    const int result = test::InChild(
        [&] {
          // The group goes first, because after setuid the process may no longer change it. 0xFFFF
          // keeps a failed switch from looking like the expected result 1.
          if (::setgid(65534) != 0 || ::setuid(65534) != 0) return std::uint16_t{0xFFFF};
          return SaveFileInfo(run.get());
        },
        dir.Path(), false);
    EXPECT_EQ(result, 1);
  } else {
    // A file that cannot be opened gives 1, unlike the 0x400 of a write that fails later.
    EXPECT_EQ(SaveFileInfo(run.get()), 1);
  }
  EXPECT_EQ(test::ReadFile(path), before);
}

TEST_F(FileRewrite, TheFileKeepsItsPermissionsAndALinkToItStaysALink) {
  const std::string path = TypicalRun(0.5).WriteTo(dir.File("target.drf"));
  ::chmod(path.c_str(), 0640);
  const std::string link = dir.File("link.drf");
  // The relative target is resolved from the link's own folder, so it names the file next to it.
  ASSERT_EQ(::symlink("target.drf", link.c_str()), 0);
  auto run = Info(link);
  run->Title = "Through a link";
  ASSERT_EQ(SaveFileInfo(run.get()), 0);
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  // Reading the target directly shows that the new content went there and did not replace the
  // link.
  EXPECT_EQ(Info(path)->Title, "Through a link");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask drops the file type bits and keeps the permission bits.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(Names(), (std::vector<std::string>{"link.drf", "target.drf"}));
}

TEST_F(FileRewrite, OpenForRewriteTakesTheTimesBeforeReading) {
  const std::string path = Write(std::vector<std::uint8_t>(100000, 0x42), "big.bin");
  // The two times differ in seconds and nanoseconds, so swapped or rounded stamps are noticed.
  const std::timespec access{1000000000, 111}, write{1000000001, 222};
  test::SetTimes(path, access, write);
  TRewriteSource source;
  ASSERT_TRUE(OpenForRewrite(path, source));
  EXPECT_EQ(source.Bytes.size(), 100000u);
  // Reading a file can move its access time, so a stamp taken after the read might no longer
  // match.
  EXPECT_TRUE(test::Same(source.Stamp.Access, access));
  EXPECT_TRUE(test::Same(source.Stamp.Write, write));
  EXPECT_FALSE(OpenForRewrite(dir.Path(), source)) << "a folder is no file to rewrite";
  EXPECT_FALSE(OpenForRewrite("", source));
  const std::vector<std::uint8_t> shorter(10, 1);
  // `source` has been through two failed opens by now and must still lead to big.bin. Going from
  // 100000 bytes to 10 also shows that no old tail remains.
  ASSERT_TRUE(ReplaceFileContents(source, shorter, source.Stamp));
  EXPECT_EQ(test::ReadFile(path), shorter);
}
