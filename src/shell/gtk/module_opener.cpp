// The URL opener: addresses within its scope go to the system's default handler; an item is
// revealed in the desktop's file manager.
#include <gio/gio.h>

#include "shell/gtk/backend.hpp"
#include "shell/opener_scope.hpp"

namespace veltrisca::shell::gtk {
namespace {

void on_launched(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<OperationDone> done(static_cast<OperationDone*>(data));
  guarded("opening an address", [&] {
    GError* raw = nullptr;
    if (g_app_info_launch_default_for_uri_finish(result, &raw)) return (*done)(success());
    GErrorPtr error(raw);
    (*done)(failure(error ? error->message : "cannot open"));
  });
}

void launch_default(const std::string& uri, OperationDone done) {
  g_app_info_launch_default_for_uri_async(uri.c_str(), nullptr, nullptr, on_launched,
                                          new OperationDone(std::move(done)));
}

struct RevealRequest {
  std::string folder_uri;
  OperationDone done;
};

// Without a file manager to ask, the item's folder is opened instead.
void on_revealed(GObject* bus, GAsyncResult* result, gpointer data) {
  std::unique_ptr<RevealRequest> request(static_cast<RevealRequest*>(data));
  guarded("revealing an item", [&] {
    GError* raw = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &raw);
    GErrorPtr error(raw);
    if (reply) {
      g_variant_unref(reply);
      return request->done(success());
    }
    launch_default(request->folder_uri, std::move(request->done));
  });
}

void reveal(const std::string& path, OperationDone done) {
  if (path.empty() || path.front() != '/')
    return done(failure("invalid argument path: expected an absolute path"));
  GCharPtr folder(g_path_get_dirname(path.c_str()));
  // Only a folder is ever opened as the fall-back: the parent of "/x/evil.jar/y" is a file
  // that the default handler would run.
  if (!g_file_test(folder.get(), G_FILE_TEST_IS_DIR))
    return done(failure("cannot reveal " + path + ": its parent is not a folder"));
  GCharPtr item(g_filename_to_uri(path.c_str(), nullptr, nullptr));
  GCharPtr folder_uri(g_filename_to_uri(folder.get(), nullptr, nullptr));
  if (!item || !folder_uri) return done(failure("invalid argument path: not a file name"));
  // No session bus address: do not let GIO auto-launch one on the UI thread.
  auto bus = GObjectPtr<GDBusConnection>::adopt(
      g_getenv("DBUS_SESSION_BUS_ADDRESS") ? g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)
                                           : nullptr);
  if (!bus) return launch_default(folder_uri.get(), std::move(done));
  const char* items[] = {item.get(), nullptr};
  g_dbus_connection_call(bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", "ShowItems",
                         g_variant_new("(^ass)", items, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 2000,
                         nullptr, on_revealed, new RevealRequest{folder_uri.get(), std::move(done)});
}

}  // namespace

void opener_operation(GtkPlatform& backend, const WebView&, std::string_view op, const Args& args,
                      OperationDone done) {
  if (op == "open_url") {
    const auto url = args.get<std::string>("url");
    if (!url) return done(failure(url.error()));
    if (auto allowed =
            check_url_scope(module_scope(backend.state().context.permissions, "opener"), *url);
        !allowed)
      return done(failure(allowed.error()));
    return launch_default(*url, std::move(done));
  }
  if (op == "reveal_item_in_dir") {
    const auto path = args.get<std::string>("path");
    if (!path) return done(failure(path.error()));
    return reveal(*path, std::move(done));
  }
  done(failure(unavailable_text("opener", op)));
}

}  // namespace veltrisca::shell::gtk
