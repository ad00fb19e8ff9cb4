"""A private X server for the desktop tests, with the helpers they share.
Everything started here is ended by its own process id."""
import os
import random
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
    """Xvfb on a display of its own, and the processes the test starts on
    it."""

    def __init__(self, runtime_folder, screen="1024x768x24"):
        self.processes = []  # (process, its own process group)
        self.pids = []       # daemons that left their starter behind
        self.env = {k: v for k, v in os.environ.items()
                    if not k.startswith(("QT_", "DBUS_", "AT_SPI", "WAYLAND"))}
        self.env.update({"XDG_RUNTIME_DIR": runtime_folder, "QT_QPA_PLATFORM": "xcb"})
        log = os.path.join(runtime_folder, "xvfb.log")
        # A display number of our own choosing, high above the ones servers
        # pick for themselves: a server that searches for a free display
        # (-displayfd) removes the socket files of the displays it passes,
        # which would cut the program off from a server it had found there.
        # Xvfb's lock file keeps two servers with one number apart.
        generator = random.Random()
        for _ in range(10):
            number = generator.randrange(300, 900)
            if os.path.exists("/tmp/.X%d-lock" % number) or os.path.exists(
                    "/tmp/.X11-unix/X%d" % number):
                continue
            with open(log, "a") as errors:
                # -noreset: by default the server starts afresh whenever its
                # last client leaves, and refuses clients meanwhile.
                xvfb = subprocess.Popen(
                    ["Xvfb", ":%d" % number, "-screen", "0", screen, "-nolisten", "tcp",
                     "-noreset"], stdout=subprocess.DEVNULL, stderr=errors)
            self.processes.append((xvfb, False))
            if self.answers(":%d" % number, xvfb):
                self.env["DISPLAY"] = ":%d" % number
                return
            if xvfb.poll() is None:
                xvfb.terminate()
                xvfb.wait()
        with open(log) as f:
            last_words = f.read()[-2000:]
        self.end()
        fail("no X server would start; Xvfb said:\n" + last_words)

    def answers(self, display, xvfb):
        """The new server takes clients (it may also have found its display
        taken, and ended)."""
        end = time.monotonic() + TIMEOUT
        while xvfb.poll() is None and time.monotonic() < end:
            probe = subprocess.run(["xdpyinfo", "-display", display], stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, timeout=TIMEOUT)
            if probe.returncode == 0:
                return True
            time.sleep(0.1)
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
            # An exit under the sanitizers, on a loaded machine, checks the
            # whole heap for leaks first.
            status = app.wait(timeout=60)
        except subprocess.TimeoutExpired:
            fail("the program did not end within a minute of File > Exit")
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
