#pragma once
// One web view of the GTK backend and what the shell tracks about the page it shows.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <memory>
#include <functional>
#include <string>
#include <vector>

#include "shell/app_state.hpp"
#include "shell/gtk/gobject.hpp"

namespace veltrisca::shell::gtk {

inline constexpr char local_scheme[] = "veltrisca";
inline constexpr char local_origin[] = "veltrisca://localhost";
inline constexpr char bridge_handler[] = "veltrisca";
inline constexpr char bridge_world[] = "veltrisca-bridge";
inline constexpr char refusal_world[] = "veltrisca-refusal";

struct WebView {
  std::shared_ptr<detail::AppState> app;
  std::string label;
  std::string window_label;
  GtkWidget* window = nullptr;  // owned by GTK as a toplevel
  GtkWidget* layout = nullptr;  // the window's vertical box: menu bar (if any), web view
  GtkWidget* menu_bar = nullptr;
  GtkAccelGroup* accelerators = nullptr;  // owned by the window
  WebKitWebView* view = nullptr;  // owned by its window
  GObjectPtr<WebKitUserContentManager> content;

  // The committed page: only a page of our local origin may reach native code.
  bool local_page = false;
  std::string page_uri;

  // Event deliveries wait here while one evaluation is in flight, so a flood becomes a few
  // large evaluations instead of one round trip per event.
  std::string pending_deliveries;
  bool delivery_in_flight = false;
  std::uint64_t page_generation = 0;
  // Jobs that must not overtake the events queued before them (answers to the page's calls).
  std::vector<std::move_only_function<void()>> after_deliveries;
};

// The web views of the running application; UI thread only.
WebView* find_webview_by_window(std::string_view window_label);
WebView* find_webview(std::string_view label);
std::vector<WebView*> all_webviews();

WebView& create_webview(const std::shared_ptr<detail::AppState>& app, const WindowConfig& config,
                        WebKitWebContext* context, GtkWidget* window);
void forget_webview(const WebView& webview);

// Sends the queued deliveries unless an evaluation is still in flight.
void send_deliveries(WebView& webview);

// Runs the job once every event queued so far for this page has been delivered.
void after_pending_deliveries(WebView& webview, std::move_only_function<void()> job);

}  // namespace veltrisca::shell::gtk
