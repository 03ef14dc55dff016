// What the pages shown in the window may ask of it, translated for the portable policy: close
// requests, downloads, device permissions, the context menu and files dragged onto the window.
#include <filesystem>
#include <memory>
#include <string>

#include "shell/gtk/backend.hpp"
#include "shell/seam/developer_build.hpp"
#include "shell/seam/guard.hpp"
#include "shell/seam/host.hpp"
#include "shell/seam/question.hpp"
#include "shell/seam/test_log.hpp"

namespace veltrisca::shell::gtk {
namespace {

// Finds the parent for a dialog. A view outside any window is its own toplevel, hence the type
// check. Null, also the answer for a null view, makes a dialog without a parent.
GtkWindow* window_of(WebKitWebView* view) {
  GtkWidget* top = view ? gtk_widget_get_toplevel(GTK_WIDGET(view)) : nullptr;
  return top && GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
}

// ---- close requests ----------------------------------------------------------------------

void on_close(WebKitWebView*, gpointer data) {
  guarded("a close request", [&] {
    // Only a page asks this way (window.close(), or WebDriver on its behalf).
    auto& native = *static_cast<NativeWindow*>(data);
    // Without a guard the request is ignored: the window goes only on an explicit allow.
    // Destroying it emits no delete-event, so the page's request is not put to a second check
    // there.
    if (PageGuard* guard = native.guard(); guard && guard->page_asks_to_close() == Verdict::allow)
      gtk_widget_destroy(native.window);
  });
}

// ---- downloads ---------------------------------------------------------------------------

DownloadStop stop_of(const GError* error) {
  // Error codes are unique only within their domain, so a code from another domain must not be
  // compared with WebKit's download codes.
  if (!error || error->domain != WEBKIT_DOWNLOAD_ERROR) return DownloadStop::other;
  switch (error->code) {
    case WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER: return DownloadStop::cancelled;
    case WEBKIT_DOWNLOAD_ERROR_NETWORK: return DownloadStop::network;
    case WEBKIT_DOWNLOAD_ERROR_DESTINATION: return DownloadStop::destination;
    default: return DownloadStop::other;
  }
}

void on_download_failed(WebKitDownload* download, GError* error, gpointer) {
  guarded("a failed download", [&] {
    const auto notice = download_failure_notice(stop_of(error));
    // The policy decides which failures the user hears about; no notice means no dialog.
    if (!notice) return;
    // The texts go through "%s" because GTK reads this argument as a printf format: a percent sign
    // in a title would otherwise be taken as a conversion.
    GtkWidget* dialog = gtk_message_dialog_new(
        window_of(webkit_download_get_web_view(download)), GTK_DIALOG_DESTROY_WITH_PARENT,
        GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE, "%s", notice->title.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), notice->title.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", notice->text.c_str());
    // The dialog is not waited for. Whatever the response, its handler is gtk_widget_destroy
    // itself, which takes the dialog as its first argument and ignores the rest.
    g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
    gtk_widget_show(dialog);
  });
}

// Takes ownership of the question and ties it to the signal connection, so it is deleted when the
// dialog goes. The caller must not touch or delete it after this call.
template <typename Q>
void show_question(GtkWidget* dialog, GCallback on_response, Q* question) {
  g_signal_connect_data(dialog, "response", on_response, question,
                        [](gpointer data, GClosure*) { delete static_cast<Q*>(data); },
                        GConnectFlags{});
  gtk_widget_show(dialog);
}

// Owned by its dialog, which deletes it however the dialog goes (answered, or destroyed with
// its window): the answer, refused if none was given, then the ticket, which lets the web view
// ask again.
struct SaveDialog {
  // The order of the members matters: they are destroyed in reverse, so the answer goes first and
  // the question, declared before it, last. Swapped, the view could ask again while the old
  // request is still open.
  SaveQuestion question;
  Question<std::optional<std::string>> answer;  // the file's address
};

// Builds the callback that settles the download. It keeps its own reference, since the answer
// comes long after the signal handler has returned and the download must still exist then.
Question<std::optional<std::string>> save_answer(WebKitDownload* download) {
  return Question<std::optional<std::string>>(
      [download = GObjectPtr<WebKitDownload>::retain(download)](std::optional<std::string> uri) {
        if (!uri) return webkit_download_cancel(download.get());  // nothing is written
        // The dialog asked before replacing a file; the user said yes.
        webkit_download_set_allow_overwrite(download.get(), TRUE);
        // The chooser gives an address, not a path, and it is passed on in that form.
        webkit_download_set_destination(download.get(), uri->c_str());
      });
}

void on_save_answered(GtkDialog* dialog, gint response, gpointer data) {
  guarded("a save dialog", [&] {
    auto& question = *static_cast<SaveDialog*>(data);
    // Only the accept button yields an address. Cancel, Escape and closing the dialog all give
    // null, which becomes nullopt below and cancels the download.
    GCharPtr uri(response == GTK_RESPONSE_ACCEPT ? gtk_file_chooser_get_uri(GTK_FILE_CHOOSER(dialog))
                                                 : nullptr);
    // The answer is given before the dialog is destroyed, because the question belongs to the
    // dialog. Destroyed unanswered, it would count as refused.
    question.answer.answer(uri ? std::optional<std::string>(uri.get()) : std::nullopt);
    gtk_widget_destroy(GTK_WIDGET(dialog));  // and with it the question
  });
}

// Settles where a download is written. The guard of the window that shows the page either gives a
// question for the user or nothing, and nothing cancels. Returning TRUE tells WebKit that the
// destination is handled here, so it does not choose one itself.
gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
  return guarded("a download", TRUE, [&] {
    WebKitWebView* view = webkit_download_get_web_view(download);
    // The data is the backend, not a window, because downloads are announced per context. The
    // window has to be looked up from the view, and a download that matches none has no guard and
    // is cancelled.
    NativeWindow* native = static_cast<GtkPlatform*>(data)->find(view);
    PageGuard* guard = native ? native->guard() : nullptr;
    auto question = guard ? guard->ask_where_to_save(
                                webkit_uri_request_get_uri(webkit_download_get_request(download)),
                                suggested ? suggested : "")
                          : std::nullopt;
    if (!question) {
      webkit_download_cancel(download);
      return TRUE;
    }
    GtkWidget* dialog = gtk_file_chooser_dialog_new(
        question->title.c_str(), window_of(view), GTK_FILE_CHOOSER_ACTION_SAVE,
        question->cancel_label.c_str(), GTK_RESPONSE_CANCEL, question->accept_label.c_str(),
        GTK_RESPONSE_ACCEPT, nullptr);
    auto* chooser = GTK_FILE_CHOOSER(dialog);
    // save_answer allows overwriting without a check of its own and relies on this confirmation.
    // Without it an existing file would be replaced silently.
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    // With no folder given, the chooser opens where it would by itself.
    if (!question->folder.empty()) gtk_file_chooser_set_current_folder(chooser, question->folder.c_str());
    gtk_file_chooser_set_current_name(chooser, question->file_name.c_str());
    // The question is moved only here, after its labels, folder and file name have been read for
    // the dialog.
    show_question(dialog, G_CALLBACK(on_save_answered),
                  new SaveDialog{std::move(*question), save_answer(download)});
    return TRUE;  // answered later, by the dialog
  });
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer backend) {
  guarded("a download", [&] {
    // The destination is asked for on the download object itself, so both handlers are connected
    // as soon as it is announced. The backend is passed along for the window lookup.
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), backend);
    g_signal_connect(download, "failed", G_CALLBACK(on_download_failed), nullptr);
  });
}

