#!/usr/bin/python3
"""The built program on a real X server: a close request during a long scan,
and the window kept on its screen at a scale factor of 2.

Runs inside a private session bus (see the ctest command), so that the
status texts are read through AT-SPI, on an X server of its own with a
screen of 1280 x 1024. First the program opens a 400 GiB sparse file from its command line; once the left
status bar shows the scan's progress, the window is asked to close as a
window manager asks (a WM_DELETE_WINDOW client message), and the program
must end at once with status 0. Then, with QT_SCALE_FACTOR=2, the window must open wholly on the screen, and a switch to the
extended layout with the window near the right edge must move it left just
far enough; the switch back keeps it there.

    close-and-screen.py PROGRAM
"""
import os
import re
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "desktop"))
from xsession import accessible_session  # noqa: E402  the desktop tests' private X server
from xwindows import ask_to_close, geometry, run, window_of  # noqa: E402
from atspi_buses import program_nodes  # noqa: E402
from checks import check, failed_checks, failures, wait_for  # noqa: E402

PROGRAM = os.path.abspath(sys.argv[1])


def tolvane_nodes(role):
    """(x, y, width, height, name) of the application's accessible nodes of
    that role."""
    import pyatspi
    found = []
    for node in program_nodes(role):
        box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        found.append((box.x, box.y, box.width, box.height, node.name))
    return found


def status_texts():
    import pyatspi
    return [name for *_, name in sorted(tolvane_nodes(pyatspi.ROLE_STATUS_BAR))]


def menu_item_centre(name):
    import pyatspi
    for x, y, width, height, item in tolvane_nodes(pyatspi.ROLE_MENU_ITEM):
        if item == name:
            return x + width // 2, y + height // 2
    return None


def on_a_session(folder, screen, body):
    session = accessible_session(folder, screen=screen)
    apps = []
    try:
        body(apps)
    finally:
        for app in apps:
            if app.poll() is None:
                app.kill()
                app.wait()
            if failures and app.stderr:
                sys.stderr.write(app.stderr.read())
        session.end()


def close_during_scan(folder, apps):
    sparse = os.path.join(folder, "sparse.bin")
    with open(sparse, "wb") as out:
        out.truncate(400 << 30)  # holes read as zeros, and slowly enough
    env = {k: v for k, v in os.environ.items() if k != "QT_SCALE_FACTOR"}
    app = subprocess.Popen([PROGRAM, sparse], env=env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.PIPE, text=True)
    apps.append(app)
    window = wait_for(lambda: window_of("^Tolvane$"), "the main window", timeout=60)
    reading = wait_for(lambda: (lambda t: t if t and t[0].startswith("Reading ") else None)(status_texts()),
                       "the progress in the left status bar", timeout=60, seen=status_texts)
    # The request must reach a program still scanning, short of the end.
    percent = re.fullmatch(r"Reading (\d+) %, Esc cancels", reading[0])
    check(app.poll() is None and percent is not None and int(percent.group(1)) < 100,
          f"the scan runs when the close is asked for: {reading[0]!r}, status {app.poll()}")
    asked = time.monotonic()
    ask_to_close(window)
    try:
        status = app.wait(timeout=60)
    except subprocess.TimeoutExpired:
        status = None
    took = time.monotonic() - asked
    check(status == 0, f"a close request during the scan ends the program with status 0 (got {status})")
    if status == 0:
        print(f"     ended {took:.1f} s after the request", flush=True)
    os.remove(sparse)


def on_screen_at_scale_2(folder, apps):
    width, height = 1280, 1024
    env = dict(os.environ, QT_SCALE_FACTOR="2")
    app = subprocess.Popen([PROGRAM], env=env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.PIPE, text=True)
    apps.append(app)
    window = wait_for(lambda: window_of("^Tolvane$"), "the main window", timeout=60)
    time.sleep(0.3)
    opened = geometry(window)
    check(opened["X"] >= 0 and opened["Y"] >= 0 and opened["X"] + opened["WIDTH"] <= width
          and opened["Y"] + opened["HEIGHT"] <= height,
          f"opened wholly on the screen: {opened}")
    # Near the right edge, 20 device pixels left of it.
    x, y = width - opened["WIDTH"] - 20, 30
    run("xdotool", "windowmove", "--sync", window, str(x), str(y))
    wait_for(lambda: (geometry(window)["X"], geometry(window)["Y"]) == (x, y) or None,
             f"the window at {x},{y}", timeout=60, seen=lambda: geometry(window))
    run("xdotool", "windowfocus", "--sync", window)
    time.sleep(0.3)
    run("xdotool", "key", "alt+e")
    wide = wait_for(lambda: (lambda g: g if g["WIDTH"] > opened["WIDTH"] else None)(geometry(window)),
                    "the extended layout", timeout=60, seen=lambda: geometry(window))
    time.sleep(0.3)
    wide = geometry(window)
    check(wide["X"] + wide["WIDTH"] == width and wide["Y"] == y,
          f"extended layout moved left just enough: {wide}, screen {width} wide")
    shot = os.environ.get("TOLVANE_SHOT_DIR")  # a picture of the screen, for a person to look at
    if shot:
        run("import", "-window", "root", os.path.join(shot, "x11-scale2-extended-right-edge.png"))
    centre = wait_for(lambda: menu_item_centre("Standard(S)"), "the Standard menu item", timeout=60,
                      seen=lambda: tolvane_nodes(__import__("pyatspi").ROLE_MENU_ITEM))
    # Qt gives the places in its own pixels, half the screen's at scale 2.
    run("xdotool", "mousemove", str(2 * centre[0]), str(2 * centre[1]), "click", "1")
    back = wait_for(lambda: (lambda g: g if g["WIDTH"] == opened["WIDTH"] else None)(geometry(window)),
                    "the standard layout", timeout=60, seen=lambda: geometry(window))
    check((back["X"], back["Y"]) == (wide["X"], wide["Y"]),
          f"standard layout again where the window was moved to: {back}")
    ask_to_close(window)
    try:
        status = app.wait(timeout=60)
    except subprocess.TimeoutExpired:
        status = None
    check(status == 0, f"a close request ends the program with status 0 (got {status})")


def main():
    folder = tempfile.mkdtemp(prefix="tolvane-x11-close-")
    os.chmod(folder, 0o700)
    try:
        def both(apps):
            close_during_scan(folder, apps)
            on_screen_at_scale_2(folder, apps)
        on_a_session(folder, "1280x1024x24", both)
    finally:
        subprocess.run(["rm", "-rf", folder])
    failed_checks()


main()
