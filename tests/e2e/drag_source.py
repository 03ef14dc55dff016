"""A small window of the test suite that offers files for dragging, as a file manager does.

    drag_source.py X Y PATH...   (the window's position on the screen, the files it offers)
A PATH that begins with "file:" is offered as written, so tests can spell an address the way
other programs do. Prints "ready" once its window is shown."""
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

x, y, paths = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3:]
uris = [p if p.startswith("file:") else GLib.filename_to_uri(p, None) for p in paths]

window = Gtk.Window(title="drag source")
window.move(x, y)
window.set_default_size(120, 80)
button = Gtk.Button(label="files")
button.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [], Gdk.DragAction.COPY)
button.drag_source_add_uri_targets()
button.connect("drag-data-get", lambda w, ctx, sel, info, t: sel.set_uris(uris))
window.add(button)
window.connect("destroy", Gtk.main_quit)
window.show_all()
GLib.idle_add(lambda: print("ready", flush=True) and False)
Gtk.main()
