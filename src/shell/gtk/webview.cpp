#include "shell/gtk/webview.hpp"

#include <algorithm>
#include <vector>

#include "shell/gtk/bench_marks.hpp"
#include "shell/gtk/calls.hpp"
#include "shell/gtk/page_scripts.hpp"
#include "shell/platform.hpp"

namespace veltrisca::shell::gtk {
namespace {

std::vector<std::unique_ptr<WebView>> webviews;

void add_script(WebKitUserContentManager* content, const char* source, const char* world,
                WebKitUserContentInjectedFrames frames, const char* const* allow_list = nullptr) {
  WebKitUserScript* script =
      world ? webkit_user_script_new_for_world(source, frames,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world,
                                               allow_list, nullptr)
            : webkit_user_script_new(source, frames, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                     allow_list, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

GObjectPtr<WebKitUserContentManager> make_content_manager(const detail::AppState& app) {
  auto content = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  auto* ucm = content.get();
  add_script(ucm, page_scripts::ipc, nullptr, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES);
  if (app.context.global_script_interface)
    add_script(ucm, page_scripts::global_api, nullptr, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES);
  if (detail::has_facility(app, "opener"))
    add_script(ucm, page_scripts::opener_api, nullptr, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES);
  if (detail::has_facility(app, "shell"))
    add_script(ucm, page_scripts::shell_api, nullptr, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES);

  // The privileged end: a private world, our own origin's top frame only. WebKit matches the
  // allow list against the document's own URL, so a page that is still being replaced cannot
  // borrow it.
  static const std::string local_pages = std::string(local_origin) + "/*";
  const char* const allow_list[] = {local_pages.c_str(), nullptr};
  webkit_user_content_manager_register_script_message_handler_with_reply(ucm, bridge_handler,
                                                                         bridge_world);
  add_script(ucm, page_scripts::bridge_world, bridge_world, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
             allow_list);
  add_script(ucm, page_scripts::refusal_world, refusal_world, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES);
  return content;
}

void on_deliveries_done(GObject*, GAsyncResult* result, gpointer data);

void run_jobs_after_deliveries(WebView& webview) {
  auto jobs = std::exchange(webview.after_deliveries, {});
  for (auto& job : jobs) job();
}

void send_deliveries_now(WebView& webview) {
  std::string script = "window.__veltrisca_ipc&&window.__veltrisca_ipc.deliver([";
  script += webview.pending_deliveries;
  script += "])";
  webview.pending_deliveries.clear();
  webview.delivery_in_flight = true;
  webkit_web_view_evaluate_javascript(
      webview.view, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
      on_deliveries_done, new std::pair<std::string, std::uint64_t>(webview.label, webview.page_generation));
}

void on_deliveries_done(GObject*, GAsyncResult* result, gpointer data) {
  // The web view may be gone; look it up again by the label we kept.
  std::unique_ptr<std::pair<std::string, std::uint64_t>> key(
      static_cast<std::pair<std::string, std::uint64_t>*>(data));
  WebView* webview = find_webview(key->first);
  if (!webview) return;
  GError* raw_error = nullptr;
  auto value = GObjectPtr<JSCValue>::adopt(
      webkit_web_view_evaluate_javascript_finish(webview->view, result, &raw_error));
  GErrorPtr error(raw_error);  // a failed delivery (page gone) needs nothing more
  if (webview->page_generation != key->second) return;
  webview->delivery_in_flight = false;
  if (!webview->pending_deliveries.empty()) return send_deliveries_now(*webview);
  run_jobs_after_deliveries(*webview);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto& webview = *static_cast<WebView*>(data);
  if (event == WEBKIT_LOAD_STARTED) {
    // The old page may keep posting until the new one commits; it keeps its rights no longer
    // than it takes to decide, and loses its listeners and undelivered events now.
    webview.local_page = false;
    webview.page_uri.clear();
    webview.app->listeners.forget_webview(webview.label);
    webview.pending_deliveries.clear();
    webview.delivery_in_flight = false;
    ++webview.page_generation;
    run_jobs_after_deliveries(webview);
  } else if (event == WEBKIT_LOAD_COMMITTED) {
    const char* uri = webkit_web_view_get_uri(view);
    webview.page_uri = uri ? uri : "";
    webview.local_page = webview.page_uri.starts_with(std::string(local_origin) + "/");
  }
#ifdef VELTRISCA_BENCH_MARKS
  if (event == WEBKIT_LOAD_FINISHED) bench::page_loaded();
#endif
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);  // never a second window inside the launcher
    return TRUE;
  }
  return FALSE;
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
  return nullptr;  // window.open() gets null
}

void on_close(WebKitWebView*, gpointer data) {
  gtk_widget_destroy(static_cast<WebView*>(data)->window);
}

gboolean on_script_message(WebKitUserContentManager*, JSCValue* message,
                           WebKitScriptMessageReply* reply, gpointer data) {
  handle_bridge_message(*static_cast<WebView*>(data), message, reply);
  return TRUE;
}

}  // namespace

void send_deliveries(WebView& webview) {
  if (!webview.delivery_in_flight && !webview.pending_deliveries.empty()) send_deliveries_now(webview);
}

void after_pending_deliveries(WebView& webview, std::move_only_function<void()> job) {
  if (!webview.delivery_in_flight && webview.pending_deliveries.empty()) return job();
  webview.after_deliveries.push_back(std::move(job));
}

WebView* find_webview(std::string_view label) {
  const auto it = std::ranges::find_if(webviews, [&](const auto& w) { return w->label == label; });
  return it == webviews.end() ? nullptr : it->get();
}

WebView* find_webview_by_window(std::string_view window_label) {
  const auto it = std::ranges::find_if(
      webviews, [&](const auto& w) { return w->window_label == window_label; });
  return it == webviews.end() ? nullptr : it->get();
}

std::vector<WebView*> all_webviews() {
  std::vector<WebView*> all;
  for (const auto& w : webviews) all.push_back(w.get());
  return all;
}

WebView& create_webview(const std::shared_ptr<detail::AppState>& app, const WindowConfig& config,
                        WebKitWebContext* context, GtkWidget* window) {
  auto webview = std::make_unique<WebView>();
  webview->app = app;
  webview->label = std::string(config.label);
  webview->window_label = std::string(config.label);
  webview->window = window;
  webview->content = make_content_manager(*app);

  gboolean automated = FALSE;
#ifdef VELTRISCA_AUTOMATION
  automated = g_getenv("WEBKIT_INSPECTOR_SERVER") != nullptr;
#endif
  webview->view = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
      webview->content.get(), "is-controlled-by-automation", automated, nullptr));

  WebKitSettings* settings = webkit_web_view_get_settings(webview->view);
  webkit_settings_set_enable_javascript(settings, TRUE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);

  auto* raw = webview.get();
  g_signal_connect(webview->content.get(),
                   (std::string("script-message-with-reply-received::") + bridge_handler).c_str(),
                   G_CALLBACK(on_script_message), raw);
  g_signal_connect(webview->view, "load-changed", G_CALLBACK(on_load_changed), raw);
  g_signal_connect(webview->view, "decide-policy", G_CALLBACK(on_decide_policy), raw);
  g_signal_connect(webview->view, "create", G_CALLBACK(on_create), raw);
  g_signal_connect(webview->view, "close", G_CALLBACK(on_close), raw);

  webview->layout = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_end(GTK_BOX(webview->layout), GTK_WIDGET(webview->view), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window), webview->layout);
  webview->accelerators = gtk_accel_group_new();
  gtk_window_add_accel_group(GTK_WINDOW(window), webview->accelerators);
  g_object_unref(webview->accelerators);
  webviews.push_back(std::move(webview));
  return *raw;
}

void forget_webview(const WebView& webview) {
  webview.app->listeners.forget_webview(webview.label);
  std::erase_if(webviews, [&](const auto& w) { return w.get() == &webview; });
}

}  // namespace veltrisca::shell::gtk

namespace veltrisca::shell::platform {

void deliver_events(detail::AppState&, std::string_view webview_label, std::string deliveries) {
  auto* webview = gtk::find_webview(webview_label);
  if (!webview) return;
  if (!webview->pending_deliveries.empty()) webview->pending_deliveries += ',';
  webview->pending_deliveries += deliveries;
  gtk::send_deliveries(*webview);
}

void evaluate_script(detail::AppState&, std::string_view window_label, const std::string& script) {
  auto* webview = gtk::find_webview_by_window(window_label);
  if (!webview) return;
  webkit_web_view_evaluate_javascript(webview->view, script.data(),
                                      static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

}  // namespace veltrisca::shell::platform
