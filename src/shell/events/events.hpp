#pragma once
// Who listens to which event. Used on the UI thread only.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace veltrisca::shell {

struct Listener {
  std::uint64_t id;
  std::string event;
  std::string webview_label;
  std::uint64_t handler;  // the page's callback id
};

class EventListeners {
 public:
  std::uint64_t add(std::string event, std::string webview_label, std::uint64_t handler);
  void remove(std::string_view event, std::uint64_t id);
  void forget_webview(std::string_view webview_label);  // its page was replaced

  // In subscription order; with a target, only that web view's listeners.
  std::vector<const Listener*> of(std::string_view event, const std::string* target) const;

 private:
  std::vector<Listener> listeners_;
  std::uint64_t next_id_ = 1;
};

bool is_valid_event_name(std::string_view name);

}  // namespace veltrisca::shell
