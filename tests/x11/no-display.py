#!/usr/bin/python3
"""With no display to open, the window says so in one line on standard
error and ends with status 1: with DISPLAY and WAYLAND_DISPLAY unset (and
QT_QPA_PLATFORM too, so that Qt picks its own platform), and with a DISPLAY
at which no X server answers.

    no-display.py PROGRAM
"""
import os
import random
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "desktop"))
from checks import check, failed_checks  # noqa: E402

PROGRAM = os.path.abspath(sys.argv[1])


def free_display():
    """A display number with no server, no socket and no lock file."""
    generator = random.Random()
    while True:
        number = generator.randrange(300, 900)
        if not any(os.path.exists(path % number)
                   for path in ("/tmp/.X%d-lock", "/tmp/.X11-unix/X%d")):
            return ":%d" % number


def main():
    bare = {k: v for k, v in os.environ.items()
            if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    nowhere = free_display()
    cases = (
        (bare, "tolvane: cannot open a display (DISPLAY is not set).\n"),
        (dict(bare, DISPLAY=nowhere), "tolvane: cannot open the display %s.\n" % nowhere),
    )
    for env, line in cases:
        run = subprocess.run([PROGRAM], env=env, capture_output=True, text=True, timeout=120,
                             stdin=subprocess.DEVNULL)
        check(run.returncode == 1 and run.stderr == line and run.stdout == "",
              "DISPLAY %s: status 1 and %r (status %d, said %r)"
              % (env.get("DISPLAY", "unset"), line, run.returncode, run.stderr))
    failed_checks()


if __name__ == "__main__":
    main()
