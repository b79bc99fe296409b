// The board's framed requests and replies: the wire vectors, the replies
// that fail and the time-out.
#include <chrono>
#include <deque>

#include "BreakoutFixture.h"
#include "breakout/ThetaInterface.h"

namespace talmik7::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A device that answers each request with the next scripted reply frame.
class ScriptedBoard : public sim::SimBreakoutBoard {
 public:
  ScriptedBoard() : SimBreakoutBoard("/dev/sim-scripted") {}
  // Replies are whole frames including the checksum, which is not corrected here, so a test can
  // hand over a damaged one.
  void Script(Bytes reply) {
    std::lock_guard lock(mutex_);
    replies_.push_back(std::move(reply));
  }

 protected:
  // The request is ignored; only the order of the script decides the answer. The lock ends with
  // the inner block, so PushInput runs without mutex_ held.
  void OnOutputReport(const Bytes&) override {
    Bytes reply;
    {
      std::lock_guard lock(mutex_);
      // An empty script means silence, which is how a test brings about a time-out.
      if (replies_.empty()) return;
      reply = std::move(replies_.front());
      replies_.pop_front();
    }
    // Input reports start with a 0 byte ahead of the frame. Scripts leave it out, while tests that
    // call PushInput themselves must write it.
    reply.insert(reply.begin(), 0);
    PushInput(std::move(reply));
  }

 private:
  std::deque<Bytes> replies_;
};

TEST(ThetaFrame, ChecksumAndRequestFrames) {
  // Command and length go low byte first, and the checksum is the inverted 8-bit sum: 0x03 + 0x10
  // = 0x13, inverted 0xEC.
  EXPECT_EQ(ThetaInterface::Frame(0x1003, nullptr, 0), (Bytes{0x03, 0x10, 0x00, 0x00, 0xEC}));
  const Bytes reply{0x03, 0x10, 0x01, 0x00, 0x1F};
  EXPECT_EQ(ThetaInterface::Checksum(reply.data(), reply.size()), 0xCC);
  EXPECT_EQ(sim::SimBreakoutBoard::ReplyFrame(0x1003, {0x1F}), (Bytes{0x03, 0x10, 0x01, 0x00, 0x1F, 0xCC}));
  // An error reply has command 0 and carries two low-byte-first words, here 0x1005 and the error
  // code 7.
  const Bytes error = sim::SimBreakoutBoard::ReplyFrame(0, {0x05, 0x10, 0x07, 0x00});
  EXPECT_EQ(Bytes(error.begin(), error.end() - 1), (Bytes{0x00, 0x00, 0x04, 0x00, 0x05, 0x10, 0x07, 0x00}));
  // 0xFF + 0x02 = 0x101, cut to 0x01 and inverted to 0xFE.
  const std::uint8_t wrap[] = {0xFF, 0x02};  // the sum wraps at 8 bits
  EXPECT_EQ(ThetaInterface::Checksum(wrap, 2), 0xFE);
}

class ThetaReplies : public BreakoutFixture {
 protected:
  ThetaReplies() : board(std::make_shared<ScriptedBoard>()) {
    backend.Add(board);
    // Open is used instead of Connect because Connect sends commands of its own, which would use
    // up scripted replies.
    EXPECT_EQ(theta.Open(board->Path(), ThetaInterface::kBaudRate), 0);
  }
  std::shared_ptr<ScriptedBoard> board;
  ThetaInterface theta;
};

