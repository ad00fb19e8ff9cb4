"""Windows on the X server of $DISPLAY, as the real-program tests look at
them: found by title with xdotool, measured, and read in pixels through
ImageMagick's import."""
import subprocess
import tempfile

from checks import wait_for


def run(*args, **kwargs):
    """Runs a tool; its standard output."""
    return subprocess.run(args, check=True, capture_output=True, text=True, **kwargs).stdout


def window_of(name):
    """The first visible window whose title matches the pattern, or None."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name],
                           capture_output=True, text=True).stdout.split()
    return found[0] if found else None


def geometry(window):
    """X, Y, WIDTH and HEIGHT of the window, in screen pixels."""
    fields = dict(line.split("=", 1)
                  for line in run("xdotool", "getwindowgeometry", "--shell", window).split())
    return {key: int(value) for key, value in fields.items() if key in ("X", "Y", "WIDTH", "HEIGHT")}


def pixels(window, points):
    """The colours of the window at the given window coordinates."""
    with tempfile.NamedTemporaryFile(suffix=".ppm") as shot:
        run("import", "-window", window, "-depth", "8", "-compress", "none", shot.name)
        data = open(shot.name, "rb").read()
    header, body = data.split(b"\n", 3)[:3], data.split(b"\n", 3)[3]
    width = int(header[1].split()[0])
    values = [int(v) for v in body.split()]
    return [tuple(values[3 * (y * width + x):3 * (y * width + x) + 3]) for x, y in points]


def focus(window, what):
    """Gives the window the keyboard focus and waits until it has it."""
    def focused():
        subprocess.run(["xdotool", "windowfocus", "--sync", window], capture_output=True)
        return run("xdotool", "getwindowfocus").strip() == window
    wait_for(focused, f"the keyboard focus on {what}")


def open_through_dialog(window, title, path, delay=5):
    """Ctrl+O until the open dialog (a window whose title matches title)
    shows, the path typed into it, Return; waits until it closes."""
    focus(window, "the main window")
    dialog = wait_for(lambda: window_of(title), "the open dialog",
                      step=lambda: run("xdotool", "key", "ctrl+o"))
    focus(dialog, "the open dialog")
    run("xdotool", "type", "--delay", str(delay), path)
    run("xdotool", "key", "Return")
    wait_for(lambda: window_of(title) is None, "the open dialog to close")


def ask_to_close(window):
    """A WM_DELETE_WINDOW client message, as a window manager sends it when
    the user clicks the close button or presses Alt+F4."""
    from Xlib import X, display, protocol
    screen = display.Display()
    try:
        target = screen.create_resource_object("window", int(window))
        protocols = screen.intern_atom("WM_PROTOCOLS")
        delete = screen.intern_atom("WM_DELETE_WINDOW")
        event = protocol.event.ClientMessage(window=target, client_type=protocols,
                                             data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        target.send_event(event, event_mask=X.NoEventMask)
        screen.sync()  # the server has sent it on before this returns
    finally:
        screen.close()
