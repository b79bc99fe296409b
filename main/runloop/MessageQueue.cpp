#include "MessageQueue.h"

namespace talmik7::runloop {

TMessageQueue::~TMessageQueue() {
  // Popping one node at a time keeps a long chain from unwinding recursively.
  while (!IsEmpty()) Pop();
}

void TMessageQueue::Push(const std::string& text) {
  if (count_ >= kCapacity) return;
  auto node = std::make_unique<MessageNode>();
  node->text = text;
  MessageNode* added = node.get();
  if (tail_) {
    tail_->next = std::move(node);
  } else {
    head_ = std::move(node);
  }
  tail_ = added;
  ++count_;
}

std::string TMessageQueue::Pop() {
  if (!head_) return {};
  std::unique_ptr<MessageNode> node = std::move(head_);
  head_ = std::move(node->next);
  if (!head_) tail_ = nullptr;
  --count_;
  return std::move(node->text);
}

}  // namespace talmik7::runloop
