"""A drag source in another X client: a small GTK window that offers files as text/uri-list.
Run with the system's Python, which has GTK's introspection: source_glisser.py <file>...; an
argument that begins with "file:" is offered as the address it is."""
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

uris = [a if a.startswith("file:") else GLib.filename_to_uri(a, None) for a in sys.argv[1:]]
fenetre = Gtk.Window(title="Source")
fenetre.set_default_size(200, 200)
fenetre.move(0, 0)
zone = Gtk.EventBox()
zone.add(Gtk.Label(label="glisser"))
fenetre.add(zone)
zone.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [Gtk.TargetEntry.new("text/uri-list", 0, 0)],
                     Gdk.DragAction.COPY)
zone.connect("drag-data-get", lambda _w, _c, donnees, _i, _t: donnees.set_uris(uris))
fenetre.connect("destroy", Gtk.main_quit)
fenetre.show_all()
Gtk.main()
