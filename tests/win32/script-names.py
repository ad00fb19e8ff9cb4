#!/usr/bin/python3
"""tolvane.exe under Wine, given files named in several scripts on its command
line, as Explorer's "Open with" starts it ("%1"): each opens, its cells show
in pixels, no message box says it cannot be opened, and the window closes
with status 0.

    script-names.py PROGRAM
"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "desktop"))
from xwindows import ask_to_close, geometry, pixels, window_of  # noqa: E402
from checks import check, failed_checks, wait_for  # noqa: E402

PROGRAM = os.path.abspath(sys.argv[1])
CLIENT_HEIGHT = 406
PURPLE, WHITE = (0x80, 0x00, 0x80), (0xFF, 0xFF, 0xFF)
# Latin with an accent, Japanese, Greek, Cyrillic, and two characters outside
# the Basic Multilingual Plane (U+1F600, U+20000).
NAMES = ["café.bin", "日本語.bin", "Ελληνικά.bin", "Кириллица.bin", "\U0001F600\U00020000.bin"]
CREATED = []


def main():
    folder = tempfile.mkdtemp(prefix="tolvane-names-")
    CREATED.append(folder)
    for name in NAMES:
        path = os.path.join(folder, name)
        with open(path, "wb") as out:
            out.write(b"AB")
        app = subprocess.Popen(["wine", PROGRAM, "Z:" + path.replace("/", "\\")],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            window = wait_for(lambda: window_of("^Tolvane$"), "the main window")
            menu = geometry(window)["HEIGHT"] - CLIENT_HEIGHT

            def cell(value):
                return 35 + 13 * (value % 16) + 6, menu + 60 + 20 * (value // 16) + 10

            # Either the analysis shows or the message box does.
            def outcome():
                if window_of("^Tolvane Help File$"):
                    return "a message box"
                if pixels(window, [cell(0x41)]) == [PURPLE]:
                    return "the analysis"
                return None
            seen = wait_for(outcome, f"{name}: the analysis or a message")
            colours = pixels(window, [cell(0x41), cell(0x42), cell(0x43)])
            check(seen == "the analysis" and colours == [PURPLE, PURPLE, WHITE],
                  f"{name} from the command line: {seen}, 0x41 and 0x42 purple ({colours})")
            ask_to_close(window)
            status = app.wait(timeout=60)
            check(status == 0, f"{name}: the window closes with status 0 (got {status})")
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
