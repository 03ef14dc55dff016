// The GTK backend's objects read back from the widgets, the accelerator groups, the status icon
// and GDK's display.
#include <gtk/gtk.h>

#include <cstdlib>
#include <memory>

#include "contract/platform_contract.hpp"
#include "contract/readback.hpp"
#include "shell/gtk/backend.hpp"
#include "shell/gtk/native_objects.hpp"

// The status icon is GTK 3's deprecated tray (see native_tray.cpp).
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace veltrisca::contract {
namespace {

using namespace shell;

gtk::GtkPlatform& native_backend() { return static_cast<gtk::GtkPlatform&>(*harness.platform); }

int scale() {
  const auto& windows = native_backend().native_windows();
  return windows.empty() ? 1 : gtk_widget_get_scale_factor(windows.front()->window);
}

std::vector<GtkWidget*> children(GtkWidget* container) {
  std::vector<GtkWidget*> all;
  if (!GTK_IS_CONTAINER(container)) return all;
  GList* list = gtk_container_get_children(GTK_CONTAINER(container));
  for (GList* c = list; c; c = c->next) all.push_back(GTK_WIDGET(c->data));
  g_list_free(list);
  return all;
}

// The first widget of that type in the item's own tree (its label, its icon).
GtkWidget* find_inside(GtkWidget* widget, GType type) {
  for (GtkWidget* child : children(widget)) {
    if (G_TYPE_CHECK_INSTANCE_TYPE(child, type)) return child;
    if (GtkWidget* found = find_inside(child, type)) return found;
  }
  return nullptr;
}

Image image_of(GdkPixbuf* pixbuf) {
  Image image{gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf), {}};
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const guchar* at = pixels + y * stride + x * channels;
      image.rgba.insert(image.rgba.end(), {at[0], at[1], at[2], channels == 4 ? at[3] : guchar{255}});
    }
  return image;
}

std::vector<std::string> texts_of(GtkWidget* menu) {
  std::vector<std::string> texts;
  for (GtkWidget* item : children(menu))
    if (GtkWidget* label = find_inside(item, GTK_TYPE_LABEL))
      texts.emplace_back(gtk_label_get_label(GTK_LABEL(label)));
  return texts;
}

ShownItem shown_item(GtkWidget* item) {
  ShownItem shown;
  if (GtkWidget* label = find_inside(item, GTK_TYPE_LABEL))
    shown.text = gtk_label_get_label(GTK_LABEL(label));  // with the mnemonic's '_'
  shown.enabled = gtk_widget_get_sensitive(item) != FALSE;
  shown.checked = GTK_IS_CHECK_MENU_ITEM(item) &&
                  gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item)) != FALSE;
  if (GtkWidget* image = find_inside(item, GTK_TYPE_IMAGE);
      image && gtk_image_get_storage_type(GTK_IMAGE(image)) == GTK_IMAGE_PIXBUF)
    shown.icon = image_of(gtk_image_get_pixbuf(GTK_IMAGE(image)));
  if (GtkWidget* submenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(item)))
    shown.submenu = texts_of(submenu);
  return shown;
}

std::vector<ShownItem> shown_items_of(GtkWidget* menu) {
  std::vector<ShownItem> items;
  for (GtkWidget* item : children(menu))
    if (GTK_IS_MENU_ITEM(item)) items.push_back(shown_item(item));
  return items;
}

// A weak reference: the reader must not keep the status icon alive.
struct WeakObject {
  GWeakRef ref;
  explicit WeakObject(gpointer object) { g_weak_ref_init(&ref, object); }
  WeakObject(const WeakObject&) = delete;
  WeakObject& operator=(const WeakObject&) = delete;
  ~WeakObject() { g_weak_ref_clear(&ref); }
};

}  // namespace

std::optional<std::string> page_value(std::string_view window, const std::string& script) {
  const gtk::NativeWindow* native = native_backend().find(window);
  if (!native) return std::nullopt;
  struct Answer {
    bool done = false;
    std::optional<std::string> json;
  } answer;
  webkit_web_view_evaluate_javascript(
      native->view, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto& answer = *static_cast<Answer*>(data);
        answer.done = true;
        auto value = gtk::GObjectPtr<JSCValue>::adopt(
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr));
        if (!value) return;
        const gtk::GCharPtr json(jsc_value_to_json(value.get(), 0));
        if (json) answer.json = json.get();
      },
      &answer);
  // The engine always answers (with an error when the page has gone): `answer` lives until then.
  while (!answer.done) harness.settle();
  return answer.json;
}

std::vector<ShownItem> shown_items(NativeMenu& menu) { return shown_items_of(gtk::widget_of(menu)); }

