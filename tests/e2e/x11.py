"""The window as the window manager sees it: found by its process, closed as a user closes it."""
from Xlib import X, display, protocol


def _windows(d, window):
    yield window
    for child in window.query_tree().children:
        yield from _windows(d, child)


def find_window(pid, title=None):
    """The top-level window of the process (GTK sets _NET_WM_PID), or None."""
    d = display.Display()
    try:
        pid_atom = d.intern_atom("_NET_WM_PID")
        for window in _windows(d, d.screen().root):
            try:
                prop = window.get_full_property(pid_atom, X.AnyPropertyType)
                name = window.get_wm_name()
                # GDK's client leader carries the same pid and names, but is never shown.
                shown = window.get_attributes().map_state == X.IsViewable
            except Exception:
                continue
            if prop and prop.value[0] == pid and shown and (title is None or name == title):
                return window.id
        return None
    finally:
        d.close()


def request_close(window_id):
    """WM_DELETE_WINDOW, as a window manager sends it when the user clicks the close button.
    Confirmed by a round trip before the connection closes: the X server closes a client whose
    socket has hung up without reading the requests still waiting in it, so a request flushed
    just before closing is often dropped."""
    d = display.Display()
    try:
        window = d.create_resource_object("window", window_id)
        protocols = d.intern_atom("WM_PROTOCOLS")
        delete = d.intern_atom("WM_DELETE_WINDOW")
        event = protocol.event.ClientMessage(window=window, client_type=protocols,
                                             data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        window.send_event(event, event_mask=X.NoEventMask)
        d.sync()
    finally:
        d.close()
