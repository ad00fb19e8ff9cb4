#!/usr/bin/env python3
"""Makes every include of the project's own headers name its layer.

Rewrites #include "X" to the header's path from the repository's root
("platform/Canvas.h", "stats/ByteStatistics.h"), finding the header by its
file name, which is unique in the tree. With --check it changes nothing and
lists the includes that do not name their layer (exit status 1 if any).

    tools/include-by-layer.py [--check]     (from anywhere in the repository)
"""
import os
import re
import subprocess
import sys

root = subprocess.run(['git', 'rev-parse', '--show-toplevel'], capture_output=True, text=True,
                      check=True).stdout.strip()
os.chdir(root)
# Once each, also while a merge lists a file at several stages.
files = sorted(set(subprocess.run(['git', 'ls-files', '*.h', '*.cpp'], capture_output=True,
                                  text=True, check=True).stdout.split()))
headers = {}
for f in files:
    if f.endswith('.h'):
        headers.setdefault(os.path.basename(f), []).append(f)
include = re.compile(r'^(\s*#\s*include\s+)"([^"]+)"', re.M)
check = '--check' in sys.argv[1:]
wrong = []
for f in files:
    text = open(f, encoding='utf-8').read()

    def by_layer(match):
        found = headers.get(os.path.basename(match.group(2)), [])
        if len(found) != 1 or found[0] == match.group(2):
            return match.group(0)
        wrong.append(f'{f}: "{match.group(2)}" is "{found[0]}"')
        return f'{match.group(1)}"{found[0]}"'

    new = include.sub(by_layer, text)
    if new != text and not check:
        open(f, 'w', encoding='utf-8').write(new)
if check and wrong:
    print('includes that do not name their layer:', *wrong, sep='\n  ', file=sys.stderr)
    sys.exit(1)
