#!/usr/bin/python3
"""The application manifest of each Windows program, as wrestool (icoutils)
reads it from the file: an RT_MANIFEST resource of id 1, well-formed XML,
the common controls of version 6, the supported versions of Windows 7 to 11,
awareness of each screen's DPI, and the program run as the user who started
it.

    manifest.py PROGRAM...
"""
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

sys.path.insert(0, __file__.rsplit("/", 2)[0] + "/desktop")
from checks import check, failed_checks  # noqa: E402

ASM = "{urn:schemas-microsoft-com:asm.v1}"
COMPATIBILITY = "{urn:schemas-microsoft-com:compatibility.v1}"
SECURITY = "{urn:schemas-microsoft-com:asm.v3}"
SETTINGS_2005 = "{http://schemas.microsoft.com/SMI/2005/WindowsSettings}"
SETTINGS_2016 = "{http://schemas.microsoft.com/SMI/2016/WindowsSettings}"
SUPPORTED = {
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}": "Windows 7",
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}": "Windows 8",
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}": "Windows 8.1",
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}": "Windows 10 and 11",
}


def main():
    for program in sys.argv[1:]:
        name = program.rsplit("/", 1)[-1]
        listing = subprocess.run(["wrestool", "-l", program], capture_output=True, text=True,
                                 check=True).stdout
        check("--type=24 --name=1 " in listing, f"{name}: an RT_MANIFEST resource of id 1")
        data = subprocess.run(["wrestool", "-x", "--raw", "--type=24", "--name=1", program],
                              capture_output=True, check=True).stdout
        try:
            root = ElementTree.fromstring(data)
        except ElementTree.ParseError as error:
            check(False, f"{name}: the manifest is well-formed XML ({error})")
            continue
        check(root.tag == ASM + "assembly", f"{name}: an assembly manifest ({root.tag})")
        controls = [a.attrib for a in root.iter(ASM + "assemblyIdentity")
                    if a.get("name") == "Microsoft.Windows.Common-Controls"]
        check(len(controls) == 1 and controls[0].get("version") == "6.0.0.0" and
              controls[0].get("publicKeyToken") == "6595b64144ccf1df",
              f"{name}: a dependency on the common controls 6.0.0.0 ({controls})")
        supported = {s.get("Id") for s in root.iter(COMPATIBILITY + "supportedOS")}
        check(supported == set(SUPPORTED), f"{name}: supports {sorted(SUPPORTED.values())} ({supported})")
        aware = [e.text for e in root.iter(SETTINGS_2005 + "dpiAware")]
        awareness = [e.text for e in root.iter(SETTINGS_2016 + "dpiAwareness")]
        check(aware == ["true/pm"] and awareness == ["PerMonitorV2,PerMonitor"],
              f"{name}: aware of each screen's DPI ({aware}, {awareness})")
        levels = [r.get("level") for r in root.iter(SECURITY + "requestedExecutionLevel")]
        check(levels == ["asInvoker"], f"{name}: runs as the user who started it ({levels})")
    failed_checks()


main()