std::optional<std::size_t> shown_position(NativeMenu& menu, NativeMenuItem& item) {
  const auto all = children(gtk::widget_of(menu));
  for (std::size_t i = 0; i < all.size(); ++i)
    if (all[i] == gtk::widget_of(item)) return i;
  return std::nullopt;
}

GtkWidget* menu_bar_of(std::string_view window) {
  const gtk::NativeWindow* native = native_backend().find(window);
  if (!native) return nullptr;
  for (GtkWidget* child : children(native->layout))
    if (GTK_IS_MENU_BAR(child)) return child;
  return nullptr;
}

std::optional<std::vector<ShownItem>> shown_menu_bar(std::string_view window) {
  GtkWidget* bar = menu_bar_of(window);
  if (!bar) return std::nullopt;
  return shown_items_of(bar);
}

// What a click on the item ends in: GtkMenuShell activates it.
void choose_in_menu_bar(std::string_view window, std::size_t position) {
  GtkWidget* bar = menu_bar_of(window);
  if (!bar) return;
  const auto items = children(bar);
  if (position < items.size()) gtk_menu_item_activate(GTK_MENU_ITEM(items[position]));
}

std::vector<ShownShortcut> item_shortcuts(NativeMenuItem& item, std::string_view window) {
  std::vector<ShownShortcut> shortcuts;
  const gtk::NativeWindow* native = native_backend().find(window);
  if (!native) return shortcuts;
  GList* closures = gtk_widget_list_accel_closures(gtk::widget_of(item));
  for (GList* c = closures; c; c = c->next) {
    if (gtk_accel_group_from_accel_closure(static_cast<GClosure*>(c->data)) != native->accelerators)
      continue;
    const auto same = [](GtkAccelKey*, GClosure* closure, gpointer data) -> gboolean {
      return closure == data;
    };
    const GtkAccelKey* key = gtk_accel_group_find(native->accelerators, same, c->data);
    if (!key) continue;
    const char* name = gdk_keyval_name(gdk_keyval_to_upper(key->accel_key));
    shortcuts.push_back({(key->accel_mods & GDK_CONTROL_MASK) != 0,
                         (key->accel_mods & GDK_SHIFT_MASK) != 0,
                         (key->accel_mods & GDK_MOD1_MASK) != 0, name ? name : ""});
  }
  g_list_free(closures);
  return shortcuts;
}

std::function<std::optional<ShownTray>()> tray_reader(NativeTray& tray) {
  auto weak = std::make_shared<WeakObject>(gtk::status_icon_of(tray));
  return [weak]() -> std::optional<ShownTray> {
    const auto icon = gtk::GObjectPtr<GtkStatusIcon>::adopt(
        static_cast<GtkStatusIcon*>(g_weak_ref_get(&weak->ref)));
    if (!icon) return std::nullopt;
    ShownTray shown;
    // Visible means handed to the desktop's tray; Xvfb has none to embed it.
    shown.shown = gtk_status_icon_get_visible(icon.get()) != FALSE;
    const gtk::GCharPtr tooltip(gtk_status_icon_get_tooltip_text(icon.get()));
    shown.tooltip = tooltip ? tooltip.get() : "";
    const char* title = gtk_status_icon_get_title(icon.get());
    shown.title = title ? title : "";
    if (gtk_status_icon_get_storage_type(icon.get()) == GTK_IMAGE_PIXBUF)
      shown.icon = image_of(gtk_status_icon_get_pixbuf(icon.get()));
    return shown;
  };
}

Area desktop_area() {
  gint x = 0, y = 0, width = 0, height = 0;
  gdk_window_get_geometry(gdk_get_default_root_window(), &x, &y, &width, &height);
  const int s = scale();
  return {{x * s, y * s}, {width * s, height * s}};
}

void move_pointer(Point to) {
  GdkDisplay* display = gdk_display_get_default();
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  const int s = scale();
  gdk_device_warp(pointer, gdk_display_get_default_screen(display), to.x / s, to.y / s);
  gdk_display_flush(display);
}

std::optional<std::filesystem::path> folder_from_environment(KnownFolder which) {
  const char* name = nullptr;
  switch (which) {
    case KnownFolder::temp: name = "TMPDIR"; break;
    case KnownFolder::config: name = "XDG_CONFIG_HOME"; break;
    case KnownFolder::data: name = "XDG_DATA_HOME"; break;
    case KnownFolder::cache: name = "XDG_CACHE_HOME"; break;
    default: return std::nullopt;
  }
  const char* value = std::getenv(name);
  return value && *value ? std::optional<std::filesystem::path>(value) : std::nullopt;
}

void set_system_dark_theme(bool dark) {
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", dark ? TRUE : FALSE,
               nullptr);
}

}  // namespace veltrisca::contract