// ---- device and feature permissions -------------------------------------------------------

PermissionKind kind_of(WebKitPermissionRequest* request) {
  // The first match wins, so a request for camera and microphone together is named camera.
  // devices_of keeps the full picture of the same request: video true, audio true, display false.
  // A media request that matches none of the three falls through and ends as other.
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    if (webkit_user_media_permission_is_for_display_device(media)) return PermissionKind::screen;
    if (webkit_user_media_permission_is_for_video_device(media)) return PermissionKind::camera;
    if (webkit_user_media_permission_is_for_audio_device(media)) return PermissionKind::microphone;
  }
  if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) return PermissionKind::geolocation;
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return PermissionKind::notifications;
  return PermissionKind::other;
}

Devices devices_of(WebKitPermissionRequest* request) {
  // Requests that are not for media name no devices; the cast below is valid only for media
  // requests.
  if (!WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) return {};
  auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
  return {webkit_user_media_permission_is_for_video_device(media) != FALSE,
          webkit_user_media_permission_is_for_audio_device(media) != FALSE,
          webkit_user_media_permission_is_for_display_device(media) != FALSE};
}

// As SaveDialog: the answer, refused if none was given, then the ticket.
struct PermissionDialog {
  // Declared first so that it is destroyed last, after the answer below.
  PermissionQuestion question;
  Question<bool> allowed;
};

