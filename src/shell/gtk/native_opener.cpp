// The system's handlers: the default application of an address, and the desktop's file manager.
#include <gio/gio.h>

#include "shell/seam/guard.hpp"
#include "shell/gtk/backend.hpp"

namespace veltrisca::shell::gtk {
namespace {

void on_launched(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<OpenDone> done(static_cast<OpenDone*>(data));
  guarded("opening an address", [&] {
    GError* raw = nullptr;
    if (g_app_info_launch_default_for_uri_finish(result, &raw)) return (*done)({});
    GErrorPtr error(raw);
    (*done)(std::unexpected(error ? std::string(error->message) : std::string()));
  });
}

void launch_default(const std::string& uri, OpenDone done) {
  g_app_info_launch_default_for_uri_async(uri.c_str(), nullptr, nullptr, on_launched,
                                          new OpenDone(std::move(done)));
}

struct RevealRequest {
  std::string folder_uri;
  OpenDone done;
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
      return request->done({});
    }
    launch_default(request->folder_uri, std::move(request->done));
  });
}

}  // namespace

void GtkPlatform::open_with_system(const std::string& uri, OpenDone done) {
  launch_default(uri, std::move(done));
}

void GtkPlatform::reveal_item(const std::filesystem::path& path, const std::filesystem::path& folder,
                              OpenDone done) {
  GCharPtr item(g_filename_to_uri(path.c_str(), nullptr, nullptr));
  GCharPtr folder_uri(g_filename_to_uri(folder.c_str(), nullptr, nullptr));
  if (!item || !folder_uri) return done(std::unexpected(std::string()));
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

}  // namespace veltrisca::shell::gtk
