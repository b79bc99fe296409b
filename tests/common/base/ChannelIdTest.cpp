// A channel id as a failing test names it.
#include <gtest/gtest.h>

#include "ChannelId.h"

namespace talmik7 {
namespace {

TEST(ChannelId, PrintsItsNumberTypeAndInstance) {
  EXPECT_EQ(::testing::PrintToString(ChannelType::SecondDrumSpeed), "0x00010002 (type 2, instance 1)");
  EXPECT_EQ(::testing::PrintToString(ChannelType::AddOn(0x12, 3)), "0x00009203 (type 37379, instance 0)");
  EXPECT_EQ(::testing::PrintToString(ChannelId(0xFFFFFFFFu)), "0xffffffff (type 65535, instance 65535)");
}

}  // namespace
}  // namespace talmik7
