#pragma once
// The resources pages hold by id (images, menus and their items, tray icons): one table for
// every kind, kept in the application state and used on the UI thread only. Each entry records
// the page that created it and is dropped when that page goes away. An entry may sit in one
// parent (an item in a menu); closing it takes it out of its parent first.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <unordered_map>
#include <vector>

namespace veltrisca::shell {

using ResourceId = std::uint64_t;

class ResourceTable {
 public:
  // `owner` is the label of the web view whose page holds the resource.
  template <typename T>
  ResourceId add(T payload, std::string owner) {
    const ResourceId id = next_id_++;
    entries_.emplace(id, Entry{std::make_shared<T>(std::move(payload)), &typeid(T),
                               std::move(owner), std::nullopt, {}});
    return id;
  }

  // Null when there is no such entry or it is of another kind.
  template <typename T>
  T* get(ResourceId id) const {
    const auto it = entries_.find(id);
    if (it == entries_.end() || *it->second.type != typeid(T)) return nullptr;
    return static_cast<T*>(it->second.payload.get());
  }

  template <typename T>
  std::vector<ResourceId> all_of() const {
    std::vector<ResourceId> ids;
    for (const auto& [id, entry] : entries_)
      if (*entry.type == typeid(T)) ids.push_back(id);
    std::ranges::sort(ids);
    return ids;
  }

  bool contains(ResourceId id) const { return entries_.contains(id); }

  // Children in their order; empty for an unknown id.
  const std::vector<ResourceId>& children(ResourceId parent) const;
  std::optional<ResourceId> parent(ResourceId child) const;

  // Puts `child` into `parent` at `position` (clamped). False when either is unknown or the
  // child already has a parent.
  bool attach(ResourceId parent, ResourceId child, std::size_t position);
  // Takes `child` out of its parent; false when it had none.
  bool detach(ResourceId child);

  // Detaches the entry from its parent, releases its children from it, and destroys it.
  bool close(ResourceId id);
  // Closes every entry the page held.
  void drop_owner(std::string_view owner);

 private:
  struct Entry {
    std::shared_ptr<void> payload;
    const std::type_info* type;
    std::string owner;
    std::optional<ResourceId> parent;
    std::vector<ResourceId> children;
  };
  std::unordered_map<ResourceId, Entry> entries_;
  ResourceId next_id_ = 1;
};

}  // namespace veltrisca::shell
