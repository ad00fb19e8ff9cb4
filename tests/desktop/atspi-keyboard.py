#!/usr/bin/python3
"""The window with the keyboard alone, as a screen reader follows it, on a
real X server.

Starts its own Xvfb, a private session bus and the AT-SPI bus, then runs the
program with Qt's AT-SPI bridge forced on. With keys only (xdotool key): opens
a file through Ctrl+O and the open dialog, finds the grids as tables (role,
name, rows and columns), moves the keyboard cursor with the arrows, Home,
End and Tab and reads, at each step, the focused cell that AT-SPI announces
(its focus event, its name and its row and column headers) and both status
bars; selects a criterion
with Enter (the red frames read back in pixels), copies the path with Enter
(read back from the clipboard), switches the layout with Alt+E and back with
Alt, Right and Enter (each menu item they highlight announced as focused), opens and closes the About box (Ctrl+V, Esc) and the
help (F1, Esc), and ends through the File menu's access keys with status 0.

    atspi-keyboard.py PROGRAM
Run with Debian's own python3 (/usr/bin/python3), which has pyatspi."""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xsession import fail, wait_for  # noqa: E402
from atspi_buses import child_with, find_application, with_a_screen_reader  # noqa: E402

CLIENT_HEIGHT = 406
RED = (0xFF, 0x00, 0x00)


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    program = os.path.abspath(sys.argv[1])
    return with_a_screen_reader("tolvane-keys-", b"AAB\x00",  # 41 twice, 42 and 00 once
                                ("Xvfb", "dbus-launch", "xdotool", "import", "xclip"),
                                lambda session, data, env: run(session, program, data, env))


