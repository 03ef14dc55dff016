#pragma once
// The GTK objects behind the seam's menus and trays (native_menu.cpp, native_tray.cpp), for
// what reads them back: the shell itself goes through the seam.
#include <gtk/gtk.h>

#include "shell/seam/platform.hpp"

namespace veltrisca::shell::gtk {

GtkWidget* widget_of(const NativeMenuItem& item);  // a GtkMenuItem or GtkCheckMenuItem
GtkWidget* widget_of(const NativeMenu& menu);      // a GtkMenu, or the GtkMenuBar it became
GtkStatusIcon* status_icon_of(const NativeTray& tray);

}  // namespace veltrisca::shell::gtk
