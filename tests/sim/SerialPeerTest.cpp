// The simulated line at a set baud rate: bytes take the time a real line
// gives them each way, and an unpaced line stays at memory speed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <vector>

#include "SerialPeer.h"

namespace talmik7::sim {
namespace {

// Sends back every byte it receives.
class EchoPeer : public SerialPeer {
 public:
  EchoPeer() { Start(); }
  ~EchoPeer() override { Stop(); }

 protected:
  void OnReceived(const std::uint8_t* bytes, std::size_t count, TimePoint) override {
    SendBytes(std::vector<std::uint8_t>(bytes, bytes + count));
  }
};

// Writes `count` bytes to the peer and reads their echo; the seconds it took.
double RoundTrip(EchoPeer& peer, std::size_t count) {
  const int fd = ::open(peer.DevicePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  EXPECT_GE(fd, 0);
  const std::vector<std::uint8_t> out(count, 0x55);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(::write(fd, out.data(), out.size()), static_cast<ssize_t>(out.size()));
  std::size_t got = 0;
  while (got < count) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 2000) <= 0) break;
    std::uint8_t buf[512];
    const ssize_t r = ::read(fd, buf, sizeof buf);
    if (r <= 0) break;
    got += static_cast<std::size_t>(r);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ::close(fd);
  EXPECT_EQ(got, count);
  return seconds;
}

TEST(SerialPeer, APacedLineCarriesTenBitsAByteEachWay) {
  constexpr std::size_t kBytes = 288;  // 50 ms at 57,600 baud
  EchoPeer peer;
  EXPECT_LT(RoundTrip(peer, kBytes), 0.05) << "unpaced: memory speed";
  peer.SetLineRate(57600);
  const double paced = RoundTrip(peer, kBytes);
  EXPECT_GE(paced, 0.098) << "50 ms in, 50 ms back";
  EXPECT_LT(paced, 0.6) << "and not much more on a loaded machine";
}

}  // namespace
}  // namespace talmik7::sim
