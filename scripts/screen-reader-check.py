#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# What a screen reader finds in Quaystand, asked over the desktop's accessibility bus (AT-SPI)
# the way Orca asks: run by scripts/screen-reader-check, which starts the bus, a virtual display
# and the program. Drives the window through AT-SPI alone (a message box's OK, the port box,
# Apply), connects a peer, and checks the traffic view's text, a line of it, the caret, the
# announcement of a new arrival, the status lamp (a status bar), the socket picture's "press"
# action and the names of the controls.
import socket
import sys
import time

import pyatspi
from gi.repository import GLib

failures = []


def check(what, got, expected):
    if got == expected:
        print(f"ok    {what}: {got!r}")
    else:
        print(f"FAIL  {what}: {got!r}, expected {expected!r}")
        failures.append(what)


def walk(node, depth=0):
    if node is None or depth > 40:
        return
    yield node
    for i in range(node.childCount):
        yield from walk(node.getChildAtIndex(i), depth + 1)


def find(root, test):
    return next((node for node in walk(root) if test(node)), None)


def wait_for(get, seconds=10):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        found = get()
        if found:
            return found
        time.sleep(0.1)
    return None


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == "Quaystand":
            return app
    return None


def listening(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=1):
            return True
    except OSError:
        return False


app = wait_for(application)
if app is None:
    sys.exit("screen-reader-check: Quaystand never appeared on the accessibility bus")
window = wait_for(lambda: find(app, lambda n: n.getRole() == pyatspi.ROLE_FRAME))

# Port 23 needs root: then a message box says so; confirm it and move to a free port.
port = 23
box = wait_for(lambda: find(app, lambda n: n.getRole() in (pyatspi.ROLE_ALERT, pyatspi.ROLE_DIALOG)), 3)
if box:
    find(box, lambda n: n.getRole() == pyatspi.ROLE_PUSH_BUTTON).queryAction().doAction(0)
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        port = probe.getsockname()[1]
    port_box = find(app, lambda n: n.getRole() == pyatspi.ROLE_TEXT and n.name == "Listen Port:")
    apply = find(app, lambda n: n.getRole() == pyatspi.ROLE_PUSH_BUTTON and n.name == "Apply")

    def type_port():
        # Apply comes on for a changed port once start-up, held by the message box, has ended.
        port_box.queryEditableText().setTextContents(str(port))
        return wait_for(lambda: apply.getState().contains(pyatspi.STATE_ENABLED), 1)

    if not wait_for(type_port):
        sys.exit("screen-reader-check: Apply never came on for the new port")
    apply.queryAction().doAction(0)
    if not wait_for(lambda: listening(port)):
        sys.exit(f"screen-reader-check: Quaystand did not move to port {port}")
    print(f"note  port 23 was not to be had; Quaystand moved to {port} through AT-SPI")

lamp = find(app, lambda n: n.name in ("Connected", "Not connected"))
check("lamp before a client", lamp and lamp.name, "Not connected")

peer = socket.create_connection(("127.0.0.1", port))
peer.sendall(b"Hi\r\nlogin: \xff\xfb\x01")
view = find(app, lambda n: n.getRole() == pyatspi.ROLE_TERMINAL)
check("traffic view", view and view.name, "Received data")
text = view.queryText()
shown = "HiCHR(13)CHR(10)\r\nlogin: CHR(255)CHR(251)CHR(1)"
wait_for(lambda: text.characterCount == len(shown))
check("text", text.getText(0, -1), shown)
check("first line", text.getTextAtOffset(0, pyatspi.TEXT_BOUNDARY_LINE_START),
      ("HiCHR(13)CHR(10)\r\n", 0, 18))
check("caret", text.caretOffset, len(shown))
check("lamp with a client", lamp.name, "Connected")
check("lamp role", lamp.getRole(), pyatspi.ROLE_STATUS_BAR)
check("lamp description", lamp.description,
      "Status lamp: red when not connected, green when connected")

names = sorted(n.name for n in walk(window)
               if n.getRole() in (pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TEXT, pyatspi.ROLE_COMBO_BOX))
check("named controls", names,
      sorted(["Listen Port:", "Apply", "Disconnect", "Enter input.", "Enter input.", "Send",
              "Send + CRLF"]))
picture = find(window, lambda n: n.name == "Socket Information")
check("socket picture", bool(picture), True)
if picture:
    action = picture.queryAction()
    check("socket picture's actions",
          [action.getName(i) for i in range(action.nActions)][:1], ["Press"])

# A new arrival is announced with only what it added.
inserted = []
pyatspi.Registry.registerEventListener(
    lambda event: inserted.append((event.detail1, event.any_data)), "object:text-changed:insert")
GLib.timeout_add(500, lambda: peer.sendall(b"more\r\n") and False)
GLib.timeout_add(3000, lambda: pyatspi.Registry.stop() and False)
pyatspi.Registry.start()
check("announced arrival", inserted, [(len(shown), "moreCHR(13)CHR(10)\r\n")])

peer.close()
sys.exit(1 if failures else 0)