def run(session, program, data, env):
    import pyatspi
    from gi.repository import GLib
    from xwindows import geometry, pixels, window_of

    app = session.start([program], env)
    context = GLib.MainContext.default()

    def pump():
        while context.iteration(False):
            pass

    def key(*names):
        for name in names:
            subprocess.run(["xdotool", "key", name], env=session.env, check=True)
            pump()

    focus_events = []
    # The row and column headers of each focused table cell, by its table's
    # interface, as a screen reader names the header where it changes.
    cell_headers = []

    def headers_of(cell):
        table = cell.parent.queryTable()
        index = cell.getIndexInParent()
        row, column = table.getRowAtIndex(index), table.getColumnAtIndex(index)
        return tuple([h.name] if h else [] for h in (table.getRowHeader(row),
                                                      table.getColumnHeader(column)))

    def on_focus(event):
        try:
            if event.detail1 == 1:
                source = event.source
                focus_events.append((source.getRoleName(), source.name))
                if "Table" in pyatspi.listInterfaces(source.parent):
                    cell_headers.append(headers_of(source))
        except Exception:  # the source may be gone already
            pass

    pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")

    tolvane = wait_for("the program on the accessibility bus", lambda: find_application(app),
                       step=pump)
    frame = wait_for("the main window as a frame named Tolvane",
                     lambda: child_with(tolvane, pyatspi.ROLE_FRAME, "Tolvane"), step=pump)
    window = wait_for("the X window named Tolvane", lambda: window_of("^Tolvane$"))
    subprocess.run(["xdotool", "windowfocus", "--sync", window], env=session.env, check=True)

    # Open the file: Ctrl+O, its name typed into the dialog, Enter.
    key("ctrl+o")
    dialog = wait_for("the open dialog", lambda: window_of("Open"))
    subprocess.run(["xdotool", "windowfocus", "--sync", dialog], env=session.env, check=True)
    time.sleep(0.5)
    subprocess.run(["xdotool", "type", "--delay", "5", data], env=session.env, check=True)
    key("Return")
    wait_for("the dialog to close", lambda: window_of("Open") is None, step=pump)
    subprocess.run(["xdotool", "windowfocus", "--sync", window], env=session.env, check=True)

    bars = pyatspi.findAllDescendants(frame, lambda a: a.getRole() == pyatspi.ROLE_STATUS_BAR)
    if len(bars) != 2:
        fail("%d status bars instead of 2" % len(bars))
    left, right = sorted(bars, key=lambda a: a.queryComponent().getExtents(pyatspi.DESKTOP_COORDS).x)

    def tables():
        found = pyatspi.findAllDescendants(frame, lambda a: a.getRole() == pyatspi.ROLE_TABLE)
        return [(t.name, t.queryTable().nColumns, t.queryTable().nRows) for t in found]

    parts = data.count("/") + 1
    standard = [("Path", parts, 1), ("Byte values", 16, 16), ("Columns (low nibble)", 16, 1),
                ("Rows (high nibble)", 1, 16), ("Bit positions", 1, 8)]
    wait_for("the tables of the standard layout", lambda: tables() == standard, step=pump)
    print("tables: %r" % tables())

    # Each step: the key, then what a screen reader is told (the focused
    # cell's role and name, by its focus event, and a byte value's row and
    # column headers) and the two status bars. Every key's focus event
    # carries the one cell it reaches, never a row.
    steps = [
        ("Down", "The byte 00 appears 1 time.", "The byte 00 appears 1 time.", "0000 0000",
         (["This row contains 1 byte."], ["This column contains 1 byte."])),
        ("Down", "0001 0000", "", "0001 0000", (["0001 xxxx"], ["This column contains 1 byte."])),
        ("End", "1111 1111", "", "1111 1111", (["1111 xxxx"], ["xxxx 1111"])),
        ("Home", "The byte 00 appears 1 time.", "The byte 00 appears 1 time.", "0000 0000",
         (["This row contains 1 byte."], ["This column contains 1 byte."])),
        ("Down Down Down Down Right", "The byte 41 appears 2 times.",
         "The byte 41 appears 2 times.", "0100 0001",
         (["This row contains 3 bytes."], ["This column contains 2 bytes."])),
        ("Tab Right", "This column contains 2 bytes.", "This column contains 2 bytes.",
         "xxxx 0001", None),
        ("Tab Down Down Down Down", "This row contains 3 bytes.", "This row contains 3 bytes.",
         "0100 xxxx", None),
        ("Tab Down", "The bit # 1 is set in 3 bytes.", "The bit # 1 is set in 3 bytes.",
         "x1xx xxxx", ([], [])),
    ]
    # The header tables' cells are headers, which head their own column or
    # row.
    cell_roles = ("table cell", "table column header", "table row header")
    for keys, name, expected_left, expected_right, headers in steps:
        role = {"Tab Right": "table column header",
                "Tab Down Down Down Down": "table row header"}.get(
            keys, "table cell")
        focus_events.clear()
        cell_headers.clear()
        key(*keys.split())
        wait_for("the focus on %s %r after %s (saw %r)" % (role, name, keys, focus_events),
                 lambda: focus_events and focus_events[-1] == (role, name), step=pump)
        if any(r not in cell_roles for r, _ in focus_events):
            fail("a focus event after %s on no cell: %r" % (keys, focus_events))
        if headers is not None and cell_headers[-1] != headers:
            fail("the headers of %r after %s: %r, not %r" % (name, keys, cell_headers[-1], headers))
        wait_for("the status bars %r, %r after %s" % (expected_left, expected_right, keys),
                 lambda: (left.name, right.name) == (expected_left, expected_right), step=pump)
        print("%-26s focus: %s %r, headers %r; status bars: %r, %r" % (
            keys, focus_events[-1][0], focus_events[-1][1], cell_headers[-1], left.name,
            right.name))

    # Enter on bit 1 frames the values with that bit set: 40 to 7F, C0 to FF.
    menu = geometry(window)["HEIGHT"] - CLIENT_HEIGHT

    def frame_of(value):  # the outermost inside pixel of a byte cell, window coordinates
        return 36 + 13 * (value % 16), menu + 61 + 20 * (value // 16)

    key("Return")
    wait_for("the red frames of bit 1's values",
             lambda: pixels(window, [frame_of(0x40), frame_of(0xFF)]) == [RED, RED])
    print("Enter on bit 1: values 40 and FF framed in red, 00 not: %r" % (
        pixels(window, [frame_of(0x00)]),))
    if pixels(window, [frame_of(0x00)]) == [RED]:
        fail("the byte 00 is framed too")

    # Tab round to the path; End to its last component; Enter copies it.
    focus_events.clear()
    key("Tab", "End")
    wait_for("the focus on the path's last component (saw %r)" % focus_events,
             lambda: focus_events and focus_events[-1] == ("table cell", "aab.bin"), step=pump)
    key("Return")

    def clipboard():
        return subprocess.run(["xclip", "-selection", "clipboard", "-o"], env=session.env,
                              capture_output=True, text=True, timeout=30).stdout

    wait_for("the copied path on the clipboard", lambda: clipboard() == "aab.bin", step=pump)
    print("Tab End Enter on the path: %r copied; status bars: %r, %r" % (
        clipboard(), left.name, right.name))

    # Alt+E widens the window; its item is then "Standard(S)", which has no
    # access key: Alt alone, Right to it, Enter.
    key("alt+e")
    wait_for("the extended layout", lambda: geometry(window)["WIDTH"] == 409, step=pump)
    wait_for("the tables of the extended layout", lambda: len(tables()) == 10, step=pump)
    print("extended tables: %r" % tables()[5:])
    # Each key once the menu bar has shown it heard the one before: the item
    # it highlights takes the focus. A window that takes the keyboard back
    # late after its resize ends the menu bar's keyboard mode; then Esc, and
    # the keys again.
    def settled(probe, timeout):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            pump()
            if probe():
                return True
            time.sleep(0.05)
        return False

    for attempt in range(3):
        focus_events.clear()
        key("alt")
        if settled(lambda: ("menu item", "File(F)") in focus_events, 20):
            key("Right")
            # Standard(S) highlighted, or the keyboard back elsewhere.
            settled(lambda: focus_events[-1] == ("menu item", "Standard(S)") or
                    focus_events[-1][0] != "menu item", 20)
            if focus_events[-1] == ("menu item", "Standard(S)"):
                break
        print("attempt %d: Alt, Right gave the focus to %r" % (attempt + 1, focus_events))
        key("Escape")
    else:
        fail("Alt and Right never highlighted Standard(S)")
    print("Alt, Right: focus %r" % focus_events)
    key("Return")
    wait_for("the standard layout again", lambda: geometry(window)["WIDTH"] == 249, step=pump)
    wait_for("the tables of the standard layout again", lambda: tables() == standard, step=pump)
    print("Alt, Right, Enter: back to the standard layout")

    # The About box and the help close with Esc.
    subprocess.run(["xdotool", "windowfocus", "--sync", window], env=session.env, check=True)
    key("ctrl+v")
    about = wait_for("the About box", lambda: child_with(tolvane, pyatspi.ROLE_DIALOG,
                                                          "Version Information"), step=pump)
    key("Escape")
    wait_for("the About box to close on Esc",
             lambda: not about.getState().contains(pyatspi.STATE_VISIBLE), step=pump)
    subprocess.run(["xdotool", "windowfocus", "--sync", window], env=session.env, check=True)
    key("F1")
    help_window = wait_for("the help window on F1", lambda: window_of("Tolvane Help"), step=pump)
    subprocess.run(["xdotool", "windowfocus", "--sync", help_window], env=session.env, check=True)
    key("Escape")
    wait_for("the help window to close on Esc", lambda: window_of("Tolvane Help") is None,
             step=pump)
    print("About box and help closed with Esc")

    session.exit_through_file_menu(window, app)
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
