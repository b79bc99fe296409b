// Every file call of every run-file writer failing in turn (no space, an
// I/O error, a short write) leaves the old file or the complete new one, and
// the result says which.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "OldRunFileBuilders.h"
#include "RunFileBuilder.h"
#include "WriteFaults.h"
#include "rundata/RunInfoWriter.h"
#include "rundata/SolmetTest.h"

namespace talmik7 {
namespace {

using namespace fixtures;
using namespace runfile;

// Each test gives Walk the bytes of a file and a writer that returns true only for complete
// success. The run is loaded once, before the walk, and every call of the writer works on that
// same object.
class WriterFaults : public test::SolmetTest {
 protected:
  // Walks `write` over a file of `bytes` whose run was loaded once.
  void Walk(const std::vector<std::uint8_t>& bytes, const std::function<bool(TRunData&)>& write) {
    const std::string path = Write(bytes, "run.drf");
    TRunData run;
    // Only the low byte has to be zero; a result with higher bits set still counts as loaded, here
    // and after each write.
    ASSERT_EQ(LoadFileData(path.c_str(), &run, nullptr) & 0xFF, 0);
    test::WriteFaultWalk walk;
    walk.target = path;
    // Puts the original bytes back under the same path, so an attempt need not start from what an
    // earlier one left.
    walk.setUp = [&] { test::WriteFile(path, bytes); };
    walk.operation = [&] { return write(run); };
    // The flag is ignored on purpose: the file has to load whether the write succeeded or failed.
    walk.afterwards = [&](bool) {
      TRunData again;
      EXPECT_EQ(LoadFileData(path.c_str(), &again, nullptr) & 0xFF, 0) << "the file still loads";
    };
    // Guards against a walk that ends almost at once and so proves little.
    EXPECT_GT(walk.Run(), 6);
  }

  // Assigns fixed values instead of appending to the old ones, so repeated calls on the same run
  // ask for the same file each time.
  static bool SaveInfo(TRunData& run) {
    run.Title = "Rewritten title";
    run.Notes = "New notes\r\nline two";
    run.Code = "AG";
    return SaveFileInfo(&run) == 0;
  }
};

// The two drums differ in number and in ticks (6250 and 6300).
RunFileBuilder Current(RunFileVersion version) {
  RunFileBuilder b;
  b.version = version;
  b.AddBlock(WeatherBlock(kAirTemperature, 25.0));
  b.AddBlock(DrumBlockFor(TypicalDrumRecord(), 1, 1e-6, std::vector<std::uint32_t>(40, 6250)));
  b.AddBlock(DrumBlockFor(TypicalDrumRecord(), 2, 1e-6, std::vector<std::uint32_t>(40, 6300)));
  return b;
}

TEST_F(WriterFaults, RunInformationOfEveryVersion) {
  {
    SCOPED_TRACE("MH704");
    Walk(Current(RunFileVersion::MH704).Build(), SaveInfo);
  }
  {
    SCOPED_TRACE("MH703");
    Walk(Current(RunFileVersion::MH703).Build(), SaveInfo);
  }
  {
    SCOPED_TRACE("M301");
    M301File m;
    std::vector<std::uint64_t> micros;
    for (int i = 0; i < 40; ++i) micros.push_back(1000 + i * 25000);
    m.drum = M301DrumRecords(micros);
    Walk(m.Build(), SaveInfo);
  }
  {
    SCOPED_TRACE("MH100");
    MH100File f;
    MH100Record drum;
    f.blocks.push_back(MH100DrumBlock(drum, 1e-6, std::vector<std::uint32_t>(20, 10000)));
    Walk(f.Build(), SaveInfo);
  }
}

TEST_F(WriterFaults, ReactionTimes) {
  Walk(Current(RunFileVersion::MH704).Build(), [](TRunData& run) {
    for (auto& d : run.Drums) d->ReactionTime = {4, 3, 2, 1};
    return SaveDragReactionTimes(&run) == 0;
  });
}

TEST_F(WriterFaults, CrcRewrite) {
  RunFileBuilder b = Current(RunFileVersion::MH704);
  // Stores a fixed CRC in place of the computed one, so the rewrite has something to correct.
  b.crcOverride = 0x12345678;
  // Uses only the path of the loaded run; the new CRC has to come from the file itself.
  Walk(b.Build(), [](TRunData& run) { return RewriteRunFileCrc(run.Path, TFileStamp{}); });
}

}  // namespace
}  // namespace talmik7
