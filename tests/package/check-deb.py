#!/usr/bin/python3
"""The Debian package as a user's system meets it, unpacked into a scratch
root (dpkg -x) that is removed at the end: exactly the files it should
hold, stripped programs whose debugging symbols are in the -dbgsym package,
runtime dependencies found by dh_shlibdeps (no -dev package) with fonts-wine
recommended, both programs' --version with the system's Qt, a desktop entry
and an AppStream metainfo file that their validators accept without a word,
manual pages that groff formats without a warning, hardened programs
(hardening-check, stack clash and control-flow protection), and the help
file found by the unpacked program (tests/desktop/relocated-help.py on the
tree).

    check-deb.py DEB DBGSYM_DEB VERSION"""
import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "desktop"))
from checks import check, failed_checks  # noqa: E402

SIZES = (16, 24, 32, 48, 64, 128, 256)
APPSTREAM_ID = "example.tolvane.tolvane"
# Every file the package installs, and nothing else.
FILES = {
    "usr/bin/tolvane",
    "usr/bin/tolvane-stats",
    "usr/libexec/tolvane/tolvane-plot",
    "usr/share/tolvane/Tolvane.hlp",
    "usr/share/applications/tolvane.desktop",
    "usr/share/metainfo/%s.metainfo.xml" % APPSTREAM_ID,
    "usr/share/man/man1/tolvane.1.gz",
    "usr/share/man/man1/tolvane-stats.1.gz",
    "usr/share/icons/hicolor/scalable/apps/tolvane.svg",
    "usr/share/doc/tolvane/copyright",
    "usr/share/doc/tolvane/changelog.Debian.gz",
    "usr/share/lintian/overrides/tolvane",
} | {"usr/share/icons/hicolor/%dx%d/apps/tolvane.png" % (s, s) for s in SIZES}
# The programs, and the helper that draws tolvane-stats's plots.
PROGRAMS = {
    "tolvane": "usr/bin/tolvane",
    "tolvane-stats": "usr/bin/tolvane-stats",
    "tolvane-plot": "usr/libexec/tolvane/tolvane-plot",
}


def output(*command, **options):
    return subprocess.run(command, capture_output=True, text=True, **options)


def files_under(root):
    found = set()
    for folder, _, names in os.walk(root):
        for name in names:
            found.add(os.path.relpath(os.path.join(folder, name), root))
    return found


def build_id(path):
    match = re.search(r"Build ID: ([0-9a-f]+)", output("readelf", "-n", path).stdout)
    return match.group(1) if match else None


