#!/usr/bin/python3
"""The Windows program under Wine, used as a person would use it.

Runs on the X server and Wine prefix that scripts/test-windows set up
(DISPLAY, WINEPREFIX). Starts tolvane.exe, opens a file through Ctrl+O and
the real common open dialog with a typed path, checks the analysed cells in
pixels, points at a tool button (its hint in the status bar, its tooltip)
and at a cell (whose count replaces the hint), switches to the extended
layout with Alt+E and checks a pair table, shows the keyboard cursor with Down
(its frame in pixels), switches back with Alt, Right and Enter, then ends the
program through File > Exit and expects status 0.

    real-window.py PROGRAM
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "desktop"))
from xwindows import geometry, pixels, run, window_of  # noqa: E402  X windows in pixels
from checks import check, failed_checks, wait_for  # noqa: E402

PROGRAM = os.path.abspath(sys.argv[1])
CLIENT_HEIGHT = 406
PURPLE, WHITE, BLACK = (0x80, 0x00, 0x80), (0xFF, 0xFF, 0xFF), (0, 0, 0)
CREATED = []  # folders made by the test, removed at its end


def viewable_windows():
    """The ids of the top-level X windows that are mapped now."""
    listing = run("xwininfo", "-root", "-children")
    ids = re.findall(r"^\s+(0x[0-9a-f]+) ", listing, re.M)
    return {i for i in ids if "IsViewable" in subprocess.run(
        ["xwininfo", "-id", i], capture_output=True, text=True).stdout}


def near(window, x, y, reach=60):
    """Whether the window lies within reach pixels of the screen point."""
    place = geometry(window)
    return (place["X"] - reach <= x <= place["X"] + place["WIDTH"] + reach and
            place["Y"] - reach <= y <= place["Y"] + place["HEIGHT"] + reach and
            place["HEIGHT"] < 60)


def main():
    folder = tempfile.mkdtemp(prefix="tolvane-wine-")
    CREATED.append(folder)
    path = os.path.join(folder, "aab.bin")
    with open(path, "wb") as out:
        out.write(b"AAAB")  # 0x41 three times, 0x42 once
    windows_path = "Z:" + path.replace("/", "\\")
    app = subprocess.Popen(["wine", PROGRAM], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        window = wait_for(lambda: window_of("^Tolvane$"), "the main window")
        run("xdotool", "windowfocus", "--sync", window)
        time.sleep(0.5)

        # Ctrl+O, a path typed into the real common dialog.
        run("xdotool", "key", "ctrl+o")
        dialog = wait_for(lambda: window_of("^Open$"), "the open dialog")
        run("xdotool", "windowfocus", "--sync", dialog)
        time.sleep(0.5)
        run("xdotool", "type", "--delay", "10", windows_path)
        run("xdotool", "key", "Return")
        wait_for(lambda: window_of("^Open$") is None, "the dialog to close")
        # The X window holds the menu bar and the client area.
        menu = geometry(window)["HEIGHT"] - CLIENT_HEIGHT
        check(menu in range(15, 40), f"a menu bar of {menu} pixels above a client area of {CLIENT_HEIGHT}")

        def cell(value):  # the middle of a byte cell, in window coordinates
            return 35 + 13 * (value % 16) + 6, menu + 60 + 20 * (value // 16) + 10

        def analysed():
            colours = pixels(window, [cell(0x41), cell(0x42), cell(0x43), cell(0x00)])
            return colours if colours == [PURPLE, PURPLE, WHITE, WHITE] else None

        check(bool(wait_for(analysed, "the analysed cells", timeout=10)),
              "0x41 and 0x42 purple, 0x43 and 0x00 white")

        # The pointer on the Reset tool button: its hint in the left status
        # bar, and a tooltip beside the pointer; then on a byte cell, whose
        # count replaces the hint.
        def status_bar():  # the left status bar's text area, in colours
            return pixels(window, [(x, menu + 383 + y)
                                   for x in range(4, 184) for y in range(4, 16)])

        def ink(colours):
            return sum(1 for colour in colours if sum(colour) < 300)

        place = geometry(window)
        shown_before = viewable_windows()
        before = status_bar()
        run("xdotool", "mousemove", str(place["X"] + 39), str(place["Y"] + menu + 13))
        time.sleep(0.2)
        run("xdotool", "mousemove", str(place["X"] + 40), str(place["Y"] + menu + 14))
        def new_text(than):  # the status bar once it shows a text other than than
            now = status_bar()
            return now if now != than and ink(now) > 20 else None

        hint = wait_for(lambda: new_text(before), "the tool button's hint in the status bar",
                        timeout=10)
        check(ink(hint) > 20, "the Reset button's hint is written in the left status bar")
        tips = wait_for(lambda: [w for w in viewable_windows() - shown_before
                                 if near(w, place["X"] + 40, place["Y"] + menu + 14)],
                        "the tooltip", timeout=10)
        check(bool(tips), "a tooltip window shows beside the pointer")
        x, y = cell(0x41)
        run("xdotool", "mousemove", str(place["X"] + x), str(place["Y"] + y))
        count = wait_for(lambda: new_text(hint), "the byte's count in the status bar", timeout=10)
        check(count != hint, "a pointer movement over a cell replaces the hint")

        # Alt+E: the Extension item of the menu bar switches to the wide layout.
        run("xdotool", "key", "alt+e")
        wait_for(lambda: geometry(window)["WIDTH"] == 409, "the extended layout", timeout=10)
        time.sleep(0.3)
        # The first pair table's main diagonal is black; a clear cell of an
        # analysed file is white or olive, never black.
        diagonal = [(255 + 8 * k + 4, menu + 40 + 8 * k + 4) for k in range(8)]
        check(pixels(window, diagonal) == [BLACK] * 8, "the pair table's diagonal is black")

        # Down shows the keyboard cursor in the cell of the byte 00: its
        # dotted frame inverts the white inside the cell where x + y is even.
        run("xdotool", "key", "Down")
        frame = [(38, menu + 62), (37, menu + 62), cell(0x00)]
        shown = wait_for(lambda: (lambda c: c if c == [BLACK, WHITE, WHITE] else None)(
            pixels(window, frame)), "the keyboard cursor's frame in the byte 00", timeout=30,
            seen=lambda: pixels(window, frame))
        check(bool(shown), "Down draws the keyboard cursor's dotted frame inside the byte 00")

        # The switched item has no access key: Alt alone, Right to it, Enter.
        # Should the menu bar not have taken Alt before Right came, the menu
        # is left with Esc and the keys are pressed again.
        for attempt in range(3):
            run("xdotool", "key", "alt")
            time.sleep(0.5)
            run("xdotool", "key", "Right")
            time.sleep(0.3)
            run("xdotool", "key", "Return")
            try:
                wait_for(lambda: geometry(window)["WIDTH"] == 249, "the standard layout", timeout=10)
                break
            except SystemExit:
                run("xdotool", "key", "Escape", "Escape")
        check(geometry(window)["WIDTH"] == 249, "Alt, Right and Enter switch back to the standard layout")

        # File > Exit through the menu's access keys.
        run("xdotool", "key", "alt+f")
        time.sleep(0.5)
        run("xdotool", "key", "x")
        try:
            status = app.wait(timeout=20)
        except subprocess.TimeoutExpired:
            status = None
        check(status == 0, f"File > Exit ends the program with status 0 (got {status})")
    finally:
        if app.poll() is None:
            app.kill()
            app.wait()
    failed_checks()


if __name__ == "__main__":
    try:
        main()
    finally:
        for leftover in CREATED:
            shutil.rmtree(leftover, ignore_errors=True)
