// Menus as GTK shows them: a GtkMenu (or the GtkMenuBar it became) and its items.
#include <array>
#include <utility>

#include "shell/seam/guard.hpp"
#include "shell/gtk/backend.hpp"
#include "shell/gtk/native_objects.hpp"
#include "shell/seam/native_events.hpp"

namespace veltrisca::shell {

struct NativeMenuItem {
  gtk::GObjectPtr<GtkWidget> widget;  // our reference: the item survives being taken out of a menu
  GtkWidget* label = nullptr;  // the item's text, inside the item (or its icon box)
  GtkWidget* image = nullptr;  // set once the item has an icon

  ~NativeMenuItem() {
    // An item that goes leaves the menu that shows it.
    if (!widget) return;
    if (GtkWidget* parent = gtk_widget_get_parent(widget.get()))
      gtk_container_remove(GTK_CONTAINER(parent), widget.get());
  }
};

struct NativeMenu {
  gtk::GObjectPtr<GtkWidget> shell;  // a GtkMenu, or the GtkMenuBar it was turned into

  ~NativeMenu() {
    if (!shell) return;
    // The items are resources of their own and outlive the menu.
    GList* children = gtk_container_get_children(GTK_CONTAINER(shell.get()));
    for (GList* c = children; c; c = c->next)
      gtk_container_remove(GTK_CONTAINER(shell.get()), GTK_WIDGET(c->data));
    g_list_free(children);
    gtk_widget_destroy(shell.get());  // also takes a menu bar out of its window
  }
};

namespace gtk {
namespace {

GObjectPtr<GtkWidget> own(GtkWidget* widget) {
  g_object_ref_sink(widget);
  return GObjectPtr<GtkWidget>::adopt(widget);
}

struct Choice {
  std::weak_ptr<detail::AppState> app;
  ResourceId id;
};

void on_activate(GtkMenuItem*, gpointer data) {
  guarded("a menu choice", [&] {
    const auto& choice = *static_cast<Choice*>(data);
    if (const auto app = choice.app.lock()) menu_item_chosen(app, choice.id);
  });
}

}  // namespace

std::shared_ptr<NativeMenu> GtkPlatform::create_menu() {
  return std::make_shared<NativeMenu>(own(gtk_menu_new()));
}

std::shared_ptr<NativeMenuItem> GtkPlatform::create_menu_item(const MenuItemKind& kind,
                                                             const MenuItemLook& look, ResourceId id) {
  auto widget = own(kind.check ? gtk_check_menu_item_new_with_mnemonic(look.text.c_str())
                               : gtk_menu_item_new_with_mnemonic(look.text.c_str()));
  GtkWidget* raw = widget.get();
  g_signal_connect_data(raw, "activate", G_CALLBACK(on_activate), new Choice{app_, id},
                        [](gpointer data, GClosure*) { delete static_cast<Choice*>(data); },
                        GConnectFlags{});
  GtkWidget* label = gtk_bin_get_child(GTK_BIN(raw));
  auto item = std::make_shared<NativeMenuItem>(std::move(widget), label);
  update_menu_item(*item, look);
  return item;
}

void GtkPlatform::insert_menu_item(NativeMenu& menu, NativeMenuItem& item, std::size_t position) {
  gtk_menu_shell_insert(GTK_MENU_SHELL(menu.shell.get()), item.widget.get(), static_cast<gint>(position));
  gtk_widget_show(item.widget.get());
}

void GtkPlatform::remove_menu_item(NativeMenu& menu, NativeMenuItem& item) {
  gtk_container_remove(GTK_CONTAINER(menu.shell.get()), item.widget.get());
}

void GtkPlatform::set_submenu(NativeMenuItem& item, NativeMenu& submenu) {
  gtk_menu_item_set_submenu(GTK_MENU_ITEM(item.widget.get()), submenu.shell.get());
}

namespace {

void set_check_mark(GtkWidget* widget, bool checked) {
  // Setting the state activates the item in GTK; only a user's choice is a menu event.
  g_signal_handlers_block_matched(widget, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                  reinterpret_cast<gpointer>(on_activate), nullptr);
  gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), checked);
  g_signal_handlers_unblock_matched(widget, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                    reinterpret_cast<gpointer>(on_activate), nullptr);
}

// GTK 3 menu items have no icon of their own: the text moves into a box beside an image, the
// first time the item has one.
void show_icon(NativeMenuItem& item, const Image* icon) {
  if (!icon && !item.image) return;
  if (!item.image) {
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    item.image = gtk_image_new();
    g_object_ref(item.label);
    gtk_container_remove(GTK_CONTAINER(item.widget.get()), item.label);
    gtk_box_pack_start(GTK_BOX(box), item.image, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), item.label, TRUE, TRUE, 0);
    g_object_unref(item.label);
    gtk_container_add(GTK_CONTAINER(item.widget.get()), box);
    gtk_widget_show_all(box);
  }
  if (!icon) return gtk_image_clear(GTK_IMAGE(item.image));
  const auto pixbuf = pixbuf_of(*icon);
  auto scaled = GObjectPtr<GdkPixbuf>::adopt(
      gdk_pixbuf_scale_simple(pixbuf.get(), 16, 16, GDK_INTERP_BILINEAR));
  gtk_image_set_from_pixbuf(GTK_IMAGE(item.image), scaled.get());
}

}  // namespace