TEST_F(ThetaReplies, EachReplyGivesItsResult) {
  // Adds a correct checksum, so a case fails only for the fault it is named after.
  auto withSum = [](Bytes b) {
    b.push_back(ThetaInterface::Checksum(b.data(), b.size()));
    return b;
  };
  struct Case {
    const char* what;
    Bytes reply;
    std::uint16_t result;
  };
  const Case mask[] = {
      {"good mask", {0x03, 0x10, 0x01, 0x00, 0x1F, 0xCC}, 0},
      {"bad checksum", {0x03, 0x10, 0x01, 0x00, 0x1F, 0xCD}, ThetaResult::kBadReply},
      {"wrong length", withSum({0x03, 0x10, 0x02, 0x00, 0x1F, 0x00}), ThetaResult::kBadReply},
      {"error reply", withSum({0x00, 0x00, 0x04, 0x00, 0x05, 0x10, 0x07, 0x00}), 7},
      {"error reply about 0x1001", withSum({0x00, 0x00, 0x04, 0x00, 0x01, 0x10, 0x07, 0x00}),
       ThetaResult::kBadErrorReply},
      {"error reply with a bad checksum",
       {0x00, 0x00, 0x04, 0x00, 0x05, 0x10, 0x07, 0x00, 0x00},
       ThetaResult::kBadErrorReply},
      {"error reply claiming success", withSum({0x00, 0x00, 0x04, 0x00, 0x05, 0x10, 0x00, 0x00}),
       ThetaResult::kBadErrorReply},
      {"another command", withSum({0x01, 0x10, 0x01, 0x00, 0x1F}), ThetaResult::kOtherCommand},
      {"length past the report", {0x03, 0x10, 0xFF, 0x00, 0x1F}, ThetaResult::kBadReply},
  };
  for (const Case& c : mask) {
    board->Script(c.reply);
    std::uint8_t value = 0;
    // ReadBrakeMask sends 0x1003, yet the error reply that counts names 0x1005; one that names
    // 0x1001 is rejected. A length of 0xFF claims 255 bytes where one follows, so the length has
    // to be checked against the report before the payload is used.
    EXPECT_EQ(theta.ReadBrakeMask(&value), c.result) << c.what;
    if (c.result == 0) {
      EXPECT_EQ(value, 0x1F) << c.what;
    }
  }
  // A 0x1001 reply of length 4 is not an info block.
  board->Script(withSum({0x01, 0x10, 0x04, 0x00, 1, 2, 3, 4}));
  ThetaInfoBlock info;
  EXPECT_EQ(theta.ReadInfo(&info), ThetaResult::kBadReply);
  // The same error reply answers any command.
  board->Script(withSum({0x00, 0x00, 0x04, 0x00, 0x05, 0x10, 0x07, 0x00}));
  EXPECT_EQ(theta.WriteDrumConfig({1, 2, 3, 4}), 7);
}

TEST_F(ThetaReplies, NoReplyTimesOutAndALateReplyAnswersTheNextWrite) {
  const auto start = std::chrono::steady_clock::now();
  std::uint8_t mask = 0;
  // Nothing is scripted, so the call waits out its time. Only a lower bound is checked, with some
  // margin, since a busy machine can make it longer.
  EXPECT_EQ(theta.ReadBrakeMask(&mask), ThetaResult::kNoReply);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, std::chrono::milliseconds(90));
  // The reply turns up after its request gave up: a write takes it as its own.
  board->PushInput({0, 0x03, 0x10, 0x01, 0x00, 0x1F, 0xCC});
  ThetaOutputs off{};
  // The write does not clear the queue first, so it meets the reply to 0x1003 and reports another
  // command.
  EXPECT_EQ(theta.SetBrakeOutputs(off), ThetaResult::kOtherCommand);
  // A read drops whatever waits before it asks.
  board->PushInput({0, 0x03, 0x10, 0x01, 0x00, 0x1F, 0xCC});
  board->Script({0x03, 0x10, 0x01, 0x00, 0x0E, 0xDD});
  // The old reply must be in the queue before the read starts. If it came after the read had
  // cleared the queue, it would pass as the answer and give 0x1F instead of 0x0E.
  ASSERT_TRUE(WaitFor([&] { return theta.QueuedCount() == 1; }));
  EXPECT_EQ(theta.ReadBrakeMask(&mask), 0);
  EXPECT_EQ(mask, 0x0E);
}

using ThetaBoard = BreakoutFixture;

