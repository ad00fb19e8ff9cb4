#!/usr/bin/python3
"""The built program on a real X server under address-space limits from
100 to 400 MiB, each set with prlimit as a user would set it.

At each limit the program opens a 256 MiB file (all zeros, read by several
readers at once) from its command line, with Qt's AT-SPI bridge on, and
must end in one of three ways: before any window, with status 1 and
"tolvane: there is not enough memory to start." on standard error; with its
window on the accessibility bus and the message "There is not enough memory
to analyse this file."; or with its window showing the file's figures.
Either window must then close on a close request with status 0. An abort,
a crash or a program that stops answering fails the test.

    out-of-memory.py PROGRAM
"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "desktop"))
from xsession import SKIP, accessible_session  # noqa: E402  the desktop tests' private X server
from xwindows import ask_to_close, geometry, run, window_of  # noqa: E402
from atspi_buses import program_nodes  # noqa: E402
from checks import check, failed_checks, wait_for  # noqa: E402

PROGRAM = os.path.abspath(sys.argv[1])
LOWEST_MIB, HIGHEST_MIB = 100, 400
# Where the window just starts, the scan's memory and the toolkit's meet (the
# readers' memory leaves 32 MiB untaken): the limits there go in steps of
# STEP_MIB, the rest in steps of COARSE_MIB.
STEP_MIB, FINE_SPAN_MIB, COARSE_MIB = 3, 36, 50
FILE_BYTES = 256 << 20
START_LINE = "tolvane: there is not enough memory to start."
SCAN_MESSAGE = "There is not enough memory to analyse this file."
CLIENT_HEIGHT = 402


def nodes(role):
    """Names of the program's accessible nodes of that role, in tree order;
    none, for now, when a call on the accessibility bus fails (on a loaded
    machine a reply can miss the bus's own timeout). The caller's wait goes
    on, so that a program that never answers still fails the test."""
    from gi.repository import GLib
    try:
        return [node.name for node in program_nodes(role)]
    except GLib.Error as error:
        print(f"note a call on the accessibility bus failed, asked again: {error}", flush=True)
        return []


def ended(app):
    return app.poll() is not None


def one_limit(mib, data):
    """How the program ended at this limit: 'start', 'message' or 'figures'."""
    import pyatspi
    app = subprocess.Popen(["prlimit", "--as=%d" % (mib << 20), PROGRAM, data],
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    try:
        def started():
            if ended(app):
                return "ended"
            window = window_of("^Tolvane$")
            frames = nodes(pyatspi.ROLE_FRAME)
            return window if window and frames else None
        # A program that neither ends nor shows a window that a screen
        # reader can find has hung.
        window = wait_for(started, f"at {mib} MiB, the window on the accessibility bus or the end")
        if window == "ended":
            status, err = app.wait(), app.stderr.read()
            check(status == 1 and START_LINE in err,
                  f"at {mib} MiB, ended before any window with status 1 and the line (status {status}): {err!r}")
            return "start"

        menu = geometry(window)["HEIGHT"] - CLIENT_HEIGHT
        moves = [0]

        def hover():  # over the cell of 0x00, a real movement each time
            moves[0] += 1
            run("xdotool", "mousemove", "--window", window, "41", str(menu + 70 + moves[0] % 2))

        def outcome():
            if ended(app):
                return "ended"
            if SCAN_MESSAGE in nodes(pyatspi.ROLE_LABEL) and window_of("^Tolvane Help File$"):
                return "message"
            texts = nodes(pyatspi.ROLE_STATUS_BAR)
            if texts and texts[0].startswith("The byte 00 appears "):
                return "figures"
            return None
        result = wait_for(outcome, f"at {mib} MiB, the figures or the message", step=hover,
                          every=1.0, seen=lambda: nodes(pyatspi.ROLE_STATUS_BAR))
        if result == "ended":
            check(False, f"at {mib} MiB, the window stayed (status {app.wait()}): {app.stderr.read()!r}")
            return result
        if result == "figures":
            texts = nodes(pyatspi.ROLE_STATUS_BAR)
            count = texts[0][len("The byte 00 appears "):].split(" ")[0].replace(",", "")
            check(count == str(FILE_BYTES), f"at {mib} MiB, the whole file counted: {texts}")
        else:
            box = window_of("^Tolvane Help File$")
            wait_for(lambda: window_of("^Tolvane Help File$") is None or ended(app),
                     f"at {mib} MiB, the message box to close", step=lambda: ask_to_close(box),
                     every=5.0)
        ask_to_close(window)
        try:
            status = app.wait(timeout=60)
        except subprocess.TimeoutExpired:
            status = None
        check(status == 0, f"at {mib} MiB, a close request ends the program with status 0 "
                           f"(got {status}) after the {result}: {app.stderr.read() if status is not None else ''!r}")
        return result
    finally:
        if app.poll() is None:
            app.kill()
            app.wait()


def main():
    if os.environ.get("TOLVANE_SANITIZED") == "1":
        print("SKIP: the address sanitizer needs more address space than any limit here")
        return SKIP
    folder = tempfile.mkdtemp(prefix="tolvane-x11-memory-")
    os.chmod(folder, 0o700)
    session = None
    try:
        os.environ.pop("QT_SCALE_FACTOR", None)
        session = accessible_session(folder, screen="1280x1024x24")
        data = os.path.join(folder, "zeros.bin")
        with open(data, "wb") as out:
            out.truncate(FILE_BYTES)
        seen = {}

        def at(mib):
            if mib not in seen:
                seen[mib] = one_limit(mib, data)
                print(f"     {mib} MiB: {seen[mib]}", flush=True)
            return seen[mib]
        # The limits reach both sides of the start: a test that never saw
        # the window under a limit would prove nothing about it.
        check(at(LOWEST_MIB) == "start", f"{LOWEST_MIB} MiB is too little to start")
        check(at(HIGHEST_MIB) == "figures", f"{HIGHEST_MIB} MiB is enough for the figures")
        # The least limit at which the window starts, found on this machine.
        low, high = LOWEST_MIB, HIGHEST_MIB
        while high - low > STEP_MIB:
            middle = (low + high) // 2
            low, high = (middle, high) if at(middle) == "start" else (low, middle)
        for mib in range(high, min(high + FINE_SPAN_MIB, HIGHEST_MIB), STEP_MIB):
            at(mib)
        for mib in range(high + FINE_SPAN_MIB, HIGHEST_MIB, COARSE_MIB):
            at(mib)
        outcomes = sorted(set(seen.values()))
        print(f"     outcomes: {outcomes}", flush=True)
    finally:
        if session:
            session.end()
        subprocess.run(["rm", "-rf", folder])
    failed_checks()
    return 0


sys.exit(main())
