// The web view of a window: which scripts it gets, and its engine's signals translated into the
// portable shell's decisions (calls through the bridge, page changes, navigation requests).
#include <libsoup/soup.h>

#include <memory>
#include <string_view>

#include "shell/gtk/backend.hpp"
#include "shell/gtk/bench_marks.hpp"
#include "shell/seam/guard.hpp"
#include "shell/seam/host.hpp"

namespace veltrisca::shell::gtk {
namespace {

constexpr char bridge_handler[] = "veltrisca";
constexpr char bridge_world[] = "veltrisca-bridge";
constexpr char refusal_world[] = "veltrisca-refusal";

void add_script(WebKitUserContentManager* content, const PageScript& script) {
  // The privileged world goes into our own origin's top frame only. WebKit matches the allow
  // list against the document's own URL, so a page that is still being replaced cannot borrow it.
  static const std::string local_pages(local_pages_pattern);
  const char* const local_only[] = {local_pages.c_str(), nullptr};
  WebKitUserScript* user_script = nullptr;
  switch (script.world) {
    case ScriptWorld::page:
      user_script = webkit_user_script_new(script.source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                           WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr,
                                           nullptr);
      break;
    case ScriptWorld::bridge:
      user_script = webkit_user_script_new_for_world(
          script.source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
          WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, bridge_world, local_only, nullptr);
      break;
    case ScriptWorld::refusal:
      user_script = webkit_user_script_new_for_world(
          script.source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
          WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, refusal_world, nullptr, nullptr);
      break;
  }
  webkit_user_content_manager_add_script(content, user_script);
  webkit_user_script_unref(user_script);
}

GObjectPtr<WebKitUserContentManager> make_content_manager(const Host& host) {
  auto content = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  webkit_user_content_manager_register_script_message_handler_with_reply(
      content.get(), bridge_handler, bridge_world);
  for (const auto& script : host.page_scripts()) add_script(content.get(), script);
  return content;
}

struct ReplyUnref {
  void operator()(WebKitScriptMessageReply* r) const { webkit_script_message_reply_unref(r); }
};

gboolean on_script_message(WebKitUserContentManager*, JSCValue* message,
                           WebKitScriptMessageReply* reply, gpointer data) {
  return guarded("a page call", TRUE, [&] {
    auto& native = *static_cast<NativeWindow*>(data);
    PageGuard* guard = native.guard();
    if (!guard || !jsc_value_is_string(message)) {
      webkit_script_message_reply_return_error_message(reply, "malformed call");
      return TRUE;
    }
    GCharPtr text(jsc_value_to_string(message));
    // WebKitGTK names no sender: the bridge world is in our pages alone. A page being
    // replaced may still post, and is refused as the refusal world refuses.
    auto caller = guard->native_caller(std::nullopt);
    if (!caller) {
      webkit_script_message_reply_return_error_message(
          reply, native.backend->host().refusal_of(text.get()).c_str());
      return TRUE;
    }
    webkit_script_message_reply_ref(reply);
    std::shared_ptr<WebKitScriptMessageReply> owned(reply, ReplyUnref{});
    auto context = std::make_shared<GObjectPtr<JSCContext>>(
        GObjectPtr<JSCContext>::retain(jsc_value_get_context(message)));
    native.backend->host().page_call(
        *caller, text.get(),
        [owned, context](std::expected<std::string, std::string> answer) {
          if (!answer)
            return webkit_script_message_reply_return_error_message(owned.get(),
                                                                    answer.error().c_str());
          auto value = GObjectPtr<JSCValue>::adopt(
              jsc_value_new_string(context->get(), answer->c_str()));
          webkit_script_message_reply_return_value(owned.get(), value.get());
        });
    return TRUE;
  });
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  guarded("a page load", [&] {
    PageGuard* guard = static_cast<NativeWindow*>(data)->guard();
    if (!guard) return;
    if (event == WEBKIT_LOAD_STARTED) {
      guard->load_started();
    } else if (event == WEBKIT_LOAD_COMMITTED) {
      const char* raw = webkit_web_view_get_uri(view);
      const std::string uri = raw ? raw : "";
      guard->committed(uri, origin_of(uri));
    }
#ifdef VELTRISCA_BENCH_MARKS
    if (event == WEBKIT_LOAD_FINISHED) bench::page_loaded();
#endif
  });
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                               gpointer data) {
  guarded("a page's process ending", [&] {
    PageGuard* guard = static_cast<NativeWindow*>(data)->guard();
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API || !guard) return;  // our own doing
    const std::string notice = guard->page_process_ended();
    webkit_web_view_load_html(view, notice.c_str(), "about:blank");
  });
}

struct FeatureListUnref {
  void operator()(WebKitFeatureList* list) const { webkit_feature_list_unref(list); }
};

// Our set-up page scrolls its log box on the main thread. As a composited scroller, the box's
// rounded corners cost the compositor a rounded-clip shader that software GL compiles for
// 0.7-0.9 s of CPU when the log first overflows, in the middle of the installer's output, for a
// box nobody scrolls while lines arrive. Every other page keeps the engine's default.
void set_threaded_overflow_scrolling(WebKitWebView* view, bool enabled) {
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  const std::unique_ptr<WebKitFeatureList, FeatureListUnref> features(
      webkit_settings_get_all_features());
  for (gsize i = 0; i < webkit_feature_list_get_length(features.get()); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features.get(), i);
    if (std::string_view(webkit_feature_get_identifier(feature)) != "AsyncOverflowScrolling")
      continue;
    if (webkit_settings_get_feature_enabled(settings, feature) != enabled)
      webkit_settings_set_feature_enabled(settings, feature, enabled);
    return;
  }
}

