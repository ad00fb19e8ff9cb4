#!/usr/bin/python3
"""tolvane.exe at 96, 144 and 192 DPI against the Qt build at scale factors 1,
1.5 and 2, pixel for pixel.

Runs on an X server of its own, large enough for the window at 200 %, and a
Wine prefix of its own, whose DPI is set as Windows users set it (HKCU\\Control
Panel\\Desktop, LogPixels). Each program opens the same file from its command
line, with the pointer off its window, and is pictured in the standard
layout and, after Alt+E, in the extended one. The client areas (below the
menu bars) must have the same size in device pixels and the same colour in
every device pixel outside the controls (tool bar, status bars), the path
(a Windows one on Windows) and, at 144 and 192 DPI, the other texts, whose
faces differ there: the same lines, cells, fills and frames.

    dpi-screenshots.py TOLVANE_EXE QT_TOLVANE PREFIX [KEEP_FOLDER]
"""
import math
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "desktop"))
from xwindows import ask_to_close, focus, geometry, run, window_of  # noqa: E402
from checks import check, failed_checks, wait_for  # noqa: E402

WINDOWS_PROGRAM, QT_PROGRAM, PREFIX = (os.path.abspath(a) for a in sys.argv[1:4])
KEEP = sys.argv[4] if len(sys.argv) > 4 else None
CLIENT = {"standard": (249, 406), "extended": (409, 406)}  # client pixels
CREATED = []
PROCESSES = []


def texts_and_controls(layout, scale):
    """The client rectangles (left, top, right, bottom) left out of the
    comparison: the tool bar and the path strip above the tables (the path
    is the Windows one on Windows) and the status bars; at scales other than
    1, where the faces differ, also the labels inside the header cells
    (their lines are compared) and in the extended layout the totals of
    bits."""
    width = CLIENT[layout][0]
    areas = [(0, 0, width, 40), (0, 383, width, 406)]
    if scale == 1:
        return areas
    for c in range(16):  # the column header's cells, right of the corner
        areas.append((22 + 13 + 13 * c + 1, 40 + 1, 22 + 13 + 13 * (c + 1), 60))
    for r in range(16):  # the row header's cells
        areas.append((22 + 1, 60 + 20 * r + 1, 22 + 13, 60 + 20 * (r + 1)))
    if layout == "extended":
        areas.append((250, 350, width, 383))
    return areas


def picture(window):
    """The window's pixels: width, height and rows of RGB triples."""
    with tempfile.NamedTemporaryFile(suffix=".ppm") as shot:
        run("import", "-window", window, "-depth", "8", shot.name)
        data = open(shot.name, "rb").read()
    # Binary PPM: P6, width height, 255, then the pixels.
    parts = data.split(maxsplit=4)
    width, height = int(parts[1]), int(parts[2])
    pixels = parts[4]
    return width, height, pixels


def client_area(window, layout, scale):
    """The client area's device pixels, below the menu bar and inside the
    frame that Wine draws (the Qt build's window has none here): (width,
    bytes, (client width, client height))."""
    width, height, pixels = picture(window)
    client_width = math.ceil(CLIENT[layout][0] * scale - 1e-7)
    client_height = math.ceil(CLIENT[layout][1] * scale - 1e-7)
    frame = (width - client_width) // 2
    top = height - client_height - frame
    if not (0 <= frame <= 8 * scale and top >= 0):
        # No client area of that size: say what the window holds.
        return width, b"", (f"a window of {width} x {height}", "")
    rows = [pixels[3 * ((top + y) * width + frame):3 * ((top + y) * width + frame + client_width)]
            for y in range(client_height)]
    return width, b"".join(rows), (client_width, client_height)


