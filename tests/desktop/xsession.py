"""A private X server for the desktop tests, with the helpers they share.
Everything started here is ended by its own process id."""
import os
import random
import signal
import subprocess
import sys
import time

SKIP = 77  # ctest's skip status, for a machine without the tools
# How long a test waits for anything: far beyond what a busy machine needs,
# so that reaching it means the thing never happened.
TIMEOUT = 60.0


def fail(message):
    print("FAIL: " + message, flush=True)
    sys.exit(1)


def wait_for(what, probe, timeout=TIMEOUT, step=None):
    """Calls step and probe until probe gives something true; fails after
    timeout seconds, naming what it waited for."""
    end = time.monotonic() + timeout
    while True:
        if step:
            step()
        value = probe()
        if value:
            return value
        if time.monotonic() > end:
            fail("timed out after %.0f s waiting for %s" % (timeout, what))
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
        exit_through_file_menu(window, app, self.env, lambda what: fail(what))

    def end(self):
        for process, group in reversed(self.processes):
            for sig in (signal.SIGTERM, signal.SIGKILL):
                if process.poll() is not None:
                    break
                try:
                    if group:
                        os.killpg(process.pid, sig)
                    else:
                        process.send_signal(sig)
                    process.wait(timeout=TIMEOUT)
                except (ProcessLookupError, subprocess.TimeoutExpired):
                    pass
        for pid in self.pids:
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                pass


def exit_through_file_menu(window, app, env, failure, timeout=TIMEOUT):
    """File > Exit with the keyboard on the program's window: Alt+F until its
    menu shows, then X; the program must end with status 0. failure(text)
    reports what went wrong."""
    def menus():
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", "tolvane"],
                               env=env, capture_output=True, text=True)
        return set(found.stdout.split())
    before = menus()
    pressed = [None]

    def press():
        # Again now and then: a key that came while a modal box was still
        # closing is lost. Escape first closes a menu that opened late, so
        # that the next Alt+F opens it rather than closing it.
        if pressed[0] is None or time.monotonic() - pressed[0] > 5:
            keys = ["alt+f"] if pressed[0] is None else ["Escape", "alt+f"]
            pressed[0] = time.monotonic()
            subprocess.run(["xdotool", "windowfocus", "--sync", window], env=env,
                           capture_output=True)
            subprocess.run(["xdotool", "key", *keys], env=env, check=True)
    end = time.monotonic() + timeout
    while len(menus() - before) == 0:
        if app.poll() is not None:
            return failure("the program ended with status %s before its File menu opened"
                           % app.returncode)
        if time.monotonic() > end:
            return failure("timed out after %.0f s waiting for the File menu to open" % timeout)
        press()
        time.sleep(0.05)
    subprocess.run(["xdotool", "key", "x"], env=env, check=True)
    try:
        status = app.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        return failure("the program did not end within %.0f s of File > Exit" % timeout)
    if status != 0:
        return failure("the program ended with status %d after File > Exit" % status)
    return None


def accessible_session(folder, screen="1024x768x24"):
    """A Session whose X server and runtime folder this process and the
    programs it starts use, with Qt's AT-SPI bridge on and the accessibility
    bus up before any program asks for it (on the session bus the test runs
    under)."""
    session = Session(folder, screen=screen)
    os.environ.update({"DISPLAY": session.env["DISPLAY"], "XDG_RUNTIME_DIR": folder,
                       "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1", "QT_ACCESSIBILITY": "1",
                       "QT_QPA_PLATFORM": "xcb"})
    session.start(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                  env=dict(os.environ), quiet=True)
    return session
