// Tray icons. GTK 3's status icon is the tray it offers without a new dependency; it is
// deprecated and shows only where the desktop has an XEmbed tray, hence the pragma.
#include "shell/seam/guard.hpp"
#include "shell/gtk/backend.hpp"
#include "shell/gtk/native_objects.hpp"
#include "shell/seam/host.hpp"

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace veltrisca::shell {

struct NativeTray {
  gtk::GObjectPtr<GtkStatusIcon> icon;

  ~NativeTray() {
    if (icon) gtk_status_icon_set_visible(icon.get(), FALSE);
  }
};

namespace gtk {
namespace {

// Owned by the signal connections.
struct Clicks {
  Host host;
  ResourceId id;
};

void clicked(gpointer data, TrayButton button) {
  const auto& clicks = *static_cast<Clicks*>(data);
  clicks.host.tray_clicked(clicks.id, button);
}

void on_left_click(GtkStatusIcon*, gpointer data) {
  guarded("a tray click", [&] { clicked(data, TrayButton::left); });
}

void on_right_click(GtkStatusIcon*, guint, guint, gpointer data) {
  guarded("a tray click", [&] { clicked(data, TrayButton::right); });
}

}  // namespace

std::shared_ptr<NativeTray> GtkPlatform::create_tray(ResourceId id) {
  auto tray = std::make_shared<NativeTray>(GObjectPtr<GtkStatusIcon>::adopt(gtk_status_icon_new()));
  const auto connect = [&](const char* signal, GCallback handler) {
    g_signal_connect_data(tray->icon.get(), signal, handler, new Clicks{host_, id},
                          [](gpointer data, GClosure*) { delete static_cast<Clicks*>(data); },
                          GConnectFlags{});
  };
  connect("activate", G_CALLBACK(on_left_click));
  connect("popup-menu", G_CALLBACK(on_right_click));
  return tray;
}

void GtkPlatform::set_tray_icon(NativeTray& tray, const Image* icon) {
  if (!icon) return gtk_status_icon_set_from_pixbuf(tray.icon.get(), nullptr);
  gtk_status_icon_set_from_pixbuf(tray.icon.get(), pixbuf_of(*icon).get());
}

void GtkPlatform::set_tray_tooltip(NativeTray& tray, const std::string& text) {
  gtk_status_icon_set_tooltip_text(tray.icon.get(), text.c_str());
}

void GtkPlatform::set_tray_title(NativeTray& tray, const std::string& text) {
  gtk_status_icon_set_title(tray.icon.get(), text.c_str());
}

void GtkPlatform::set_tray_visible(NativeTray& tray, bool visible) {
  gtk_status_icon_set_visible(tray.icon.get(), visible);
}

GtkStatusIcon* status_icon_of(const NativeTray& tray) { return tray.icon.get(); }

}  // namespace gtk
}  // namespace veltrisca::shell
