#include "shell/events/events.hpp"

#include <algorithm>

namespace veltrisca::shell {

std::uint64_t EventListeners::add(std::string event, std::string webview_label,
                                  std::uint64_t handler) {
  const auto id = next_id_++;
  listeners_.push_back({id, std::move(event), std::move(webview_label), handler});
  return id;
}

void EventListeners::remove(std::string_view event, std::uint64_t id) {
  std::erase_if(listeners_, [&](const Listener& l) { return l.id == id && l.event == event; });
}

void EventListeners::forget_webview(std::string_view webview_label) {
  std::erase_if(listeners_, [&](const Listener& l) { return l.webview_label == webview_label; });
}

std::vector<const Listener*> EventListeners::of(std::string_view event,
                                                const std::string* target) const {
  std::vector<const Listener*> found;
  for (const auto& l : listeners_)
    if (l.event == event && (!target || l.webview_label == *target)) found.push_back(&l);
  return found;
}

bool is_valid_event_name(std::string_view name) {
  return !name.empty() && std::ranges::all_of(name, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '-' || c == '/' || c == ':' || c == '_';
  });
}

}  // namespace veltrisca::shell