NavigationCause cause_of(WebKitNavigationType type) {
  switch (type) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED: return NavigationCause::link;
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED: return NavigationCause::form;
    case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD: return NavigationCause::back_forward;
    case WEBKIT_NAVIGATION_TYPE_RELOAD: return NavigationCause::reload;
    default: return NavigationCause::other;
  }
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  return guarded("a navigation decision", FALSE, [&]() -> gboolean {
    auto& native = *static_cast<NativeWindow*>(data);
    PageGuard* guard = native.guard();
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    auto* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    const std::string_view target = uri ? uri : "";
    Verdict verdict = Verdict::refuse;  // a window that is closing goes nowhere
    if (!guard) {
    } else if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      verdict = guard->new_window_requested(target);
    } else {
      // Frames are not told apart here: every navigation is judged as a top-level one.
      const auto decision = guard->navigation_requested(
          cause_of(webkit_navigation_action_get_navigation_type(action)), target, Clock::now());
      verdict = decision.verdict;
      // Only the start-up load shows our page (which has no frames).
      if (verdict == Verdict::allow) set_threaded_overflow_scrolling(native.view, !decision.shell_page);
    }
    if (verdict == Verdict::allow) return FALSE;  // the engine's default: go ahead
    webkit_policy_decision_ignore(decision);
    return TRUE;
  });
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
  return nullptr;  // window.open() gets null
}

}  // namespace

}  // namespace veltrisca::shell::gtk

namespace veltrisca::shell {

NativeWindow::~NativeWindow() { detach(); }

void NativeWindow::detach() {
  // Handlers must not outlive the record they were given.
  for (const gulong id : view_handlers) g_signal_handler_disconnect(view, id);
  view_handlers.clear();
  if (content_handler) g_signal_handler_disconnect(content.get(), content_handler);
  if (window_handler) g_signal_handler_disconnect(window, window_handler);
  content_handler = window_handler = 0;
  window = layout = nullptr;
  view = nullptr;
  accelerators = nullptr;
  if (backend) backend->forget(*this);
  backend = nullptr;
}

PageGuard* NativeWindow::guard() const {
  return backend ? backend->host().page_guard(label) : nullptr;
}

}  // namespace veltrisca::shell

namespace veltrisca::shell::gtk {

std::shared_ptr<NativeWindow> create_webview(GtkPlatform& backend, const WindowOptions& options,
                                             GtkWidget* window) {
  auto owned = std::make_shared<NativeWindow>();
  auto& webview = *owned;
  webview.backend = &backend;
  webview.label = options.label;
  webview.window = window;
  webview.content = make_content_manager(backend.host());

  gboolean automated = FALSE;
#ifdef VELTRISCA_AUTOMATION
  automated = g_getenv("WEBKIT_INSPECTOR_SERVER") != nullptr;
#endif
  webview.view = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", backend.web_context(), "user-content-manager",
      webview.content.get(), "is-controlled-by-automation", automated, nullptr));

  WebKitSettings* settings = webkit_web_view_get_settings(webview.view);
  webkit_settings_set_enable_javascript(settings, TRUE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  // Capture devices exist for the web UI, behind the user's answer to each request.
  webkit_settings_set_enable_media_stream(settings, TRUE);
#ifdef VELTRISCA_AUTOMATION
  // Test builds: fake capture devices, so tests can see the request reach the user.
  if (g_getenv("VELTRISCA_TEST_MOCK_CAPTURE"))
    webkit_settings_set_enable_mock_capture_devices(settings, TRUE);
#endif
#ifdef VELTRISCA_BENCH_MARKS
  // The page's own time marks (see bench_note_emission) reach bench/ on standard output.
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
#endif

  webview.content_handler = g_signal_connect(
      webview.content.get(), (std::string("script-message-with-reply-received::") + bridge_handler).c_str(),
      G_CALLBACK(on_script_message), &webview);
  const auto connect = [&](const char* signal, GCallback handler) {
    webview.view_handlers.push_back(g_signal_connect(webview.view, signal, handler, &webview));
  };
  connect("load-changed", G_CALLBACK(on_load_changed));
  connect("decide-policy", G_CALLBACK(on_decide_policy));
  connect("create", G_CALLBACK(on_create));
  connect("web-process-terminated", G_CALLBACK(on_web_process_terminated));
  connect_hosted_page_signals(webview);

  webview.layout = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_end(GTK_BOX(webview.layout), GTK_WIDGET(webview.view), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window), webview.layout);
  webview.accelerators = gtk_accel_group_new();
  gtk_window_add_accel_group(GTK_WINDOW(window), webview.accelerators);
  g_object_unref(webview.accelerators);
  backend.add(webview);
  return owned;
}

}  // namespace veltrisca::shell::gtk
