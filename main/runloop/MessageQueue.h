// TMessageQueue: the run loop's operator messages, first in first out,
// shown one at a time once the loop gets to them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace talmik7::runloop {

class TMessageQueue {
 public:
  // A push is ignored once this many texts wait.
  static constexpr std::int32_t kCapacity = 31;

  TMessageQueue() = default;
  TMessageQueue(const TMessageQueue&) = delete;
  TMessageQueue& operator=(const TMessageQueue&) = delete;
  ~TMessageQueue();

  // Appends a copy of the text at the tail, unless the queue is full.
  void Push(const std::string& text);
  // Removes and returns the oldest text; "" when the queue is empty.
  std::string Pop();
  bool IsEmpty() const { return head_ == nullptr; }
  std::int32_t Count() const { return count_; }

 private:
  struct MessageNode {
    std::string text;
    std::unique_ptr<MessageNode> next;
  };

  std::unique_ptr<MessageNode> head_;
  MessageNode* tail_ = nullptr;
  std::int32_t count_ = 0;
};

}  // namespace talmik7::runloop