// Holds a reference to the request until the user has answered, as save_answer does for a
// download. WebKit leaves the request pending for as long as it is referenced and undecided.
Question<bool> permission_answer(WebKitPermissionRequest* request) {
  return Question<bool>(
      [request = GObjectPtr<WebKitPermissionRequest>::retain(request)](bool allowed) {
        if (allowed) webkit_permission_request_allow(request.get());
        else webkit_permission_request_deny(request.get());
      });
}

void on_permission_answered(GtkDialog* dialog, gint response, gpointer data) {
  guarded("a permission dialog", [&] {
    // Anything but the allow button counts as a refusal, including Escape and closing the dialog.
    static_cast<PermissionDialog*>(data)->allowed.answer(response == GTK_RESPONSE_ACCEPT);
    gtk_widget_destroy(GTK_WIDGET(dialog));  // and with it the question
  });
}

gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer data) {
  return guarded("a permission request", TRUE, [&] {
    // Here the data is the window itself, since this signal is connected per view.
    PageGuard* guard = static_cast<NativeWindow*>(data)->guard();
    // WebKitGTK does not say which frame asks: the question names the page the user sees.
    auto question = guard ? guard->ask_for_devices(kind_of(request), devices_of(request)) : std::nullopt;
    // No guard, or a guard with nothing to ask, means the request is denied at once without a
    // dialog.
    if (!question) {
      webkit_permission_request_deny(request);
      return TRUE;
    }
    GtkWidget* dialog = gtk_message_dialog_new(window_of(view), GTK_DIALOG_DESTROY_WITH_PARENT,
                                               GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s",
                                               question->text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), question->title.c_str());
    gtk_dialog_add_buttons(GTK_DIALOG(dialog), question->refuse_label.c_str(), GTK_RESPONSE_REJECT,
                           question->allow_label.c_str(), GTK_RESPONSE_ACCEPT, nullptr);
    // Pressing Enter refuses, so a dialog that appears while the user is typing does not grant
    // access by accident.
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_REJECT);
    show_question(dialog, G_CALLBACK(on_permission_answered),
                  new PermissionDialog{std::move(*question), permission_answer(request)});
    // TRUE keeps WebKit from denying the request by default while the dialog is still open.
    return TRUE;
  });
}

// ---- context menu ------------------------------------------------------------------------

ContextMenuEntry entry_of(WebKitContextMenuAction action) {
  // Folds the many stock actions into the few kinds the policy knows. Anything not listed, such as
  // copy or reload, becomes other, so an action that should be filtered has to be added here
  // first.
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK:
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK:
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK:
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK: return ContextMenuEntry::download;
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW: return ContextMenuEntry::new_window;
    case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT: return ContextMenuEntry::inspector;
    default: return ContextMenuEntry::other;
  }
}

#ifdef VELTRISCA_AUTOMATION
// Test builds: the engine's menu and what the user is shown of it, by stock action, so tests can
// read a real popup's items.
void log_context_menu(const char* stage, WebKitContextMenu* menu) {
  // The enum class holds the names of the actions. It is referenced for the length of this
  // function and released by the pointer's deleter.
  const std::unique_ptr<GEnumClass, decltype(&g_type_class_unref)> actions(
      G_ENUM_CLASS(g_type_class_ref(WEBKIT_TYPE_CONTEXT_MENU_ACTION)), &g_type_class_unref);
  std::string names;
  for (GList* i = webkit_context_menu_get_items(menu); i; i = i->next) {
    const auto action = webkit_context_menu_item_get_stock_action(WEBKIT_CONTEXT_MENU_ITEM(i->data));
    // A value the enum does not know has no entry and is logged as a question mark, which keeps
    // one word per item.
    const GEnumValue* value = g_enum_get_value(actions.get(), action);
    names += names.empty() ? "" : " ";
    names += value ? value->value_nick : "?";
  }
  test_log(std::string("context-menu ") + stage, names);
}
#endif

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                         gpointer) {
  return guarded("a context menu", TRUE, [&]() -> gboolean {
#ifdef VELTRISCA_AUTOMATION
    log_context_menu("offered", menu);
#endif
    // Entries are collected first and removed afterwards: removing one inside the loop would
    // change the list that the loop is walking.
    std::vector<WebKitContextMenuItem*> removed;
    for (GList* i = webkit_context_menu_get_items(menu); i; i = i->next) {
      auto* item = WEBKIT_CONTEXT_MENU_ITEM(i->data);
      if (!keep_context_menu_entry(entry_of(webkit_context_menu_item_get_stock_action(item)),
                                   developer_build))
        removed.push_back(item);
    }
    for (auto* item : removed) webkit_context_menu_remove(menu, item);
#ifdef VELTRISCA_AUTOMATION
    log_context_menu("shown", menu);
#endif
    return FALSE;  // show what is left
  });
}

