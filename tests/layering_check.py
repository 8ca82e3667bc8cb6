#!/usr/bin/env python3
"""Every folder of src/ includes only its own headers and those of the folders its library is
linked to (directly or through them), as CMakeLists.txt links them; the command line may use
every library but the windows'. A header include across the layers builds as long as nothing
of the other side is called, so the linker alone does not catch it."""

import os
import re
import sys

root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
cmake = open(os.path.join(root, "CMakeLists.txt"), encoding="utf-8").read()
deps = {}
for name, folder, links in re.findall(r"lumbrevia_library\((lumbrevia_\w+)\s+(\w+)([^)]*)\)", cmake):
    deps[folder] = [l[len("lumbrevia_"):] for l in links.split() if l.startswith("lumbrevia_")]


def reach(folder, seen=None):
    seen = set() if seen is None else seen
    for d in deps.get(folder, []):
        if d not in seen:
            seen.add(d)
            reach(d, seen)
    return seen


allowed = {f: reach(f) | {f} for f in deps}
allowed["cli"] = (set(deps) - {"app"}) | {"cli"}
faults = []
src = os.path.join(root, "src")
for folder in sorted(os.listdir(src)):
    if folder not in allowed:
        faults.append("%s: a folder no library in CMakeLists.txt builds" % folder)
        continue
    for dirpath, _, files in os.walk(os.path.join(src, folder)):
        for f in files:
            path = os.path.join(dirpath, f)
            for n, line in enumerate(open(path, encoding="utf-8"), 1):
                m = re.match(r'\s*#\s*include\s+"(\w+)/', line)
                if m and m.group(1) not in allowed[folder]:
                    faults.append("%s:%d includes %s/ (allowed: %s)"
                                  % (os.path.relpath(path, root), n, m.group(1), ", ".join(sorted(allowed[folder]))))
for f in faults:
    print(f)
print("%d layering faults" % len(faults))
sys.exit(1 if faults else 0)
