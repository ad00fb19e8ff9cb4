"""A private X server for the desktop tests, with the helpers they share.
Everything started here is ended by its own process id."""
import os
import signal
import subprocess
import sys
import time

SKIP = 77  # ctest's skip status, for a machine without the tools
TIMEOUT = 20.0


def fail(message):
    print("FAIL: " + message, flush=True)
    sys.exit(1)


def wait_for(what, probe, timeout=TIMEOUT, step=None):
    """Calls step and probe until probe gives something true; fails after
    timeout seconds."""
    end = time.monotonic() + timeout
    while True:
        if step:
            step()
        value = probe()
        if value:
            return value
        if time.monotonic() > end:
            fail("timed out waiting for " + what)
        time.sleep(0.05)


class Session:
    """Xvfb on a display number of its own choosing, and the processes the
    test starts on it."""

    def __init__(self, runtime_folder):
        self.processes = []  # (process, its own process group)
        self.pids = []       # daemons that left their starter behind
        read_end, write_end = os.pipe()
        xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24",
             "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.processes.append((xvfb, False))
        os.close(write_end)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read_end, 16)
            if not chunk:
                os.close(read_end)
                self.end()
                fail("Xvfb did not start")
            number += chunk
        os.close(read_end)
        self.env = {k: v for k, v in os.environ.items()
                    if not k.startswith(("QT_", "DBUS_", "AT_SPI", "WAYLAND"))}
        self.env.update({"DISPLAY": ":" + number.decode().strip(),
                         "XDG_RUNTIME_DIR": runtime_folder, "QT_QPA_PLATFORM": "xcb"})

    def start(self, args, env=None, quiet=False):
        output = subprocess.DEVNULL if quiet else None
        process = subprocess.Popen(args, env=env or self.env, start_new_session=True,
                                   stdout=output, stderr=output)
        self.processes.append((process, True))
        return process

    def run(self, *args):
        """Runs an X tool on the display; its standard output."""
        return subprocess.run(list(args), env=self.env, check=True, capture_output=True,
                              text=True).stdout

    def windows(self, title):
        """Visible windows whose title is exactly title."""
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name",
                                "^%s$" % title], env=self.env, capture_output=True, text=True)
        return found.stdout.split()

    def end(self):
        for process, group in reversed(self.processes):
            if process.poll() is None:
                try:
                    if group:
                        os.killpg(process.pid, signal.SIGTERM)
                    else:
                        process.terminate()
                    process.wait(timeout=5)
                except (ProcessLookupError, subprocess.TimeoutExpired):
                    pass
        for pid in self.pids:
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