def check_programs(root, debug_root, version):
    for name, place in PROGRAMS.items():
        path = os.path.join(root, place)
        sections = output("readelf", "-S", "-W", path).stdout
        check(".symtab" not in sections and ".debug_info" not in sections,
              "%s is stripped" % name)
        identity = build_id(path)
        debug = identity and os.path.join(debug_root, "usr", "lib", "debug", ".build-id",
                                          identity[:2], identity[2:] + ".debug")
        check(bool(debug) and os.path.isfile(debug),
              "the -dbgsym package holds %s's symbols (build id %s)" % (name, identity))
        if name == "tolvane-plot":
            continue  # no program for users: it has no --version
        run = output(path, "--version", env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
        check(run.returncode == 0 and run.stdout == "%s %s\n" % (name, version),
              "%s --version prints %r (got %r, status %d)"
              % (name, "%s %s" % (name, version), run.stdout, run.returncode))
    # tolvane-stats counts with the system's libraries alone.
    with tempfile.NamedTemporaryFile(suffix=".bin") as sample:
        sample.write(b"AAAB")
        sample.flush()
        run = output(os.path.join(root, "usr", "bin", "tolvane-stats"), "-s", "-f", "csv",
                     sample.name)
        check(run.returncode == 0 and ",4," in run.stdout,
              "the unpacked tolvane-stats analyses a file (%r)" % run.stdout)
        # and has its helper draw the plot, found from its own folder
        with tempfile.TemporaryDirectory(prefix="tolvane-plot-") as folder:
            plot = os.path.join(folder, "counts.png")
            run = output(os.path.join(root, "usr", "bin", "tolvane-stats"), "-s", "--plot", plot,
                         sample.name)
            head = b""
            if os.path.exists(plot):
                with open(plot, "rb") as f:
                    head = f.read(8)
            check(run.returncode == 0 and head == b"\x89PNG\r\n\x1a\n",
                  "the unpacked tolvane-stats writes a PNG plot (status %d, %r)"
                  % (run.returncode, run.stderr))


def check_hardening(root, debug_root):
    """hardening-check finds every protection of Debian's hardening in the
    programs and the plotting helper, and all are built with stack clash protection (a frame larger
    than a page is probed page by page) and control-flow protection (every
    function that another object may call begins with endbr64). Debian 12's
    C start files (Scrt1.o, crti.o, crtn.o) are built without the latter, so
    the linker cannot mark the programs with it, and hardening-check's own
    line for it says no: the functions are checked one by one instead."""
    for name, place in PROGRAMS.items():
        path = os.path.join(root, place)
        run = output("hardening-check", "--nocfprotection", path)
        check(run.returncode == 0, "hardening-check --nocfprotection passes %s (%s)"
              % (name, " ".join(run.stdout.split())))
        code = output("objdump", "-d", "--no-show-raw-insn", path).stdout
        probes = re.findall(r"sub\s+\$0x1000,%rsp\n\s*[0-9a-f]+:\s+orq\s+\$0x0,\(%rsp\)", code)
        check(len(probes) > 0, "%s probes its stack a page at a time (%d probes)"
              % (name, len(probes)))
        first = {}
        for line in code.splitlines():
            match = re.match(r"^\s*([0-9a-f]+):\s+(\S+)", line)
            if match:
                first[int(match.group(1), 16)] = match.group(2)
        identity = build_id(path)
        debug = os.path.join(debug_root, "usr", "lib", "debug", ".build-id", identity[:2],
                             identity[2:] + ".debug")
        functions = []
        for line in output("readelf", "-sW", debug).stdout.splitlines():
            f = line.split()
            if len(f) >= 8 and f[3] == "FUNC" and f[4] in ("GLOBAL", "WEAK") and f[6] != "UND" \
                    and int(f[2]) > 0 and f[7] != "_start":  # _start: the C library's Scrt1.o
                functions.append((int(f[1], 16), f[7]))
        unmarked = [n for a, n in functions if first.get(a) != "endbr64"]
        check(len(functions) > (10 if name == "tolvane-plot" else 100) and not unmarked,
              "every one of the %d functions of %s that others may call begins with endbr64"
              " (not: %s)" % (len(functions), name, unmarked[:5]))


def check_relations(deb):
    fields = {f: output("dpkg-deb", "-f", deb, f).stdout.strip()
              for f in ("Depends", "Recommends", "Version")}
    depends = [d.strip().split()[0] for d in fields["Depends"].split(",") if d.strip()]
    check("libqt6widgets6" in depends and "libc6" in depends and "libcairo2" in depends,
          "it depends on the runtime Qt, cairo and C libraries (%s)" % fields["Depends"])
    check(not [d for d in depends if d.endswith("-dev")], "it depends on no -dev package")
    check("fonts-wine" in fields["Recommends"],
          "it recommends fonts-wine (%s)" % fields["Recommends"])
    return fields["Version"]


def check_desktop_files(root, version):
    share = os.path.join(root, "usr", "share")
    entry = os.path.join(share, "applications", "tolvane.desktop")
    run = output("desktop-file-validate", entry)
    check(run.returncode == 0 and not run.stdout and not run.stderr,
          "desktop-file-validate accepts the entry (%s%s)" % (run.stdout, run.stderr))
    metainfo = os.path.join(share, "metainfo", "%s.metainfo.xml" % APPSTREAM_ID)
    run = output("appstreamcli", "validate", "--no-net", metainfo)
    complaints = [line for line in run.stdout.splitlines() if re.match(r"^[EW]: ", line)]
    check(run.returncode == 0 and not complaints,
          "appstreamcli validate accepts the metainfo with no error or warning (%s)"
          % run.stdout.strip())
    component = ElementTree.parse(metainfo).getroot()
    provides = component.find("provides")
    binaries = sorted(b.text for b in provides.iter("binary")) if provides is not None else []
    types = [m.text for m in provides.iter("mediatype")] if provides is not None else []
    check(binaries == ["tolvane", "tolvane-stats"] and types == ["application/octet-stream"],
          "the metainfo provides both programs and the MIME type (%s, %s)" % (binaries, types))
    supports = component.find("supports")
    controls = sorted(c.text for c in supports.iter("control")) if supports is not None else []
    check(controls == ["keyboard", "pointing"],
          "the metainfo says the window is used by keyboard and pointer (%s)" % controls)
    launchable = component.find("launchable")
    check(launchable is not None and launchable.text == "tolvane.desktop",
          "the metainfo launches the desktop entry")
    releases = [r.get("version") for r in component.iter("release")]
    check(releases[:1] == [version], "the metainfo's latest release is %s (%s)"
          % (version, releases))
    for name in ("tolvane", "tolvane-stats"):
        with tempfile.TemporaryDirectory(prefix="tolvane-man-") as folder:
            page = os.path.join(folder, name + ".1")
            with gzip.open(os.path.join(share, "man", "man1", name + ".1.gz")) as packed, \
                    open(page, "wb") as plain:
                plain.write(packed.read())
            run = output("groff", "-man", "-ww", "-z", "-Tutf8", page,
                         env=dict(os.environ, LC_ALL="C.UTF-8"))
            check(run.returncode == 0 and not run.stderr,
                  "groff formats %s(1) without a warning (%r)" % (name, run.stderr))
            with open(page, encoding="utf-8") as f:
                title = f.readline()
            check('"Tolvane %s"' % version in title,
                  "%s(1) gives the version %s (%r)" % (name, version, title.strip()))


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    deb, dbgsym, version = sys.argv[1:]
    scratch = tempfile.mkdtemp(prefix="tolvane-deb-")
    try:
        root, debug_root = os.path.join(scratch, "root"), os.path.join(scratch, "dbgsym")
        subprocess.run(["dpkg", "-x", deb, root], check=True)
        subprocess.run(["dpkg", "-x", dbgsym, debug_root], check=True)
        found = files_under(root)
        check(found == FILES, "the package holds exactly its files (missing %s, unexpected %s)"
              % (sorted(FILES - found), sorted(found - FILES)))
        package_version = check_relations(deb)
        check(package_version.rsplit("-", 1)[0] == version,
              "the package's version %s is the project's %s" % (package_version, version))
        check_programs(root, debug_root, version)
        check_hardening(root, debug_root)
        check_desktop_files(root, version)
        # The help lookup of the unpacked program, moved again elsewhere.
        run = subprocess.run([sys.executable, os.path.join(HERE, "..", "desktop",
                                                           "relocated-help.py"),
                              "--tree", os.path.join(root, "usr"), "/usr/share/tolvane"])
        check(run.returncode == 0, "the unpacked program finds its help file (status %d)"
              % run.returncode)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    failed_checks()
    print("PASS: the package unpacked")
    return 0


if __name__ == "__main__":
    sys.exit(main())
