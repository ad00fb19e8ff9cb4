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
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "desktop"))
from xsession import accessible_session, exit_through_file_menu  # noqa: E402  the desktop tests' private X server
from xwindows import focus, geometry, pixels, run, window_of  # noqa: E402
from checks import TIMEOUT, check, failed_checks, failures, wait_for  # noqa: E402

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


def frame_origin():
    """Where the program itself believes its main window lies, as AT-SPI gives it."""
    import pyatspi
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name in ("tolvane", "Tolvane"):
            for node in app:
                if node is not None and node.getRole() == pyatspi.ROLE_FRAME:
                    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
                    return box.x, box.y
    return None


def file_name_field():
    """The open dialog's "File name:" field through AT-SPI, once it has the
    keyboard focus, or None."""
    import pyatspi
    for app in pyatspi.Registry.getDesktop(0):
        if app is None or app.name not in ("tolvane", "Tolvane"):
            continue
        for dialog in app:
            if dialog is None or dialog.getRole() != pyatspi.ROLE_DIALOG:
                continue
            for node in dialog:
                if (node is not None and node.getRole() == pyatspi.ROLE_TEXT and
                        node.name == "File name:" and
                        node.getState().contains(pyatspi.STATE_FOCUSED)):
                    return node
    return None


def field_text(field):
    text = field.queryText()
    return text.getText(0, text.characterCount)