TEST_F(ThetaBoard, ConnectInitialisesAndEveryCommandReachesTheBoard) {
  sim::SimBreakoutBoard& board = AddBoard();
  board.Set([](auto& s) {
    s.hardwareVersion = 4;
    s.fullScale = 1000;
    s.brakeCount = 3;
    s.readings = {10, 20, 30, 40};
  });
  ThetaInterface theta;
  ASSERT_EQ(theta.Connect(board.Path()), 0);
  EXPECT_TRUE(theta.IsConnected());
  EXPECT_EQ(theta.Info().hardwareVersion, 4);
  EXPECT_EQ(theta.Info().fullScale, 1000);
  EXPECT_EQ(theta.Info().brakeCount, 3);
  // Connect itself sends one set of zero outputs, so the brakes are off before anything else
  // drives them.
  EXPECT_EQ(board.OutputsSent(), (std::vector<std::array<std::uint16_t, 4>>{{0, 0, 0, 0}}));
  // The link took 57600 baud and frames its requests.
  ASSERT_FALSE(board.FeatureReportsSet().empty());
  // After the leading 0, the bytes 00 E1 00 00 read low byte first are 0xE100, which is 57600.
  EXPECT_EQ(board.FeatureReportsSet()[0], (Bytes{0x00, 0x00, 0xE1, 0x00, 0x00, 0x03}));
  const Bytes first = board.OutputReports()[0];
  EXPECT_EQ(Bytes(first.begin(), first.begin() + 3), (Bytes{0, 0, 13}));

  std::array<std::uint16_t, 4> readings{};
  EXPECT_EQ(theta.ReadBrakeReadings(&readings), 0);
  EXPECT_EQ(readings, (std::array<std::uint16_t, 4>{10, 20, 30, 40}));
  ThetaDrumConfig drum{};
  EXPECT_EQ(theta.WriteDrumConfig({0x41, 2, 3, 4}), 0);
  EXPECT_EQ(theta.ReadDrumConfig(&drum), 0);
  EXPECT_EQ(drum, (ThetaDrumConfig{0x41, 2, 3, 4}));
  ThetaAdvanced advanced{};
  // 65535 fills both bytes of a 16-bit value, so a lost or swapped high byte would show in the
  // values read back.
  EXPECT_EQ(theta.WriteAdvancedConfig({1, 2, 3, 65535}), 0);
  EXPECT_EQ(theta.ReadAdvancedConfig(&advanced), 0);
  EXPECT_EQ(advanced, (ThetaAdvanced{1, 2, 3, 65535}));
  EXPECT_EQ(theta.SetBrakeOutputs({100, 200, 300, 0}), 0);
  EXPECT_EQ(board.OutputsSent().back(), (std::array<std::uint16_t, 4>{100, 200, 300, 0}));

  // Connected: Check sends nothing.
  const std::size_t before = board.Commands().size();
  EXPECT_EQ(theta.Check(), 0);
  EXPECT_EQ(board.Commands().size(), before);
}

TEST_F(ThetaBoard, SilentBoardLeavesItDisconnectedUntilItAnswersAgain) {
  sim::SimBreakoutBoard& board = AddBoard();
  board.Set([](auto& s) { s.silent = true; });
  ThetaInterface theta;
  EXPECT_EQ(theta.Connect(board.Path()), ThetaResult::kNoReply);
  EXPECT_FALSE(theta.IsConnected());
  // The failed Connect keeps the path open, so Check can repeat the setup without being given it
  // again, and it succeeds once the board answers.
  EXPECT_EQ(theta.Check(), ThetaResult::kNoReply);
  board.Set([](auto& s) { s.silent = false; });
  EXPECT_EQ(theta.Check(), 0);
  EXPECT_TRUE(theta.IsConnected());
  // Unplugged: every send closes and fails with 5.
  board.Unplug();
  std::uint8_t mask = 0;
  // The loss is noticed in the background, so the test waits for the link to close before it
  // sends.
  ASSERT_TRUE(WaitFor([&] { return !theta.IsOpen(); }));
  EXPECT_EQ(theta.ReadBrakeMask(&mask), ComResult::kWriteFailed);
  // The second read shows that the result stays the same once the link is closed.
  EXPECT_EQ(theta.ReadBrakeMask(&mask), ComResult::kWriteFailed);
  EXPECT_EQ(ThetaInterface().Connect("/dev/none"), ComResult::kNotOpen);
}

}  // namespace
}  // namespace talmik7::test
