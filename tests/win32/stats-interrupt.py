#!/usr/bin/python3
"""Ctrl+C in the console of tolvane-stats.exe under Wine, as a user presses
it while the progress line shows: the line is blanked and the program ends
at once with the status of an interrupted console program.

The program runs on a pseudo-terminal, which Wine makes its console (its
own console host draws the screen on it); the Ctrl+C byte typed there is
the console's Ctrl+C. Runs on the Wine prefix that scripts/test-windows
sets up.

    stats-interrupt.py PROGRAM
"""
import os
import pty
import select
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "desktop"))
from checks import TIMEOUT, check, failed_checks  # noqa: E402

PROGRAM = os.path.abspath(sys.argv[1])
# Windows ends an interrupted console program with STATUS_CONTROL_C_EXIT;
# Wine hands its low byte to the Unix side.
CONTROL_C_EXIT = 0xC000013A & 0xFF
BAR = b" of 64.0 GiB"  # in every drawing of the progress line


def main():
    folder = tempfile.mkdtemp(prefix="tolvane-stats-interrupt-")
    try:
        # Sparse: no disk, and long enough to read that only Ctrl+C ends it.
        path = os.path.join(folder, "long.bin")
        with open(path, "wb") as f:
            f.truncate(64 << 30)
        pid, terminal = pty.fork()
        if pid == 0:
            os.execvp("wine", ["wine", PROGRAM, "--threads", "1", "-s",
                               "Z:" + path.replace("/", "\\")])
        sent, output = None, b""
        deadline = time.monotonic() + TIMEOUT
        while time.monotonic() < deadline:
            ready, _, _ = select.select([terminal], [], [], 0.1)
            if ready:
                try:
                    piece = os.read(terminal, 65536)
                except OSError:  # the program and its console are gone
                    break
                if not piece:
                    break
                output += piece
            if sent is None and BAR in output:
                sent = time.monotonic()
                os.write(terminal, b"\x03")
        else:
            os.kill(pid, 9)
        _, status = os.waitpid(pid, 0)
        os.close(terminal)
        status = os.waitstatus_to_exitcode(status)
        check(sent is not None, "the progress line shows (%r)" % output[-300:])
        if sent is None:
            failed_checks()
        took = time.monotonic() - sent
        check(status == CONTROL_C_EXIT, "Ctrl+C ends it with STATUS_CONTROL_C_EXIT "
              "(low byte %d; got %d)" % (CONTROL_C_EXIT, status))
        check(took < TIMEOUT / 2, "it ends at once, not at the end of the file (%.1f s)" % took)
        # After the last drawing of the line, its blank.
        after = output[output.rfind(BAR):]
        check(b" " * 32 in after or b"\x1b[K" in after,
              "the progress line is blanked after Ctrl+C (%r)" % after[-200:])
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    failed_checks()


if __name__ == "__main__":
    main()
