#!/usr/bin/python3
# A desktop session's bus for the shell's program tests, run under
# dbus-run-session: a notification server that records every Notify, and a
# status-notifier watcher that writes out its items' status, title and menu
# as they change and clicks a menu item by its label on request; with a
# second argument "no-tray", a desktop with no tray host (no watcher).
import json, os, sys
import dbus, dbus.service, dbus.mainloop.glib
from gi.repository import GLib

out = sys.argv[1]
dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
NOTIFY = "org.freedesktop.Notifications"
WATCHER = "org.kde.StatusNotifierWatcher"


def write(name, text):
    with open(os.path.join(out, name + ".tmp"), "w") as f:
        f.write(text)
    os.replace(os.path.join(out, name + ".tmp"), os.path.join(out, name))


class Notifications(dbus.service.Object):
    def __init__(self):
        self.name = dbus.service.BusName(NOTIFY, bus)
        super().__init__(bus, "/org/freedesktop/Notifications")
        self.heard = []

    @dbus.service.method(NOTIFY, in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app, replaces, icon, summary, body, actions, hints, timeout):
        self.heard.append({"app": str(app), "summary": str(summary), "body": str(body)})
        write("notices.json", json.dumps(self.heard))
        return len(self.heard)

    @dbus.service.method(NOTIFY, out_signature="as")
    def GetCapabilities(self):
        return ["body"]

    @dbus.service.method(NOTIFY, out_signature="ssss")
    def GetServerInformation(self):
        return ("stand-in", "tulvo", "1", "1.2")

    @dbus.service.method(NOTIFY, in_signature="u")
    def CloseNotification(self, id):
        pass


class Watcher(dbus.service.Object):
    def __init__(self):
        self.name = dbus.service.BusName(WATCHER, bus)
        super().__init__(bus, "/StatusNotifierWatcher")
        self.items = []

    @dbus.service.method(WATCHER, in_signature="s", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        path = service if service.startswith("/") else "/StatusNotifierItem"
        owner = sender if service.startswith("/") else service
        # An item registers again whenever it changes: it is still one item.
        if (owner, path) not in self.items:
            self.items.append((owner, path))
        self.StatusNotifierItemRegistered(owner + path)

    @dbus.service.method(WATCHER, in_signature="s")
    def RegisterStatusNotifierHost(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemRegistered(self, item):
        pass

    def props(self):
        return {"IsStatusNotifierHostRegistered": True, "ProtocolVersion": dbus.Int32(0),
                "RegisteredStatusNotifierItems": dbus.Array([o + p for o, p in self.items], signature="s")}

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, iface, prop):
        return self.props()[prop]

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, iface):
        return self.props()


notices = Notifications()
watcher = None if sys.argv[2:] == ["no-tray"] else Watcher()


def menuItems(layout):
    items = []
    for child in layout[2]:
        cid, props = int(child[0]), child[1]
        if not bool(props.get("visible", True)):
            continue
        items.append({"id": cid, "label": str(props.get("label", "")), "type": str(props.get("type", ""))})
    return items


def look():
    shown = []
    for owner, path in watcher.items if watcher else []:
        try:
            item = bus.get_object(owner, path)
            p = item.GetAll("org.kde.StatusNotifierItem", dbus_interface=dbus.PROPERTIES_IFACE, timeout=2)
            menu = bus.get_object(owner, str(p["Menu"]))
            _, layout = menu.GetLayout(0, -1, dbus.Array([], signature="s"),
                                       dbus_interface="com.canonical.dbusmenu", timeout=2)
            entry = {"id": str(p.get("Id", "")), "status": str(p.get("Status", "")),
                     "title": str(p.get("Title", "")), "icon": str(p.get("IconName", "")),
                     "iconPath": str(p.get("IconThemePath", "")), "menu": menuItems(layout)}
            click = os.path.join(out, "click")
            if os.path.exists(click):
                want = open(click).read()
                for it in entry["menu"]:
                    if it["label"] == want:
                        menu.Event(dbus.Int32(it["id"]), "clicked", dbus.Int32(0, variant_level=1),
                                   dbus.UInt32(0), dbus_interface="com.canonical.dbusmenu")
                        os.remove(click)
            shown.append(entry)
        except dbus.DBusException as e:
            shown.append({"error": str(e)})
    write("tray.json", json.dumps(shown))
    return True


write("bus", os.environ["DBUS_SESSION_BUS_ADDRESS"])
GLib.timeout_add(200, look)
GLib.MainLoop().run()
