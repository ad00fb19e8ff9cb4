#!/usr/bin/python3
"""The status bars as a screen reader finds them, on a real X server.

Starts its own Xvfb, a private session bus (dbus-launch) and the AT-SPI bus
with its registry, then runs the program with a file on its command line,
with Qt's AT-SPI bridge forced on. It finds the main window (role frame) and
the two status bars by their role, hovers byte cells with xdotool and reads
the bars' names, which must also arrive as name-change events; it opens the
About box (role dialog) with Ctrl+V and closes it with Enter, and ends the
program through File > Exit, which must give status 0.

    atspi-status-bars.py PROGRAM
Run with Debian's own python3 (/usr/bin/python3), which has pyatspi."""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xsession import fail, wait_for  # noqa: E402
from atspi_buses import child_with, find_application, with_a_screen_reader  # noqa: E402


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    program = os.path.abspath(sys.argv[1])
    return with_a_screen_reader("tolvane-atspi-", b"AAB", ("Xvfb", "dbus-launch", "xdotool"),
                                lambda session, data, env: run(session, program, data, env))


def run(session, program, data, env):
    import pyatspi
    from gi.repository import GLib

    app = session.start([program, data], env)

    context = GLib.MainContext.default()

    def pump():
        while context.iteration(False):
            pass

    name_events = []

    def on_name(event):
        try:
            if event.source.getRole() == pyatspi.ROLE_STATUS_BAR:
                name_events.append(event.source.name)
        except Exception:  # the source may be gone already
            pass

    pyatspi.Registry.registerEventListener(on_name, "object:property-change:accessible-name")

    tolvane = wait_for("the program on the accessibility bus", lambda: find_application(app),
                       step=pump)
    frame = wait_for("the main window as a frame named Tolvane",
                     lambda: child_with(tolvane, pyatspi.ROLE_FRAME, "Tolvane"), step=pump)
    bars = pyatspi.findAllDescendants(frame, lambda a: a.getRole() == pyatspi.ROLE_STATUS_BAR)
    if len(bars) != 2:
        fail("%d status bars instead of 2" % len(bars))

    def x_of(accessible):
        return accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS).x

    left, right = sorted(bars, key=x_of)
    surface = left.parent
    origin = surface.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)

    moves = [0]

    def hover(x, y):
        # A real pointer movement each time: the program reacts to motion.
        def step():
            moves[0] += 1
            subprocess.run(["xdotool", "mousemove", str(origin.x + x + moves[0] % 2),
                            str(origin.y + y)], env=session.env, check=True)
            pump()
        return step

    def bars_read(expected_left, expected_right):
        def probe():
            return (left.name, right.name) == (expected_left, expected_right)
        return probe

    # The byte 41 ("A"), at client (54, 150): the file must have been
    # analysed from the command line for the count to show.
    wait_for("the status bars over the byte 41",
             bars_read("The byte 41 appears 2 times.", "0100 0001"), step=hover(54, 150))
    name_events.clear()
    wait_for("the status bars over the byte 42",
             bars_read("The byte 42 appears 1 time.", "0100 0010"), step=hover(67, 150))
    wait_for("name-change events of both status bars",
             lambda: {"The byte 42 appears 1 time.", "0100 0010"} <= set(name_events),
             step=pump)
    print("status bars: %r, %r; name events: %r" % (left.name, right.name, name_events))

    window = session.windows("Tolvane")
    if not window:
        fail("no X window named Tolvane")
    subprocess.run(["xdotool", "windowfocus", "--sync", window[0]], env=session.env, check=True)
    subprocess.run(["xdotool", "key", "ctrl+v"], env=session.env, check=True)
    about = wait_for("the About box as a dialog",
                     lambda: child_with(tolvane, pyatspi.ROLE_DIALOG, "Version Information"),
                     step=pump)
    print("About box: role %s, name %r" % (about.getRoleName(), about.name))
    subprocess.run(["xdotool", "key", "Return"], env=session.env, check=True)
    wait_for("the About box to close",
             lambda: not about.getState().contains(pyatspi.STATE_VISIBLE), step=pump)

    session.exit_through_file_menu(window[0], app)
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
