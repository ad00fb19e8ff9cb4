#!/usr/bin/python3
"""The Windows program under Wine, used as a person would use it.

Runs on the X server and Wine prefix that scripts/test-windows set up
(DISPLAY, WINEPREFIX). Starts tolvane.exe, opens a file through Ctrl+O and
the real common open dialog with a typed path, checks the analysed cells in
pixels, points at a tool button (its hint in the status bar, its tooltip)
and at a cell (whose count replaces the hint), opens the File menu with
Alt+F and makes the menu bar active with Alt (their hints in the status
bar, gone again on Esc), switches to the extended
layout with Alt+E and checks a pair table, shows the keyboard cursor with Down
(its frame in pixels), switches back with Alt, Right and Enter (the menu
bar's pixels showing the item's caption of each layout), then ends the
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
from xwindows import focus, geometry, open_through_dialog, pixels, run, window_of  # noqa: E402  X windows in pixels
from xsession import exit_through_file_menu  # noqa: E402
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


def settled(read, than, what):
    """read()'s value once it differs from than and two readings in a row
    agree (a text painted whole, not caught half drawn)."""
    last = [None]

    def probe():
        now = read()
        agreed = now if now != than and now == last[0] else None
        last[0] = now
        return agreed
    return wait_for(probe, what)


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

        # Ctrl+O, a path typed into the real common dialog.
        open_through_dialog(window, "^Open$", windows_path, delay=10)
        # The X window holds the menu bar and the client area.
        menu = geometry(window)["HEIGHT"] - CLIENT_HEIGHT
        check(menu in range(15, 40), f"a menu bar of {menu} pixels above a client area of {CLIENT_HEIGHT}")

        def cell(value):  # the middle of a byte cell, in window coordinates
            return 35 + 13 * (value % 16) + 6, menu + 60 + 20 * (value // 16) + 10

        # Once the first analysed cell shows, the others must show with it.
        wait_for(lambda: pixels(window, [cell(0x41)]) != [WHITE], "the cell of 0x41 to be painted")
        colours = pixels(window, [cell(0x41), cell(0x42), cell(0x43), cell(0x00)])
        check(colours == [PURPLE, PURPLE, WHITE, WHITE],
              f"0x41 and 0x42 purple, 0x43 and 0x00 white: {colours}")

        # The pointer on the Reset tool button: its hint in the left status
        # bar, and a tooltip beside the pointer; then on byte cells, whose
        # counts replace the hint.
        def status_bar():  # the left status bar's text area, in colours
            return pixels(window, [(x, menu + 383 + y)
                                   for y in range(4, 16) for x in range(4, 184)])

        def ink(colours):
            return sum(1 for colour in colours if sum(colour) < 300)

        def rightmost_ink(colours):  # the last column with ink, or -1
            columns = [i % 180 for i, colour in enumerate(colours) if sum(colour) < 300]
            return max(columns, default=-1)

        place = geometry(window)
        shown_before = viewable_windows()
        before = status_bar()
        button = (place["X"] + 40, place["Y"] + menu + 14)
        run("xdotool", "mousemove", str(button[0] - 1), str(button[1] - 1))
        run("xdotool", "mousemove", str(button[0]), str(button[1]))
        hint = settled(status_bar, before, "a change in the status bar over the Reset button")
        check(ink(hint) > 20, f"the Reset button's hint is written in the left status bar ({ink(hint)} dark pixels)")
        tips = wait_for(lambda: viewable_windows() - shown_before, "a new window (the tooltip)")
        check(any(near(w, *button) for w in tips),
              f"the tooltip shows beside the pointer: {[geometry(w) for w in tips]} near {button}")
        counts = []
        for value in (0x41, 0x42):
            x, y = cell(value)
            run("xdotool", "mousemove", str(place["X"] + x), str(place["Y"] + y))
            counts.append(settled(status_bar, counts[-1] if counts else hint,
                                  f"a change in the status bar over the cell of {value:#x}"))
        # "The byte 41 appears 3 times." runs one letter further than "The
        # byte 42 appears 1 time."; the hint is neither.
        ends = [rightmost_ink(c) for c in (hint, *counts)]
        check(hint not in counts and ends[1] > ends[2] + 2,
              f"over the cells the counts replace the hint, 'times' ending right of 'time' (ink ends {ends})")

        # Alt+F opens the File menu, whose first item offers its hint; Esc
        # closes the menu, the bar staying active with File highlighted,
        # which offers its own hint; a second Esc leaves the menu bar, and
        # the hint goes. Alt alone makes the bar active, File offering its
        # hint; Esc leaves the bar with no command chosen, and the hint goes.
        file_hint = None
        for keys, what in (("alt+f", "the Open item's hint"), ("alt", "the File menu's hint")):
            focus(window, "the main window")
            before = status_bar()
            run("xdotool", "key", keys)
            offered = settled(status_bar, before, f"{what} in the status bar after {keys}")
            check(ink(offered) > 20, f"{keys}: {what} in the left status bar ({ink(offered)} dark pixels)")
            if keys == "alt+f":
                run("xdotool", "key", "Escape")
                file_hint = settled(status_bar, offered, "the File menu's hint after Esc")
                check(ink(file_hint) > 20,
                      f"alt+f, Esc: the menu's hint gives way to the File item's ({ink(file_hint)} dark pixels)")
            else:
                check(offered == file_hint, "alt: the File item's hint, as after Alt+F and Esc")
            run("xdotool", "key", "Escape")
            wait_for(lambda: ink(status_bar()) == 0, f"the hint to go when Esc leaves the bar after {keys}",
                     seen=lambda: f"{ink(status_bar())} dark pixels")
            check(ink(status_bar()) == 0, f"{keys}, Esc: the left status bar is empty again")

        # The menu bar's captions, each as the first and last column of its
        # ink (the captions hold no gap as wide as the one between items):
        # "Standard(S)" ends at another column than "Extension(E)" and sets
        # the Help item at another place.
        def menu_bar():
            width = geometry(window)["WIDTH"]
            colours = pixels(window, [(x, y) for y in range(2, menu - 2) for x in range(width)])
            columns = sorted({i % width for i, c in enumerate(colours) if sum(c) < 300})
            items = []
            for x in columns:
                if items and x - items[-1][1] <= 5:
                    items[-1][1] = x
                else:
                    items.append([x, x])
            return tuple(tuple(item) for item in items)

        standard_bar = menu_bar()
        check(len(standard_bar) == 3, f"the menu bar shows three captions: {standard_bar}")

        # Alt+E: the Extension item of the menu bar switches to the wide layout.
        focus(window, "the main window")
        run("xdotool", "key", "alt+e")
        wait_for(lambda: geometry(window)["WIDTH"] == 409, "the extended layout",
                 seen=lambda: geometry(window))
        # The bar shows the item's new caption: it is drawn anew, not left
        # with the caption of the layout before.
        extended_bar = settled(menu_bar, standard_bar, "the menu bar drawn with Standard(S)")
        check(len(extended_bar) == 3 and extended_bar[1][1] != standard_bar[1][1],
              f"after Alt+E the menu bar shows another second caption: {extended_bar} "
              f"against {standard_bar}")
        # The first pair table's main diagonal is black; a clear cell of an
        # analysed file is white or olive, never black.
        diagonal = [(255 + 8 * k + 4, menu + 40 + 8 * k + 4) for k in range(8)]
        wait_for(lambda: pixels(window, diagonal[:1]) == [BLACK], "the first pair table's corner cell")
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
        # "Extension(E)" again, where the bar showed "Extension(&E)": the same
        # places (the access key's line lies under the E).
        back_bar = settled(menu_bar, extended_bar, "the menu bar drawn with Extension(E)")
        check(back_bar == standard_bar,
              f"after the switch back the menu bar shows Extension(E) as at the start: "
              f"{back_bar} against {standard_bar}")

        # File > Exit through the menu's access keys.
        problem = exit_through_file_menu(window, app, dict(os.environ), lambda what: what)
        check(problem is None, f"File > Exit ends the program with status 0 ({problem or 'it did'})")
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
