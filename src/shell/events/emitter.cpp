// The event emitter: emissions from any thread, delivered on the UI thread to the listeners of
// each page in emission order.
#include <algorithm>
#include <utility>
#include <chrono>
#include <iterator>
#include <string_view>

#include "shell/events/emitter.hpp"

#include <nlohmann/json.hpp>

#include "shell/app_state.hpp"
#include "shell/bridge/json_text.hpp"

#ifdef VELTRISCA_BENCH_MARKS
#include <ctime>
#endif

namespace veltrisca::shell::detail {
namespace {

#ifdef VELTRISCA_BENCH_MARKS
// Benchmark builds: when the oldest emission still queued was made (wall clock, ms); guarded by
// the state's mutex.
double bench_oldest_queued_ms = 0;

double wall_clock_ms() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}
#endif

// Every evaluation in the page has a fixed cost (a round trip, a script to compile); while events
// keep coming they leave together at this pace (the wizard page writes its log at most every
// 250 ms anyway). A lone event still leaves at once.
constexpr std::chrono::milliseconds flush_interval{50};

// Having flushed something, look again an interval later before letting emitters post again.
// A backlog goes one slice a job, each after the window has had its turn, so no job holds the
// UI thread for long.
void flush_emissions(const std::shared_ptr<AppState>& state) {
  {
    std::lock_guard lock(state->mutex);
    if (state->emissions.empty()) {
      state->flush_scheduled = false;  // the next emitter posts again
      return;
    }
  }
  if (deliver_queued_emissions(state))
    state->platform->post_when_idle([state] { flush_emissions(state); });
  else
    state->platform->post_after(flush_interval, [state] { flush_emissions(state); });
}

// A run grows to about this size before the next one starts, so that the page's calls can be cut
// near their size limit.
constexpr std::size_t max_run_bytes = 64 * 1024;

// A payload that can travel in a run: a JSON string whose text holds no line feed. (An escaped
// backslash followed by "n" also reads as one here; such a payload merely travels alone.)
bool joinable(std::string_view payload_json) {
  return payload_json.size() >= 2 && payload_json.front() == '"' &&
         payload_json.find("\\n") == std::string_view::npos;
}

// The deliveries for one page, as the items of the page's deliver() call, in emission order.
// Consecutive deliveries to the same listener whose payloads are texts without a line feed go
// as one run: [handler, event, listener, "text\ntext...", 1]. The page parses one string literal
// for a whole flood of lines instead of an array and a string per line, and still calls the
// handler once per payload. Any other delivery is [handler, event, listener, payload].
struct PageItems {
  std::string label;
  PageChannel* channel;
  const Listener* run = nullptr;  // the listener of the open run

  std::string& items() { return channel->pending.back(); }

  void close_run() {
    if (!run) return;
    items() += "\",1]";
    run = nullptr;
  }

  // `payload` as the emission holds it: a payload's JSON text, or with `texts` the contents of
  // text payloads joined by "\n".
  void add(const Listener& listener, std::string_view event_json, std::string_view payload,
           bool texts) {
    if (items().size() >= max_delivery_bytes) {
      close_run();
      open_next_call(*channel);
    }
    std::string& items = this->items();
    // A call that grows past one run's size is a flood's: it gets its full size at once, so its
    // text is copied into it once rather than again at every doubling. Small calls stay small.
    if (items.size() + payload.size() > max_run_bytes && items.capacity() < max_delivery_bytes)
      items.reserve(max_delivery_bytes + max_run_bytes);
    if (texts && run == &listener) {
      items += "\\n";
      items += payload;
      return;
    }
    close_run();
    if (items.back() != '[') items += ',';  // not the first item of the call
    items += '[';
    items += std::to_string(listener.handler);
    items += ',';
    items += event_json;
    items += ',';
    items += std::to_string(listener.id);
    items += ',';
    if (texts) {
      items += '"';  // left open for the texts that follow
      items += payload;
      run = &listener;
    } else {
      items += payload;
      items += ']';
    }
  }
};

}  // namespace

bool has_emission_room(const AppState& state) {
  return state.queued_bytes + state.page_backlog_bytes < max_backlog_bytes;
}