void GtkPlatform::update_menu_item(NativeMenuItem& item, const MenuItemLook& look) {
  GtkWidget* widget = item.widget.get();
  gtk_label_set_text_with_mnemonic(GTK_LABEL(item.label), look.text.c_str());
  gtk_widget_set_sensitive(widget, look.enabled);
  if (GTK_IS_CHECK_MENU_ITEM(widget)) set_check_mark(widget, look.checked);
  show_icon(item, look.icon);
}

namespace {

// Takes the item's shortcuts out of every window's accelerator group.
void drop_accelerators(GtkWidget* widget) {
  GList* closures = gtk_widget_list_accel_closures(widget);
  for (GList* c = closures; c; c = c->next) {
    GtkAccelGroup* group = gtk_accel_group_from_accel_closure(static_cast<GClosure*>(c->data));
    const auto same = [](GtkAccelKey*, GClosure* closure, gpointer data) -> gboolean {
      return closure == data;
    };
    const GtkAccelKey* found = group ? gtk_accel_group_find(group, same, c->data) : nullptr;
    if (!found) continue;
    const GtkAccelKey key = *found;  // the entry goes with the accelerator
    gtk_widget_remove_accelerator(widget, group, key.accel_key, key.accel_mods);
  }
  g_list_free(closures);
}

constexpr std::array<std::pair<Key, guint>, 19> named_keyvals{{
    {Key::enter, GDK_KEY_Return},       {Key::escape, GDK_KEY_Escape},
    {Key::tab, GDK_KEY_Tab},            {Key::space, GDK_KEY_space},
    {Key::backspace, GDK_KEY_BackSpace}, {Key::delete_key, GDK_KEY_Delete},
    {Key::insert, GDK_KEY_Insert},      {Key::home, GDK_KEY_Home},
    {Key::end, GDK_KEY_End},            {Key::page_up, GDK_KEY_Page_Up},
    {Key::page_down, GDK_KEY_Page_Down}, {Key::left, GDK_KEY_Left},
    {Key::right, GDK_KEY_Right},        {Key::up, GDK_KEY_Up},
    {Key::down, GDK_KEY_Down},          {Key::plus, GDK_KEY_plus},
    {Key::comma, GDK_KEY_comma},        {Key::minus, GDK_KEY_minus},
    {Key::period, GDK_KEY_period},
}};

// Accelerators match lower-case keyvals (what gtk_accelerator_parse gives).
guint keyval_of(Key key) {
  if (const auto character = key_character(key))
    return *character >= 'A' ? GDK_KEY_a + static_cast<guint>(*character - 'A')
                             : GDK_KEY_0 + static_cast<guint>(*character - '0');
  if (const auto number = function_key_number(key)) return GDK_KEY_F1 + static_cast<guint>(*number - 1);
  for (const auto& [named, keyval] : named_keyvals)
    if (named == key) return keyval;
  return GDK_KEY_VoidSymbol;
}

GdkModifierType modifiers_of(const Shortcut& shortcut) {
  return static_cast<GdkModifierType>((shortcut.control ? GDK_CONTROL_MASK : 0) |
                                      (shortcut.shift ? GDK_SHIFT_MASK : 0) |
                                      (shortcut.alt ? GDK_MOD1_MASK : 0));
}

}  // namespace

bool GtkPlatform::add_menu_item_accelerator(NativeMenuItem& item, std::string_view label,
                                            const Shortcut& shortcut) {
  NativeWindow* native = find(label);
  if (!native) return false;
  // An item has one shortcut: a new one replaces the old instead of adding a second key.
  drop_accelerators(item.widget.get());
  gtk_widget_add_accelerator(item.widget.get(), "activate", native->accelerators,
                             keyval_of(shortcut.key), modifiers_of(shortcut), GTK_ACCEL_VISIBLE);
  return true;
}

// The menu's items move into a bar above the web view.
void GtkPlatform::set_menu_bar(std::string_view label, NativeMenu& menu, NativeMenu* replaced) {
  NativeWindow& native = window(label);
  if (!GTK_IS_MENU_BAR(menu.shell.get())) {
    NativeMenu bar(own(gtk_menu_bar_new()));
    GList* children = gtk_container_get_children(GTK_CONTAINER(menu.shell.get()));
    for (GList* c = children; c; c = c->next) {
      auto* item = GTK_WIDGET(c->data);
      g_object_ref(item);
      gtk_container_remove(GTK_CONTAINER(menu.shell.get()), item);
      gtk_menu_shell_append(GTK_MENU_SHELL(bar.shell.get()), item);
      g_object_unref(item);
    }
    g_list_free(children);
    std::swap(menu.shell, bar.shell);  // the old, now empty, menu dies with `bar`
  }
  if (replaced && gtk_widget_get_parent(replaced->shell.get()) == native.layout)
    gtk_container_remove(GTK_CONTAINER(native.layout), replaced->shell.get());
  gtk_box_pack_start(GTK_BOX(native.layout), menu.shell.get(), FALSE, FALSE, 0);
  gtk_widget_show_all(menu.shell.get());
}

void GtkPlatform::popup_menu(NativeMenu& menu) {
  if (GTK_IS_MENU(menu.shell.get())) gtk_menu_popup_at_pointer(GTK_MENU(menu.shell.get()), nullptr);
}

GtkWidget* widget_of(const NativeMenuItem& item) { return item.widget.get(); }
GtkWidget* widget_of(const NativeMenu& menu) { return menu.shell.get(); }

}  // namespace gtk
}  // namespace veltrisca::shell
