/*
 * Hands out rising ids for names, holding one lock over search and append so that concurrent
 * FindOrAdd calls cannot add a name twice.
 */
#include "rundata/GenericIDList.h"

namespace talmik7 {

std::uint32_t TGenericIDList::FindOrAdd(const std::string& name) {
  std::lock_guard g(lock_);
  for (const Node& n : nodes_)
    if (n.name == name) return n.id;
  return AddLocked(name);
}

std::uint32_t TGenericIDList::Add(const std::string& name) {
  std::lock_guard g(lock_);
  return AddLocked(name);
}

std::size_t TGenericIDList::Count() const {
  std::lock_guard g(lock_);
  return nodes_.size();
}

std::uint32_t TGenericIDList::AddLocked(const std::string& name) {
  // One more than the highest id handed out (nodes are never removed).
  const std::uint32_t candidate = next_;
  // Once the ids run out, further names share kLastId and are not stored.
  if (candidate > kLastId) return kLastId;
  nodes_.push_back(Node{name, static_cast<std::uint16_t>(candidate)});
  next_ = candidate + 1;
  return candidate;
}

}  // namespace talmik7
