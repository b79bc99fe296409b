// A thread's heap grown in large pages: a block the heap has no free room
// for comes from the room, and putting the room in memory from another
// thread while the owner writes there changes nothing the owner wrote.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "Allocator.h"

using namespace talmik7::platform;

namespace {

constexpr std::size_t kRoomBytes = std::size_t{4} << 20;
constexpr std::size_t kBlockBytes = std::size_t{64} << 10;
// Larger than any block an earlier round's thread left free in the heap a
// later thread takes over (its held stretch is under 2 MB).
constexpr std::size_t kLargeBytes = std::size_t{3} << 20;
// The first bytes of a block from the room's start may lie just before it.
constexpr std::size_t kBlockHeaderRoom = 4096;

bool Inside(const HeapRoom& room, const void* p, std::size_t size) {
  const auto start = reinterpret_cast<std::uintptr_t>(room.start);
  const auto at = reinterpret_cast<std::uintptr_t>(p);
  return at >= start && at + size <= start + room.size;
}

}  // namespace

TEST(HeapRoom, ANewBlockComesFromTheRoomAndBlocksKeepWhatTheyHoldWhileItIsPutInMemory) {
  TuneAllocator();
  // Each round on a fresh thread (its own heap, as a loading helper's).
  for (int round = 0; round < 4; ++round) {
    HeapRoom room;
    std::atomic<bool> grown{false};
    std::atomic<bool> written{false};
    std::vector<std::unique_ptr<std::uint8_t[]>> blocks;
    std::unique_ptr<std::uint8_t[]> large;
    std::thread owner([&] {
      room = GrowHeapInLargePages(kRoomBytes);
      large.reset(new std::uint8_t[kLargeBytes]);
      grown.store(true);
      // The blocks are written while the other thread puts the room in
      // memory: the writes stand.
      for (std::size_t k = 0; k < kRoomBytes / kBlockBytes / 2; ++k) {
        blocks.emplace_back(new std::uint8_t[kBlockBytes]);
        std::memset(blocks.back().get(), static_cast<int>(0x40 + k), kBlockBytes);
      }
      written.store(true);
    });
    while (!grown.load()) std::this_thread::yield();
    PutInMemory(room);
    owner.join();
    ASSERT_TRUE(written.load());
    for (std::size_t k = 0; k < blocks.size(); ++k) {
      const std::uint8_t* block = blocks[k].get();
      for (std::size_t i = 0; i < kBlockBytes; i += 997)
        ASSERT_EQ(block[i], static_cast<std::uint8_t>(0x40 + k)) << "round " << round << " block " << k;
    }
    // Where the allocator and the system lay the room out (not under the
    // memory checkers' allocators, which return no room), it is whole large
    // pages, and a block the thread's heap cannot place in what it had free
    // before comes from it.
    if (room.size > 0) {
      EXPECT_EQ(room.size, kRoomBytes);
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(room.start) % (std::uintptr_t{2} << 20), 0u);
      EXPECT_TRUE(Inside(room, large.get() + kBlockHeaderRoom, kLargeBytes - kBlockHeaderRoom)) << "round " << round;
    }
  }
}

TEST(HeapRoom, AnEmptyRoomOrNoneAtAllIsLeftAlone) {
  PutInMemory(HeapRoom{});
  std::thread([] { EXPECT_EQ(GrowHeapInLargePages(0).size, 0u); }).join();
}
