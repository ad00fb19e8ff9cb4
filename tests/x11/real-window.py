#!/usr/bin/python3
"""The built program on a real X server, used as a person would use it.

Starts its own Xvfb and runs inside a private session bus (see the ctest
command), so that the status texts are read through AT-SPI, as a screen
reader reads them. Opens a file through Ctrl+O and the real open dialog,
checks the analysed cells in pixels, hovers a cell and reads both status bars
by their role, moves the window and switches the layout twice, opens a file
whose scan takes long (progress in the left bar, the cleared picture painted
meanwhile, Esc ends it with no file), then ends the program through
File > Exit and expects status 0.

    real-window.py PROGRAM
"""
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "desktop"))
from xsession import Session  # noqa: E402  the desktop tests' private X server
from xwindows import geometry, pixels, run, window_of  # noqa: E402
from checks import check, failed_checks, failures, wait_for  # noqa: E402

PROGRAM = os.path.abspath(sys.argv[1])
CLIENT_HEIGHT = 406
PURPLE, WHITE = (0x80, 0x00, 0x80), (0xFF, 0xFF, 0xFF)

def menu_item_centre(name):
    """The centre of the application's menu item of that name, in screen pixels."""
    import pyatspi
    found = []

    def walk(node, depth=0):
        if node is None or depth > 12 or found:
            return
        if node.getRole() == pyatspi.ROLE_MENU_ITEM and node.name == name:
            box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            found.append((box.x + box.width // 2, box.y + box.height // 2))
        for child in node:
            walk(child, depth + 1)

    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name in ("tolvane", "Tolvane"):
            walk(app)
    return found[0] if found else None


def status_texts():
    """The names of the application's status bars, left to right, as AT-SPI gives them."""
    import pyatspi
    desktop = pyatspi.Registry.getDesktop(0)
    bars = []

    def walk(node, depth=0):
        if node is None or depth > 12:
            return
        if os.environ.get("TOLVANE_X11_DEBUG"):
            print("  " * depth, node.getRoleName(), repr(node.name), file=sys.stderr)
        if node.getRole() == pyatspi.ROLE_STATUS_BAR:
            bars.append((node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS).x, node.name))
        for child in node:
            walk(child, depth + 1)

    for app in desktop:
        if app is not None and app.name in ("tolvane", "Tolvane"):
            walk(app)
    return [name for _, name in sorted(bars)]


def main():
    folder = tempfile.mkdtemp(prefix="tolvane-x11-")
    os.chmod(folder, 0o700)
    session = Session(folder)
    os.environ["DISPLAY"] = session.env["DISPLAY"]
    os.environ["XDG_RUNTIME_DIR"] = folder
    os.environ["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
    os.environ["QT_ACCESSIBILITY"] = "1"
    os.environ["QT_QPA_PLATFORM"] = "xcb"
    # The accessibility bus up before the program asks for it.
    session.start(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                  env=dict(os.environ), quiet=True)
    path = os.path.join(folder, "aab.bin")
    with open(path, "wb") as out:
        out.write(b"AAAB")  # 0x41 three times, 0x42 once
    app = subprocess.Popen([PROGRAM], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    try:
        window = wait_for(lambda: window_of("^Tolvane$"), "the main window")
        run("xdotool", "windowfocus", "--sync", window)
        time.sleep(0.3)

        # Ctrl+O, a path typed into the real dialog.
        run("xdotool", "key", "ctrl+o")
        dialog = wait_for(lambda: window_of("Open"), "the open dialog")
        run("xdotool", "windowfocus", "--sync", dialog)
        time.sleep(0.5)
        run("xdotool", "type", "--delay", "5", path)
        run("xdotool", "key", "Return")
        wait_for(lambda: window_of("Open") is None, "the dialog to close")
        run("xdotool", "windowfocus", "--sync", window)
        menu = geometry(window)["HEIGHT"] - CLIENT_HEIGHT

        def cell(value):  # the middle of a byte cell, in window coordinates
            return 35 + 13 * (value % 16) + 6, menu + 60 + 20 * (value // 16) + 10

        def analysed():
            colours = pixels(window, [cell(0x41), cell(0x42), cell(0x43), cell(0x00)])
            return colours if colours == [PURPLE, PURPLE, WHITE, WHITE] else None

        wait_for(analysed, "the analysed cells", timeout=5)
        check(True, "0x41 and 0x42 purple, 0x43 and 0x00 white")

        # Hover the cell of 0x41; both status bars are read by their role.
        x, y = cell(0x41)
        run("xdotool", "mousemove", "--window", window, str(x), str(y + 1))
        time.sleep(0.1)
        run("xdotool", "mousemove", "--window", window, str(x), str(y))
        expected = ["The byte 41 appears 3 times.", "0100 0001"]
        texts = wait_for(lambda: (lambda t: t if t == expected else None)(status_texts()),
                         "the status bars through AT-SPI", timeout=10, seen=status_texts)
        check(texts == expected, f"status bars read through AT-SPI: {texts}")

        # Moved by the user, the window stays there across two layout switches.
        run("xdotool", "windowmove", "--sync", window, "600", "100")
        time.sleep(0.3)
        start = geometry(window)
        # The first switch by the item's access key; its later captions carry
        # none, so the way back is a click on the menu item.
        for layout, width in (("extended", 409), ("standard", 249)):
            if layout == "extended":
                run("xdotool", "key", "alt+e")
            else:
                x, y = wait_for(lambda: menu_item_centre("Standard(S)"), "the Standard menu item")
                run("xdotool", "mousemove", str(x), str(y), "click", "1")
            wait_for(lambda: geometry(window)["WIDTH"] == width, f"the {layout} layout", timeout=5)
            time.sleep(0.2)
            now = geometry(window)
            check((now["X"], now["Y"]) == (start["X"], start["Y"]),
                  f"{layout} layout at {now['X']},{now['Y']} where the window was put ({start['X']},{start['Y']})")

        # A long scan: the window shows its progress in the left bar, paints
        # the cleared picture meanwhile, and Esc ends it in the No file state.
        sparse = os.path.join(folder, "sparse.bin")
        with open(sparse, "wb") as out:
            out.truncate(400 << 30)  # holes read as zeros, and slowly enough
        run("xdotool", "key", "ctrl+o")
        dialog = wait_for(lambda: window_of("Open"), "the open dialog")
        run("xdotool", "windowfocus", "--sync", dialog)
        time.sleep(0.5)
        run("xdotool", "type", "--delay", "5", sparse)
        run("xdotool", "key", "Return")
        reading = wait_for(lambda: (lambda t: t if t and t[0].startswith("Reading ") else None)(status_texts()),
                           "the progress in the left status bar", timeout=15, seen=status_texts)
        check(reading[0].endswith("Esc cancels"), f"progress shown while the scan runs: {reading[0]!r}")
        cleared = pixels(window, [cell(0x41), cell(0x00)])
        check(cleared == [WHITE, WHITE], f"the cleared picture is painted during the scan: {cleared}")
        run("xdotool", "windowfocus", "--sync", window)
        run("xdotool", "key", "Escape")
        wait_for(lambda: not status_texts()[0].startswith("Reading "), "the scan to stop", timeout=10,
                 seen=status_texts)
        time.sleep(0.3)
        check(window_of("^Tolvane Help File$") is None and status_texts()[0] == "",
              f"Esc leaves the No file state without a message: {status_texts()}")
        check(pixels(window, [cell(0x41)]) == [WHITE], "no figures after the cancelled scan")

        # File > Exit through the menu's access keys.
        run("xdotool", "key", "alt+f")
        time.sleep(0.3)
        run("xdotool", "key", "x")
        try:
            status = app.wait(timeout=10)
        except subprocess.TimeoutExpired:
            status = None
        check(status == 0, f"File > Exit ends the program with status 0 (got {status})")
    finally:
        if app.poll() is None:
            app.kill()
            app.wait()
        session.end()
    if failures:
        sys.stderr.write(app.stderr.read() if app.stderr else "")
    failed_checks()


main()