def open_file(window, path):
    """Ctrl+O until the open dialog shows; the path typed into its field
    once the field has the focus, and typed again should keys have been
    lost on the way; then Return, and the dialog closes."""
    focus(window, "the main window")
    dialog = wait_for(lambda: window_of("Open"), "the open dialog",
                      step=lambda: run("xdotool", "key", "ctrl+o"))
    focus(dialog, "the open dialog")
    field = wait_for(file_name_field, "the focus in the dialog's File name field")

    give_up = time.monotonic() + TIMEOUT
    while True:
        field.queryEditableText().setTextContents("")
        run("xdotool", "type", "--delay", "5", path)
        settle = time.monotonic() + 15
        while field_text(field) != path and time.monotonic() < settle:
            time.sleep(0.05)
        if field_text(field) == path:
            break
        if time.monotonic() > give_up:
            raise SystemExit(f"FAIL timed out after {TIMEOUT:.0f} s waiting for the File name field "
                             f"to hold {path} (it holds {field_text(field)!r})")
    wait_for(lambda: window_of("Open") is None, "the open dialog to close after Return",
             seen=lambda: f"the field holds {field_text(field)!r}",
             step=lambda: run("xdotool", "key", "Return"), every=10.0)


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
    try:
        run_in(folder)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def run_in(folder):
    os.chmod(folder, 0o700)
    session = accessible_session(folder)
    path = os.path.join(folder, "aab.bin")
    with open(path, "wb") as out:
        out.write(b"AAAB")  # 0x41 three times, 0x42 once
    app = subprocess.Popen([PROGRAM], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    try:
        window = wait_for(lambda: window_of("^Tolvane$"), "the main window")

        # Ctrl+O, a path typed into the real dialog.
        open_file(window, path)
        menu = geometry(window)["HEIGHT"] - CLIENT_HEIGHT

        def cell(value):  # the middle of a byte cell, in window coordinates
            return 35 + 13 * (value % 16) + 6, menu + 60 + 20 * (value // 16) + 10

        # Once the first analysed cell shows, the others must show with it.
        wait_for(lambda: pixels(window, [cell(0x41)]) != [WHITE], "the cell of 0x41 to be painted")
        colours = pixels(window, [cell(0x41), cell(0x42), cell(0x43), cell(0x00)])
        check(colours == [PURPLE, PURPLE, WHITE, WHITE],
              f"0x41 and 0x42 purple, 0x43 and 0x00 white: {colours}")

        # Hover the cell of 0x41; both status bars are read by their role.
        x, y = cell(0x41)
        moves = [0]

        def hover():  # a real movement each time: the program reacts to motion
            moves[0] += 1
            run("xdotool", "mousemove", "--window", window, str(x), str(y + moves[0] % 2))

        def about_41():  # both bars written over the cell, whatever they say
            t = status_texts()
            return t if len(t) == 2 and t[0].startswith("The byte 41 ") and t[1] else None
        texts = wait_for(about_41, "the status bars over 0x41 through AT-SPI", seen=status_texts,
                         step=hover, every=1.0)
        check(texts == ["The byte 41 appears 3 times.", "0100 0001"],
              f"status bars read through AT-SPI: {texts}")

        # Moved by the user, the window stays there across two layout
        # switches; the move counts once the program itself has seen it.
        origin, start = frame_origin(), geometry(window)
        run("xdotool", "windowmove", "--sync", window, "600", "100")
        moved = geometry(window)

        def program_saw_move():
            now = frame_origin()
            return now is not None and origin is not None and (
                now[0] - origin[0], now[1] - origin[1]) == (moved["X"] - start["X"], moved["Y"] - start["Y"])
        wait_for(program_saw_move, "the program to see its window moved",
                 seen=lambda: f"{frame_origin()} after {origin}, window at {geometry(window)}")
        start = geometry(window)
        # The first switch by the item's access key; its later captions carry
        # none, so the way back is a click on the menu item.
        for layout, width in (("extended", 409), ("standard", 249)):
            if layout == "extended":
                focus(window, "the main window")
                run("xdotool", "key", "alt+e")
            else:
                x, y = wait_for(lambda: menu_item_centre("Standard(S)"), "the Standard menu item")
                run("xdotool", "mousemove", str(x), str(y), "click", "1")
            wait_for(lambda: geometry(window)["WIDTH"] == width, f"the {layout} layout",
                     seen=lambda: geometry(window))
            time.sleep(0.2)  # a wrong move after the resize would show by now
            now = geometry(window)
            check((now["X"], now["Y"]) == (start["X"], start["Y"]),
                  f"{layout} layout at {now['X']},{now['Y']} where the window was put ({start['X']},{start['Y']})")

        # A long scan: the window shows its progress in the left bar, paints
        # the cleared picture meanwhile, and Esc ends it in the No file state.
        sparse = os.path.join(folder, "sparse.bin")
        with open(sparse, "wb") as out:
            out.truncate(400 << 30)  # holes read as zeros, and slowly enough
        open_file(window, sparse)
        reading = wait_for(lambda: (lambda t: t if t and t[0].startswith("Reading ") else None)(status_texts()),
                           "the progress in the left status bar", seen=status_texts)
        check(reading[0].endswith("Esc cancels"), f"progress shown while the scan runs: {reading[0]!r}")
        cleared = pixels(window, [cell(0x41), cell(0x00)])
        check(cleared == [WHITE, WHITE], f"the cleared picture is painted during the scan: {cleared}")
        focus(window, "the main window")
        wait_for(lambda: not status_texts()[0].startswith("Reading "), "the scan to stop after Esc",
                 seen=status_texts, step=lambda: run("xdotool", "key", "Escape"))
        time.sleep(0.3)  # a message box after the cancel would show by now
        check(window_of("^Tolvane Help File$") is None and status_texts()[0] == "",
              f"Esc leaves the No file state without a message: {status_texts()}")
        check(pixels(window, [cell(0x41)]) == [WHITE], "no figures after the cancelled scan")

        # File > Exit through the menu's access keys.
        problem = exit_through_file_menu(window, app, dict(os.environ), lambda what: what)
        check(problem is None, f"File > Exit ends the program with status 0 ({problem or 'it did'})")
    finally:
        if app.poll() is None:
            app.kill()
            app.wait()
        session.end()
    if failures:
        sys.stderr.write(app.stderr.read() if app.stderr else "")
    failed_checks()


main()