// ---- files dragged onto the window ---------------------------------------------------------
// The handlers run before the engine's own and let it go on, so a page's own drag and drop
// keeps working; only its navigation to what was dropped is refused (is_drop_navigation).

Point logical(gint x, gint y) { return {x, y}; }  // the page's own pixels, as the engine gives them

gboolean on_drag_motion(GtkWidget*, GdkDragContext*, gint x, gint y, guint, gpointer data) {
  return guarded("a drag", FALSE, [&] {
    // The coordinates go on unscaled, unlike the window positions, which the seam gets in physical
    // pixels.
    if (PageGuard* guard = static_cast<NativeWindow*>(data)->guard()) guard->drag_motion(logical(x, y));
    return FALSE;
  });
}

void on_drag_data_received(GtkWidget*, GdkDragContext*, gint x, gint y, GtkSelectionData* selection,
                           guint, guint, gpointer data) {
  guarded("a drag", [&] {
    PageGuard* guard = static_cast<NativeWindow*>(data)->guard();
    if (!guard) return;
    std::vector<std::string> uris, paths;
    // Null when the dragged data holds no addresses, such as plain text. The loop and g_strfreev
    // both accept that, and the guard then gets two empty lists.
    gchar** list = gtk_selection_data_get_uris(selection);
    for (gchar** u = list; u && *u; ++u) {
      uris.emplace_back(*u);
      // Only addresses of local files have a path, so the two lists can differ in length and their
      // indexes do not match: a file and a web link dropped together give two uris and one path.
      if (GCharPtr path(g_filename_from_uri(*u, nullptr, nullptr)); path) paths.emplace_back(path.get());
    }
    g_strfreev(list);
    guard->drag_data(std::move(uris), std::move(paths), logical(x, y));
  });
}

gboolean on_drag_drop(GtkWidget*, GdkDragContext*, gint x, gint y, guint, gpointer data) {
  return guarded("a drop", FALSE, [&] {
    if (PageGuard* guard = static_cast<NativeWindow*>(data)->guard())
      guard->dropped(logical(x, y), Clock::now());
    return FALSE;
  });
}

void on_drag_leave(GtkWidget*, GdkDragContext*, guint, gpointer data) {
  guarded("a drag", [&] {
    // GTK emits drag-leave just before drag-drop as well, so for a real drop the guard hears
    // drag_left first and dropped after it. Leaving does not by itself mean that the drag was
    // given up.
    if (PageGuard* guard = static_cast<NativeWindow*>(data)->guard()) guard->drag_left();
  });
}

}  // namespace

void connect_hosted_page_signals(NativeWindow& native) {
  const auto connect = [&](const char* signal, GCallback handler) {
    // The handlers get the address of the window object, so it must not move or go while they are
    // connected. The ids are kept in view_handlers so that they can be disconnected.
    native.view_handlers.push_back(g_signal_connect(native.view, signal, handler, &native));
  };
  connect("close", G_CALLBACK(on_close));
  connect("permission-request", G_CALLBACK(on_permission_request));
  connect("context-menu", G_CALLBACK(on_context_menu));
  connect("drag-motion", G_CALLBACK(on_drag_motion));
  connect("drag-data-received", G_CALLBACK(on_drag_data_received));
  connect("drag-drop", G_CALLBACK(on_drag_drop));
  connect("drag-leave", G_CALLBACK(on_drag_leave));
}

// The backend is passed as a bare pointer, so it has to outlive the context's signals.
void connect_download_signals(GtkPlatform& backend, WebKitWebContext* context) {
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), &backend);
}

std::expected<GObjectPtr<WebKitWebContext>, std::string> make_web_context(GtkPlatform& backend) {
  const auto folders = backend.host().webview_folders();
  // Without folders there is no context at all: the error goes back to the caller instead of
  // falling back to WebKit's default locations.
  if (!folders) return std::unexpected(folders.error());
  const auto& data = folders->data;
  auto manager = GObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", folders->cache.c_str(), nullptr));
  // The context takes its own reference to the manager, so the local one may go at the end of this
  // function.
  auto context = GObjectPtr<WebKitWebContext>::adopt(
      webkit_web_context_new_with_website_data_manager(manager.get()));
  // Cookies stay in memory unless a storage file is named. It is set before the context is handed
  // out, so no page can run without it.
  webkit_cookie_manager_set_persistent_storage(
      webkit_website_data_manager_get_cookie_manager(manager.get()), (data / "cookies.sqlite").c_str(),
      WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  connect_download_signals(backend, context.get());
  return context;
}

}  // namespace veltrisca::shell::gtk
