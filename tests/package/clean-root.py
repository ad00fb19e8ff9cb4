#!/usr/bin/python3
"""The Debian package installed as a user installs it, on a clean Debian:
a minimal root (essential packages and apt) that mmdebstrap makes from the
package sources apt uses on this machine, of this machine's release, is
kept as a tarball in a cache folder between runs (made again when it is
missing, a week old, or made from other sources or by another mmdebstrap)
and unpacked afresh into a scratch folder for each run. There, as root in a
chroot of its own mount and process namespaces, `apt-get install
./tolvane_*.deb` takes the package's dependencies from the archive (the
downloaded packages are kept in the cache folder too); then tolvane-stats
analyses a file, the window shows a file on an X server of this machine,
reached through its socket, to a painted picture, and with no display the
window says so and ends with status 1. The scratch folder is removed at
the end.

    clean-root.py DEB [CACHE]

CACHE defaults to /var/cache/tolvane-test-root. Needs root."""
import fcntl
import glob
import hashlib
import json
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "desktop"))
from checks import check, failed_checks, wait_for  # noqa: E402
from xsession import Session  # noqa: E402
from xwindows import geometry, pixels, window_of  # noqa: E402

CACHE = "/var/cache/tolvane-test-root"
STALE_AFTER = 7 * 24 * 3600  # seconds: the archive moves on, and so does the root
CLIENT_HEIGHT = 402  # the window's client area; the menu bar lies above it
PURPLE, WHITE = (0x80, 0x00, 0x80), (0xFF, 0xFF, 0xFF)


def say(text):
    print(text, flush=True)


def os_release():
    fields = {}
    with open("/etc/os-release") as f:
        for line in f:
            key, sep, value = line.strip().partition("=")
            if sep:
                fields[key] = value.strip('"')
    return fields


def source_files():
    """The files from which apt takes its package sources here."""
    found = []
    if os.path.isfile("/etc/apt/sources.list"):
        with open("/etc/apt/sources.list") as f:
            if any(line.split()[:1] in (["deb"], ["deb-src"]) for line in f):
                found.append("/etc/apt/sources.list")
    for pattern in ("*.list", "*.sources"):
        found += sorted(glob.glob(os.path.join("/etc/apt/sources.list.d", pattern)))
    return found


def recipe(suite, sources):
    """What the cached root is made from, as text: a root made from another
    recipe is made again."""
    tool = subprocess.run(["mmdebstrap", "--version"], capture_output=True,
                          text=True).stdout.strip()
    contents = {}
    for path in sources:
        with open(path, "rb") as f:
            contents[path] = hashlib.sha256(f.read()).hexdigest()
    return json.dumps({"suite": suite, "variant": "apt", "sources": contents, "tool": tool},
                      sort_keys=True)


