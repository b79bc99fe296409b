#include <gtest/gtest.h>

#include <fstream>

#include "AcqSystem.h"
#include "TempDir.h"
#include "dyno/Cpu.h"
#include "framework/AcqSystemFactory.h"
#include "framework/AcqSystemList.h"
#include "framework/GenericAcqSysType.h"

using namespace talmik7;

namespace {

// A breakout-board-like system: type code 6, owned by the given CPU box.
class BoardSystem : public GenericAcqSysType {
 public:
  explicit BoardSystem(AcqRunFile* owner) : GenericAcqSysType(owner) { typeCode = kAcqTheta; }
};

// A CPU box object without a box behind it; only its run file is used.
struct Owner {
  Owner() : cpu(dir.File("no-such-port")) {}
  // A run file with an empty head (no information block); Written gives
  // what came after it.
  void OpenRunFile() {
    cpu.RunFile().Begin(dir.File("run.drf"), nullptr, 0);
    head = cpu.RunFile().Position();
  }
  std::vector<std::uint8_t> Written() {
    const auto& bytes = cpu.RunFile().Bytes();
    return std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(head), bytes.end());
  }
  std::size_t head = 0;
  test::TempDir dir;
  Cpu cpu;
};

}  // namespace

TEST(AcqSysTypeRunFile, StateRecordAndBlocks) {
  Owner o;
  ASSERT_EQ(o.cpu.Connected(), 0);
  o.OpenRunFile();
  BoardSystem board(&o.cpu);
  EXPECT_TRUE(board.WriteState());
  const std::uint8_t block[] = {4, 0xAA, 0xBB};
  EXPECT_TRUE(board.WriteBlock(3, block));
  EXPECT_TRUE(board.WriteBlock(0, nullptr));
  EXPECT_FALSE(board.WriteBlock(-1, block));
  EXPECT_EQ(o.Written(), (std::vector<std::uint8_t>{0, 6, 0, 4, 0xAA, 0xBB}));
}

TEST(AcqSysTypeRunFile, NoOwnerOrNoOpenFileFails) {
  const std::uint8_t byte = 1;
  BoardSystem orphan(nullptr);
  EXPECT_FALSE(orphan.WriteBlock(1, &byte));
  EXPECT_FALSE(orphan.WriteState());

  Owner o;  // no run file open
  BoardSystem board(&o.cpu);
  EXPECT_FALSE(board.WriteBlock(1, &byte));
  EXPECT_FALSE(board.WriteState());

  // The factory hands the owner to the system it makes.
  AcqSystemEntry generic(kAcqGeneric);
  AcqSystem holder(MakeAcqSystem(&o.cpu, &generic));
  EXPECT_EQ(holder.GetSystem()->Owner(), &o.cpu);
  o.OpenRunFile();
  EXPECT_TRUE(holder.GetSystem()->WriteState());
  EXPECT_EQ(o.Written(), (std::vector<std::uint8_t>{0, 0, 0}));
}
