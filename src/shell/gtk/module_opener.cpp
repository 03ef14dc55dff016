// The URL opener: addresses within its scope go to the system's default handler.
#include <gio/gio.h>

#include "shell/gtk/module_ops.hpp"
#include "shell/opener_scope.hpp"

namespace veltrisca::shell::gtk {
namespace {

void on_launched(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<ModuleDone> done(static_cast<ModuleDone*>(data));
  GError* raw = nullptr;
  if (g_app_info_launch_default_for_uri_finish(result, &raw)) return (*done)(success());
  GErrorPtr error(raw);
  (*done)(failure(error ? error->message : "cannot open"));
}

void launch_default(const std::string& uri, ModuleDone done) {
  g_app_info_launch_default_for_uri_async(uri.c_str(), nullptr, nullptr, on_launched,
                                          new ModuleDone(std::move(done)));
}

struct RevealRequest {
  std::string folder_uri;
  ModuleDone done;
};

// Asks the desktop's file manager to show the item; without one, opens its folder instead.
void on_revealed(GObject* bus, GAsyncResult* result, gpointer data) {
  std::unique_ptr<RevealRequest> request(static_cast<RevealRequest*>(data));
  GError* raw = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &raw);
  GErrorPtr error(raw);
  if (reply) {
    g_variant_unref(reply);
    return request->done(success());
  }
  launch_default(request->folder_uri, std::move(request->done));
}

}  // namespace

void opener_command(WebView& caller, std::string_view op, const json& args, ModuleDone done) {
  if (op == "open_url") {
    const auto url = string_arg(args, "url");
    if (!url) return done(failure("invalid url"));
    if (auto allowed = check_url_scope(module_scope(caller.app->context.permissions, "opener"), *url);
        !allowed)
      return done(failure(allowed.error()));
    return launch_default(*url, std::move(done));
  }
  if (op == "reveal_item_in_dir") {
    const auto path = string_arg(args, "path");
    if (!path || path->empty() || path->front() != '/') return done(failure("invalid path"));
    GCharPtr item(g_filename_to_uri(path->c_str(), nullptr, nullptr));
    GCharPtr folder(g_path_get_dirname(path->c_str()));
    GCharPtr folder_uri(g_filename_to_uri(folder.get(), nullptr, nullptr));
    if (!item || !folder_uri) return done(failure("invalid path"));
    // No session bus address: do not let GIO auto-launch one on the UI thread.
    auto bus = GObjectPtr<GDBusConnection>::adopt(
        g_getenv("DBUS_SESSION_BUS_ADDRESS") ? g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)
                                             : nullptr);
    if (!bus) return launch_default(folder_uri.get(), std::move(done));
    const char* items[] = {item.get(), nullptr};
    g_dbus_connection_call(bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                           "org.freedesktop.FileManager1", "ShowItems",
                           g_variant_new("(^ass)", items, ""), nullptr, G_DBUS_CALL_FLAGS_NONE,
                           2000, nullptr, on_revealed,
                           new RevealRequest{folder_uri.get(), std::move(done)});
    return;
  }
  done(failure("Command opener." + std::string(op) + " is not available on this platform"));
}

}  // namespace veltrisca::shell::gtk