def cached_root(cache):
    """The tarball of the clean root, made first where it is missing or
    stale; how long that took (0 when the cached one served)."""
    os.makedirs(os.path.join(cache, "archives", "partial"), exist_ok=True)
    suite = os_release().get("VERSION_CODENAME", "")
    sources = source_files()
    if not suite or not sources:
        raise SystemExit("FAIL this machine names no release or no package sources")
    wanted = recipe(suite, sources)
    tarball, stamp = os.path.join(cache, "root.tar"), os.path.join(cache, "root.recipe")
    with open(os.path.join(cache, "lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)  # one run makes it; another one waits for it
        fresh = (os.path.isfile(tarball) and os.path.isfile(stamp)
                 and time.time() - os.path.getmtime(tarball) < STALE_AFTER)
        if fresh:
            with open(stamp) as f:
                fresh = f.read() == wanted
        if fresh:
            return tarball, 0.0
        say("making the clean %s root in %s (from %s)" % (suite, cache, ", ".join(sources)))
        start = time.monotonic()
        partial = tarball + ".partial"
        made = subprocess.run(["mmdebstrap", "--quiet", "--variant=apt", "--format=tar", suite,
                               partial] + sources, capture_output=True, text=True)
        if made.returncode != 0:
            raise SystemExit("FAIL mmdebstrap could not make the root:\n" + made.stderr[-3000:])
        os.replace(partial, tarball)
        with open(stamp, "w") as f:
            f.write(wanted)
        return tarball, time.monotonic() - start


def in_root(root, cache, script, env=None, popen=False):
    """Runs the shell script as root inside the root: in mount and process
    namespaces of its own, so that its mounts (the system's /dev, a /proc
    of its own, this machine's X socket folder, the package cache) and
    every process it starts end with it."""
    mounts = " && ".join([
        "mount --rbind /dev {r}/dev",
        "mount -t proc proc {r}/proc",
        "{{ [ ! -d /tmp/.X11-unix ] || {{ mkdir -p {r}/tmp/.X11-unix &&"
        " mount --bind /tmp/.X11-unix {r}/tmp/.X11-unix; }}; }}",
        "mount --bind {a} {r}/var/cache/apt/archives",
    ]).format(r=shlex.quote(root), a=shlex.quote(os.path.join(cache, "archives")))
    variables = " ".join("%s=%s" % (k, shlex.quote(v)) for k, v in (env or {}).items())
    inner = "exec chroot %s /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root %s " \
            "/bin/sh -c %s" % (shlex.quote(root), variables, shlex.quote(script))
    command = ["unshare", "--mount", "--propagation", "private", "--fork", "--pid",
               "--kill-child", "sh", "-c", mounts + " && " + inner]
    if popen:
        return subprocess.Popen(command, start_new_session=True, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE, text=True)
    return subprocess.run(command, capture_output=True, text=True, timeout=1800)


def install(root, cache, deb):
    shutil.copy(deb, os.path.join(root, "tmp"))
    shutil.copy("/etc/resolv.conf", os.path.join(root, "etc", "resolv.conf"))
    before = in_root(root, cache, "dpkg-query -W -f='${Package}\\n'").stdout.split()
    run = in_root(root, cache, "apt-get update -qq && apt-get install -y -q ./tmp/%s"
                  % shlex.quote(os.path.basename(deb)),
                  env={"DEBIAN_FRONTEND": "noninteractive"})
    check(run.returncode == 0, "apt-get installs the package and its dependencies (status %d%s)"
          % (run.returncode, ": " + (run.stdout + run.stderr)[-2000:] if run.returncode else ""))
    after = in_root(root, cache, "dpkg-query -W -f='${Package} ${Status}\\n'").stdout
    installed = {line.split()[0] for line in after.splitlines() if line.endswith(" installed")}
    wanted = {"tolvane", "libqt6widgets6", "qt6-qpa-plugins"}
    check(wanted <= installed and not wanted & set(before),
          "the root had none of %s and has all of them now" % sorted(wanted))
    return len(installed) - len(before)


def check_stats(root, cache):
    with open(os.path.join(root, "tmp", "aab.bin"), "wb") as f:
        f.write(b"AAAB")
    run = in_root(root, cache, "tolvane-stats -f json /tmp/aab.bin")
    try:
        record = json.loads(run.stdout) if run.returncode == 0 else {}
    except ValueError:
        record = {}
    counts = record.get("ByteCounts", [])
    check(record.get("FileSize") == 4 and counts[0x41:0x43] == [3, 1] and sum(counts) == 4,
          "tolvane-stats counts the file (status %d, %r)" % (run.returncode, run.stdout[:200]))
    # Its plots, drawn by the installed helper with the libraries the
    # package brought.
    run = in_root(root, cache, "tolvane-stats -s --plot /tmp/aab.svg /tmp/aab.bin")
    plot = os.path.join(root, "tmp", "aab.svg")
    picture = b""
    if os.path.exists(plot):
        with open(plot, "rb") as f:
            picture = f.read()
    check(run.returncode == 0 and b"<svg" in picture,
          "tolvane-stats writes an SVG plot in the clean root (status %d, %r)"
          % (run.returncode, (run.stdout + run.stderr)[-500:]))


def check_window(root, cache, runtime):
    session = Session(runtime)
    os.environ["DISPLAY"] = session.env["DISPLAY"]  # for the X tools of this machine
    app = None
    try:
        app = in_root(root, cache, "mkdir -m 700 -p /tmp/runtime && exec tolvane /tmp/aab.bin",
                      env={"DISPLAY": session.env["DISPLAY"], "XDG_RUNTIME_DIR": "/tmp/runtime"},
                      popen=True)
        window = wait_for(lambda: app.poll() is not None or window_of("^Tolvane$"),
                          "the main window")
        if app.poll() is not None:
            return check(False, "the window opened (the program ended with status %d: %s)"
                         % (app.returncode, app.stderr.read()[-2000:]))
        menu = geometry(window)["HEIGHT"] - CLIENT_HEIGHT

        def cell(value):  # the middle of a byte cell, in window coordinates
            return 35 + 13 * (value % 16) + 6, menu + 60 + 20 * (value // 16) + 10
        wait_for(lambda: pixels(window, [cell(0x41)]) != [WHITE], "the cell of 0x41 to be painted")
        colours = pixels(window, [cell(0x41), cell(0x42), cell(0x43), cell(0x00)])
        check(colours == [PURPLE, PURPLE, WHITE, WHITE],
              "the window paints 0x41 and 0x42 purple, 0x43 and 0x00 white: %s" % colours)
    finally:
        if app is not None and app.poll() is None:
            os.killpg(app.pid, 9)
            app.wait()
        session.end()
    run = in_root(root, cache, "tolvane")
    check(run.returncode == 1 and run.stderr == "tolvane: cannot open a display (DISPLAY is not "
          "set).\n", "with no display: status 1 and one line (%d, %r)"
          % (run.returncode, run.stderr))


def main():
    if len(sys.argv) not in (2, 3):
        print(__doc__)
        return 2
    if os.geteuid() != 0:
        print("clean-root.py: needs root, to make the root and to chroot into it", file=sys.stderr)
        return 2
    deb = os.path.abspath(sys.argv[1])
    cache = os.path.abspath(sys.argv[2] if len(sys.argv) == 3 else CACHE)
    started = time.monotonic()
    tarball, making = cached_root(cache)
    scratch = tempfile.mkdtemp(prefix="tolvane-root-")
    try:
        root = os.path.join(scratch, "root")
        os.mkdir(root)
        subprocess.run(["tar", "--numeric-owner", "-xpf", tarball, "-C", root], check=True)
        os.makedirs(os.path.join(scratch, "runtime"), mode=0o700)
        installing = time.monotonic()
        added = install(root, cache, deb)
        installed = time.monotonic()
        check_stats(root, cache)
        check_window(root, cache, os.path.join(scratch, "runtime"))
    finally:
        # Every namespace has ended with its process: nothing is mounted in
        # the scratch folder as this process sees it.
        with open("/proc/self/mountinfo") as f:
            mounted = [line for line in f if " %s/" % scratch in line]
        if mounted:
            raise SystemExit("FAIL still mounted, left in place: %s" % mounted)
        shutil.rmtree(scratch)
    say("clean root: %.0f s in all; making the root %.0f s%s, apt-get install %.0f s"
        " (%d packages)" % (time.monotonic() - started, making,
                            "" if making else " (cached)", installed - installing, added))
    failed_checks()
    print("PASS: the package installed with apt-get into a clean root")
    return 0


if __name__ == "__main__":
    sys.exit(main())