bool deliver_queued_emissions(const std::shared_ptr<AppState>& state) {
  std::deque<PendingEmission> batch;
#ifdef VELTRISCA_BENCH_MARKS
  double emitted_ms;
#endif
  bool more;
  {
    std::lock_guard lock(state->mutex);
    auto& queued = state->emissions;
    std::size_t bytes = 0;
    while (!queued.empty() && bytes < max_delivery_bytes) {
      bytes += queued.front().payload_json.size();
      batch.push_back(std::move(queued.front()));
      queued.pop_front();
    }
    more = !queued.empty();
    state->queued_bytes = more ? state->queued_bytes - std::min(bytes, state->queued_bytes) : 0;
#ifdef VELTRISCA_BENCH_MARKS
    emitted_ms = bench_oldest_queued_ms;
#endif
  }
  std::vector<PageItems> per_view;
  // A flood repeats one event name: its JSON text and its listeners are looked up once per run.
  const std::string* last_event = nullptr;
  const std::optional<std::string>* last_target = nullptr;
  std::string event_json;
  std::vector<const Listener*> listeners;
#ifdef VELTRISCA_BENCH_MARKS
  std::size_t events = 0;
#endif
  for (const auto& e : batch) {
    if (!last_event || *last_event != e.event || *last_target != e.target) {
      event_json = to_json_text(e.event);
      listeners = state->listeners.of(e.event, e.target ? &*e.target : nullptr);
      last_event = &e.event;
      last_target = &e.target;
    }
    const auto add = [&](std::string_view payload, bool texts) {
      for (const Listener* l : listeners) {
        auto it = std::ranges::find(per_view, l->webview_label, &PageItems::label);
        if (it == per_view.end()) {
          per_view.push_back({l->webview_label, &pending_deliveries(state, l->webview_label)});
          it = std::prev(per_view.end());
        }
        it->add(*l, event_json, payload, texts);
      }
    };
    if (e.run && e.count > 1 && listeners.size() > 1) {
      // Several listeners see each text in turn, as they would have without the run.
      std::string_view texts = e.payload_json;
      for (;;) {
        const auto end = texts.find("\\n");
        add(texts.substr(0, end), true);
        if (end == std::string_view::npos) break;
        texts.remove_prefix(end + 2);
      }
    } else {
      add(e.payload_json, e.run);
    }
#ifdef VELTRISCA_BENCH_MARKS
    events += e.count;
#endif
  }
  for (auto& view : per_view) {
    view.close_run();
#ifdef VELTRISCA_BENCH_MARKS
    bench_note_emission(view.label, emitted_ms, events);
#endif
    send_deliveries(state, view.label);
  }
  note_page_backlog(state);
  return more;
}

std::expected<void, std::string> queue_emission(const std::shared_ptr<AppState>& state,
                                                PendingEmission emission) {
  // A text joins the run of texts queued right before it for the same event and target: a
  // flood of lines then costs one growing string instead of a queued emission per line.
  if (joinable(emission.payload_json)) {
    emission.payload_json.pop_back();
    emission.payload_json.erase(0, 1);
    emission.run = true;
  }
  bool post;
  {
    std::lock_guard lock(state->mutex);
    if (state->shutting_down) return std::unexpected("the event loop has ended");
#ifdef VELTRISCA_BENCH_MARKS
    if (state->emissions.empty()) bench_oldest_queued_ms = wall_clock_ms();
#endif
    auto& queued = state->emissions;
    if (emission.run && !queued.empty() && queued.back().run &&
        queued.back().payload_json.size() < max_run_bytes &&
        queued.back().event == emission.event && queued.back().target == emission.target) {
      queued.back().payload_json += "\\n";
      queued.back().payload_json += emission.payload_json;
      ++queued.back().count;
      state->queued_bytes += 2 + emission.payload_json.size();
    } else {
      state->queued_bytes += emission.payload_json.size();
      queued.push_back(std::move(emission));
    }
    post = !std::exchange(state->flush_scheduled, true);
  }
  if (post && !state->platform->post([state] { flush_emissions(state); }))
    return std::unexpected("the event loop has ended");
  return {};
}

}  // namespace veltrisca::shell::detail

namespace veltrisca::shell {

std::string to_json_text(const nlohmann::json& value) {
  // Most of an installer's lines are printable ASCII with nothing to escape: their text is the
  // line between quotes, which spares the serializer's byte-by-byte pass on every line of a flood.
  if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    if (std::ranges::all_of(text, [](unsigned char c) {
          return c >= 0x20 && c < 0x7f && c != '"' && c != '\\';
        })) {
      std::string quoted;
      quoted.reserve(text.size() + 2);
      quoted += '"';
      quoted += text;
      quoted += '"';
      return quoted;
    }
  }
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace veltrisca::shell
