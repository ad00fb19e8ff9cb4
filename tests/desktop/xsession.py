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
        self.env = {k: v for k, v in os.environ.items()
                    if not k.startswith(("QT_", "DBUS_", "AT_SPI", "WAYLAND"))}
        self.env.update({"XDG_RUNTIME_DIR": runtime_folder, "QT_QPA_PLATFORM": "xcb"})
        log = os.path.join(runtime_folder, "xvfb.log")
        # A server that reported its display but does not take clients (other
        # servers come and go on this machine) is replaced by a new one.
        for _ in range(5):
            xvfb, display = self.start_xvfb(log)
            if display and self.answers(display, xvfb):
                self.env["DISPLAY"] = display
                return
            if xvfb.poll() is None:
                xvfb.terminate()
                xvfb.wait()
        with open(log) as f:
            last_words = f.read()[-2000:]
        self.end()
        fail("no X server would start; Xvfb said:\n" + last_words)

    def start_xvfb(self, log):
        read_end, write_end = os.pipe()
        with open(log, "a") as errors:
            xvfb = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24",
                 "-nolisten", "tcp"],
                pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=errors)
        self.processes.append((xvfb, False))
        os.close(write_end)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
        os.close(read_end)
        return xvfb, (":" + number.decode().strip() if number.endswith(b"\n") else None)

    def answers(self, display, xvfb):
        for _ in range(3):
            probe = subprocess.run(["xdpyinfo", "-display", display], stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, timeout=10)
            if probe.returncode == 0:
                time.sleep(0.2)
                return xvfb.poll() is None
            time.sleep(0.2)
        return False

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

    def exit_through_file_menu(self, window, app):
        """File > Exit with the keyboard; the program must end with status 0."""
        def menus():
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", "tolvane"],
                                   env=self.env, capture_output=True, text=True)
            return set(found.stdout.split())
        before = menus()
        pressed = [0.0]

        def press():
            # Again now and then: a key that came while a modal box was
            # still closing is lost.
            if time.monotonic() - pressed[0] > 2:
                pressed[0] = time.monotonic()
                self.run("xdotool", "windowfocus", "--sync", window)
                self.run("xdotool", "key", "alt+f")
        wait_for("the File menu to open", lambda: len(menus()) > len(before), step=press)
        self.run("xdotool", "key", "x")
        try:
            status = app.wait(timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            fail("the program did not end after File > Exit")
        if status != 0:
            fail("the program ended with status %d" % status)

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