def start_x_server():
    for n in range(141, 200):
        if os.path.exists(f"/tmp/.X{n}-lock") or os.path.exists(f"/tmp/.X11-unix/X{n}"):
            continue
        server = subprocess.Popen(["Xvfb", f":{n}", "-screen", "0", "1600x1200x24", "-nolisten", "tcp"],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(600):
            if server.poll() is not None:
                break
            lock = f"/tmp/.X{n}-lock"
            if os.path.exists(f"/tmp/.X11-unix/X{n}") and os.path.exists(lock) and \
                    open(lock).read().strip() == str(server.pid):
                PROCESSES.append(server)
                return f":{n}"
            time.sleep(0.1)
        if server.poll() is None:
            server.kill()
            server.wait()
    raise SystemExit("FAIL no free X display")


def wine(*args, **kwargs):
    return subprocess.run(["wine", *args], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                          stdin=subprocess.DEVNULL, **kwargs)


def prepare_prefix():
    if not os.path.exists(os.path.join(PREFIX, "system.reg")):
        subprocess.run(["wineboot", "-i"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-w"])
    fonts = os.path.join(PREFIX, "drive_c", "windows", "Fonts")
    os.makedirs(fonts, exist_ok=True)
    for face in os.listdir("/usr/share/wine/fonts"):
        if not os.path.lexists(os.path.join(fonts, face)):
            os.symlink(os.path.join("/usr/share/wine/fonts", face), os.path.join(fonts, face))
    # Wine draws the frames itself (no window manager here).
    wine("reg", "add", "HKCU\\Software\\Wine\\X11 Driver", "/v", "Managed", "/d", "N", "/f")


def pictures(command, env, scale, name):
    """The client areas of both layouts of the program the command starts."""
    app = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    PROCESSES.append(app)
    shots = {}
    try:
        window = wait_for(lambda: window_of("^Tolvane$"), f"{name}: the main window")

        # Once a purple cell shows, the analysis is painted.
        wait_for(lambda: b"\x80\x00\x80" in picture(window)[2], f"{name}: the analysis painted")
        time.sleep(1)
        shots["standard"] = client_area(window, "standard", scale)
        focus(window, f"{name}'s window")
        standard_width = geometry(window)["WIDTH"]
        run("xdotool", "key", "alt+e")
        wait_for(lambda: geometry(window)["WIDTH"] > standard_width, f"{name}: the extended layout")
        time.sleep(1)
        shots["extended"] = client_area(window, "extended", scale)
        ask_to_close(window)
        app.wait(timeout=60)
    finally:
        if app.poll() is None:
            app.kill()
            app.wait()
    return shots


def compare(windows, qt, layout, scale, dpi):
    _, win_data, win_size = windows
    _, qt_data, qt_size = qt
    check(win_size == qt_size, f"{dpi} DPI, {layout}: client areas of {win_size} and {qt_size} device pixels")
    if win_size != qt_size:
        return
    width, height = win_size
    masked = bytearray(width * height)
    # Every device pixel that such a rectangle touches: a control may take
    # the one a fractional scale leaves partly covered at its edge.
    for left, top, right, bottom in texts_and_controls(layout, scale):
        for y in range(math.floor(scale * top), min(math.ceil(scale * bottom), height)):
            for x in range(math.floor(scale * left), min(math.ceil(scale * right), width)):
                masked[y * width + x] = 1
    differing = [(i % width, i // width) for i in range(width * height)
                 if not masked[i] and win_data[3 * i:3 * i + 3] != qt_data[3 * i:3 * i + 3]]
    compared = width * height - sum(masked)
    check(not differing, f"{dpi} DPI, {layout}: {len(differing)} of {compared} device pixels differ"
          + (f", the first at {differing[:5]}" if differing else ""))
    if KEEP:
        for name, data in (("windows", win_data), ("qt", qt_data)):
            with open(os.path.join(KEEP, f"{layout}-{dpi}-{name}.ppm"), "wb") as out:
                out.write(b"P6 %d %d 255\n" % (width, height) + data)


def main():
    folder = tempfile.mkdtemp(prefix="tolvane-dpi-")
    CREATED.append(folder)
    path = os.path.join(folder, "bytes.bin")
    with open(path, "wb") as out:
        out.write(bytes(range(0, 256, 3)) * 5 + b"AAAAB")
    env = dict(os.environ, DISPLAY=start_x_server(), WINEPREFIX=PREFIX)
    env.pop("QT_SCALE_FACTOR", None)
    # The Qt build shows on this X server, whatever platform the test run
    # chose for the other tests (scripts/test picks the offscreen one).
    env["QT_QPA_PLATFORM"] = "xcb"
    os.environ.update(env)
    prepare_prefix()
    subprocess.run(["xdotool", "mousemove", "1590", "1190"], env=env)
    try:
        for dpi, scale in ((96, 1), (144, 1.5), (192, 2)):
            wine("reg", "add", "HKCU\\Control Panel\\Desktop", "/v", "LogPixels", "/t", "REG_DWORD",
                 "/d", str(dpi), "/f")
            windows = pictures(["wine", WINDOWS_PROGRAM, "Z:" + path.replace("/", "\\")], env, scale,
                               f"tolvane.exe at {dpi} DPI")
            qt = pictures([QT_PROGRAM, path], dict(env, QT_SCALE_FACTOR=str(scale)), scale,
                          f"the Qt build at {scale}")
            for layout in ("standard", "extended"):
                compare(windows[layout], qt[layout], layout, scale, dpi)
    finally:
        subprocess.run(["wineserver", "-k"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-w"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        remove_server_folder()
    failed_checks()


def remove_server_folder():
    """The Wine server's folder for the prefix, in the temporary folder: named
    after the prefix's device and inode, so that no other prefix's is touched."""
    info = os.stat(PREFIX)
    server = "server-%x-%x" % (info.st_dev, info.st_ino)
    temporary = tempfile.gettempdir()
    for entry in os.listdir(temporary):
        folder = os.path.join(temporary, entry, server)
        if entry.startswith("wine-") and os.path.isdir(folder):
            shutil.rmtree(folder, ignore_errors=True)
            try:
                os.rmdir(os.path.dirname(folder))
            except OSError:
                pass


if __name__ == "__main__":
    try:
        main()
    finally:
        for process in PROCESSES:
            if process.poll() is None:
                process.kill()
                process.wait()
        for leftover in CREATED:
            shutil.rmtree(leftover, ignore_errors=True)
