#include <gtest/gtest.h>

#include <string>

#include "runloop/MessageQueue.h"

namespace talmik7::runloop {
namespace {

TEST(MessageQueue, KeepsTheFirst31InPushOrder) {
  TMessageQueue q;
  for (int i = 0; i < 40; ++i) q.Push("m" + std::to_string(i));
  EXPECT_EQ(q.Count(), 31);
  for (int i = 0; i < 31; ++i) EXPECT_EQ(q.Pop(), "m" + std::to_string(i));
  EXPECT_TRUE(q.IsEmpty());
  EXPECT_EQ(q.Pop(), "");  // an empty queue gives nothing and stays sound
  q.Push("again");         // room again after draining, and the tail is reset
  q.Push("and more");
  EXPECT_EQ(q.Pop(), "again");
  EXPECT_EQ(q.Pop(), "and more");
}

TEST(MessageQueue, HoldsItsOwnCopiesAndFreesTheRest) {
  std::string text = "Error saving run!";
  {
    TMessageQueue q;
    q.Push(text);
    text = "changed";
    q.Push(std::string(1000, 'x'));
    EXPECT_EQ(q.Pop(), "Error saving run!");
  }  // the second text is freed with the queue (checked by the leak checker)
}

}  // namespace
}  // namespace talmik7::runloop
