#include "shell/modules/resources.hpp"

namespace veltrisca::shell {

const std::vector<ResourceId>& ResourceTable::children(ResourceId parent) const {
  static const std::vector<ResourceId> none;
  const auto it = entries_.find(parent);
  return it == entries_.end() ? none : it->second.children;
}

std::optional<ResourceId> ResourceTable::parent(ResourceId child) const {
  const auto it = entries_.find(child);
  return it == entries_.end() ? std::nullopt : it->second.parent;
}

bool ResourceTable::attach(ResourceId parent, ResourceId child, std::size_t position) {
  const auto p = entries_.find(parent);
  const auto c = entries_.find(child);
  if (p == entries_.end() || c == entries_.end() || c->second.parent || parent == child)
    return false;
  auto& siblings = p->second.children;
  position = std::min(position, siblings.size());
  siblings.insert(siblings.begin() + static_cast<std::ptrdiff_t>(position), child);
  c->second.parent = parent;
  return true;
}

bool ResourceTable::detach(ResourceId child) {
  const auto c = entries_.find(child);
  if (c == entries_.end() || !c->second.parent) return false;
  if (const auto p = entries_.find(*c->second.parent); p != entries_.end())
    std::erase(p->second.children, child);
  c->second.parent.reset();
  return true;
}

bool ResourceTable::close(ResourceId id) {
  const auto it = entries_.find(id);
  if (it == entries_.end()) return false;
  detach(id);
  for (const ResourceId child : it->second.children)
    if (const auto c = entries_.find(child); c != entries_.end()) c->second.parent.reset();
  // Moved out before it dies: a payload's destructor may look at the table.
  auto payload = std::move(it->second.payload);
  entries_.erase(it);
  payload.reset();
  return true;
}

void ResourceTable::drop_owner(std::string_view owner) {
  std::vector<ResourceId> owned;
  for (const auto& [id, entry] : entries_)
    if (entry.owner == owner) owned.push_back(id);
  std::ranges::sort(owned);
  for (const ResourceId id : owned) close(id);
}

}  // namespace veltrisca::shell
